/*
 * Presents the files-list node tree to Qt views as an item model. Each valid index carries its
 * node number as internal id, and -1 stands for the invisible root, so every lookup starts by
 * turning an index into a node. Children are made on demand: the view asks hasChildren and
 * canFetchMore, and fetchMore then creates and attaches one level. Texts, colours and check marks
 * are read from the tree on each request, and after a rebuild of the tree Reset must follow,
 * because older indexes hold node numbers of the previous tree.
 */
#include "scan/ui/FilesListItemModel.h"

#include <QColor>
#include <QIcon>

namespace {

// Align 1 is right and 2 is centred; any other value falls back to left.
int columnAlignment(int align)
{
    return int((align == 1 ? Qt::AlignRight : align == 2 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
}

} // namespace

TFilesListItemModel::TFilesListItemModel(TFilesListTree &tree, QObject *parent) : QAbstractItemModel(parent), tree_(tree) {}

void TFilesListItemModel::Reset()
{
    beginResetModel();
    endResetModel();
}

QModelIndex TFilesListItemModel::IndexOf(int node, int column) const
{
    if (node < 0)
        return QModelIndex();
    return createIndex(tree_.At(node).Row, column, quintptr(node));
}

void TFilesListItemModel::RepaintAll()
{
    emit layoutChanged();
}

QModelIndex TFilesListItemModel::index(int row, int column, const QModelIndex &parent) const
{
    const std::vector<int> &children = tree_.ChildrenOf(NodeOf(parent));
    if (row < 0 || size_t(row) >= children.size() || column < 0 || column >= Columns.size())
        return QModelIndex();
    return createIndex(row, column, quintptr(children[size_t(row)]));
}

QModelIndex TFilesListItemModel::parent(const QModelIndex &child) const
{
    const int node = NodeOf(child);
    return node < 0 ? QModelIndex() : IndexOf(tree_.At(node).Parent);
}

int TFilesListItemModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    const int node = NodeOf(parent);
    // A node reports no rows until its children are attached. This keeps rowCount in step with the
    // insert notification that fetchMore sends.
    if (node >= 0 && !tree_.At(node).Listed)
        return 0;
    return int(tree_.ChildrenOf(node).size());
}

int TFilesListItemModel::columnCount(const QModelIndex &) const { return int(Columns.size()); }

bool TFilesListItemModel::hasChildren(const QModelIndex &parent) const
{
    const int node = NodeOf(parent);
    if (node < 0)
        return !tree_.TopNodes().empty();
    if (parent.column() > 0)
        return false;
    const TFilesListTree::Node &n = tree_.At(node);
    // Before the children exist, the HasChildren flag alone promises them to the view; once
    // listed, the real list decides, so a promise that turned out empty is withdrawn.
    return n.Listed ? !n.Children.empty() : n.HasChildren;
}

bool TFilesListItemModel::canFetchMore(const QModelIndex &parent) const
{
    const int node = NodeOf(parent);
    return node >= 0 && !tree_.At(node).Listed && tree_.At(node).HasChildren;
}

void TFilesListItemModel::fetchMore(const QModelIndex &parent)
{
    const int node = NodeOf(parent);
    if (node < 0 || tree_.At(node).Listed)
        return;
    // The children are made first because beginInsertRows needs their number, but they are
    // attached only between begin and end. Three children, for example, are announced as rows 0 to
    // 2.
    std::vector<int> children = tree_.MakeChildren(node);
    if (children.empty()) {
        // With no children the range would be 0 to -1, which is not a valid insertion, so the
        // empty list is attached without it and dataChanged makes the view look at the node again.
        tree_.AttachChildren(node, {});
        emit dataChanged(parent, parent);
        return;
    }
    beginInsertRows(parent, 0, int(children.size()) - 1);
    tree_.AttachChildren(node, std::move(children));
    endInsertRows();
}

QVariant TFilesListItemModel::data(const QModelIndex &index, int role) const
{
    const int node = NodeOf(index);
    if (node < 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: return tree_.CellText(node, index.column());
    case Qt::ForegroundRole: {
        const int colour = tree_.TextColour(node);
        // A negative colour means none: the empty variant leaves the view's own text colour in
        // place.
        return colour < 0 ? QVariant() : QVariant(QColor(QRgb(colour)));
    }
    case Qt::TextAlignmentRole: return columnAlignment(Columns.value(index.column()).Align);
    case Qt::DecorationRole:
        if (index.column() == 0 && IconOf)
            return IconOf((*tree_.Files)[size_t(tree_.At(node).Ix)].ImageIndex);
        return QVariant();
    case Qt::CheckStateRole:
        if (index.column() == 0 && tree_.At(node).Checkable)
            return tree_.At(node).Checked ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    default: return QVariant();
    }
}

bool TFilesListItemModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int node = NodeOf(index);
    if (role != Qt::CheckStateRole || node < 0 || !tree_.At(node).Checkable)
        return false;
    const bool checked = value.toInt() == Qt::Checked;
    // One click can alter the marks of several nodes, so each node returned gets its own
    // notification, while OnChecked is called once, with the entry of the clicked node.
    for (const int changed : tree_.SetChecked(node, checked)) {
        const QModelIndex i = IndexOf(changed);
        emit dataChanged(i, i, {Qt::CheckStateRole});
    }
    if (OnChecked)
        OnChecked(tree_.At(node).Ix, checked);
    return true;
}

Qt::ItemFlags TFilesListItemModel::flags(const QModelIndex &index) const
{
    const int node = NodeOf(index);
    if (node < 0)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0 && tree_.At(node).Checkable)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TFilesListItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= Columns.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return Columns[section].Caption;
    if (role == Qt::TextAlignmentRole)
        return columnAlignment(Columns[section].Align);
    return QVariant();
}
