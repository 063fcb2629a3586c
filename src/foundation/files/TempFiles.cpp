#include "foundation/files/TempFiles.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "platform/DriveTable.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names are tried until one is free; a clash with a name made a moment ago
// by someone else is rare, so a few tries are plenty.
constexpr int kNameAttempts = 16;

// Runs make(name) on fresh names until it succeeds or fails for another
// reason than the name being taken.
template <class Make>
QString makeUnique(const QString &folder, const QString &prefix, const QString &suffix, QString &hostPath, Make make)
{
    QString base = platform::ToHostPath(folder);
    if (base.isEmpty())
        return MySysErrorMessage(ENOENT);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString name = base + prefix
                             + QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'))
                             + suffix;
        if (make(QFile::encodeName(name))) {
            hostPath = name;
            return QString();
        }
        if (errno != EEXIST)
            return MySysErrorMessage(errno);
    }
    return MySysErrorMessage(EEXIST);
}

} // namespace

QString CreateUniqueFile(const QString &folder, const QString &prefix, const QString &suffix, QString &hostPath,
                         int &fd, mode_t mode)
{
    return makeUnique(folder, prefix, suffix, hostPath, [&](const QByteArray &name) {
        const int made = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (made < 0)
            return false;
        fd = made;
        return true;
    });
}

QByteArray ProcFdPath(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

QString LinkUniqueName(int fd, const QString &folder, const QString &prefix, const QString &suffix, QString &hostPath)
{
    const QByteArray source = ProcFdPath(fd);
    return makeUnique(folder, prefix, suffix, hostPath, [&](const QByteArray &name) {
        return ::linkat(AT_FDCWD, source.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0;
    });
}

QString CreateUniqueFolder(const QString &folder, const QString &prefix, QString &hostPath)
{
    return makeUnique(folder, prefix, QString(), hostPath,
                      [](const QByteArray &name) { return ::mkdir(name.constData(), 0700) == 0; });
}
