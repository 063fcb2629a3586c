/*
 * Shows a tree of TNetBrowseNode objects, held in tree_, to Qt views as one column of rows. Each
 * index carries its node as internal pointer: IndexOf makes such indexes and Node turns them back
 * into nodes. Listings come in through SetRoot, Fill and AddFolder, which announce the change,
 * alter the tree and set the icons before the closing call. A click arrives in setData and runs
 * through Toggle to checksChanged, which reports the cells to repaint and then emits CheckChanged.
 */
#include "remote/ui/NetFilesModel.h"

#include "ui/SystemImageList.h"

#include <QHash>

TNetFilesModel::TNetFilesModel(QObject *parent) : QAbstractItemModel(parent) {}

void TNetFilesModel::SetCheckBoxes(bool on)
{
    // A reset makes a view drop its expanded and selected rows, so a call that changes nothing
    // must not reach it.
    if (on == checkBoxes_)
        return;
    beginResetModel();
    checkBoxes_ = on;
    endResetModel();
}

TNetBrowseNode *TNetFilesModel::Node(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<TNetBrowseNode *>(index.internalPointer()) : nullptr;
}

QModelIndex TNetFilesModel::IndexOf(const TNetBrowseNode *node) const
{
    // Row must equal the node's position among its parent's Children, or the view gets an index
    // for another row than it asked for. A null node gives the invalid index, Qt's sign for the
    // level above the root.
    return node ? createIndex(node->Row, 0, const_cast<TNetBrowseNode *>(node)) : QModelIndex();
}

void TNetFilesModel::Clear()
{
    beginResetModel();
    tree_.Clear();
    endResetModel();
}

QModelIndex TNetFilesModel::SetRoot(const QString &folder, quint8 rootType)
{
    beginResetModel();
    TNetBrowseNode *root = tree_.SetRoot(folder, rootType);
    root->Data.ImageIndex = GetIconIndex(rootType, folder, false, false);
    endResetModel();
    return IndexOf(root);
}

void TNetFilesModel::setIcons(TNetBrowseNode *node)
{
    // The icon follows the type and the name's ending: one look-up per
    // type and ending, not per entry (a folder may hold many thousands).
    QHash<QString, int> known;
    for (auto &c : node->Children) {
        const QString &name = c->Data.Name;
        // The search starts at position 1, so a leading dot begins no ending: .profile has none.
        // The first later dot counts, so a.tar.gz gives .tar.gz.
        const qsizetype dot = name.indexOf(QLatin1Char('.'), 1);
        // A file without an ending is looked up by its own name and stays out of the cache, where
        // the bare type would give all such files one icon.
        if (dot < 0 && c->Data.ObjectType == otFile) {
            c->Data.ImageIndex = GetIconIndex(otFile, name, false, false);
            continue;
        }
        // Report.PDF and notes.pdf share one key: the type number followed by .pdf.
        const QString key = QString::number(c->Data.ObjectType) + (dot < 0 ? QString() : name.mid(dot).toLower());
        auto it = known.constFind(key);
        if (it == known.constEnd())
            it = known.insert(key, GetIconIndex(c->Data.ObjectType, name, false, false));
        c->Data.ImageIndex = *it;
    }
}

bool TNetFilesModel::Fill(const QModelIndex &index, const QList<TNetRec> &entries, bool showFiles)
{
    TNetBrowseNode *node = Node(index);
    if (!node)
        return false;
    const int count = TNetBrowseModel::ShownCount(entries, showFiles);
    // beginInsertRows needs a last row not below the first; an empty listing would give it 0 and
    // -1.
    if (count == 0) {
        tree_.FillChildren(node, entries, showFiles);
        // The view keeps whether a row has children from its last layout.
        emit layoutAboutToBeChanged();
        emit layoutChanged();
        return false;
    }
    // The range is announced before the change, so ShownCount must agree with the number of
    // children FillChildren makes. A count of 3 announces rows 0 to 2, which presumes a node
    // without children so far.
    beginInsertRows(index, 0, count - 1);
    tree_.FillChildren(node, entries, showFiles);
    setIcons(node);
    endInsertRows();
    return true;
}

