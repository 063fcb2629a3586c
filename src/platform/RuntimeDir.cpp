/*
 * Chooses the per-user runtime folder and checks that it belongs to the right user alone.
 * RuntimeDir only computes the path; CheckRuntimeDir makes the folder if allowed and examines it.
 * Both ask PkexecCaller, through actsForAnotherUser, whether the process works for another user,
 * so that path and expected owner follow the same decision.
 */
#include "platform/RuntimeDir.h"
#include "platform/ChildProcess.h"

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
    // Both texts go into one arg call, so a "%2" inside the folder's name is not taken for a
    // placeholder.
    return QStringLiteral("the folder \"%1\" %2").arg(dir, what);
}

QString errnoFailure(const QString &dir, const char *step, int err)
{
    return failure(dir, QStringLiteral("cannot be used: %1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(strerror(err))));
}

// The invoking user of a pkexec start, when it is not the superuser itself.
bool actsForAnotherUser(uid_t &uid)
{
    const PkexecCallerInfo caller = PkexecCaller();
    uid = caller.uid;
    return caller.elevated && caller.known && caller.uid != 0;
}

} // namespace

PkexecCallerInfo PkexecCaller()
{
    PkexecCallerInfo caller;
    if (::geteuid() != 0 || !qEnvironmentVariableIsSet("PKEXEC_UID"))
        return caller;
    caller.elevated = true;
    bool ok = false;
    const qulonglong uid = qEnvironmentVariable("PKEXEC_UID").toULongLong(&ok);
    // The highest uid_t value, 4294967295, means "no user" in system calls, so 4294967294 is the
    // largest number accepted. A bad number leaves elevated set and known false.
    if (!ok || uid > qulonglong(uid_t(-1) - 1))
        return caller;
    if (ChildAccount account; !LookUpAccount(uid_t(uid), account))
        return caller;
    caller.known = true;
    caller.uid = uid_t(uid);
    return caller;
}

QString RuntimeDir()
{
    QString dir = qEnvironmentVariable("VARNOK_RUNTIME_DIR");
    // VARNOK_RUNTIME_DIR wins even under pkexec; XDG_RUNTIME_DIR is looked at only when no other
    // user is acted for.
    if (uid_t caller = 0; dir.isEmpty() && actsForAnotherUser(caller)) {
        const QString session = QStringLiteral("/run/user/%1").arg(caller);
        return QFileInfo(session).isDir() ? session : QStringLiteral("/tmp/varnok-%1").arg(caller);
    }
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
    uid_t caller = 0;
    const bool forCaller = actsForAnotherUser(caller);
    const uid_t owner = forCaller ? caller : ::geteuid();
    struct stat st {};
    // lstat looks at the path itself; stat would follow a link and hide it from the test below.
    if (::lstat(path.constData(), &st) != 0) {
        if (errno != ENOENT || forCaller) // the invoking user's folder is theirs to make
            return errnoFailure(dir, "lstat", errno);
        // Only the parents are made here. The last folder is left to mkdir, which sets the mode at
        // once and tells through EEXIST that somebody else was faster.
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
    if (st.st_uid != owner)
        return failure(dir, QStringLiteral("belongs to user %1, not to user %2").arg(st.st_uid).arg(owner));
    // 077 covers the rights of group and others: 0755 leaves 055 and is refused, 0700 leaves 0 and
    // passes.
    if ((st.st_mode & 077) != 0)
        return failure(dir, QStringLiteral("is open to other users (mode %1, expected 700)")
                                .arg(st.st_mode & 07777, 3, 8, QLatin1Char('0')));
    return {};
}

} // namespace platform
