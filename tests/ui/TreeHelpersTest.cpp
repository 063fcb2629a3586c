// Unchecking the branches of a tree, the common look of the trees and the
// program's own pictures.
#include "support/TestShots.h"
#include "ui/ResourceImages.h"
#include "ui/TreeHelpers.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>

#include <QStandardItemModel>
#include <QTreeView>
#include <gtest/gtest.h>

// Each test builds a small model, runs one helper on it and reads the result back from the model,
// the view or the label. Unchecking goes down through all levels below the given node but spares
// the node itself. Every item starts checked, so an untouched one can be told from a cleared one.
TEST(TreeHelpers, UncheckAllChildsLeavesTheNodeAndOtherBranches)
{
    QStandardItemModel model;
    auto checkedItem = [](const char *name) {
        auto *item = new QStandardItem(QString::fromLatin1(name));
        item->setCheckable(true);
        item->setCheckState(Qt::Checked);
        return item;
    };
    QStandardItem *group = checkedItem("group");
    QStandardItem *sub = checkedItem("sub");
    QStandardItem *deep = checkedItem("deep");
    QStandardItem *other = checkedItem("other");
    sub->appendRow(deep);
    group->appendRow(sub);
    group->appendRow(checkedItem("task"));
    // The model takes over the whole branch here. Before this call group->index() would be
    // invalid.
    model.appendRow(group);
    model.appendRow(other);

    UncheckAllChilds(&model, group->index());
    EXPECT_EQ(group->checkState(), Qt::Checked);
    EXPECT_EQ(sub->checkState(), Qt::Unchecked);
    EXPECT_EQ(deep->checkState(), Qt::Unchecked);
    EXPECT_EQ(group->child(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(other->checkState(), Qt::Checked);

    QTreeView view;
    view.setModel(&model);
    // The deepest node has to be expanded into view before it can be repainted. The repaint has no
    // expectation; it only has to run.
    view.expandAll();
    view.show();
    MyRepaintNode(&view, deep->index());
}

TEST(TreeHelpers, SetupVTGivesEachTreeItsLook)
{
    QWidget form;
    QStandardItemModel model(3, 2);
    model.setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size")});
    for (int row = 0; row < 3; ++row)
        model.setItem(row, 0, new QStandardItem(QStringLiteral("Task %1").arg(row)));
    auto *tasks = new QTreeView(&form);
    auto *backups = new QTreeView(&form);
    tasks->setModel(&model);
    backups->setModel(&model);
    // Two of the four trees are null, and the other two must still be set up.
    SetupVT(tasks, nullptr, backups, nullptr, &form);
    for (QTreeView *tree : {tasks, backups}) {
        EXPECT_EQ(tree->header()->palette().color(QPalette::ButtonText), QColor(0x00, 0x00, 0x60));
        // The row text takes the application's WindowText colour and not its usual Text colour.
        EXPECT_EQ(tree->palette().color(QPalette::Text), QApplication::palette().color(QPalette::WindowText));
        // The row height can only be asked for because the model has rows; for a row that does not
        // exist the hint is -1.
        EXPECT_EQ(tree->sizeHintForRow(0), kTreeNodeHeight);
    }
    tasks->resize(300, 140);
    SaveTestShot(tasks, QStringLiteral("vtTasks"));
}

TEST(ResourceImages, TheProgramsOwnPicturesLoad)
{
    QLabel image;
    // One label is used for all the names, so the last picture, shield32, is the one measured
    // below.
    for (const char *name : {"eye_open16", "eye_closed16", "shield32"})
        EXPECT_TRUE(LoadPNG_fromRES_to_TImage(&image, QString::fromLatin1(name))) << name;
    EXPECT_EQ(image.pixmap().size(), QSize(32, 32));
    EXPECT_FALSE(LoadPNG_fromRES_to_TImage(&image, QStringLiteral("missing")));
    // A failed load leaves the earlier picture in place instead of clearing the label.
    EXPECT_EQ(image.pixmap().size(), QSize(32, 32));
}

// The search compares the full path stored under a role chosen by the caller, not the text shown.
// It goes down one level for each match and stops at the deepest node that lies on the wanted
// path.
TEST(TreeHelpers, TryToSelectPathInTreeFocusesTheDeepestNodeOnTheWay)
{
    constexpr int kPathRole = Qt::UserRole + 1;
    QStandardItemModel model;
    auto node = [](QStandardItem *parent, const char *path) {
        // Takes the last part that is not empty: "C:\Data" shows as "Data", and "C:\" as "C:"
        // because the empty part after the backslash is skipped.
        auto *item = new QStandardItem(QString::fromLatin1(path).section('\\', -1, -1, QString::SectionSkipEmpty));
        item->setData(QString::fromLatin1(path), kPathRole);
        // Without a parent the item belongs to nobody yet; the two roots are handed to the model
        // below.
        if (parent)
            parent->appendRow(item);
        return item;
    };
    QStandardItem *c = node(nullptr, "C:\\");
    QStandardItem *d = node(nullptr, "D:\\");
    model.appendRow(c);
    model.appendRow(d);
    QStandardItem *data = node(c, "C:\\Data");
    node(c, "C:\\Database");
    QStandardItem *other = node(data, "C:\\Data\\Other");
    // Gives the "Other" node a child, so that it can be expanded and the first case can see it
    // collapsed.
    node(other, "C:\\Data\\Other\\Leaf");
    QTreeView tree;
    tree.setModel(&model);
    tree.show();

    // In the first case spaces, letter case and the closing backslash are ignored, and the search
    // ends at "Other". In the second "Sub" is missing, so it ends at "Data"; in the third it gets
    // no further than the root "D:\".
    const struct {
        const char *wanted;
        QStandardItem *focused;
        bool expanded; // the focused node afterwards
    } cases[] = {
        // A prefix that is no whole name (Data vs Database) does not count; the way down is expanded.
        {"  c:\\DATA\\other\\  ", other, false},
        // No child on the way: the deepest node is focused and collapsed.
        {"C:\\Data\\Sub", data, false},
        {"D:\\missing\\deeper", d, false},
    };
    for (const auto &k : cases) {
        // Each search collapses the node it ends on, so every case starts again from a fully
        // expanded tree.
        tree.expandAll();
        TryToSelect_PathInTree(&tree, QString::fromLatin1(k.wanted), kPathRole);
        EXPECT_EQ(tree.currentIndex(), k.focused->index()) << k.wanted;
        EXPECT_TRUE(tree.selectionModel()->isSelected(k.focused->index())) << k.wanted;
        EXPECT_EQ(tree.isExpanded(k.focused->index()), k.expanded) << k.wanted;
        // Root C must stay open when the target lies below it. The D case is exempt because C is
        // not on its way.
        EXPECT_TRUE(tree.isExpanded(c->index()) || k.focused == d) << k.wanted;
    }
    // Nothing on the way at the top: nothing changes.
    tree.setCurrentIndex(QModelIndex());
    // The current node was cleared just before; otherwise the one from the last case would still
    // be current and hide the result.
    TryToSelect_PathInTree(&tree, QStringLiteral("Z:\\x"), kPathRole);
    EXPECT_FALSE(tree.currentIndex().isValid());
}
