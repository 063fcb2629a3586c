#pragma once
#include <QHeaderView>
#include <QTreeWidget>
#include <memory>

// A tree with the given column widths whose last column does not stretch,
// so that every width set stays as set.
inline std::unique_ptr<QTreeWidget> MakeLayoutTree(std::initializer_list<int> widths)
{
    auto tree = std::make_unique<QTreeWidget>();
    tree->setColumnCount(static_cast<int>(widths.size()));
    tree->header()->setStretchLastSection(false);
    int i = 0;
    for (int w : widths)
        tree->header()->resizeSection(i++, w);
    return tree;
}
