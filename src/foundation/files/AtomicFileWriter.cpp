#include "foundation/files/AtomicFileWriter.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/files/ReplaceJournal.h"
#include "foundation/files/TempFiles.h"
#include "platform/DriveTable.h"

#include <QFile>
#include <cerrno>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<bool> unnamedFilesAllowed{true};

// An unnamed file gets its name through its /proc/self/fd entry; without
// /proc every file is made with a temporary name.
bool canLinkUnnamed()
{
    static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
    return procMounted && unnamedFilesAllowed.load();
}

} // namespace

qsizetype SplitHostPath(const QString &hostPath, QString &folder)
{
    const qsizetype slash = hostPath.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        folder = slash == 0 ? QStringLiteral("/") : hostPath.left(slash);
    return slash < 0 ? -1 : slash + 1;
}

int AtomicWriterFolder::UseFolderOf(const QString &hostPath, QByteArray &leaf)
{
    QString folder;
    const qsizetype start = SplitHostPath(hostPath, folder);
    if (start < 0) {
        errno = ENOENT;
        return -1;
    }
    leaf = QFile::encodeName(hostPath.mid(start));
    return Use(folder);
}

int AtomicWriterFolder::Use(const QString &hostFolder)
{
    if (fd_ >= 0 && path_ == hostFolder)
        return fd_;
    Close();
    fd_ = ::open(QFile::encodeName(hostFolder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0)
        path_ = hostFolder;
    return fd_;
}

void AtomicWriterFolder::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    path_.clear();
}

void AtomicFileWriter::SetUnnamedFilesAllowed(bool allowed)
{
    unnamedFilesAllowed = allowed;
}

AtomicFileWriter::AtomicFileWriter(const QString &target, AtomicWriterFolder *folder) : folder_(folder), target_(target)
{
}

AtomicFileWriter::~AtomicFileWriter()
{
    Abort();
}

QString AtomicFileWriter::Open(bool targetExists, mode_t mode)
{
    Abort();
    error_.clear();
    written_ = 0;
    hostTarget_ = platform::ToHostPath(target_);
    if (SplitHostPath(hostTarget_, hostFolder_) < 0)
        return failWith(ENOENT);
    if (folder_) {
        dirFd_ = folder_->UseFolderOf(hostTarget_, name_);
        if (dirFd_ < 0)
            return failWith(errno);
    } else {
        dirFd_ = AT_FDCWD;
        name_ = QFile::encodeName(hostTarget_);
    }
    if (!targetExists && canLinkUnnamed()) {
        // refused by file systems without unnamed files (EOPNOTSUPP, EISDIR
        // on old kernels): those take the temporary name below
        const QByteArray where = folder_ ? QByteArray(".") : QFile::encodeName(hostFolder_);
        fd_ = ::openat(dirFd_, where.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        unnamed_ = fd_ >= 0;
        if (unnamed_)
            return QString();
    }
    const QString prefix = temporaryPrefix();
    if (folder_) {
        error_ = CreateUniqueFileAt(dirFd_, prefix, QStringLiteral(".tmp"), tempName_, fd_, mode);
    } else {
        QString tempPath;
        error_ = CreateUniqueFile(hostFolder_, prefix, QStringLiteral(".tmp"), tempPath, fd_, mode);
        tempName_ = QFile::encodeName(tempPath);
    }
    return error_;
}

// The prefix of a temporary name about to be made in the target's folder.
QString AtomicFileWriter::temporaryPrefix()
{
    if (journal_)
        journal_->NoteFolder(hostFolder_);
    // (a journal that could not be written is closed)
    return journal_ && journal_->IsOpen() ? journal_->Prefix() : QString::fromLatin1(kAtomicTempPrefix);
}

QString AtomicFileWriter::TemporaryPath() const
{
    if (tempName_.isEmpty())
        return QString();
    const QString name = QFile::decodeName(tempName_);
    return folder_ ? hostFolder_ + QLatin1Char('/') + name : name;
}

QString AtomicFileWriter::failWith(int code)
{
    if (error_.isEmpty())
        error_ = MySysErrorMessage(code);
    return error_;
}

QString AtomicFileWriter::Write(const void *data, qint64 size)
{
    if (!error_.isEmpty())
        return error_;
    if (fd_ < 0)
        return failWith(EBADF);
    const char *bytes = static_cast<const char *>(data);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, bytes + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failWith(errno);
        if (n == 0)
            return failWith(EIO);
        done += n;
        written_ += n;
    }
    return QString();
}

