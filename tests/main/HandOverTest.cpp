#include "main/HandOver.h"

#include <gtest/gtest.h>

TEST(HandOver, TextOfArguments)
{
    EXPECT_EQ(BuildHandOverText({QStringLiteral("-run=5;7"), QStringLiteral("-q")}), QStringLiteral("-run=5;7#-q#"));
    EXPECT_EQ(BuildHandOverText({}), QString());
}

TEST(HandOver, ParsingPieces)
{
    HandOverCommands c = ParseHandOverText(QStringLiteral("-run=12;x;15#-q#"), 32);
    EXPECT_EQ(c.runTaskIds, (QList<int>{12, 15}));
    EXPECT_EQ(c.refusedIds, QStringList{QStringLiteral("x")});
    EXPECT_TRUE(c.quiet);
    EXPECT_FALSE(c.minimize);

    c = ParseHandOverText(QStringLiteral("-Minimize#-minimize#-Q#"), 40);
    EXPECT_TRUE(c.minimize); // pieces are compared exactly
    EXPECT_FALSE(c.quiet);

    EXPECT_TRUE(ParseHandOverText(QString(), 0).showProgram);
    c = ParseHandOverText(QStringLiteral("NeedClose"), 18);
    EXPECT_TRUE(c.needClose);
    EXPECT_TRUE(c.runTaskIds.isEmpty());
}

// Ids that are no task ids are refused, never wrapped into range.
TEST(HandOver, RunIdsOutOfRangeAreRefused)
{
    const HandOverCommands c =
        ParseHandOverText(QStringLiteral("-run=-1;0;4294967297;2147483648;2147483647;7"), 50);
    EXPECT_EQ(c.runTaskIds, (QList<int>{2147483647, 7}));
    EXPECT_EQ(c.refusedIds, (QStringList{QStringLiteral("-1"), QStringLiteral("0"), QStringLiteral("4294967297"),
                                         QStringLiteral("2147483648")}));
}
