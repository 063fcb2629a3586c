/*
 * Runs stored entry names through ContainedTargetPath, mostly against the destination C:\dest\,
 * and compares the joined path. A refused name shows as an empty path together with an error text.
 */
#include "foundation/files/ArchivePaths.h"

#include <gtest/gtest.h>

// Every stored name either lands inside the destination folder or is refused.
TEST(ArchivePaths, EntryNamesStayInsideTheDestination)
{
    // Roots are dropped, not refused: D:\data\f lands as data\f, and \\server\share\dir\f loses
    // server and share. A ".." part is refused even where it would stay inside, as in dir\..\x,
    // while a..b is an ordinary name. A name with nothing left after its root, such as "/", is
    // refused too.
    struct Case {
        const char *name;
        const char *expected; // empty: refused
    } cases[] = {
        {"a.txt", "C:\\dest\\a.txt"},
        {"dir/sub\\b.txt", "C:\\dest\\dir\\sub\\b.txt"},
        {"./x//y/./z", "C:\\dest\\x\\y\\z"},
        {"folder/", "C:\\dest\\folder"},
        {"/etc/passwd", "C:\\dest\\etc\\passwd"},
        {"\\windows\\win.ini", "C:\\dest\\windows\\win.ini"},
        {"D:\\data\\f", "C:\\dest\\data\\f"},
        {"c:f", "C:\\dest\\f"},
        {"\\\\server\\share\\dir\\f", "C:\\dest\\dir\\f"},
        {"//server/share/f", "C:\\dest\\f"},
        {"\\\\?\\C:\\x\\f", "C:\\dest\\x\\f"},
        {"\\\\?\\UNC\\server\\share\\f", "C:\\dest\\f"},
        {"a..b/..c", "C:\\dest\\a..b\\..c"},
        {"../evil", ""},
        {"dir/../../evil", ""},
        {"dir\\..\\x", ""},
        {"C:..\\x", ""},
        {"file.txt:stream", ""},
        {"bad\x01name", ""},
        {"", ""},
        {"/", ""},
        {"\\\\server\\share", ""},
    };
    for (const Case &c : cases) {
        QString error;
        const QString got = ContainedTargetPath(QStringLiteral("C:\\dest\\"), QString::fromLatin1(c.name), error);
        EXPECT_EQ(got, QString::fromLatin1(c.expected)) << c.name;
        // Exactly one of path and error may be filled.
        EXPECT_EQ(error.isEmpty(), got.size() > 0) << c.name;
    }
    QString error;
    // A drive root already ends in a backslash, which must not be doubled.
    EXPECT_EQ(ContainedTargetPath(QStringLiteral("C:\\"), QStringLiteral("a"), error), QStringLiteral("C:\\a"));
    EXPECT_TRUE(ContainedTargetPath(QString(), QStringLiteral("a"), error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}
