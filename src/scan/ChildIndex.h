#pragma once
#include <vector>

#include "foundation/stored/FilesList.h"

// The children of every entry of a files list, each entry's in list order:
// Of(i) gives the indexes of entry i's children. Built in two passes over the list.
class TChildIndex {
public:
    void Build(const PMassSourceFiles &files)
    {
        const size_t n = files.size();
        offset_.assign(n + 1, 0);
        for (const TSourceFile &e : files)
            if (e.Parent_ix >= 0 && size_t(e.Parent_ix) < n)
                ++offset_[size_t(e.Parent_ix) + 1];
        for (size_t i = 0; i < n; ++i)
            offset_[i + 1] += offset_[i];
        children_.assign(size_t(offset_[n]), 0);
        std::vector<qint64> fill(offset_.begin(), offset_.end() - 1);
        for (size_t i = 0; i < n; ++i) {
            const qint64 p = files[i].Parent_ix;
            if (p >= 0 && size_t(p) < n)
                children_[size_t(fill[size_t(p)]++)] = qint64(i);
        }
    }
    void Clear()
    {
        offset_.clear();
        children_.clear();
    }
    // Built for a list of this many entries.
    bool BuiltFor(size_t count) const { return offset_.size() == count + 1; }

    struct Range {
        const qint64 *b, *e;
        const qint64 *begin() const { return b; }
        const qint64 *end() const { return e; }
        size_t size() const { return size_t(e - b); }
    };
    Range Of(size_t i) const { return {children_.data() + offset_[i], children_.data() + offset_[i + 1]}; }

private:
    std::vector<qint64> offset_;
    std::vector<qint64> children_;
};
