/*
 * Deletes files and folder trees, refuses paths such as disk roots, and reports failures as text.
 * SHDelete and DeleteFolder first get a host path from DeletableHostPath, which also rejects mount
 * points and protected folders, and pass it to deleteTree or, for SHDelete's recycle bin, to
 * MoveToTrash. deleteTree walks down through removeFolder, removeContents and removeEntry, which
 * work on open folder handles and share one Walk with the cancel flag, the hooks and the first
 * error. At the end deleteTree judges success by whether the path still exists.
 */
#include "foundation/files/DeleteOps.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/files/DesktopTrash.h"
#include "foundation/files/FolderOps.h"
#include "foundation/files/PathText.h"
#include "platform/DriveTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

DeleteSettings &DeleteSettingsRef()
{
    static DeleteSettings settings;
    return settings;
}

namespace {

QByteArray native(const QString &path) { return QFile::encodeName(path); }

// The program's form of a host path for messages (the host form when a
// name cannot be carried).
QString shownPath(const QString &host)
{
    const QString shown = platform::FromHostPath(host);
    return shown.isEmpty() ? host : shown;
}

void retryPause() { QThread::msleep(ulong(DeleteSettingsRef().retryPauseMs)); }

bool isRootOfDisk(const QString &text, const QString &host)
{
    if (host == QLatin1String("/"))
        return true;
    for (const platform::DriveMapping &m : platform::DriveMappings())
        if (QDir::cleanPath(m.hostRoot) == host)
            return true;
    const QString disk = ExtractDisk(text);
    if (disk.isEmpty())
        return false;
    const QString diskRoot = disk.startsWith(QLatin1Char('<')) ? disk + QStringLiteral(":\\") : AddSlesh(disk);
    const QString rootHost = platform::ToHostPath(diskRoot);
    return !rootHost.isEmpty() && QDir::cleanPath(rootHost) == host;
}

// One removal walk: the first failure is kept.
struct Walk {
    std::atomic<bool> &cancel;
    QString firstError;
    const DeleteFolderHooks *hooks = nullptr;
    void fail(const QString &text)
    {
        if (firstError.isEmpty())
            firstError = text;
    }
};

// Gives the owner full rights on a folder of our own (opened without
// following a link, so the change cannot land elsewhere).
void makeOwnFolderWritable(int parentFd, const char *name)
{
    const int fd = ::openat(parentFd, name, O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    // A handle opened with O_PATH cannot be given to fchmod, so the mode is changed through its
    // /proc entry, which leads to the very folder that fstat checked. Mode 0500 becomes 0700; the
    // group and other bits stay.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
        ::chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), (st.st_mode | S_IRWXU) & 07777);
    ::close(fd);
}

void removeFolder(int parentFd, const QString &name, const QString &host, Walk &walk);

// Removes one file or link of the folder fd, with the caller's attempts
// and report when hooks are given.
void removeEntry(int fd, const QByteArray &name, const QString &host, Walk &walk)
{
    // Without hooks, as when SHDelete calls, an entry gets one attempt. A fileAttempts of 0 or
    // less is raised to one as well.
    const int attempts = walk.hooks ? std::max(1, walk.hooks->fileAttempts) : 1;
    QString error;
    for (int i = 0; i < attempts; ++i) {
        if (i == 1) { // the folder may be read-only for its owner
            struct stat st;
            if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & S_IRWXU) != S_IRWXU)
                ::fchmod(fd, (st.st_mode | S_IRWXU) & 07777);
        }
        if (i > 0)
            retryPause();
        if (::unlinkat(fd, name.constData(), 0) == 0 || errno == ENOENT) {
            error.clear();
            break;
        }
        error = CodeErrorText(errno) + QStringLiteral(", path=") + shownPath(host);
    }
    // Only the error of the last attempt gets here. The walk keeps it without the path that
    // fileDone is given: "X, path=/a/b" is kept as "X".
    if (!error.isEmpty())
        walk.fail(error.left(error.indexOf(QStringLiteral(", path="))));
    if (walk.hooks && walk.hooks->fileDone)
        walk.hooks->fileDone(host, error);
}

