#include "foundation/files/ReplaceBatch.h"
#include "foundation/files/AtomicFileWriter.h"

#include <algorithm>
#include <atomic>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

TReplaceBatch::TReplaceBatch(size_t maxFiles, qint64 maxBytes) : maxFiles_(maxFiles), maxBytes_(maxBytes) {}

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
    for (const auto &[dev, fd] : fileSystems_)
        ::close(fd);
    fileSystems_.clear();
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
    // A handle on the file's file system is kept for the flush; without
    // one the file syncs itself on its commit.
    struct stat st {};
    const bool statted = ::fstat(writer->Handle(), &st) == 0;
    if (statted && !fileSystems_.count(st.st_dev)) {
        const int fd = ::dup(writer->Handle());
        if (fd >= 0)
            fileSystems_[st.st_dev] = fd;
    }
    const bool known = statted && fileSystems_.count(st.st_dev);
    // the size, not the bytes written through the writer: a kernel copy passes it by
    bytes_ += statted ? qint64(st.st_size) : writer->BytesWritten();
    const QString error = writer->Park();
    if (!error.isEmpty()) {
        files_.push_back({nullptr, error, std::move(done)});
        return;
    }
    files_.push_back({std::move(writer), QString(), std::move(done), known, known ? st.st_dev : dev_t(0)});
    if (++waiting_ >= maxFiles_ || bytes_ >= maxBytes_)
        Flush();
}

// The old files left by the renames are removed by a few threads: where
// freed blocks are discarded at once, each removal waits for the device,
// and the device serves several at a time.
void TReplaceBatch::removeReplaced(std::vector<File> &files)
{
    constexpr size_t kPerThread = 64;
    const size_t threads = std::min<size_t>(kRemovalThreads, files.size() / kPerThread);
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < files.size();)
            if (files[i].writer)
                files[i].writer->RemoveReplaced();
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
    // One flush per file system. Where it fails (or no handle was kept),
    // each file syncs itself on its commit and reports its own error, so a
    // target is never replaced by bytes not on the disk.
    std::set<dev_t> flushed;
    for (const auto &[dev, fd] : fileSystems_)
        if (::syncfs(fd) == 0)
            flushed.insert(dev);
    closeFileSystems();
    for (File &f : files) {
        if (f.writer)
            f.writer->PutInPlace(!(f.known && flushed.count(f.dev)));
    }
    removeReplaced(files);
    for (File &f : files) {
        const QString error = f.writer ? f.writer->ErrorText() : f.placed;
        if (f.done)
            f.done(error);
    }
}
