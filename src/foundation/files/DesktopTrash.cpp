/*
 * Moves a file or folder into a trash on its own volume with a single rename, so no file data is
 * copied. MoveToTrash picks the trash by device number, writes the record in "info" first, which
 * reserves a name, and then renames the item into "files" under that name. When the rename fails,
 * the record is removed again. Helpers report failures as errno values or empty strings, and
 * MoveToTrash turns them into the error text.
 */
#include "foundation/files/DesktopTrash.h"

#include "foundation/files/FolderOps.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray hostBytes(const QString &path) { return QFile::encodeName(path); }

// Uses lstat, not stat, so a symbolic link is examined itself and a link in place of a trash
// folder fails the S_ISDIR tests.
bool lstatOf(const QString &path, struct stat &st) { return ::lstat(hostBytes(path).constData(), &st) == 0; }

// A trash folder we may use: a real folder (no link) of our own, made
// with mode 0700 when missing, with its "files" and "info" folders.
bool prepareTrash(const QString &trash, bool create)
{
    // The result of mkdir is ignored: a folder that already exists makes it fail too, and the
    // lstat checks decide in both cases.
    if (create)
        ::mkdir(hostBytes(trash).constData(), 0700);
    struct stat st;
    if (!lstatOf(trash, st) || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    for (const char *sub : {"/files", "/info"}) {
        const QString dir = trash + QLatin1String(sub);
        ::mkdir(hostBytes(dir).constData(), 0700);
        if (!lstatOf(dir, st) || !S_ISDIR(st.st_mode))
            return false;
    }
    return true;
}

// The top folder of the volume that holds path: the highest folder above
// it on the same device.
QString topFolderOf(const QString &path, dev_t dev)
{
    // Climbs while the parent is on the same device. For "/mnt/usb/a/b" with a volume mounted on
    // "/mnt/usb", top goes from "/mnt/usb/a" to "/mnt/usb" and stops, since "/mnt" has another
    // device number.
    QString top = QFileInfo(path).absolutePath();
    while (top != QLatin1String("/")) {
        const QString up = QFileInfo(top).absolutePath();
        struct stat st;
        if (!lstatOf(up, st) || st.st_dev != dev)
            break;
        top = up;
    }
    return top;
}

// The trash for a path on device dev; top is set to the volume's top folder
// when the trash is that volume's own (its records hold relative paths).
QString trashFor(const QString &path, dev_t dev, QString &top)
{
    top.clear();
    const QString home = HomeTrashFolder();
    // The parent of the home trash must exist before its device can be compared with dev.
    QDir().mkpath(QFileInfo(home).absolutePath());
    struct stat st;
    if (lstatOf(QFileInfo(home).absolutePath(), st) && st.st_dev == dev && prepareTrash(home, true))
        return home;
    top = topFolderOf(path, dev);
    // Empty for the root, so that the names below start with one slash and not two.
    const QString base = top == QLatin1String("/") ? QString() : top;
    const QString uid = QString::number(::geteuid());
    const QString shared = base + QStringLiteral("/.Trash");
    // The sticky bit keeps users from removing each other's entries in a shared folder. When the
    // user's folder in it cannot be used, the search goes on to ".Trash-" plus the user id.
    if (lstatOf(shared, st) && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)
        && prepareTrash(shared + QLatin1Char('/') + uid, true))
        return shared + QLatin1Char('/') + uid;
    const QString own = base + QStringLiteral("/.Trash-") + uid;
    if (prepareTrash(own, true))
        return own;
    return QString();
}

// Reserves a name in the trash by creating its record exclusively.
QString reserveName(const QString &trash, const QString &name, const QByteArray &record, int &code)
{
    // Tries "a.txt", then "a.txt.2", "a.txt.3" and so on up to 9999. O_EXCL makes the test and the
    // creation one step, so two processes cannot reserve the same name; only EEXIST leads to the
    // next candidate.
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = n == 1 ? name : name + QLatin1Char('.') + QString::number(n);
        const QString info = trash + QStringLiteral("/info/") + candidate + QStringLiteral(".trashinfo");
        const int fd = ::open(hostBytes(info).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            code = errno;
            return QString();
        }
        const bool written = ::write(fd, record.constData(), size_t(record.size())) == record.size();
        // Taken before close and unlink, which may overwrite errno.
        code = errno;
        ::close(fd);
        if (written)
            return candidate;
        ::unlink(hostBytes(info).constData());
        return QString();
    }
    code = EEXIST;
    return QString();
}

} // namespace

QString HomeTrashFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
}

void MoveToTrash(const QString &hostPath, QString &error)
{
    error.clear();
    // Also drops a trailing slash, which would leave fileName() empty further down.
    const QString path = QDir::cleanPath(hostPath);
    struct stat st;
    if (!lstatOf(path, st)) {
        error = CodeErrorText(errno);
        return;
    }
    QString top;
    const QString trash = trashFor(path, st.st_dev, top);
    if (trash.isEmpty()) {
        error = CodeErrorText(EXDEV);
        return;
    }
    // For "/mnt/usb/a/b.txt" with top "/mnt/usb" the record holds "a/b.txt", which stays valid
    // when the volume is mounted elsewhere. Percent encoding keeps the slashes and turns a line
    // break in a name into "%0A", so Path stays on one line.
    const QString recorded = top.isEmpty() ? path : QDir(top).relativeFilePath(path);
    const QByteArray record = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(recorded, "/")
                              + "\nDeletionDate="
                              + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1()
                              + "\n";
    int code = 0;
    const QString name = reserveName(trash, QFileInfo(path).fileName(), record, code);
    if (name.isEmpty()) {
        error = CodeErrorText(code);
        return;
    }
    if (::rename(hostBytes(path).constData(), hostBytes(trash + QStringLiteral("/files/") + name).constData()) != 0) {
        error = CodeErrorText(errno);
        ::unlink(hostBytes(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo")).constData());
    }
}