// Removes what the folder fd holds, entry by entry, until cancelled.
void removeContents(int fd, const QString &host, Walk &walk)
{
    QStringList names;
    {
        // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate
        // is listed and fd stays open for the removals below.
        const int listFd = ::dup(fd);
        DIR *dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
        if (!dir) {
            walk.fail(CodeErrorText(errno));
            if (listFd >= 0)
                ::close(listFd);
            return;
        }
        // All names are read before anything is removed, since removing entries during readdir may
        // change what it still returns. The listing handle is also closed before the walk goes
        // deeper.
        while (const dirent *e = ::readdir(dir))
            if (::strcmp(e->d_name, ".") != 0 && ::strcmp(e->d_name, "..") != 0)
                names << QFile::decodeName(e->d_name);
        ::closedir(dir);
    }
    struct statx self;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &self) != 0) {
        walk.fail(CodeErrorText(errno));
        return;
    }
    for (const QString &name : names) {
        if (walk.cancel)
            return;
        const QString child = host + QLatin1Char('/') + name;
        if (DeleteSettingsRef().beforeEntry)
            DeleteSettingsRef().beforeEntry(child);
        // Read again because beforeEntry may take time or lead to a cancel itself.
        if (walk.cancel)
            return;
        const QByteArray n = native(name);
        struct statx st;
        if (::statx(fd, n.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &st) != 0) {
            if (errno != ENOENT)
                walk.fail(CodeErrorText(errno));
            continue;
        }
        if (!S_ISDIR(st.stx_mode)) { // files and links alike: the entry itself goes
            removeEntry(fd, n, child, walk);
            continue;
        }
        // The attribute also finds a mount of the same device, where the numbers compared below
        // are equal. The mask says whether the attribute is reported at all; if it is not, the
        // device numbers alone decide.
        const bool mountRoot = (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
                               && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT);
        if (mountRoot || st.stx_dev_major != self.stx_dev_major || st.stx_dev_minor != self.stx_dev_minor) {
            walk.fail(CodeErrorText(EBUSY)); // another volume: never entered
            continue;
        }
        // Has to come before removeFolder opens the folder: listing it needs the read right, and
        // removing its entries needs write and search. Folders of other owners keep their mode.
        if (st.stx_uid == ::geteuid() && (st.stx_mode & S_IRWXU) != S_IRWXU)
            makeOwnFolderWritable(fd, n.constData());
        removeFolder(fd, name, child, walk);
    }
}

// Removes a folder with its contents; the folder itself only when nothing
// was cancelled.
void removeFolder(int parentFd, const QString &name, const QString &host, Walk &walk)
{
    const QByteArray n = native(name);
    // O_NOFOLLOW makes the open fail if a link has taken the folder's place since it was examined,
    // so the walk does not leave the tree through it.
    const int fd = ::openat(parentFd, n.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        walk.fail(CodeErrorText(errno));
        return;
    }
    removeContents(fd, host, walk);
    ::close(fd);
    if (walk.cancel)
        return;
    if (::unlinkat(parentFd, n.constData(), AT_REMOVEDIR) == 0)
        return;
    const int code = errno;
    if ((code == ENOTEMPTY || code == EEXIST) && !walk.firstError.isEmpty())
        return; // what stays inside was reported already
    const QString held = QStringLiteral("DeleteFolder, RmDir: ") + CodeErrorText(code) + QStringLiteral(", path=")
                         + shownPath(host);
    // With rmDirRetries at 3 the folder gets up to four tries, the one above included. If all
    // fail, the error of the first is reported, not that of the last.
    for (int i = 0; i < DeleteSettingsRef().rmDirRetries; ++i) {
        retryPause();
        if (::unlinkat(parentFd, n.constData(), AT_REMOVEDIR) == 0)
            return;
    }
    walk.fail(held);
}

