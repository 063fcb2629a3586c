#pragma once
#include <QtGlobal>

class TSQLiteConnection;

// Widens the connection's page cache to hold the whole file while it lives
// (a full check reads every page many times; a small cache reads and
// decrypts them again each time), and puts the earlier size back and
// releases the pages when it ends. The cache is bounded by kMaxBytes and
// by a quarter of the machine's memory. Changes only the connection's own
// setting, never the file.
class TCheckPageCache {
public:
    static constexpr qint64 kMaxBytes = qint64(1) << 30;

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
