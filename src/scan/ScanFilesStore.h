#pragma once
#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "foundation/stored/FilesList.h"
#include "platform/HugePages.h"

// The files list while a scan builds it: blocks of a few huge pages each, so
// the list grows without moving what it holds (a growing single array needs
// the old and the new copy at once). A block's slots are left unconstructed
// until an entry is appended, so its memory is touched once, by the entry
// itself. MoveInto hands the entries over to one array of exactly their
// count, freeing each block as it goes.
class TScanFilesStore {
public:
    static constexpr size_t kHugePage = size_t(2) << 20;
    static constexpr size_t kBlockBytes = 2 * kHugePage;
    static constexpr size_t kBlock = kBlockBytes / sizeof(TSourceFile);

    TScanFilesStore() = default;
    TScanFilesStore(const TScanFilesStore &) = delete;
    TScanFilesStore &operator=(const TScanFilesStore &) = delete;
    ~TScanFilesStore() { clear(); }

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    TSourceFile &operator[](size_t i) { return blocks_[i / kBlock][i % kBlock]; }
    const TSourceFile &operator[](size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
    TSourceFile &back() { return (*this)[count_ - 1]; }

    // Appends the entry; returns its index.
    qint64 push_back(TSourceFile &&e)
    {
        if (count_ == blocks_.size() * kBlock) {
            blocks_.reserve(blocks_.size() + 1);
            void *raw = std::aligned_alloc(kHugePage, kBlockBytes);
            if (!raw)
                throw std::bad_alloc();
            platform::AdviseHugePages(raw, kBlockBytes);
            blocks_.push_back(static_cast<TSourceFile *>(raw));
        }
        new (&(*this)[count_]) TSourceFile(std::move(e));
        return qint64(count_++);
    }
    void pop_back()
    {
        --count_;
        (*this)[count_].~TSourceFile();
        if (count_ == (blocks_.size() - 1) * kBlock) {
            std::free(blocks_.back());
            blocks_.pop_back();
        }
    }
    void MoveInto(PMassSourceFiles &files)
    {
        files.clear();
        files.shrink_to_fit();
        files.reserve(count_);
        platform::AdviseHugePages(files.data(), count_ * sizeof(TSourceFile));
        for (size_t b = 0; b < blocks_.size(); ++b) {
            const size_t n = std::min(kBlock, count_ - b * kBlock);
            for (size_t i = 0; i < n; ++i) {
                files.push_back(std::move(blocks_[b][i]));
                blocks_[b][i].~TSourceFile();
            }
            std::free(blocks_[b]);
            blocks_[b] = nullptr;
        }
        blocks_.clear();
        blocks_.shrink_to_fit();
        count_ = 0;
    }

private:
    void clear()
    {
        for (size_t i = 0; i < count_; ++i)
            (*this)[i].~TSourceFile();
        for (TSourceFile *block : blocks_)
            std::free(block);
        blocks_.clear();
        count_ = 0;
    }

    std::vector<TSourceFile *> blocks_;
    size_t count_ = 0;
};