bool exists(const QString &host)
{
    struct stat st;
    return ::lstat(native(host).constData(), &st) == 0;
}

// Deletes what stands at host: a file or link itself (when allowFile), a
// folder with its tree. Returns the error text.
QString deleteTree(const QString &host, bool allowFile, std::atomic<bool> &cancel,
                   const DeleteFolderHooks *hooks = nullptr)
{
    struct stat st;
    if (::lstat(native(host).constData(), &st) != 0)
        return CodeErrorText(errno);
    Walk walk{cancel, QString(), hooks};
    // A link is removed itself, even when it leads to a folder and allowFile is false. With
    // allowFile false a plain file matches neither branch, stays in place and ends as "Not
    // removed" below.
    if (S_ISLNK(st.st_mode) || (allowFile && !S_ISDIR(st.st_mode))) {
        if (::unlink(native(host).constData()) != 0)
            walk.fail(CodeErrorText(errno));
    } else if (S_ISDIR(st.st_mode) && !cancel) {
        const QFileInfo info(host);
        // The folder above need not be readable to remove an entry of it.
        const int parentFd = ::open(native(info.absolutePath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (parentFd < 0) {
            walk.fail(CodeErrorText(errno));
        } else {
            const QByteArray n = native(info.fileName());
            if (st.st_uid == ::geteuid() && (st.st_mode & S_IRWXU) != S_IRWXU)
                makeOwnFolderWritable(parentFd, n.constData());
            removeFolder(parentFd, info.fileName(), host, walk);
            ::close(parentFd);
        }
    }
    // Once the path is gone, an error met on the way is dropped. A walk cancelled without an error
    // still gives a text when the folder remains.
    if (!exists(host))
        return QString();
    if (walk.firstError.isEmpty())
        return QStringLiteral("Not removed: ") + shownPath(host);
    return walk.firstError;
}

} // namespace

QString RefusedPathError(const QString &path)
{
    return QStringLiteral("Refused to delete \"") + path
           + QStringLiteral("\": the path is empty, relative or the root of a disk.");
}

namespace {

// A folder on which a file system is mounted (its root).
bool isMountRoot(const QString &host)
{
    struct statx st;
    if (::statx(AT_FDCWD, native(host).constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &st) != 0)
        return false;
    // The attribute answers directly where it is reported. Otherwise a folder on another device
    // than the folder above it is taken for a mount root.
    if (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        return st.stx_attributes & STATX_ATTR_MOUNT_ROOT;
    struct statx parent;
    const QString above = QFileInfo(host).absolutePath();
    return ::statx(AT_FDCWD, native(above).constData(), 0, STATX_BASIC_STATS, &parent) == 0
           && (parent.stx_dev_major != st.stx_dev_major || parent.stx_dev_minor != st.stx_dev_minor);
}

// The folders whose removal, or the removal of a folder above them, would
// take the user's or the program's files: the home folder and the program folder.
QStringList protectedFolders()
{
    QStringList folders{QDir::homePath()};
    if (!GV.CurPath.isEmpty())
        folders << platform::ToHostPath(GV.CurPath);
    QStringList cleaned;
    for (const QString &f : std::as_const(folders)) {
        if (f.isEmpty())
            continue;
        cleaned << QDir::cleanPath(f);
        // Both spellings are kept, the cleaned one and the one with links resolved, so the folder
        // is recognised either way. The canonical form is empty for a path that does not exist.
        const QString canonical = QFileInfo(f).canonicalFilePath();
        if (!canonical.isEmpty())
            cleaned << canonical;
    }
    return cleaned;
}

bool isProtectedOrAbove(const QString &host)
{
    QStringList forms{host};
    const QString canonical = QFileInfo(host).canonicalFilePath();
    if (!canonical.isEmpty())
        forms << canonical;
    // The added slash keeps siblings apart: with "/srv/app/bin" protected, "/srv/app" is refused,
    // but with only "/srv/app2" protected it is not. A folder inside a protected one does not
    // match.
    for (const QString &folder : protectedFolders())
        for (const QString &form : std::as_const(forms))
            if (folder == form || folder.startsWith(form + QLatin1Char('/')))
                return true;
    return false;
}

} // namespace

QString RemovalRefusal(const QString &hostPath)
{
    if (hostPath.trimmed().isEmpty() || !hostPath.startsWith(QLatin1Char('/')))
        return RefusedPathError(hostPath);
    const QString host = QDir::cleanPath(hostPath);
    // Tested after cleaning, so "/a/.." is caught as "/". The prefix test in isProtectedOrAbove
    // would not match it, as it would look for "//".
    if (host == QLatin1String("/"))
        return RefusedPathError(hostPath);
    if (isMountRoot(host) || isProtectedOrAbove(host))
        return QStringLiteral("Refused to delete \"") + hostPath
               + QStringLiteral("\": it is a mount point, the home folder, the program folder or a folder above them.");
    return QString();
}

QString DeletableHostPath(const QString &path, QString &error)
{
    error.clear();
    const QString text = DeletePrefixFS(path);
    // The drive-letter form needs a backslash after the colon: "E:\dir" matches it, while "E:dir",
    // which depends on a current folder, does not.
    const bool absolute = (IsDriveLetterPresent(text) && text.mid(2, 1) == QLatin1String("\\")) || IsUNCpath(text)
                          || (text.startsWith(QLatin1Char('<')) && IsVolumeNamePresent(text))
                          || text.startsWith(QLatin1Char('/'));
    if (text.trimmed().isEmpty() || !absolute) {
        error = RefusedPathError(path);
        return QString();
    }
    const QString mapped = platform::ToHostPath(text);
    if (mapped.isEmpty()) {
        error = CodeErrorText(ENOENT);
        return QString();
    }
    const QString host = QDir::cleanPath(mapped);
    if (isRootOfDisk(text, host)) {
        error = RefusedPathError(path);
        return QString();
    }
    error = RemovalRefusal(host);
    return error.isEmpty() ? host : QString();
}

void SHDelete(const QString &path, bool toRecycleBin, int attempts, QString &error)
{
    // With no attempts to make, the call returns before error is touched, so its earlier content
    // stays.
    if (attempts <= 0)
        return;
    const QString host = DeletableHostPath(path, error);
    if (host.isEmpty())
        return;
    std::atomic<bool> noCancel{false};
    for (int i = 0; i < attempts; ++i) {
        if (i > 0)
            retryPause();
        // Cleared for each attempt, so in the end error tells of the last one only. With attempts
        // at 3 there are at most two pauses.
        error.clear();
        if (toRecycleBin)
            MoveToTrash(host, error);
        else
            error = deleteTree(host, true, noCancel);
        if (error.isEmpty())
            return;
    }
}

void DeleteFolder(const QString &folder, std::atomic<bool> &cancel, QString &error)
{
    DeleteFolder(folder, cancel, error, DeleteFolderHooks());
}

QString RemoveFolderTree(const QString &folder)
{
    std::atomic<bool> noCancel{false};
    QString error;
    DeleteFolder(folder, noCancel, error);
    return error;
}

void DeleteFolder(const QString &folder, std::atomic<bool> &cancel, QString &error, const DeleteFolderHooks &hooks)
{
    const QString host = DeletableHostPath(folder, error);
    if (host.isEmpty())
        return;
    // error is still empty here, so a missing folder counts as deleted. SHDelete without the
    // recycle bin gives the lstat error for a missing path instead.
    if (!exists(host))
        return; // nothing to delete
    error = deleteTree(host, false, cancel, &hooks);
}