QModelIndex TNetFilesModel::AddFolder(const QModelIndex &parent, const QString &name)
{
    TNetBrowseNode *node = Node(parent);
    if (!node)
        return QModelIndex();
    // The row is worked out first because beginInsertRows must name it while the tree is
    // unchanged; the tree's AddFolder has to use that same row.
    const int row = TNetBrowseModel::FolderRow(node, name);
    const bool hadNone = node->Children.empty();
    beginInsertRows(parent, row, row);
    TNetBrowseNode *added = tree_.AddFolder(node, name);
    added->Data.ImageIndex = GetIconIndex(otFolder, name, false, false);
    endInsertRows();
    // With its first child the node may need an expand button, so the view is made to ask
    // hasChildren again.
    if (hadNone) {
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }
    return IndexOf(added);
}

bool TNetFilesModel::Toggle(const QModelIndex &index)
{
    TNetBrowseNode *node = Node(index);
    if (!checkBoxes_ || !tree_.Toggle(node))
        return false;
    checksChanged(node);
    return true;
}

// Tells the view about the node, its ancestors and its shown descendants.
void TNetFilesModel::checksChanged(TNetBrowseNode *node)
{
    const QList<int> roles{Qt::CheckStateRole};
    for (TNetBrowseNode *a = node; a; a = a->Parent) {
        const QModelIndex i = IndexOf(a);
        emit dataChanged(i, i, roles);
    }
    // Goes down with its own stack and sends one range per group of siblings: a node with three
    // children, one of which has two of its own, gives two signals here, not five.
    std::vector<TNetBrowseNode *> pending{node};
    while (!pending.empty()) {
        TNetBrowseNode *n = pending.back();
        pending.pop_back();
        if (n->Children.empty())
            continue;
        emit dataChanged(IndexOf(n->Children.front().get()), IndexOf(n->Children.back().get()), roles);
        for (auto &c : n->Children)
            if (!c->Children.empty())
                pending.push_back(c.get());
    }
    emit CheckChanged();
}

QModelIndex TNetFilesModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return QModelIndex();
    if (!parent.isValid())
        return row == 0 && tree_.Root() ? IndexOf(tree_.Root()) : QModelIndex();
    const TNetBrowseNode *node = Node(parent);
    if (row >= int(node->Children.size()))
        return QModelIndex();
    return IndexOf(node->Children[size_t(row)].get());
}

QModelIndex TNetFilesModel::parent(const QModelIndex &child) const
{
    const TNetBrowseNode *node = Node(child);
    // The root's Parent is null, which gives the invalid index and so makes the root the single
    // top-level row.
    return node ? IndexOf(node->Parent) : QModelIndex();
}

int TNetFilesModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return tree_.Root() ? 1 : 0;
    return int(Node(parent)->Children.size());
}

int TNetFilesModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool TNetFilesModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return tree_.Root() != nullptr;
    const TNetBrowseNode *node = Node(parent);
    // A folder not listed yet has no children here and rowCount gives 0; the flag alone keeps its
    // expand button.
    return !node->Children.empty() || node->Data.IsHasChildren;
}

QVariant TNetFilesModel::data(const QModelIndex &index, int role) const
{
    const TNetBrowseNode *node = Node(index);
    if (!node)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: return node->Data.Name;
    case Qt::DecorationRole:
        if (SystemImageList() && node->Data.ImageIndex >= 0)
            return SystemImageList()->Icon(node->Data.ImageIndex);
        return QVariant();
    case Qt::CheckStateRole:
        // An empty value, unlike Qt::Unchecked, makes the view draw no box at all.
        if (!checkBoxes_)
            return QVariant();
        switch (node->Check) {
        case NetCheck::Checked: return Qt::Checked;
        case NetCheck::Mixed: return Qt::PartiallyChecked;
        default: return Qt::Unchecked;
        }
    default: return QVariant();
    }
}

bool TNetFilesModel::setData(const QModelIndex &index, const QVariant &, int role)
{
    // Whatever state the view asks for, a click toggles by the tree's rules.
    return role == Qt::CheckStateRole && Toggle(index);
}

Qt::ItemFlags TNetFilesModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (checkBoxes_)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TNetFilesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return header_;
    return QVariant();
}
