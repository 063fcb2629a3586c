/*
 * Holds a name by keeping an flock on its lock file open. The descriptor is the whole state:
 * create stores it only once the lock is taken, and release closes it but leaves the file, so that
 * later users of the name lock the same inode.
 */
#include "platform/NamedMutex.h"
#include "platform/RuntimeDir.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

NamedMutex::~NamedMutex() { release(); }

QString NamedMutex::fileFor(const QString &name)
{
    return RuntimeDir() + QLatin1Char('/') + name + QStringLiteral(".lock");
}

QString NamedMutex::create(const QString &name, bool &alreadyExists)
{
    alreadyExists = false;
    release();
    if (const QString error = CheckRuntimeDir(); !error.isEmpty())
        return error;
    const QByteArray path = QFile::encodeName(fileFor(name));
    // O_CLOEXEC matters for the lock: a started program that inherited the descriptor would keep
    // the name held after this process ends.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        const int err = errno;
        return QStringLiteral("(code: %1): %2: %3").arg(err).arg(QString::fromLocal8Bit(strerror(err)), QFile::decodeName(path));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may change errno.
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            alreadyExists = true;
            return {};
        }
        return QStringLiteral("(code: %1): %2").arg(err).arg(QString::fromLocal8Bit(strerror(err)));
    }
    fd_ = fd;
    return {};
}

void NamedMutex::release()
{
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
}

bool NamedMutex::exists(const QString &name)
{
    const QByteArray path = QFile::encodeName(fileFor(name));
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    // A shared lock is enough to test for a holder, and two such tests do not take each other for
    // one. Closing the descriptor drops it again.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace platform
