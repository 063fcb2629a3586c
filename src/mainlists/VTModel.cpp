/*
 * Keeps a tree of nodes under a hidden root and presents it to Qt views as an item model. Each
 * parent owns its children, while expansion, selection and check state live in the nodes and the
 * focus in the model, so they outlast a view's reset. Changes made by the program are announced
 * through the SetByModel signals for views to follow; changes a view made itself come in through
 * the ViewChanged methods, which do not send those signals back. Between BeginUpdate and EndUpdate
 * row and data signals are held back, and one reset covers the whole batch.
 */
#include "mainlists/VTModel.h"

#include <algorithm>
#include <utility>

int TVTNode::Index() const
{
    if (!parent)
        return 0;
    const auto &siblings = parent->children;
    const size_t n = siblings.size();
    // Without this return, n - 1 below would wrap around to a huge unsigned number.
    if (n == 0)
        return 0;
    // Outward from the last known row: a removal or a move nearby shifts
    // a node by a few rows.
    const size_t hint = std::min(size_t(rowHint_), n - 1);
    // Looks at the hint, then one row to either side, then two, until both ends are passed. With 4
    // siblings and hint 1 the order is 1, 0, 2, 3.
    for (size_t d = 0; d <= hint || hint + d < n; ++d) {
        if (d <= hint && siblings[hint - d].get() == this) {
            // The row found becomes the next starting point. A stale hint costs only a longer
            // search, since the pointer is compared before a row is accepted.
            rowHint_ = int(hint - d);
            return rowHint_;
        }
        if (d > 0 && hint + d < n && siblings[hint + d].get() == this) {
            rowHint_ = int(hint + d);
            return rowHint_;
        }
    }
    return 0;
}

TVTModel::TVTModel(int columnCount, QObject *parent)
    : QAbstractItemModel(parent), root_(std::make_unique<TVTNode>()), columns_(columnCount)
{
}

TVTModel::~TVTModel()
{
    // Nodes are freed through the model's own rule, as when the list is cleared.
    for (auto &child : root_->children)
        freeTree(child.get());
}

TVTNode *TVTModel::NodeOf(const QModelIndex &index) const
{
    // An index of another model carries a pointer that is no node of this tree, so it must not
    // reach the cast.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<TVTNode *>(index.internalPointer());
}

QModelIndex TVTModel::IndexOf(const TVTNode *node, int column) const
{
    // The root is known to Qt only as the invalid index, which stands for the parent of the
    // top-level rows.
    if (!node || node == root_.get())
        return {};
    return createIndex(node->Index(), column, const_cast<TVTNode *>(node));
}

TVTNode *TVTModel::GetFirst() const
{
    return root_->children.empty() ? nullptr : root_->Child(0);
}

// Walks depth first whether or not nodes are expanded: for A with child A1, followed by B, the
// order is A, A1, B and then null.
TVTNode *TVTModel::GetNext(const TVTNode *node) const
{
    if (!node)
        return nullptr;
    if (!node->children.empty())
        return node->Child(0);
    // Climbs until some ancestor has a next sibling; reaching the root means the walk is over.
    while (node && node != root_.get()) {
        const TVTNode *p = node->parent;
        const int next = node->Index() + 1;
        if (next < p->ChildCount())
            return p->Child(next);
        node = p;
    }
    return nullptr;
}

TVTNode *TVTModel::GetLast() const
{
    // This is the last top-level node, not the last one in the order of GetNext.
    return root_->children.empty() ? nullptr : root_->children.back().get();
}

void TVTModel::ForEach(const std::function<void(TVTNode *)> &fn) const
{
    // The next node is worked out from n after the call, so fn must not delete or move the node it
    // is given.
    for (TVTNode *n = GetFirst(); n; n = GetNext(n))
        fn(n);
}

