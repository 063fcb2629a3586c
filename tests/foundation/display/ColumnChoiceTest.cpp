// The column chooser's rows, moves and what OK applies.
#include "foundation/display/ColumnChoice.h"

#include <gtest/gtest.h>

namespace {

// Three columns shown as C, A (B hidden between them on screen: positions A=2, B=1, C=0).
QList<VTColumn> threeColumns() { return {{100, 2, true}, {80, 1, false}, {60, 0, true}}; }
const QStringList kCaptions = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};

QStringList names(const QList<TColItem> &rows)
{
    QStringList n;
    for (const TColItem &r : rows)
        n << r.Name + (r.checked ? QString() : QStringLiteral("-"));
    return n;
}

} // namespace

TEST(ColumnChoice, RowsFollowTheScreenOrderWithHiddenColumnsUnchecked)
{
    const QList<TColItem> rows = ColumnChooserRows(threeColumns(), kCaptions);
    EXPECT_EQ(names(rows), QStringList({QStringLiteral("C"), QStringLiteral("B-"), QStringLiteral("A")}));
    EXPECT_EQ(rows[0].ix, 2);
    // A gap in the positions ends the rows.
    EXPECT_EQ(ColumnChooserRows({{10, 0, true}, {10, 2, true}}, kCaptions).size(), 1);
    // Unchanged rows give the columns back as they were: a hidden one stays hidden.
    const QList<VTColumn> same = ApplyColumnChoice(threeColumns(), rows);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(same[i].position, threeColumns()[i].position);
        EXPECT_EQ(same[i].visible, threeColumns()[i].visible);
        EXPECT_EQ(same[i].width, threeColumns()[i].width);
    }
}

TEST(ColumnChoice, MovesStopAtTheEndsAndOkAppliesOrderAndChecks)
{
    QList<TColItem> rows = ColumnChooserRows(threeColumns(), kCaptions);
    EXPECT_FALSE(CanMoveColumnUp(0, 3));
    EXPECT_TRUE(CanMoveColumnDown(0, 3));
    EXPECT_TRUE(CanMoveColumnUp(2, 3));
    EXPECT_FALSE(CanMoveColumnDown(2, 3));
    EXPECT_FALSE(CanMoveColumnUp(-1, 3));
    EXPECT_FALSE(CanMoveColumnDown(-1, 3));
    EXPECT_EQ(MoveColumnRow(rows, 0, -1), 0);
    EXPECT_EQ(MoveColumnRow(rows, 2, +1), 2);
    EXPECT_EQ(names(rows), QStringList({QStringLiteral("C"), QStringLiteral("B-"), QStringLiteral("A")}));

    EXPECT_EQ(MoveColumnRow(rows, 2, -1), 1); // A before B
    rows[2].checked = true;                   // B shown
    rows[0].checked = false;                  // C hidden
    const QList<VTColumn> applied = ApplyColumnChoice(threeColumns(), rows);
    EXPECT_EQ(applied[0].position, 1);
    EXPECT_EQ(applied[1].position, 2);
    EXPECT_EQ(applied[2].position, 0);
    EXPECT_TRUE(applied[0].visible);
    EXPECT_TRUE(applied[1].visible);
    EXPECT_FALSE(applied[2].visible);
}
