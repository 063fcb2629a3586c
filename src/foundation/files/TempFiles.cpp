/*
 * Makes files, hard links and folders under fresh random names, letting the system call itself
 * refuse a taken name instead of looking beforehand. makeUniqueName holds the retry loop, and its
 * callers supply the one call to try, which must fail with EEXIST when the name exists. makeUnique
 * puts the folder's host path in front; the At variants work relative to an open folder handle
 * instead. Output names and handles are set on success alone.
 */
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

// Runs make(name) on fresh names base + prefix + hex + suffix until it
// succeeds or fails for another reason than the name being taken.
template <class Make>
QString makeUniqueName(const QByteArray &base, const QString &prefix, const QString &suffix, QByteArray &made, Make make)
{
    const QByteArray front = base + QFile::encodeName(prefix);
    const QByteArray back = QFile::encodeName(suffix);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        // generate() gives 32 bits, so padding to eight hex digits makes the names equally long:
        // 0x1a2b becomes "00001a2b".
        const QByteArray name = front + QByteArray::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, '0')
                                + back;
        if (make(name)) {
            made = name;
            return QString();
        }
        // This reads the errno of the failed call, so make must do nothing after it that could
        // change errno. Another name would not cure other errors, such as a missing folder.
        if (errno != EEXIST)
            return MySysErrorMessage(errno);
    }
    return MySysErrorMessage(EEXIST);
}

// The same on host paths in a folder of any program form.
template <class Make>
QString makeUnique(const QString &folder, const QString &prefix, const QString &suffix, QString &hostPath, Make make)
{
    QString base = platform::ToHostPath(folder);
    // Without this check an empty path would become "/" below and the file would be made in the
    // root folder.
    if (base.isEmpty())
        return MySysErrorMessage(ENOENT);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QByteArray made;
    const QString error = makeUniqueName(QFile::encodeName(base), prefix, suffix, made, make);
    if (error.isEmpty())
        hostPath = QFile::decodeName(made);
    return error;
}

bool createExclusive(int dirFd, const QByteArray &name, mode_t mode, int &fd)
{
    // O_EXCL joins the check and the creation in one step and also refuses a symbolic link
    // standing under the name. O_CLOEXEC keeps the handle out of programs started later.
    const int made = ::openat(dirFd, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (made < 0)
        return false;
    fd = made;
    return true;
}

} // namespace

QString CreateUniqueFile(const QString &folder, const QString &prefix, const QString &suffix, QString &hostPath,
                         int &fd, mode_t mode)
{
    return makeUnique(folder, prefix, suffix, hostPath,
                      [&](const QByteArray &name) { return createExclusive(AT_FDCWD, name, mode, fd); });
}

QString CreateUniqueFileAt(int dirFd, const QString &prefix, const QString &suffix, QByteArray &name, int &fd,
                           mode_t mode)
{
    return makeUniqueName(QByteArray(), prefix, suffix, name,
                          [&](const QByteArray &tried) { return createExclusive(dirFd, tried, mode, fd); });
}

QByteArray ProcFdPath(int fd)
{
    // Names the open file itself, even one that has no name in a folder; it holds for this process
    // while fd stays open.
    return "/proc/self/fd/" + QByteArray::number(fd);
}

QString LinkUniqueName(int fd, const QString &folder, const QString &prefix, const QString &suffix, QString &hostPath)
{
    const QByteArray source = ProcFdPath(fd);
    return makeUnique(folder, prefix, suffix, hostPath, [&](const QByteArray &name) {
        // The /proc entry is a symbolic link, so AT_SYMLINK_FOLLOW is needed to link the file
        // behind it. The folder must be on the same file system as that file.
        return ::linkat(AT_FDCWD, source.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0;
    });
}

QString LinkUniqueNameAt(int fd, int dirFd, const QString &prefix, const QString &suffix, QByteArray &name)
{
    const QByteArray source = ProcFdPath(fd);
    return makeUniqueName(QByteArray(), prefix, suffix, name, [&](const QByteArray &tried) {
        return ::linkat(AT_FDCWD, source.constData(), dirFd, tried.constData(), AT_SYMLINK_FOLLOW) == 0;
    });
}

QString CreateUniqueFolder(const QString &folder, const QString &prefix, QString &hostPath)
{
    return makeUnique(folder, prefix, QString(), hostPath,
                      [](const QByteArray &name) { return ::mkdir(name.constData(), 0700) == 0; });
}