// Takes ownership and appends; a null parent means the top level. The returned pointer stays valid
// while siblings are added, because the child list moves only the owning pointers.
TVTNode *TVTModel::AddChild(TVTNode *parent, std::unique_ptr<TVTNode> node)
{
    TVTNode *p = parent ? parent : root_.get();
    node->parent = p;
    node->rowHint_ = p->ChildCount();
    TVTNode *raw = node.get();
    if (updating_) {
        p->children.push_back(std::move(node));
        return raw;
    }
    const int row = p->ChildCount();
    beginInsertRows(IndexOf(p), row, row);
    p->children.push_back(std::move(node));
    endInsertRows();
    return raw;
}

// The index counts rows as they stand before the move, as beginMoveRows expects, and is clamped to
// the target's range. The new parent must not be the node itself or lie beneath it.
void TVTModel::MoveNode(TVTNode *node, TVTNode *newParent, int index)
{
    TVTNode *to = newParent ? newParent : root_.get();
    TVTNode *from = node->parent;
    const int fromRow = node->Index();
    index = std::clamp(index, 0, to->ChildCount());
    // Both positions leave the node where it is, and Qt refuses such a move in beginMoveRows.
    if (from == to && (index == fromRow || index == fromRow + 1))
        return;
    const bool notify = updating_ == 0;
    if (notify)
        beginMoveRows(IndexOf(from), fromRow, fromRow, IndexOf(to), index);
    // Ownership is taken out before the erase, which would otherwise destroy the node.
    std::unique_ptr<TVTNode> owned = std::move(from->children[size_t(fromRow)]);
    from->children.erase(from->children.begin() + fromRow);
    // The erase shifted later siblings up by one. Moving A in A, B, C to index 2 therefore inserts
    // at 1 and gives B, A, C.
    if (from == to && index > fromRow)
        --index;
    owned->parent = to;
    owned->rowHint_ = index;
    to->children.insert(to->children.begin() + index, std::move(owned));
    if (notify)
        endMoveRows();
}

void TVTModel::forgetState(const TVTNode *node)
{
    // Walks up from the focused node, so the focus is also dropped when it lies anywhere beneath
    // the node being deleted.
    for (const TVTNode *n = focused_; n; n = n->parent)
        if (n == node) {
            focused_ = nullptr;
            break;
        }
}

void TVTModel::freeTree(TVTNode *node)
{
    // Children come before their parent, so FreeNode still finds the parent's data intact while
    // its children are released. The memory goes later, when the owning pointers are erased.
    for (auto &child : node->children)
        freeTree(child.get());
    FreeNode(node);
}

void TVTModel::DeleteNode(TVTNode *node)
{
    if (!node || node == root_.get())
        return;
    TVTNode *p = node->parent;
    // The row is taken while the node is still among its siblings; the erase and the removal
    // signals depend on it.
    const int row = node->Index();
    const bool hadFocus = focused_ != nullptr;
    forgetState(node);
    freeTree(node);
    if (updating_) {
        p->children.erase(p->children.begin() + row);
    } else {
        beginRemoveRows(IndexOf(p), row, row);
        p->children.erase(p->children.begin() + row);
        endRemoveRows();
    }
    // Told only after the removal is complete, so that listeners meet a consistent tree, and only
    // if the deletion took the focus away.
    if (hadFocus && !focused_)
        NotifyFocusChanged();
}

void TVTModel::Clear()
{
    const bool hadFocus = focused_ != nullptr;
    if (!updating_)
        beginResetModel();
    for (auto &child : root_->children)
        freeTree(child.get());
    root_->children.clear();
    focused_ = nullptr;
    if (!updating_)
        endResetModel();
    if (hadFocus)
        NotifyFocusChanged();
}

void TVTModel::BeginUpdate()
{
    // Updates may nest; only the outermost one opens and closes the reset.
    if (updating_++ == 0)
        beginResetModel();
}

void TVTModel::EndUpdate()
{
    // A surplus call is ignored. The reset must end before the signals below, since views cannot
    // use new indexes until then.
    if (updating_ > 0 && --updating_ == 0) {
        endResetModel();
        // A reset view forgets expansion and selection: give them back.
        ForEach([this](TVTNode *n) {
            if (n->expanded)
                emit expandSetByModel(IndexOf(n), true);
        });
        emit selectionSetByModel();
        emit focusSetByModel();
        // The flag is cleared before the signal goes out, so a handler that starts another update
        // does not cause a second notice.
        if (std::exchange(focusChangePending_, false))
            emit focusChanged();
    }
}

