// The column-layout text of lists and the scaling of pixel sizes.
#include "foundation/display/ColumnLayout.h"
#include "foundation/display/Scaling.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

TEST(MyScale, MultiplyDivideRounding)
{
    struct Case {
        int value, dpi, expected;
    } cases[] = {
        {100, 96, 100}, {100, 120, 125}, {100, 144, 150}, {26, 120, 33}, {24, 144, 36},
        {15, 120, 19},   // 18.75
        {2, 120, 3},     // 2.5: halves away from zero
        {-2, 120, -3}, {0, 144, 0}, {7, 0, 7},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MyScale(c.value, c.dpi), c.expected) << c.value << " at " << c.dpi;
}

TEST(ColumnLayout, PackedLineConvertsWidthsTo96Dpi)
{
    EXPECT_EQ(GetPackedVTColumns({{200, 0, true}, {120, 1, true}}, QStringLiteral("vtTasks"), 96),
              QStringLiteral("vtTasks:width=200;pos=0;vis=1#width=120;pos=1;vis=1"));
    // 150 at 144 DPI is 100, 101 is 67.3; 101 at 120 DPI is 80.8: cut, not rounded.
    EXPECT_EQ(GetPackedVTColumns({{150, 1, true}, {101, 0, false}}, QStringLiteral("vtLog"), 144),
              QStringLiteral("vtLog:width=100;pos=1;vis=1#width=67;pos=0;vis=0"));
    EXPECT_EQ(GetPackedVTColumns({{101, 0, true}}, QStringLiteral("k"), 120), QStringLiteral("k:width=80;pos=0;vis=1"));
}

TEST(ColumnLayout, PackReplacesOnlyTheLineOfItsKey)
{
    const QList<VTColumn> cols{{200, 0, true}, {120, 1, false}};
    QStringList lines{QStringLiteral("vtLogs:width=50;pos=0;vis=1"), QStringLiteral("vtTasks:old")};
    const QStringList before = lines;

    // "vtLog" is a prefix of "vtLogs" but not its key: a line of its own is appended.
    EXPECT_TRUE(PackVTColumns(cols, QStringLiteral("vtLog"), lines, 96));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], before[0]);
    EXPECT_EQ(lines[2], QStringLiteral("vtLog:width=200;pos=0;vis=1#width=120;pos=1;vis=0"));

    EXPECT_TRUE(PackVTColumns(cols, QStringLiteral("vtTasks"), lines, 96));
    EXPECT_EQ(lines[1], QStringLiteral("vtTasks:width=200;pos=0;vis=1#width=120;pos=1;vis=0"));

    const QStringList packed = lines;
    EXPECT_FALSE(PackVTColumns(cols, QStringLiteral("vtTasks"), lines, 96));
    EXPECT_EQ(lines, packed);
}

TEST(ColumnLayout, ApplyScalesAndKeepsTheKeyApart)
{
    const QString text = QStringLiteral("vtLogs:width=10;pos=1;vis=0#width=10;pos=0;vis=0\r\n"
                                         "vtLog:width=100;pos=1;vis=1#width=80;pos=0;vis=0\r\n");
    QList<VTColumn> cols{{50, 0, true}, {50, 1, true}, {50, 2, true}};
    ASSERT_TRUE(ParseVTColumns_apply(text, cols, QStringLiteral("vtLog"), 120));
    EXPECT_EQ(cols[0].width, 125);
    EXPECT_EQ(cols[0].position, 1);
    EXPECT_TRUE(cols[0].visible);
    EXPECT_EQ(cols[1].width, 100);
    EXPECT_EQ(cols[1].position, 0);
    EXPECT_FALSE(cols[1].visible);
    // Fewer entries than columns: the rest keep their layout.
    EXPECT_EQ(cols[2].width, 50);
    EXPECT_EQ(cols[2].position, 2);

    // A column stored at 144 DPI and shown at 120 DPI.
    QList<VTColumn> one{{150, 0, true}};
    const QString line = GetPackedVTColumns(one, QStringLiteral("vtTasks"), 144);
    one[0].width = 1;
    ASSERT_TRUE(ParseVTColumns_apply(line, one, QStringLiteral("vtTasks"), 120));
    EXPECT_EQ(one[0].width, 125);
}

TEST(ColumnLayout, ApplyLeavesBadLinesAndEntries)
{
    const QList<VTColumn> initial{{50, 0, true}, {60, 1, true}};
    struct Case {
        const char *text;
        bool applied;
        QList<VTColumn> expected;
    } cases[] = {
        {"", false, initial},
        {"vtOther:width=10;pos=0;vis=1", false, initial},
        // More entries than columns: the whole line is ignored.
        {"vt:width=1;pos=1#width=2;pos=0#width=3;pos=2", false, initial},
        // A width or position that is not an integer skips only its entry.
        {"vt:width=abc;pos=1;vis=0#width=70;pos=0;vis=0", true, {{50, 0, true}, {70, 0, false}}},
        {"vt:width=40;pos=;vis=0#width=70;pos=0", true, {{50, 0, true}, {70, 0, true}}},
        // Keys are read as key=value pairs, in any order.
        {"vt:vis=0;pos=1;width=30", true, {{30, 1, false}, {60, 1, true}}},
    };
    for (const Case &c : cases) {
        QList<VTColumn> cols = initial;
        EXPECT_EQ(ParseVTColumns_apply(QString::fromLatin1(c.text), cols, QStringLiteral("vt"), 96), c.applied) << c.text;
        ASSERT_EQ(cols.size(), c.expected.size());
        for (int i = 0; i < cols.size(); ++i) {
            EXPECT_EQ(cols[i].width, c.expected[i].width) << c.text << " column " << i;
            EXPECT_EQ(cols[i].position, c.expected[i].position) << c.text << " column " << i;
            EXPECT_EQ(cols[i].visible, c.expected[i].visible) << c.text << " column " << i;
        }
    }
}
