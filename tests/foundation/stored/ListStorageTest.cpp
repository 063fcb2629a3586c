#include "foundation/stored/FilesList.h"
#include "foundation/stored/NamePool.h"
#include "foundation/stored/OptionalText.h"
#include "foundation/stored/RelocatingArray.h"

#include <gtest/gtest.h>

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