// Names the unnamed file: the target's name when it is free (true), else a
// temporary name that replaceWithTemporary puts in the target's place.
bool AtomicFileWriter::linkUnnamed()
{
    // The file is linked by its handle where the kernel lets the process
    // that made it do so (no walk through /proc), else by its /proc name.
    static std::atomic<bool> byHandle{true};
    bool tried = false;
    if (byHandle.load(std::memory_order_relaxed)) {
        if (::linkat(fd_, "", dirFd_, name_.constData(), AT_EMPTY_PATH) == 0)
            return true;
        tried = errno != ENOENT && errno != EPERM && errno != EINVAL;
        if (!tried)
            byHandle = false; // refused to this process (or the folder is gone, which the next try tells)
    }
    if (!tried && ::linkat(AT_FDCWD, ProcFdPath(fd_).constData(), dirFd_, name_.constData(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != EEXIST) {
        failWith(errno);
        return false;
    }
    linkTemporaryName();
    return false;
}

void AtomicFileWriter::linkTemporaryName()
{
    const QString prefix = temporaryPrefix();
    if (folder_) {
        error_ = LinkUniqueNameAt(fd_, dirFd_, prefix, QStringLiteral(".tmp"), tempName_);
    } else {
        QString tempPath;
        error_ = LinkUniqueName(fd_, hostFolder_, prefix, QStringLiteral(".tmp"), tempPath);
        tempName_ = QFile::encodeName(tempPath);
    }
}

// Puts the temporary file in the target's place. The two are swapped in one
// step, so the target's name never stands empty and file systems that flush
// a file renamed over another (ext4) do not wait here; the old file, now
// under the temporary name, waits for RemoveReplaced. Where the swap is
// refused the rename replaces the target.
void AtomicFileWriter::replaceWithTemporary()
{
    if (::renameat2(dirFd_, tempName_.constData(), dirFd_, name_.constData(), RENAME_EXCHANGE) == 0) {
        replacedLeft_ = true;
        return;
    }
    if (::renameat(dirFd_, tempName_.constData(), dirFd_, name_.constData()) != 0) {
        failWith(errno);
        return;
    }
    tempName_.clear();
}

QString AtomicFileWriter::RemoveReplaced()
{
    if (!replacedLeft_)
        return error_;
    replacedLeft_ = false;
    if (::unlinkat(dirFd_, tempName_.constData(), 0) == 0) {
        tempName_.clear();
        return error_;
    }
    // a folder stood at the target's name: it goes back, the new file is removed
    const int why = errno;
    ::renameat2(dirFd_, tempName_.constData(), dirFd_, name_.constData(), RENAME_EXCHANGE);
    failWith(why);
    Abort();
    return error_;
}

QString AtomicFileWriter::Park()
{
    if (error_.isEmpty() && fd_ < 0)
        failWith(EBADF);
    if (!error_.isEmpty() || unnamed_)
        return Commit();
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) {
        failWith(errno);
        Abort();
        return error_;
    }
    if (folder_) {
        tempName_ = QFile::encodeName(hostFolder_ + QLatin1Char('/')) + tempName_;
        name_ = QFile::encodeName(hostTarget_);
        dirFd_ = AT_FDCWD;
        folder_ = nullptr;
    }
    parked_ = true;
    return QString();
}

// A parked file is opened again by its name for its fsync.
static bool syncParked(int dirFd, const QByteArray &name)
{
    const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    const int why = errno;
    ::close(fd);
    errno = why;
    return synced;
}

QString AtomicFileWriter::Commit(bool sync)
{
    place(sync, nullptr);
    return RemoveReplaced();
}

QString AtomicFileWriter::PutInPlace(bool sync)
{
    return place(sync, nullptr);
}

QString AtomicFileWriter::CommitIfFree(bool &taken)
{
    taken = false;
    place(false, &taken);
    return taken ? QString() : RemoveReplaced();
}

QString AtomicFileWriter::place(bool sync, bool *taken)
{
    if (error_.isEmpty() && fd_ < 0 && !parked_)
        failWith(EBADF);
    if (error_.isEmpty() && sync && !(parked_ ? syncParked(dirFd_, tempName_) : ::fsync(fd_) == 0))
        failWith(errno);
    // an unnamed file is linked while still open; the name is new, so a
    // failing close below takes it away again
    bool linkedAsTarget = error_.isEmpty() && unnamed_ && linkUnnamed();
    if (taken && !linkedAsTarget && error_.isEmpty() && fd_ >= 0 && !unnamed_) {
        // a named file that is to take a free name only (where the file
        // system cannot say so, it takes the name as it is)
        linkedAsTarget = ::renameat2(dirFd_, tempName_.constData(), dirFd_, name_.constData(), RENAME_NOREPLACE) == 0;
        if (linkedAsTarget)
            tempName_.clear();
        else
            *taken = errno == EEXIST;
    } else if (taken && !linkedAsTarget && error_.isEmpty() && unnamed_) {
        unnamed_ = false; // the name was taken: it waits under its temporary name
        *taken = true;
    }
    if (taken && *taken)
        return error_; // still open
    if (fd_ >= 0) {
        // close reports a write that the file system kept back (network
        // and quota-limited file systems); it releases the handle either way
        const int closed = ::close(fd_);
        fd_ = -1;
        if (closed != 0) {
            failWith(errno);
            if (linkedAsTarget)
                ::unlinkat(dirFd_, name_.constData(), 0);
        }
    }
    if (error_.isEmpty() && !linkedAsTarget)
        replaceWithTemporary();
    if (!replacedLeft_)
        Abort();
    return error_;
}

void AtomicFileWriter::Abort()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    unnamed_ = false;
    parked_ = false;
    replacedLeft_ = false;
    if (!tempName_.isEmpty())
        ::unlinkat(dirFd_, tempName_.constData(), 0);
    tempName_.clear();
}
