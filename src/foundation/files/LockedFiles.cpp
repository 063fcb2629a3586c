/*
 * Finds a process that keeps a given file open by walking /proc. GetLockedFileProcess turns the
 * path into a device and inode pair once, then findHolder compares that pair with the open
 * descriptors of the processes in order of id. The look is repeated with pauses taken from the
 * shared settings object, and the first look without a holder ends it with an empty text.
 */
#include "foundation/files/LockedFiles.h"

#include "platform/DriveTable.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

LockedFileRetries &LockedFileRetrySettings()
{
    static LockedFileRetries settings;
    return settings;
}

namespace {

// The start time of a process (field 22 of its stat line), empty when gone.
QByteArray startTime(const QByteArray &procDir)
{
    QFile f(QString::fromLatin1(procDir + "/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray line = f.readAll();
    // The name (field 2) may hold blanks and brackets: count after its end.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return QByteArray();
    // The text after ") " starts at field 3, so index 19 is field 22.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    return fields.size() > 19 ? fields.at(19) : QByteArray();
}

bool holdsFile(const QByteArray &procDir, dev_t dev, ino_t ino)
{
    const QByteArray fdDir = procDir + "/fd";
    DIR *dir = ::opendir(fdDir.constData());
    if (!dir)
        return false;
    bool found = false;
    while (const dirent *e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        struct stat st;
        // stat follows the descriptor's link to the open file itself, so the match holds whatever
        // name or hard link it was opened by.
        if (::stat((fdDir + '/' + e->d_name).constData(), &st) == 0 && st.st_dev == dev && st.st_ino == ino) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

QString readLink(const QByteArray &link)
{
    char buf[4096];
    const ssize_t n = ::readlink(link.constData(), buf, sizeof buf);
    // readlink adds no terminating zero and cuts silently, so a result that fills the buffer is
    // taken as incomplete and dropped.
    return n > 0 && size_t(n) < sizeof buf ? QFile::decodeName(QByteArray(buf, n)) : QString();
}

// The first process (by id) holding the file, described; empty when none.
QString findHolder(dev_t dev, ino_t ino)
{
    QList<int> pids;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int pid = name.toInt(&ok);
        if (ok)
            pids << pid;
    }
    std::sort(pids.begin(), pids.end());
    for (int pid : pids) {
        const QByteArray procDir = "/proc/" + QByteArray::number(pid);
        // Taken before the descriptors, program and name are read, so that the second reading
        // below covers them all.
        const QByteArray started = startTime(procDir);
        if (started.isEmpty() || !holdsFile(procDir, dev, ino))
            continue;
        const QString exe = readLink(procDir + "/exe");
        QFile comm(QString::fromLatin1(procDir + "/comm"));
        const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
        // The same process still (not a new one with a reused id).
        if (exe.isEmpty() || startTime(procDir) != started)
            continue;
        // A program file that has no program form is shown by its host path.
        const QString shown = platform::FromHostPath(exe);
        return QStringLiteral("process ID:") + QString::number(pid) + QStringLiteral(", ") + name
               + QStringLiteral(" (") + (shown.isEmpty() ? exe : shown) + QLatin1Char(')');
    }
    return QString();
}

} // namespace

QString GetLockedFileProcess(const QString &path)
{
    const QString host = platform::ToHostPath(path);
    struct stat st;
    if (host.isEmpty() || ::stat(QFile::encodeName(host).constData(), &st) != 0)
        return QString();
    const LockedFileRetries &r = LockedFileRetrySettings();
    QString text;
    for (int attempt = 1; attempt <= r.attempts; ++attempt) {
        text = findHolder(st.st_dev, st.st_ino);
        if (text.isEmpty())
            return text;
        // No pause after the last look: 5 attempts with 300 ms give four pauses, 1.2 s plus the
        // time of the looks.
        if (attempt < r.attempts)
            QThread::msleep(ulong(r.pauseMs));
    }
    return text;
}
