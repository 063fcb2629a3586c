#include "foundation/files/AtomicFileWriter.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/files/TempFiles.h"
#include "platform/DriveTable.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

AtomicFileWriter::AtomicFileWriter(const QString &target) : target_(target) {}

AtomicFileWriter::~AtomicFileWriter()
{
    Abort();
}

QString AtomicFileWriter::Open()
{
    Abort();
    error_.clear();
    written_ = 0;
    const QString host = platform::ToHostPath(target_);
    if (host.isEmpty())
        return failWith(ENOENT);
    error_ = CreateUniqueFile(QFileInfo(host).path(), QString::fromLatin1(kAtomicTempPrefix), QStringLiteral(".tmp"),
                              tempPath_, fd_, 0666);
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

QString AtomicFileWriter::Commit(bool sync)
{
    if (error_.isEmpty() && fd_ < 0)
        failWith(EBADF);
    if (error_.isEmpty() && sync && ::fsync(fd_) != 0)
        failWith(errno);
    if (fd_ >= 0) {
        // close reports a write that the file system kept back (network
        // and quota-limited file systems); it releases the handle either way
        const int closed = ::close(fd_);
        fd_ = -1;
        if (closed != 0)
            failWith(errno);
    }
    if (error_.isEmpty()) {
        const QString host = platform::ToHostPath(target_);
        if (host.isEmpty())
            failWith(ENOENT);
        else if (::rename(QFile::encodeName(tempPath_).constData(), QFile::encodeName(host).constData()) != 0)
            failWith(errno);
        else
            tempPath_.clear();
    }
    Abort();
    return error_;
}

void AtomicFileWriter::Abort()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!tempPath_.isEmpty())
        ::unlink(QFile::encodeName(tempPath_).constData());
    tempPath_.clear();
}
