/*
 * Watches for volumes that come and go by comparing snapshots of the drive table. The thread made
 * by start sleeps in poll on the mount table and an eventfd, takes a new snapshot when woken, and
 * queues the differences to the object's own thread as signals. stop wakes the thread through the
 * eventfd and joins it, after which start may be called again.
 */
#include "platform/MountWatch.h"

#include "platform/DriveTable.h"
#include "platform/HostVolumes.h"

#include <QList>
#include <QSet>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

namespace {

// The present volumes, each as its letter followed by its host folder, so
// that a letter that moves to another volume counts as removed and arrived.
QSet<QString> presentVolumes()
{
    QSet<QString> volumes;
    for (const DriveMapping &m : RefreshDriveMappings())
        if (IsVolumePresent(m))
            volumes.insert(QString(m.letter) + m.hostRoot);
    return volumes;
}

QList<QChar> lettersOf(const QSet<QString> &volumes)
{
    QList<QChar> letters;
    for (const QString &v : volumes)
        letters.append(v.at(0));
    // A QSet has no fixed order; sorting makes the order of the signals predictable.
    std::sort(letters.begin(), letters.end());
    return letters;
}

} // namespace

MountWatch::MountWatch(QObject *parent) : QObject(parent) {}

MountWatch::~MountWatch()
{
    // Destroying a std::thread that is still joinable would end the program.
    stop();
}

bool MountWatch::start(int checkIntervalMs)
{
    if (thread_.joinable())
        return true;
    // Opened before the first snapshot is taken, so that a mount made between the two still wakes
    // the first poll.
    const int mountFd = ::open(kMountInfoFile, O_RDONLY | O_CLOEXEC);
    if (mountFd < 0)
        return false;
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        ::close(mountFd);
        return false;
    }
    stopping_ = false;
    const QSet<QString> known = presentVolumes();
    thread_ = std::thread([this, mountFd, checkIntervalMs, known] {
        QSet<QString> before = known;
        pollfd fds[2] = {{mountFd, POLLPRI, 0}, {wakeFd_, POLLIN, 0}};
        while (!stopping_) {
            // Folders given by VARNOK_DRIVES come and go without a mount.
            const int timeout = DriveTableFromEnvironment() ? checkIntervalMs : -1;
            const int n = ::poll(fds, 2, timeout);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 || stopping_ || fds[1].revents)
                break;
            const QSet<QString> now = presentVolumes();
            // When D moves from /mnt/a to /mnt/b, "D/mnt/a" is only in before and "D/mnt/b" only
            // in now, so D is in both lists and is reported as removed first, then arrived.
            const QList<QChar> removed = lettersOf(before - now);
            const QList<QChar> arrived = lettersOf(now - before);
            before = now;
            if (removed.isEmpty() && arrived.isEmpty())
                continue;
            QMetaObject::invokeMethod(
                this,
                [this, removed, arrived] {
                    for (QChar l : removed)
                        emit volumeRemoved(l);
                    for (QChar l : arrived)
                        emit volumeArrived(l);
                },
                Qt::QueuedConnection);
        }
        ::close(mountFd);
    });
    return true;
}

void MountWatch::stop()
{
    if (!thread_.joinable())
        return;
    stopping_ = true;
    // An eventfd takes writes of 8 bytes. Without this one, a poll with time-out -1 would keep
    // join waiting until the next mount change.
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t w = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
    ::close(wakeFd_);
    wakeFd_ = -1;
}

} // namespace platform
