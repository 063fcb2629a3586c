#pragma once
#include <memory>
#include <vector>

#include "foundation/stored/FilesList.h"
#include "platform/HugePages.h"

// The files list while a scan builds it: blocks of 20000 entries, so the
// list grows without moving what it holds (a growing single array needs
// the old and the new copy at once). MoveInto hands the entries over to
// one array of exactly their count, freeing each block as it goes.
class TScanFilesStore {
public:
    static constexpr size_t kBlock = 20000;

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    TSourceFile &operator[](size_t i) { return blocks_[i / kBlock][i % kBlock]; }
    const TSourceFile &operator[](size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
    TSourceFile &back() { return (*this)[count_ - 1]; }

    // Appends the entry; returns its index.
    qint64 push_back(TSourceFile &&e)
    {
        if (count_ == blocks_.size() * kBlock)
            blocks_.push_back(std::make_unique<TSourceFile[]>(kBlock));
        (*this)[count_] = std::move(e);
        return qint64(count_++);
    }
    void pop_back()
    {
        --count_;
        (*this)[count_] = TSourceFile();
    }
    void MoveInto(PMassSourceFiles &files)
    {
        files.clear();
        files.shrink_to_fit();
        files.reserve(count_);
        platform::AdviseHugePages(files.data(), count_ * sizeof(TSourceFile));
        for (size_t b = 0; b * kBlock < count_; ++b) {
            const size_t n = std::min(kBlock, count_ - b * kBlock);
            for (size_t i = 0; i < n; ++i)
                files.push_back(std::move(blocks_[b][i]));
            blocks_[b].reset();
        }
        blocks_.clear();
        blocks_.shrink_to_fit();
        count_ = 0;
    }

private:
    std::vector<std::unique_ptr<TSourceFile[]>> blocks_;
    size_t count_ = 0;
};
