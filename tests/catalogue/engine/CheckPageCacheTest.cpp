// The page cache of the start-up's integrity check: sized to the part of
// the file read again, bounded, and given back afterwards without touching
// the file.
#include "support/CatalogueFixture.h"

#include "catalogue/engine/CheckPageCache.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteQuery.h"

#include <QCryptographicHash>
#include <QFile>

namespace {

qint64 pragma(TSQLiteConnection *cn, const QString &name)
{
    std::unique_ptr<TSQLiteQuery> qr;
    EXPECT_TRUE(RunSQLite(cn, QStringLiteral("PRAGMA %1;").arg(name), true, qr, false, false));
    return qr->Fields(0).AsLargeInt();
}

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

TEST(CheckCachePages, ShareOfTheFileWithinTheBounds)
{
    constexpr qint64 GiB = qint64(1) << 30;
    struct Case {
        qint64 pages, pageSize, memory, expected;
    } cases[] = {
        {1000, 1024, 16 * GiB, 1016},                        // a small file whole, and a little
        {5000, 1024, 16 * GiB, 2048},                        // never below the floor
        {100'000, 1024, 16 * GiB, 6250},                     // a sixteenth of a large file
        {20'000'000, 1024, 16 * GiB, GiB / (1024 + 512)},    // at most 1 GiB
        {20'000'000, 1024, 2 * GiB, GiB / 2 / (1024 + 512)}, // at most a quarter of the memory
        {1000, 1024, 0, 1016},                            // memory unknown: 1 GiB bounds it
        {0, 1024, 16 * GiB, 0},                           // nothing to size
        {1000, 0, 16 * GiB, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CheckCachePages(c.pages, c.pageSize, c.memory), c.expected) << c.pages << ' ' << c.memory;
}

TEST_F(CatalogueTest, CheckCacheIsSetForTheCheckAndGivenBackUnchangedFile)
{
    cn_->StartTransaction();
    for (int i = 0; i < 200; ++i)
        cn_->ExecSQL(QStringLiteral("INSERT INTO Ini (name, value) VALUES ('n%1', hex(randomblob(2000)))").arg(i));
    cn_->Commit();
    const qint64 earlier = pragma(cn_.get(), QStringLiteral("cache_size"));
    const qint64 pageCount = pragma(cn_.get(), QStringLiteral("page_count"));
    const qint64 storedDefault = pragma(cn_.get(), QStringLiteral("default_cache_size"));
    ASSERT_GT(pageCount + 16, earlier);
    const QByteArray before = fileHash(dbPath());
    {
        const TCheckPageCache cache(cn_.get());
        EXPECT_EQ(cache.Pages(), pageCount + 16);
        EXPECT_EQ(pragma(cn_.get(), QStringLiteral("cache_size")), pageCount + 16);
        std::unique_ptr<TSQLiteQuery> qr;
        ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("PRAGMA integrity_check;"), true, qr, true, false));
        EXPECT_EQ(qr->Fields(0).AsString(), QStringLiteral("ok"));
    }
    EXPECT_EQ(pragma(cn_.get(), QStringLiteral("cache_size")), earlier);
    EXPECT_EQ(pragma(cn_.get(), QStringLiteral("default_cache_size")), storedDefault);
    EXPECT_EQ(fileHash(dbPath()), before);

    // A larger cache is narrowed for the check and given back after it;
    // one already of the check's size is left alone.
    cn_->ExecSQL(QStringLiteral("PRAGMA cache_size = %1;").arg(pageCount * 4));
    {
        const TCheckPageCache cache(cn_.get());
        EXPECT_EQ(pragma(cn_.get(), QStringLiteral("cache_size")), pageCount + 16);
    }
    EXPECT_EQ(pragma(cn_.get(), QStringLiteral("cache_size")), pageCount * 4);
    cn_->ExecSQL(QStringLiteral("PRAGMA cache_size = %1;").arg(pageCount + 16));
    {
        const TCheckPageCache cache(cn_.get());
        EXPECT_EQ(cache.Pages(), 0);
    }
    EXPECT_EQ(pragma(cn_.get(), QStringLiteral("cache_size")), pageCount + 16);
}
