#include "foundation/files/AtomicFileWriter.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/files/TempFiles.h"
#include "platform/DriveTable.h"

#include <QFile>
#include <QFileInfo>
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

void AtomicFileWriter::SetUnnamedFilesAllowed(bool allowed)
{
    unnamedFilesAllowed = allowed;
}

AtomicFileWriter::AtomicFileWriter(const QString &target) : target_(target) {}

AtomicFileWriter::~AtomicFileWriter()
{
    Abort();
}

QString AtomicFileWriter::Open(bool targetExists)
{
    Abort();
    error_.clear();
    written_ = 0;
    hostTarget_ = platform::ToHostPath(target_);
    if (hostTarget_.isEmpty())
        return failWith(ENOENT);
    const QString folder = QFileInfo(hostTarget_).path();
    if (!targetExists && canLinkUnnamed()) {
        // refused by file systems without unnamed files (EOPNOTSUPP, EISDIR
        // on old kernels): those take the temporary name below
        fd_ = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        unnamed_ = fd_ >= 0;
        if (unnamed_)
            return QString();
    }
    error_ = CreateUniqueFile(folder, QString::fromLatin1(kAtomicTempPrefix), QStringLiteral(".tmp"), tempPath_, fd_,
                              0666);
    return error_;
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
    const QByteArray source = ProcFdPath(fd_);
    if (::linkat(AT_FDCWD, source.constData(), AT_FDCWD, QFile::encodeName(hostTarget_).constData(), AT_SYMLINK_FOLLOW)
        == 0)
        return true;
    if (errno != EEXIST)
        failWith(errno);
    else
        error_ = LinkUniqueName(fd_, QFileInfo(hostTarget_).path(), QString::fromLatin1(kAtomicTempPrefix),
                                QStringLiteral(".tmp"), tempPath_);
    return false;
}

// Puts the temporary file in the target's place. The two are swapped in one
// step and the old file, now under the temporary name, is removed: the
// target's name never stands empty, and file systems that flush a file
// renamed over another (ext4) do not wait here. Where the swap is refused
// the rename replaces the target.
bool AtomicFileWriter::replaceWithTemporary()
{
    const QByteArray temporary = QFile::encodeName(tempPath_);
    const QByteArray target = QFile::encodeName(hostTarget_);
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0) {
        if (::unlink(temporary.constData()) == 0) {
            tempPath_.clear();
            return true;
        }
        // a folder stood at the target's name: it goes back, the new file is removed
        const int why = errno;
        ::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE);
        failWith(why);
        return false;
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        failWith(errno);
        return false;
    }
    tempPath_.clear();
    return true;
}

QString AtomicFileWriter::Commit(bool sync)
{
    if (error_.isEmpty() && fd_ < 0)
        failWith(EBADF);
    if (error_.isEmpty() && sync && ::fsync(fd_) != 0)
        failWith(errno);
    // an unnamed file is linked while still open; the name is new, so a
    // failing close below takes it away again
    const bool linkedAsTarget = error_.isEmpty() && unnamed_ && linkUnnamed();
    if (fd_ >= 0) {
        // close reports a write that the file system kept back (network
        // and quota-limited file systems); it releases the handle either way
        const int closed = ::close(fd_);
        fd_ = -1;
        if (closed != 0) {
            failWith(errno);
            if (linkedAsTarget)
                ::unlink(QFile::encodeName(hostTarget_).constData());
        }
    }
    if (error_.isEmpty() && !linkedAsTarget)
        replaceWithTemporary();
    Abort();
    return error_;
}

void AtomicFileWriter::Abort()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    unnamed_ = false;
    if (!tempPath_.isEmpty())
        ::unlink(QFile::encodeName(tempPath_).constData());
    tempPath_.clear();
}
