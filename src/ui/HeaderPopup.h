#pragma once
// The header popup menu shared by the lists: one checkable item per column
// that shows or hides it.
class QMenu;
class QTreeView;
class QWidget;

enum class THeaderPopupItem { Normal, Disabled, Hidden };

// How a column's item appears: the first column's is disabled, so that it
// cannot be hidden.
void VTHeaderPopupMenuAddHeaderPopupItem(const QTreeView *tree, int column, THeaderPopupItem &kind);

// The menu for the tree's header, built afresh (owned by parent).
QMenu *VTHeaderPopupMenu(QTreeView *tree, QWidget *parent);
// Shows the menu when the header asks for its context menu.
void InstallVTHeaderPopupMenu(QTreeView *tree);
