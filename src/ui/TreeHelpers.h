#pragma once
#include <QColor>
#include <QStyledItemDelegate>

class QAbstractItemModel;
class QAbstractItemView;
class QModelIndex;

// Unchecks every descendant of the node (check-state role), depth first.
void UncheckAllChilds(QAbstractItemModel *model, const QModelIndex &node);

// Repaints the row of one node at once; a failure is traced as
// "<<< MyRepaintNode: " + message.
void MyRepaintNode(QAbstractItemView *view, const QModelIndex &node);

class QTreeView;
class QWidget;

// Draws each cell with its grid lines (right and bottom) and gives the rows
// their height.
class TGridLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TGridLineDelegate(QColor lines, int rowHeight, QObject *parent);
    void SetGrid(QColor lines, int rowHeight);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QColor lines_;
    int rowHeight_;
};

// The common look of the program's trees: grid lines in the scroll-bar
// colour, the tree's text in the window-text colour, a header font of its
// own in dark navy, rows 24 high scaled for the form.
void SetupOneTree(QTreeView *tree, const QWidget *form);
// SetupOneTree for each tree given (nullptr skipped).
void SetupVT(QTreeView *tree1, QTreeView *tree2, QTreeView *tree3, QTreeView *tree4, const QWidget *form);

// The header colour of the trees and their row height at 96 DPI.
inline constexpr unsigned kTreeHeaderRgb = 0x000060;
inline constexpr int kTreeNodeHeight = 24;

// Focuses the deepest node of the tree whose path leads to the given path.
// Each node carries its full path under pathRole. Level by level from the
// top, the first child whose path (lower case, ending in "\") is a prefix
// of the wanted one (the same) becomes the current node and is expanded
// (listed first when the model fetches children on demand) unless it is
// the wanted path itself. When no child matches, the current node, if any,
// is focused and selected, collapsed, and the tree gets the focus.
void TryToSelect_PathInTree(QTreeView *tree, const QString &path, int pathRole);
