#include "foundation/files/ReplaceBatch.h"
#include "foundation/files/AtomicFileWriter.h"

#include <algorithm>
#include <atomic>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// A batch's bytes may take this share of the free space: the next file is
// then sure to fit beside them, block rounding and other writers aside.
constexpr qint64 kFreeSpaceShare = 2;

} // namespace

qint64 &ReplaceBatchMaxMillis()
{
    static qint64 millis = TReplaceBatch::kMaxMillis;
    return millis;
}

std::function<void(const QString &hostTarget)> &ReplaceBatchRenamedHook()
{
    static std::function<void(const QString &hostTarget)> hook;
    return hook;
}

bool SyncfsCoversFiles(unsigned long fsType)
{
    static const unsigned long local[] = {
        0xEF53,     // ext2, ext3, ext4
        0x58465342, // xfs
        0x9123683E, // btrfs
        0xF2F52010, // f2fs
        0x01021994, // tmpfs
        0x3153464A, // jfs
        0x52654973, // reiserfs
        0x3434,     // nilfs2
        0xCA451A4E, // bcachefs
        0x4D44,     // vfat, msdos
        0x2011BAB0, // exfat
        0x7366746E, // ntfs3
    };
    return std::find(std::begin(local), std::end(local), fsType) != std::end(local);
}

TReplaceBatch::TReplaceBatch(size_t maxFiles, qint64 maxBytes) : maxFiles_(maxFiles), maxBytes_(maxBytes), limit_(maxBytes)
{
    RecoverInterruptedReplaces();
}

TReplaceBatch::~TReplaceBatch()
{
    for (File &f : files_) {
        if (f.writer)
            f.writer->Abort();
    }
    closeFileSystems();
}

void TReplaceBatch::closeFileSystems()
{
    for (const auto &[dev, fs] : fileSystems_)
        ::close(fs.fd);
    fileSystems_.clear();
}

// The first file of the batch on a file system: a handle for its flush, and
// the batch's bound from its free space now.
void TReplaceBatch::noteFileSystem(int handle, dev_t dev)
{
    const int fd = ::dup(handle);
    if (fd < 0)
        return;
    struct statfs type {};
    struct statvfs space {};
    FileSystem fs;
    fs.fd = fd;
    fs.syncfs = ::fstatfs(fd, &type) == 0 && SyncfsCoversFiles((unsigned long)type.f_type);
    if (::fstatvfs(fd, &space) == 0)
        limit_ = std::min(limit_, qint64(space.f_bavail) * qint64(space.f_frsize) / kFreeSpaceShare);
    fileSystems_[dev] = fs;
}

bool TReplaceBatch::full() const
{
    return waiting_ >= maxFiles_ || bytes_ >= limit_ || started_.elapsed() >= ReplaceBatchMaxMillis();
}

void TReplaceBatch::MakeRoom(qint64 bytes)
{
    if (waiting_ > 0 && (bytes_ + bytes > limit_ || started_.elapsed() >= ReplaceBatchMaxMillis()))
        Flush();
}

void TReplaceBatch::Add(std::unique_ptr<AtomicFileWriter> writer, bool replacing, Done done)
{
    if (!replacing) {
        // a name found taken after all (another process, or a target not
        // looked up) makes the file one that replaces
        const QString error = writer->CommitIfFree(replacing);
        if (!replacing) {
            inOrder(error, std::move(done));
            return;
        }
    }
    if (waiting_ == 0)
        started_.start();
    // A handle on the file's file system is kept for the flush; without
    // one the file syncs itself on its commit.
    struct stat st {};
    const bool statted = ::fstat(writer->Handle(), &st) == 0;
    if (statted && !fileSystems_.count(st.st_dev))
        noteFileSystem(writer->Handle(), st.st_dev);
    const bool known = statted && fileSystems_.count(st.st_dev);
    // the size, not the bytes written through the writer: a kernel copy passes it by
    bytes_ += statted ? qint64(st.st_size) : writer->BytesWritten();
    const QString error = writer->Park();
    if (!error.isEmpty()) {
        files_.push_back({nullptr, error, std::move(done)});
        return;
    }
    journal_.NoteSwap(writer->TemporaryPath(), writer->HostTarget());
    files_.push_back({std::move(writer), QString(), std::move(done), known, known ? st.st_dev : dev_t(0)});
    ++waiting_;
    if (full())
        Flush();
}

// The files are put in place by a few threads, each old file removed right
// after its own rename: where freed blocks are discarded at once, each
// removal waits for the device, and the device serves several at a time.
void TReplaceBatch::putInPlace(std::vector<File> &files, const std::map<dev_t, bool> &flushed)
{
    constexpr size_t kPerThread = 64;
    const size_t threads = std::min<size_t>(kRenameThreads, files.size() / kPerThread);
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < files.size();) {
            File &f = files[i];
            if (!f.writer)
                continue;
            const auto fs = flushed.find(f.dev);
            f.writer->PutInPlace(!(f.known && fs != flushed.end() && fs->second));
            if (ReplaceBatchRenamedHook())
                ReplaceBatchRenamedHook()(f.writer->HostTarget());
            f.writer->RemoveReplaced();
        }
    };
    std::vector<std::thread> helpers;
    try {
        for (size_t t = 1; t < threads; ++t)
            helpers.emplace_back(work);
    } catch (const std::system_error &) {
        // no more threads: the ones there are do the rest
    }
    work();
    for (std::thread &t : helpers)
        t.join();
}

void TReplaceBatch::Then(Done action) { inOrder(QString(), std::move(action)); }

// Calls done at once while no file waits before it, else after the flush.
void TReplaceBatch::inOrder(const QString &error, Done done)
{
    if (!files_.empty())
        files_.push_back({nullptr, error, std::move(done)});
    else if (done)
        done(error);
}

void TReplaceBatch::Flush()
{
    std::vector<File> files;
    files.swap(files_);
    waiting_ = 0;
    bytes_ = 0;
    limit_ = maxBytes_;
    // the journal knows every swap before the first one
    journal_.Commit();
    // One flush per local file system. Where it fails, where the file
    // system's flush does not reach every file (or no handle was kept),
    // each file syncs itself before its rename and reports its own error,
    // so a target is never replaced by bytes not on the disk.
    std::map<dev_t, bool> flushed;
    for (const auto &[dev, fs] : fileSystems_)
        flushed[dev] = fs.syncfs && ::syncfs(fs.fd) == 0;
    closeFileSystems();
    putInPlace(files, flushed);
    journal_.Reset();
    for (File &f : files) {
        const QString error = f.writer ? f.writer->ErrorText() : f.placed;
        if (f.done)
            f.done(error);
    }
}
