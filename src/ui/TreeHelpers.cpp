/*
 * Gives trees a common look and offers helpers that work on their nodes. SetupOneTree puts a
 * grid-drawing delegate on a tree, or updates the one it already has, and then sets the colours of
 * the text and header. The other helpers clear check marks below a node, repaint one row and walk
 * down a tree to the node nearest to a path.
 */
#include "ui/TreeHelpers.h"

#include "foundation/diagnostics/TraceLog.h"

#include "ui/ControlHelpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <exception>

TGridLineDelegate::TGridLineDelegate(QColor lines, int rowHeight, QObject *parent)
    : QStyledItemDelegate(parent), lines_(lines), rowHeight_(rowHeight)
{
}

void TGridLineDelegate::SetGrid(QColor lines, int rowHeight)
{
    lines_ = lines;
    rowHeight_ = rowHeight;
}

void TGridLineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cell is painted first so that its background cannot cover the lines; the pen is restored
    // for the cells that follow.
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    painter->setPen(lines_);
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
}

QSize TGridLineDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The row height is a minimum: with 24 set, a cell that needs 30 keeps 30 and one that needs
    // 17 gets 24.
    size.setHeight(std::max(size.height(), rowHeight_));
    return size;
}

void UncheckAllChilds(QAbstractItemModel *model, const QModelIndex &node)
{
    // The node itself keeps its state. Children are looked up in column 0, and each is cleared
    // after its own descendants.
    for (int row = 0; row < model->rowCount(node); ++row) {
        const QModelIndex child = model->index(row, 0, node);
        UncheckAllChilds(model, child);
        model->setData(child, Qt::Unchecked, Qt::CheckStateRole);
    }
}

void MyRepaintNode(QAbstractItemView *view, const QModelIndex &node)
{
    try {
        QRect row = view->visualRect(node);
        // visualRect covers a single cell, so the rectangle is stretched over the full width of
        // the viewport to take in the other columns.
        row.setLeft(0);
        row.setRight(view->viewport()->width());
        view->viewport()->repaint(row);
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("<<< MyRepaintNode: ") + QString::fromLocal8Bit(e.what()));
    }
}

void SetupOneTree(QTreeView *tree, const QWidget *form)
{
    // The colours come from the application's palette, not from the tree's own, so a repeated call
    // picks up the current colours.
    const QPalette system = QApplication::palette();
    // The scroll bar's colour is the button face colour of the palette.
    // A tree that draws with a grid delegate of its own keeps it.
    if (auto *grid = qobject_cast<TGridLineDelegate *>(tree->itemDelegate()))
        grid->SetGrid(system.color(QPalette::Button), MyScale(kTreeNodeHeight, form));
    else
        tree->setItemDelegate(new TGridLineDelegate(system.color(QPalette::Button), MyScale(kTreeNodeHeight, form), tree));
    QPalette p = tree->palette();
    p.setColor(QPalette::Text, system.color(QPalette::WindowText));
    tree->setPalette(p);
    QHeaderView *header = tree->header();
    header->setFont(tree->font());
    QPalette h = header->palette();
    // fromRgb ignores the alpha byte, so a constant without one still gives an opaque colour.
    h.setColor(QPalette::ButtonText, QColor::fromRgb(kTreeHeaderRgb));
    h.setColor(QPalette::WindowText, QColor::fromRgb(kTreeHeaderRgb));
    header->setPalette(h);
}

void SetupVT(QTreeView *tree1, QTreeView *tree2, QTreeView *tree3, QTreeView *tree4, const QWidget *form)
{
    for (QTreeView *tree : {tree1, tree2, tree3, tree4})
        if (tree)
            SetupOneTree(tree, form);
}

namespace {

QString pathWithBackslash(QString path)
{
    // The closing backslash makes a prefix end at a whole folder name: "c:\work\" does not match
    // "c:\workshop\", while "c:\work" without it would.
    if (!path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('\\');
    return path;
}

} // namespace

void TryToSelect_PathInTree(QTreeView *tree, const QString &path, int pathRole)
{
    QAbstractItemModel *model = tree->model();
    if (!model)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString wanted = path.trimmed().toLower();
    const QString wantedWithSlash = pathWithBackslash(wanted);
    QModelIndex current;
    // Each round goes one level down and ends when no child matches. For "c:\work\a" the nodes
    // "c:\" and "c:\work" are taken in turn; if "c:\work" has no child "a", it stays the current
    // node.
    for (;;) {
        QModelIndex found;
        QString foundPath;
        const int rows = model->rowCount(current);
        // The search stops at the first match, which leaves foundPath holding that child's path
        // for the comparison below.
        for (int row = 0; row < rows && !found.isValid(); ++row) {
            const QModelIndex child = model->index(row, 0, current);
            foundPath = model->data(child, pathRole).toString().toLower();
            if (wantedWithSlash.startsWith(pathWithBackslash(foundPath)))
                found = child;
        }
        if (!found.isValid())
            break;
        current = found;
        if (foundPath != wanted) {
            // Children have to be fetched here, or rowCount in the next round may not count them
            // and the walk would end too early.
            if (model->canFetchMore(current))
                model->fetchMore(current);
            tree->expand(current);
        }
    }
    if (current.isValid()) {
        tree->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // The loop expands a node before it knows whether a child matches, so the last one may be
        // open without need.
        if (tree->isExpanded(current))
            tree->collapse(current);
        tree->scrollTo(current);
        SetFocusQK(tree);
    }
    // Override cursors are stacked, so this has to balance the call above; the return for a
    // missing model comes before it.
    QApplication::restoreOverrideCursor();
}
