/*
 * Adapts a TSourceTree to Qt's item views without copying it; the tree is held by reference and
 * must outlive the model. Each valid index carries its node number as internal id, and the invalid
 * index stands for kNoNode, the invisible root. Expanding a folder goes through canFetchMore and
 * fetchMore, which list it and add its rows. Check changes go through SetChecked, which updates
 * the tree first and then tells the views.
 */
#include "taskeditor/ui/SourceTreeModel.h"

#include "foundation/text/Translate.h"
#include "ui/SystemImageList.h"

#include <QColor>
#include <QCursor>
#include <QGuiApplication>

TSourceTreeModel::TSourceTreeModel(TSourceTree &tree, QObject *parent) : QAbstractItemModel(parent), tree_(tree) {}

void TSourceTreeModel::SetCheckable(bool on)
{
    // A reset makes views read flags and check marks anew, but it also drops their expansion and
    // selection.
    beginResetModel();
    checkable_ = on;
    endResetModel();
}

int TSourceTreeModel::NodeOf(const QModelIndex &index) const
{
    return index.isValid() ? int(index.internalId()) : TSourceTree::kNoNode;
}

QModelIndex TSourceTreeModel::IndexOf(int node) const
{
    // Row must match the node's place in its parent's children; otherwise this index would differ
    // from the one index() makes for the same node.
    return node == TSourceTree::kNoNode ? QModelIndex() : createIndex(tree_.Row(node), 0, quintptr(node));
}

int TSourceTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    return int(tree_.Children(NodeOf(parent)).size());
}

int TSourceTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QModelIndex TSourceTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const QList<int> &children = tree_.Children(NodeOf(parent));
    if (column != 0 || row < 0 || row >= children.size())
        return QModelIndex();
    return createIndex(row, 0, quintptr(children[row]));
}

QModelIndex TSourceTreeModel::parent(const QModelIndex &child) const
{
    return child.isValid() ? IndexOf(tree_.Parent(NodeOf(child))) : QModelIndex();
}

bool TSourceTreeModel::hasChildren(const QModelIndex &parent) const
{
    const int node = NodeOf(parent);
    // A folder not listed yet has no rows, so rowCount would hide its expand button and the user
    // could never open it. The tree's own flag decides instead.
    return node == TSourceTree::kNoNode ? !tree_.Children(node).isEmpty() : tree_.ShowsExpandButton(node);
}

bool TSourceTreeModel::canFetchMore(const QModelIndex &parent) const
{
    const int node = NodeOf(parent);
    return node != TSourceTree::kNoNode && !tree_.Listed(node) && tree_.Data(node).ObjectType != otFile;
}

void TSourceTreeModel::fetchMore(const QModelIndex &parent)
{
    // Views may call this unasked; listing a node twice would add its objects again.
    if (!canFetchMore(parent))
        return;
    const int node = NodeOf(parent);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QList<TSourceData> objects = TSourceTree::ListObjects(tree_.Data(node).FullPath, withFiles_);
    // Taken before the list is moved away. The rows are new, so three objects give rows 0 to 2; an
    // empty folder must skip beginInsertRows, as its last row would be -1.
    const int count = int(objects.size());
    if (count)
        beginInsertRows(parent, 0, count - 1);
    tree_.AddChildren(node, std::move(objects));
    if (count)
        endInsertRows();
    else
        emit dataChanged(parent, parent); // the expand button goes
    QGuiApplication::restoreOverrideCursor();
    // Sent after the rows are in place and the cursor is restored, so slots see the finished
    // listing.
    emit listed(node);
}

QVariant TSourceTreeModel::data(const QModelIndex &index, int role) const
{
    const int node = NodeOf(index);
    if (node == TSourceTree::kNoNode)
        return QVariant();
    const TSourceData &d = tree_.Data(node);
    switch (role) {
    case Qt::DisplayRole: return d.Name;
    case PathRole: return d.FullPath;
    case Qt::ForegroundRole: return d.IsHidden ? QVariant(QColor(QRgb(kHiddenRgb))) : QVariant();
    case Qt::DecorationRole: {
        // Looked up when first shown: a listing of many entries stays fast.
        int &icon = const_cast<TSourceTree &>(tree_).Data(node).ImageIndex;
        // The index found is kept in the tree, although data() is const. A failed lookup stays
        // negative and is tried again at the next request.
        if (icon < 0)
            icon = GetIconIndex(d.ObjectType, d.FullPath, false, false);
        return icon < 0 || !SystemImageList() ? QVariant() : QVariant(SystemImageList()->Icon(icon));
    }
    case Qt::CheckStateRole:
        // An invalid value, unlike Unchecked, makes the view draw no check box at all.
        if (!checkable_)
            return QVariant();
        switch (tree_.CheckOf(node)) {
        case TSourceTree::Check::Checked: return Qt::Checked;
        case TSourceTree::Check::Mixed: return Qt::PartiallyChecked;
        default: return Qt::Unchecked;
        }
    default: return QVariant();
    }
}

bool TSourceTreeModel::SetChecked(int node, bool checked)
{
    const TSourceTree::Check now = tree_.CheckOf(node);
    // Refuses a mixed node and a request that changes nothing: unchecking an unchecked node
    // compares false with false and returns false.
    if (now == TSourceTree::Check::Mixed || (now == TSourceTree::Check::Checked) == checked)
        return false;
    tree_.SetChecked(node, checked);
    announceChecks(node);
    emit checksChanged();
    return true;
}

bool TSourceTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int node = NodeOf(index);
    if (role != Qt::CheckStateRole || !checkable_ || node == TSourceTree::kNoNode)
        return false;
    // Only Checked counts as on; PartiallyChecked is taken as a request to uncheck.
    return SetChecked(node, Qt::CheckState(value.toInt()) == Qt::Checked);
}

void TSourceTreeModel::announceChecks(int node)
{
    // Ancestors are included because their mixed state can depend on this node.
    for (int a = node; a != TSourceTree::kNoNode; a = tree_.Parent(a)) {
        const QModelIndex i = IndexOf(a);
        emit dataChanged(i, i, {Qt::CheckStateRole});
    }
    // Descendants were unchecked: one range per listed parent.
    QList<int> parents{node};
    // Walks down with a stack instead of recursion. A node with three children, one of which has
    // two of its own, gives two ranges; dataChanged needs both ends under one parent.
    while (!parents.isEmpty()) {
        const int p = parents.takeLast();
        const QList<int> &children = tree_.Children(p);
        if (children.isEmpty())
            continue;
        emit dataChanged(IndexOf(children.first()), IndexOf(children.last()), {Qt::CheckStateRole});
        for (int c : children)
            if (!tree_.Children(c).isEmpty())
                parents << c;
    }
}

void TSourceTreeModel::ExpandButtonChanged(int node)
{
    const QModelIndex i = IndexOf(node);
    // Without a role list, dataChanged tells views that every role may have changed.
    emit dataChanged(i, i);
}

Qt::ItemFlags TSourceTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Without this flag a click on a mixed node does nothing, in step with SetChecked, which
    // refuses it.
    if (checkable_ && tree_.CheckOf(NodeOf(index)) != TSourceTree::Check::Mixed)
        f |= Qt::ItemIsUserCheckable;
    // Lets views skip asking a file for children, in line with canFetchMore.
    if (tree_.Data(NodeOf(index)).ObjectType == otFile)
        f |= Qt::ItemNeverHasChildren;
    return f;
}

QVariant TSourceTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return Tr(QStringLiteral("[859]Наименование"));
    return QVariant();
}
