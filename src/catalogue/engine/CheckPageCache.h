#pragma once
#include <QtGlobal>

class TSQLiteConnection;

// Sizes the connection's page cache for a full check while it lives, and
// puts the earlier size back and releases the pages when it ends. What a
// check reads again and again are the trees' inner pages and the index
// pages it seeks in (a small part of the file: a sixteenth holds them);
// the leaves and overflow chains are read once, so caching them only costs
// fresh memory (a page fault and an allocation each, which made a cache of
// the whole file two to three times slower than this). Never below
// kMinPages, where large indexes start to be read again for every row;
// bounded by kMaxBytes and by a quarter of the machine's memory. Changes
// only the connection's own setting, never the file.
class TCheckPageCache {
public:
    static constexpr qint64 kMaxBytes = qint64(1) << 30;
    static constexpr qint64 kMinPages = 2048;
    static constexpr qint64 kFileShare = 16;

    explicit TCheckPageCache(TSQLiteConnection *cn);
    ~TCheckPageCache();
    TCheckPageCache(const TCheckPageCache &) = delete;
    TCheckPageCache &operator=(const TCheckPageCache &) = delete;

    // The cache size set, in pages (0 when it was left as it was).
    qint64 Pages() const { return pages_; }

private:
    TSQLiteConnection *cn_;
    qint64 earlier_ = 0;
    qint64 pages_ = 0;
};

// The pages a check cache of a file of pageCount pages of pageSize bytes
// gets, bounded by memoryBytes (the machine's memory).
qint64 CheckCachePages(qint64 pageCount, qint64 pageSize, qint64 memoryBytes);