void TVTModel::NotifyFocusChanged()
{
    // Inside an update the views still hold indexes of freed nodes: they
    // hear of the focus when the update ends.
    if (updating_) {
        focusChangePending_ = true;
        return;
    }
    emit focusSetByModel();
    emit focusChanged();
}

void TVTModel::SetFocusedNode(TVTNode *node, bool select)
{
    // Selects in addition to what is already selected, and does so even when the focus is on this
    // node already. A null node just clears the focus.
    if (select && node && !node->selected) {
        node->selected = true;
        emit selectionSetByModel();
    }
    if (node == focused_)
        return;
    focused_ = node;
    NotifyFocusChanged();
}

void TVTModel::SetSelected(TVTNode *node, bool selected)
{
    if (!node || node->selected == selected)
        return;
    node->selected = selected;
    emit selectionSetByModel();
}

void TVTModel::ClearSelection()
{
    bool changed = false;
    ForEach([&changed](TVTNode *n) {
        if (n->selected) {
            n->selected = false;
            changed = true;
        }
    });
    if (changed)
        emit selectionSetByModel();
}

void TVTModel::SelectAll()
{
    ForEach([](TVTNode *n) { n->selected = true; });
    emit selectionSetByModel();
}

QList<TVTNode *> TVTModel::SelectedNodes() const
{
    QList<TVTNode *> result;
    ForEach([&result](TVTNode *n) {
        if (n->selected)
            result.append(n);
    });
    return result;
}

int TVTModel::SelectedCount() const
{
    return int(SelectedNodes().size());
}

void TVTModel::SetExpanded(TVTNode *node, bool expanded)
{
    if (!node || node->expanded == expanded)
        return;
    // Stored before the signal, so a view that reports the same state back is ignored by
    // ViewExpandedChanged and it does not count as a user's action.
    node->expanded = expanded;
    emit expandSetByModel(IndexOf(node), expanded);
}

void TVTModel::ScrollIntoView(TVTNode *node)
{
    if (node)
        emit scrollRequested(IndexOf(node));
}

// Changes the state without calling Checked, so a check rule can alter other nodes without setting
// itself off again.
void TVTModel::SetCheckStateQuiet(TVTNode *node, Qt::CheckState state)
{
    if (!node || node->checkState == state)
        return;
    node->checkState = state;
    if (!updating_) {
        const QModelIndex i = IndexOf(node);
        emit dataChanged(i, i, {Qt::CheckStateRole});
        // A tri-state parent shows its children's states.
        if (node->parent && node->parent != root_.get()) {
            const QModelIndex p = IndexOf(node->parent);
            emit dataChanged(p, p, {Qt::CheckStateRole});
        }
    }
}

void TVTModel::SetCheckState(TVTNode *node, Qt::CheckState state)
{
    if (!node || node->checkType == TVTNode::NoCheck || node->checkState == state)
        return;
    SetCheckStateQuiet(node, state);
    // Runs after the new state is stored, so the derived model's rule sees the node as it now is.
    Checked(node);
}

void TVTModel::SetCheckType(TVTNode *node, TVTNode::CheckType type)
{
    if (!node || node->checkType == type)
        return;
    node->checkType = type;
    RepaintNode(node);
}

void TVTModel::SetTreeLines(bool lines, int indent)
{
    if (lines == treeLines_ && indent == indent_)
        return;
    treeLines_ = lines;
    indent_ = indent;
    emit treeLinesChanged();
}

QString TVTModel::Hint(const QModelIndex &, int, int, int) const
{
    return {};
}

void TVTModel::SetHeaders(const QStringList &headers)
{
    headers_ = headers;
    emit headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
}

void TVTModel::ViewFocusChanged(TVTNode *node)
{
    if (node == focused_)
        return;
    // Only listeners are told; sending focusSetByModel would push the focus back to the view it
    // came from.
    focused_ = node;
    emit focusChanged();
}

