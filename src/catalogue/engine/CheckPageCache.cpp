#include "catalogue/engine/CheckPageCache.h"
#include "catalogue/engine/SQLiteConnection.h"

#include "foundation/diagnostics/TraceLog.h"

#include <algorithm>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// What the engine keeps beside each cached page (its header and the
// pager's and the cipher's parts), rounded up.
constexpr qint64 kPageOverhead = 512;

qint64 pragmaValue(TSQLiteConnection *cn, const char *sql)
{
    // Starting at -1 makes a page count or page size that cannot be read come out of
    // CheckCachePages as 0, which leaves the cache alone.
    sqlite3_stmt *st = nullptr;
    qint64 value = -1;
    if (sqlite3_prepare_v2(cn->Handle(), sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        value = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return value;
}

qint64 machineMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long size = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? qint64(pages) * size : 0;
}

} // namespace

qint64 CheckCachePages(qint64 pageCount, qint64 pageSize, qint64 memoryBytes)
{
    if (pageCount <= 0 || pageSize <= 0)
        return 0;
    qint64 budget = TCheckPageCache::kMaxBytes;
    if (memoryBytes > 0)
        budget = std::min(budget, memoryBytes / 4);
    const qint64 wanted = std::max(pageCount / TCheckPageCache::kFileShare, TCheckPageCache::kMinPages);
    // 1,000,000 pages of 4096 bytes want 62,500; with 1 GiB of memory the budget is 256 MiB, and
    // 4608 bytes a page cap it at 58,254. A file of 100 pages gets 116, whatever kMinPages says.
    return std::min({pageCount + 16, wanted, budget / (pageSize + kPageOverhead)});
}

TCheckPageCache::TCheckPageCache(TSQLiteConnection *cn)
    : cn_(cn)
{
    // Held only while the constructor runs, so the check itself can take the mutex afterwards.
    std::lock_guard lock(cn_->Mutex());
    earlier_ = pragmaValue(cn_, "PRAGMA cache_size;");
    const qint64 pages = CheckCachePages(pragmaValue(cn_, "PRAGMA page_count;"), pragmaValue(cn_, "PRAGMA page_size;"),
                                         machineMemory());
    if (pages <= 0 || pages == earlier_)
        return;
    const QByteArray sql = "PRAGMA cache_size = " + QByteArray::number(pages) + ';';
    if (sqlite3_exec(cn_->Handle(), sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
        pages_ = pages;
}

TCheckPageCache::~TCheckPageCache()
{
    if (pages_ == 0)
        return;
    std::lock_guard lock(cn_->Mutex());
    const QByteArray sql = "PRAGMA cache_size = " + QByteArray::number(earlier_) + "; PRAGMA shrink_memory;";
    if (sqlite3_exec(cn_->Handle(), sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        TraceLog(QStringLiteral("<<< The page cache of the check was not given back: ")
                 + QString::fromUtf8(sqlite3_errmsg(cn_->Handle())));
}
