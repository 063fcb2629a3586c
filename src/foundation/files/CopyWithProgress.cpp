#include "foundation/files/CopyWithProgress.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/files/AtomicFileWriter.h"
#include "foundation/files/ReplaceBatch.h"
#include "platform/DriveTable.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <vector>

const QString kCopyCancelledText = QStringLiteral("The copy was cancelled");

qint64 &CopyProgressBlockBytes()
{
    static qint64 bytes = 4 * 1024 * 1024;
    return bytes;
}

namespace {

struct SourceFile {
    int fd = -1;
    ~SourceFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// One block through the kernel; 0 at the end of the source, -1 with errno.
// EXDEV and friends (no in-kernel copy between these file systems) come
// back as -2 so that the caller can switch to reading and writing.
qint64 kernelBlock(int in, int out, qint64 bytes)
{
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(bytes), 0);
    if (n >= 0)
        return n;
    if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL || errno == EBADF)
        return -2;
    return -1;
}

// A replaced file this large gives its cached pages back before the copy
// (a copy by truncating the old file frees them as it starts; ours keeps
// the old file until the new one is on the disk, so without this the new
// pages are found by reclaiming others while both are held). Its bytes on
// the disk are not touched.
constexpr qint64 kReleaseTargetBytes = qint64(8) << 20;

void releaseCachedPages(const QString &hostPath)
{
    const int fd = ::open(QFile::encodeName(hostPath).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

} // namespace

QString CopyFileWithProgress(const QString &source, const QString &target, const TCopyProgress &progress,
                             const bool *cancel, TReplaceBatch *batch, std::function<void(const QString &error)> committed,
                             const TCopyFinish &finish, TCopyFolders *folders)
{
    auto cancelled = [cancel] { return cancel && *cancel; };
    SourceFile in;
    const QString sourceHost = platform::ToHostPath(source);
    if (folders) {
        QByteArray leaf;
        const int dir = folders->Source.UseFolderOf(sourceHost, leaf);
        in.fd = dir < 0 ? -1 : ::openat(dir, leaf.constData(), O_RDONLY | O_CLOEXEC);
    } else {
        in.fd = ::open(QFile::encodeName(sourceHost).constData(), O_RDONLY | O_CLOEXEC);
    }
    if (in.fd < 0)
        return MySysErrorMessage(errno);
    struct stat st {};
    if (::fstat(in.fd, &st) != 0)
        return MySysErrorMessage(errno);
    if (S_ISDIR(st.st_mode))
        return MySysErrorMessage(EISDIR);

    // A file that is replaced reaches the disk before it takes the old
    // one's place; a new one needs no wait (nothing is lost if it is cut).
    struct stat targetSt {};
    const QString targetHost = platform::ToHostPath(target);
    bool replacing = false;
    if (folders && !folders->TargetFolderNew) {
        QByteArray leaf;
        const int dir = folders->Target.UseFolderOf(targetHost, leaf);
        replacing = dir >= 0 && ::fstatat(dir, leaf.constData(), &targetSt, 0) == 0;
    } else if (!folders) {
        replacing = !targetHost.isEmpty() && ::stat(QFile::encodeName(targetHost).constData(), &targetSt) == 0;
    }
    if (replacing && targetSt.st_size >= kReleaseTargetBytes)
        releaseCachedPages(targetHost);
    // the files a batch holds make room for this one where the disk is short
    if (batch)
        batch->MakeRoom(qint64(st.st_size));
    auto writer = std::make_unique<AtomicFileWriter>(target, folders ? &folders->Target : nullptr);
    if (batch)
        writer->UseJournal(batch->Journal());
    AtomicFileWriter &out = *writer;
    // made with the source's permission bits: most copies need no change after
    const mode_t sourceMode = st.st_mode & 0777;
    QString error = out.Open(replacing, sourceMode);
    if (!error.isEmpty())
        return error;
    qint64 done = 0;
    if (progress)
        progress(0);
    bool kernel = true;
    std::vector<char> buffer;
    const qint64 block = qMax<qint64>(1, CopyProgressBlockBytes());
    for (;;) {
        if (cancelled()) {
            out.Abort();
            return kCopyCancelledText;
        }
        qint64 n = -2;
        if (kernel) {
            n = kernelBlock(in.fd, out.Handle(), block);
            if (n == -2 && done == 0)
                kernel = false; // this pair of file systems: plain reads and writes from now on
            else if (n == -2)
                n = -1, errno = EIO;
        }
        if (!kernel) {
            buffer.resize(size_t(qMin<qint64>(block, 1024 * 1024)));
            do
                n = ::read(in.fd, buffer.data(), buffer.size());
            while (n < 0 && errno == EINTR);
            if (n > 0) {
                error = out.Write(buffer.data(), n);
                if (!error.isEmpty())
                    return error; // the writer removed its file
            }
        }
        if (n < 0) {
            error = MySysErrorMessage(errno);
            out.Abort();
            return error;
        }
        if (n == 0)
            break;
        done += n;
        if (progress)
            progress(done);
        // the size the file had when opened is all there is to copy (one
        // call less a file than reading on to the end)
        if (kernel && done == qint64(st.st_size))
            break;
    }
    if (cancelled()) {
        out.Abort();
        return kCopyCancelledText;
    }
    // The copy keeps the source's permission bits, as a copy by the system does.
    mode_t mode = st.st_mode & 07777;
    if (finish)
        finish(out.Handle(), mode);
    // (the umask or a folder's default permissions may have changed them)
    struct stat made {};
    const bool asMade = ::fstat(out.Handle(), &made) == 0 && (made.st_mode & 07777) == mode;
    if (!asMade && ::fchmod(out.Handle(), mode) != 0) {
        error = MySysErrorMessage(errno);
        out.Abort();
        return error;
    }
    if (batch) {
        batch->Add(std::move(writer), replacing, std::move(committed));
        return QString();
    }
    // a target found after all is replaced once on the disk too
    bool taken = false;
    error = replacing ? out.Commit(true) : out.CommitIfFree(taken);
    return taken ? out.Commit(true) : error;
}