void TVTModel::ViewSelectionChanged(const QList<TVTNode *> &selected)
{
    // The list replaces the whole selection, so nodes absent from it lose their mark. No signal is
    // sent here.
    ForEach([](TVTNode *n) { n->selected = false; });
    for (TVTNode *n : selected)
        n->selected = true;
}

void TVTModel::ViewExpandedChanged(TVTNode *node, bool expanded)
{
    if (!node || node->expanded == expanded)
        return;
    node->expanded = expanded;
    emit expandedByUser(IndexOf(node), expanded);
}

QModelIndex TVTModel::index(int row, int column, const QModelIndex &parent) const
{
    const TVTNode *p = parent.isValid() ? NodeOf(parent) : root_.get();
    if (!p || row < 0 || row >= p->ChildCount() || column < 0 || column >= columns_)
        return {};
    return createIndex(row, column, p->Child(row));
}

QModelIndex TVTModel::parent(const QModelIndex &child) const
{
    const TVTNode *n = NodeOf(child);
    if (!n || !n->parent || n->parent == root_.get())
        return {};
    return IndexOf(n->parent);
}

int TVTModel::rowCount(const QModelIndex &parent) const
{
    // By Qt's convention for trees only column 0 has children.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const TVTNode *p = parent.isValid() ? NodeOf(parent) : root_.get();
    return p ? p->ChildCount() : 0;
}

int TVTModel::columnCount(const QModelIndex &) const
{
    return columns_;
}

QVariant TVTModel::data(const QModelIndex &index, int role) const
{
    const TVTNode *n = NodeOf(index);
    if (!n)
        return {};
    if (role == Qt::CheckStateRole) {
        if (index.column() != 0 || n->checkType == TVTNode::NoCheck)
            return {};
        // The shown state comes from a virtual method and may differ from the stored one, as for a
        // group that reflects its children.
        return int(ShownCheckState(n));
    }
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return CellText(n, column);
    case VTImageIndexRole: {
        // A running animation takes the place of the fixed picture, so the two are never both
        // offered for one cell.
        if (CellAnimationFrame(n, column) >= 0)
            return -1;
        return CellImage(n, column);
    }
    case VTAnimationFrameRole: {
        const int frame = CellAnimationFrame(n, column);
        return frame >= 0 ? QVariant(frame) : QVariant();
    }
    case VTBoldRole:
        return CellLook(n, column).bold;
    case VTTextColorRole: {
        const TCellLook look = CellLook(n, column);
        return look.coloured ? QVariant(look.rgb) : QVariant();
    }
    default:
        return {};
    }
}

bool TVTModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    TVTNode *n = NodeOf(index);
    if (!n || role != Qt::CheckStateRole || n->checkType == TVTNode::NoCheck)
        return false;
    // A click on a mixed box checks it.
    auto state = Qt::CheckState(value.toInt());
    if (state == Qt::PartiallyChecked)
        state = Qt::Checked;
    // Goes through the full setter so that the check rule runs for clicks as well; the result is
    // true even when the state was already the same.
    SetCheckState(n, state);
    return true;
}

Qt::ItemFlags TVTModel::flags(const QModelIndex &index) const
{
    const TVTNode *n = NodeOf(index);
    if (!n)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (n->checkType != TVTNode::NoCheck && index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TVTModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= headers_.size())
        return {};
    return headers_.at(section);
}

bool TVTModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) || section < 0
        || section >= columns_)
        return false;
    // Fills the gap with empty titles: with 1 header and section 3, three are added so that index
    // 3 exists.
    while (headers_.size() <= section)
        headers_ << QString();
    headers_[section] = value.toString();
    emit headerDataChanged(Qt::Horizontal, section, section);
    return true;
}

void TVTModel::RepaintNode(TVTNode *node)
{
    // Inside an update the closing reset redraws everything anyway.
    if (!node || updating_)
        return;
    emit dataChanged(IndexOf(node, 0), IndexOf(node, columns_ - 1));
}

void TVTModel::RepaintAll()
{
    if (updating_)
        return;
    // Sends one signal per node, because the range of a dataChanged must lie under a single
    // parent.
    ForEach([this](TVTNode *n) { RepaintNode(n); });
}
