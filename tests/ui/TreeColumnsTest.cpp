// The column layout of tree views kept as layout text.
#include "support/LayoutTrees.h"
#include "support/QtPrinters.h"
#include "ui/TreeColumns.h"

#include <gtest/gtest.h>

// The tests move a column layout between a tree's header and one line of text, which has a name
// and then width, position and visibility for each column in logical order. Reading applies the
// line with the matching name, rejects one with too many columns and never makes a column narrower
// than its caption.
TEST(TreeColumns, LayoutRoundTripsThroughTheText)
{
    auto tree = MakeLayoutTree({60, 70, 80});
    tree->header()->resizeSection(0, 200);
    // moveSection takes display positions. Afterwards column 0 stands at 1, column 1 at 2 and
    // column 2 at 0, which are the pos values in the text.
    tree->header()->moveSection(2, 0);  // display order: 2, 0, 1
    tree->header()->resizeSection(1, 90);
    // Qt reports size 0 for a hidden section, yet the text must still hold its width of 90.
    tree->header()->hideSection(1);

    const QString line = GetPackedVTColumns(tree.get(), QStringLiteral("vtTasks"));
    EXPECT_EQ(line, QStringLiteral("vtTasks:width=200;pos=1;vis=1#width=90;pos=2;vis=0#width=80;pos=0;vis=1"));

    auto restored = MakeLayoutTree({60, 70, 80});
    // The line put in front is named "vtTask", a mere prefix of the wanted name, and must not be
    // taken for it.
    ParseVTColumns_apply(QStringLiteral("vtTask:width=1;pos=0\r\n") + line, restored.get(), QStringLiteral("vtTasks"));
    QHeaderView *h = restored->header();
    EXPECT_EQ(h->sectionSize(0), 200);
    EXPECT_TRUE(h->isSectionHidden(1));
    EXPECT_EQ(h->logicalIndex(0), 2);
    EXPECT_EQ(h->logicalIndex(1), 0);
    EXPECT_EQ(h->logicalIndex(2), 1);
    // The hidden column comes back with its stored width.
    h->showSection(1);
    EXPECT_EQ(h->sectionSize(1), 90);
    h->hideSection(1);
    EXPECT_EQ(GetPackedVTColumns(restored.get(), QStringLiteral("vtTasks")), line);

    QStringList lines{line};
    // The list already holds exactly this layout, so false means that nothing changed.
    EXPECT_FALSE(PackVTColumns(restored.get(), QStringLiteral("vtTasks"), lines));
}

TEST(TreeColumns, ALineForMoreColumnsLeavesTheTree)
{
    auto tree = MakeLayoutTree({60, 70});
    const QString before = GetPackedVTColumns(tree.get(), QStringLiteral("vt"));
    // Three entries meet two columns. The line is refused whole; applying just the first two would
    // show as widths of 5.
    ParseVTColumns_apply(QStringLiteral("vt:width=5;pos=1#width=5;pos=0#width=5;pos=2"), tree.get(),
                         QStringLiteral("vt"));
    EXPECT_EQ(GetPackedVTColumns(tree.get(), QStringLiteral("vt")), before);
}

TEST(TreeColumns, TheDesignedLayoutFitsItsCaptionsUntilAStoredOneApplies)
{
    auto tree = MakeLayoutTree({10, 10, 10});
    tree->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("A caption far wider than its given width"),
                           QStringLiteral("Last")});
    // Column 0 keeps 150 because its caption is short, while 40 is too narrow for column 1. The
    // last column stretches, so its 60 is not checked.
    SetDefaultColumns(tree.get(), {150, 40, 60}, tree.get());
    QHeaderView *h = tree->header();
    EXPECT_EQ(h->sectionSize(0), 150);
    EXPECT_EQ(h->sectionSize(1), h->sectionSizeHint(1)) << "the caption's width wins over a narrower design";
    EXPECT_TRUE(h->stretchLastSection());

    ParseVTColumns_apply(QStringLiteral("vt:width=90;pos=0;vis=1#width=30;pos=1;vis=1#width=70;pos=2;vis=1"), tree.get(),
                         QStringLiteral("vt"));
    EXPECT_EQ(h->sectionSize(0), 90) << "the user's stored layout keeps working";
    // A width stored while the captions were in another, shorter language.
    EXPECT_EQ(h->sectionSize(1), h->sectionSizeHint(1)) << "a stored width never cuts the caption";
}
