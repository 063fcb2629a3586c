#include "foundation/files/ReplaceBatch.h"
#include "foundation/files/AtomicFileWriter.h"

#include <set>
#include <sys/stat.h>
#include <unistd.h>

TReplaceBatch::TReplaceBatch() = default;

TReplaceBatch::~TReplaceBatch()
{
    for (File &f : files_) {
        if (f.writer)
            f.writer->Abort();
    }
}

void TReplaceBatch::Add(std::unique_ptr<AtomicFileWriter> writer, bool replacing, Done done)
{
    bytes_ += writer->BytesWritten();
    files_.push_back({std::move(writer), replacing, std::move(done)});
    if (files_.size() >= kMaxFiles || bytes_ >= kMaxBytes)
        Flush();
}

void TReplaceBatch::Then(Done action)
{
    if (files_.empty())
        action(QString());
    else
        files_.push_back({nullptr, false, std::move(action)});
}

void TReplaceBatch::Flush()
{
    std::vector<File> files;
    files.swap(files_);
    bytes_ = 0;
    // One flush per file system that holds a replacing file. Where that
    // flush fails, each file there syncs itself on its commit and reports
    // its own error, so a target is never replaced by bytes not on the disk.
    std::set<dev_t> flushed, failed;
    for (const File &f : files) {
        struct stat st {};
        if (!f.replacing || ::fstat(f.writer->Handle(), &st) != 0 || flushed.count(st.st_dev) || failed.count(st.st_dev))
            continue;
        (::syncfs(f.writer->Handle()) == 0 ? flushed : failed).insert(st.st_dev);
    }
    for (File &f : files) {
        struct stat st {};
        const bool onDisk = !f.replacing || (::fstat(f.writer->Handle(), &st) == 0 && flushed.count(st.st_dev));
        const QString error = f.writer ? f.writer->Commit(!onDisk) : QString();
        if (f.done)
            f.done(error);
    }
}
