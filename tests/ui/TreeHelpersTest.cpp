// Unchecking the branches of a tree.
#include "ui/TreeHelpers.h"

#include <QStandardItemModel>
#include <QTreeView>
#include <gtest/gtest.h>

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
    view.expandAll();
    view.show();
    MyRepaintNode(&view, deep->index());
}
