/*
 * Builds a menu of a tree's columns from its model at each request, so captions and check marks
 * match the tree at that moment. InstallVTHeaderPopupMenu connects the header to it.
 */
#include "ui/HeaderPopup.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QMenu>
#include <QTreeView>

void VTHeaderPopupMenuAddHeaderPopupItem(const QTreeView *, int column, THeaderPopupItem &kind)
{
    if (column == 0)
        kind = THeaderPopupItem::Disabled;
}

QMenu *VTHeaderPopupMenu(QTreeView *tree, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const QAbstractItemModel *model = tree->model();
    const int columns = model ? model->columnCount() : 0;
    for (int c = 0; c < columns; ++c) {
        THeaderPopupItem kind = THeaderPopupItem::Normal;
        VTHeaderPopupMenuAddHeaderPopupItem(tree, c, kind);
        if (kind == THeaderPopupItem::Hidden)
            continue;
        QAction *item = menu->addAction(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
        item->setCheckable(true);
        item->setChecked(!tree->isColumnHidden(c));
        item->setEnabled(kind == THeaderPopupItem::Normal);
        // Connected after setChecked, so that setting the initial state does not touch the
        // columns.
        QObject::connect(item, &QAction::toggled, tree, [tree, c](bool shown) { tree->setColumnHidden(c, !shown); });
    }
    return menu;
}

void InstallVTHeaderPopupMenu(QTreeView *tree)
{
    QHeaderView *header = tree->header();
    // Qt sends this signal only under the policy Qt::CustomContextMenu, so the header must have
    // it.
    QObject::connect(header, &QWidget::customContextMenuRequested, tree, [tree, header](const QPoint &at) {
        QMenu *menu = VTHeaderPopupMenu(tree, tree);
        // Each request makes a new menu; without this they would pile up as children of the tree.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(header->mapToGlobal(at));
    });
}
