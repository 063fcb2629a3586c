#include "platform/RuntimeDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString failure(const QString &dir, const QString &what)
{
    return QStringLiteral("the folder \"%1\" %2").arg(dir, what);
}

QString errnoFailure(const QString &dir, const char *step, int err)
{
    return failure(dir, QStringLiteral("cannot be used: %1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(strerror(err))));
}

} // namespace

QString RuntimeDir()
{
    QString dir = qEnvironmentVariable("VARNOK_RUNTIME_DIR");
    if (dir.isEmpty())
        dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral("/tmp/varnok-%1").arg(::getuid());
    return dir;
}

QString CheckRuntimeDir()
{
    const QString dir = RuntimeDir();
    const QByteArray path = QFile::encodeName(dir);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) {
        if (errno != ENOENT)
            return errnoFailure(dir, "lstat", errno);
        QDir().mkpath(QFileInfo(dir).absolutePath());
        // An existing folder made by someone else at this moment is checked below.
        if (::mkdir(path.constData(), 0700) == 0) {
            if (::chmod(path.constData(), 0700) != 0) // the umask may have taken rights from us
                return errnoFailure(dir, "chmod", errno);
        } else if (errno != EEXIST) {
            return errnoFailure(dir, "mkdir", errno);
        }
        if (::lstat(path.constData(), &st) != 0)
            return errnoFailure(dir, "lstat", errno);
    }
    if (S_ISLNK(st.st_mode))
        return failure(dir, QStringLiteral("is a symbolic link"));
    if (!S_ISDIR(st.st_mode))
        return failure(dir, QStringLiteral("is not a folder"));
    if (st.st_uid != ::geteuid())
        return failure(dir, QStringLiteral("belongs to user %1, not to user %2").arg(st.st_uid).arg(::geteuid()));
    if ((st.st_mode & 077) != 0)
        return failure(dir, QStringLiteral("is open to other users (mode %1, expected 700)")
                                .arg(st.st_mode & 07777, 3, 8, QLatin1Char('0')));
    return {};
}

} // namespace platform
