// How files lists keep their elements: the growable array, shared names,
// rarely set texts, and a source read ahead on a thread of its own.
#include "foundation/stored/FilesList.h"
#include "foundation/stored/NamePool.h"
#include "foundation/stored/OptionalText.h"
#include "foundation/stored/ReadAheadSource.h"
#include "foundation/stored/RelocatingArray.h"
#include "foundation/text/QKError.h"

#include <gtest/gtest.h>
#include <system_error>

namespace {

QString nameOf(size_t i) { return QStringLiteral("name %1").arg(i); }

void expectNames(const TRelocatingArray<QString> &a, const std::vector<size_t> &expected)
{
    ASSERT_EQ(a.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(a[i], nameOf(expected[i])) << "at " << i;
}

} // namespace

// Growing from the heap into mapped blocks and back moves the elements as
// bytes: every string must still read and free correctly afterwards.
TEST(RelocatingArray, GrowsShrinksAndCopiesAcrossTheMappedSize)
{
    TRelocatingArray<QString> a;
    const size_t n = 600000; // 14 MB of strings: several mapped steps
    std::vector<size_t> expected;
    for (size_t i = 0; i < n; ++i) {
        a.push_back(nameOf(i));
        expected.push_back(i);
    }
    expectNames(a, expected);
    a.push_back(a[7]); // an element of the array itself while it grows
    expected.push_back(7);
    a.resize(n + 1);
    a.shrink_to_fit();
    expectNames(a, expected);

    const TRelocatingArray<QString> copy = a;
    a.erase(a.begin() + 10, a.end() - 5);
    expected.erase(expected.begin() + 10, expected.end() - 5);
    a.shrink_to_fit(); // back onto the heap
    expectNames(a, expected);
    EXPECT_EQ(copy.size(), n + 1);
    EXPECT_EQ(copy.back(), nameOf(7));

    TRelocatingArray<QString> moved = std::move(a);
    EXPECT_TRUE(a.empty());
    moved.clear();
    EXPECT_TRUE(moved.empty());
}

TEST(RelocatingArray, InsertAndEraseInTheMiddle)
{
    TRelocatingArray<QString> a{nameOf(0), nameOf(1), nameOf(2)};
    a.insert(a.begin() + 1, nameOf(9));
    expectNames(a, {0, 9, 1, 2});
    const TRelocatingArray<QString> more{nameOf(5), nameOf(6)};
    a.insert(a.end(), more.begin(), more.end());
    a.insert(a.begin(), a.begin() + 4, a.end()); // a range of itself
    expectNames(a, {5, 6, 0, 9, 1, 2, 5, 6});
    a.erase(a.begin() + 2);
    a.erase(a.begin(), a.begin() + 3);
    expectNames(a, {1, 2, 5, 6});
    a.resize(6, a[0]);
    expectNames(a, {1, 2, 5, 6, 1, 1});
    EXPECT_THROW(a.at(6), std::out_of_range);
}

TEST(NamePool, RepeatedNamesShareOneText)
{
    TNamePool pool;
    const QString a = pool.Take(QStringView(u"index.html"));
    const QString b = pool.Take(QByteArrayView("index.html"));
    const QString other = pool.Take(QByteArrayView("index.htm"));
    EXPECT_EQ(a, QStringLiteral("index.html"));
    EXPECT_EQ(b, a);
    EXPECT_EQ(a.constData(), b.constData());
    EXPECT_EQ(other, QStringLiteral("index.htm"));
    EXPECT_NE(other.constData(), a.constData());

    // text that is not ASCII reads the same, only unshared
    const QByteArray utf8 = QStringLiteral("отчёт.docx").toUtf8();
    EXPECT_EQ(pool.Take(QByteArrayView(utf8)), QStringLiteral("отчёт.docx"));
    EXPECT_EQ(pool.Take(QStringView(u"")), QString());
}

TEST(NamePool, GivesUpOnUniqueNamesAndStaysRight)
{
    TNamePool pool;
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(pool.Take(QByteArrayView(QByteArray::number(i))), QString::number(i));
    // after giving up, names are still right, only no longer shared
    EXPECT_EQ(pool.Take(QStringView(u"5")), QStringLiteral("5"));
}

TEST(OptionalText, ReadsAsAStringAndCopiesApart)
{
    TSourceFile e;
    EXPECT_TRUE(e.Permissions.isEmpty());
    EXPECT_TRUE(e.Permissions.str().isNull());
    e.Permissions = QStringLiteral("[3]");
    TSourceFile copy = e;
    e.Permissions = QString();
    EXPECT_TRUE(e.Permissions.isEmpty());
    EXPECT_EQ(copy.Permissions, QStringLiteral("[3]"));
    EXPECT_EQ(QStringLiteral("n=") + copy.Permissions, QStringLiteral("n=[3]"));
    const QString &read = copy.Permissions;
    EXPECT_EQ(read.size(), 3);
    EXPECT_LE(sizeof(TSourceFile), 112u); // what a list of a million pays per element, names aside
}

namespace {

// Bytes 0, 1, 2, ... in pieces of odd sizes; fails at failAt when it is set.
class CountingSource : public TFilesListTextSource {
public:
    CountingSource(qint64 total, qint64 failAt = -1) : total_(total), failAt_(failAt) {}
    qsizetype Read(char *buf, qsizetype room) override
    {
        if (failAt_ >= 0 && next_ >= failAt_)
            throw QKError(QStringLiteral("the source broke"));
        qsizetype n = std::min<qint64>({room, total_ - next_, 1 + (next_ * 7) % 70001});
        if (failAt_ >= 0)
            n = std::min<qint64>(n, failAt_ - next_);
        for (qsizetype i = 0; i < n; ++i)
            buf[i] = char(next_++ % 251);
        return n;
    }
    void Rewind() override { next_ = 0; }

private:
    qint64 total_, failAt_, next_ = 0;
};

// Everything the source gives, in reads of the reader's size; the error
// text when it failed.
QString drain(TFilesListTextSource &source, qint64 &count, qsizetype room = 100000)
{
    std::vector<char> buf(static_cast<size_t>(room));
    count = 0;
    try {
        for (qsizetype n; (n = source.Read(buf.data(), room)) > 0;)
            for (qsizetype i = 0; i < n; ++i, ++count)
                if (buf[size_t(i)] != char(count % 251))
                    return QStringLiteral("wrong byte at %1").arg(count);
    } catch (const QKError &e) {
        return e.message();
    }
    return {};
}

} // namespace

// With its thread, and read directly when the system has no thread to spare.
TEST(ReadAheadSource, GivesEveryByteInOrderThenTheEndOrTheFailure)
{
    const struct {
        const char *name;
        TReadAheadThreadMaker maker;
    } makers[] = {{"thread", nullptr},
                  {"no thread", [](std::function<void()>) -> std::thread {
                       throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                   }}};
    for (const auto &m : makers) {
        SCOPED_TRACE(m.name);
        SetReadAheadThreadMaker(m.maker);
        qint64 count = 0;
        CountingSource whole(3000000);
        TReadAheadSource ahead(whole);
        EXPECT_EQ(drain(ahead, count), QString());
        EXPECT_EQ(count, 3000000);
        std::vector<char> buf(10);
        EXPECT_EQ(ahead.Read(buf.data(), 10), 0); // the end stays the end

        ahead.Rewind(); // from the start again, after a part was read
        ASSERT_GT(ahead.Read(buf.data(), 10), 0);
        ahead.Rewind();
        EXPECT_EQ(drain(ahead, count, 777), QString());
        EXPECT_EQ(count, 3000000);

        CountingSource broken(3000000, 1234567);
        TReadAheadSource failing(broken);
        EXPECT_EQ(drain(failing, count), QStringLiteral("the source broke"));
        EXPECT_EQ(count, 1234567); // every byte before the failure came first

        CountingSource left(3000000);
        { TReadAheadSource dropped(left); } // stopped while it was reading ahead
    }
    SetReadAheadThreadMaker(nullptr);
}
