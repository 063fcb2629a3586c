// The task tree's moves (keys, commands, drag and drop), the positions
// written back, the expanded groups and the search.
#include "catalogue/stores/ColumnLists.h"
#include "catalogue/startup/DataModule.h"
#include "mainlists/MainWindowMessages.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "mainlists/TaskTree.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/stored/CatalogueCodes.h"
#include "foundation/stored/ColumnErrors.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/Translate.h"

#include <QMimeData>

#include "platform/WindowMessages.h"

// Does nothing when there is no main window. The message is posted and not sent, so the move in
// progress finishes before the window reacts to it.
void PostToMainForm(int msg, qintptr wParam, qintptr lParam)
{
    if (QObject *window = GV.MainForm_handle.data())
        platform::PostWindowMessage(window, msg, wParam, lParam);
}

// The tree's own environment comes before the global connection, which lets a tree work on another
// catalogue. The result may be null, and the functions that write test for it.
TSQLiteConnection *TaskConnectionOf(const TTasksModel &tree)
{
    return tree.Env.connection ? tree.Env.connection() : GV.cnSQLite;
}

// Follows the same precedence as the connection; null when the environment supplies no query and
// there is no data module.
TSQLiteQuery *TaskQueryOf(const TTasksModel &tree)
{
    if (tree.Env.tasks)
        return tree.Env.tasks();
    return DM() ? DM()->qrTasks() : nullptr;
}

namespace {

void requeryTaskQuery(TTasksModel &tree)
{
    if (tree.Env.requeryTasks)
        tree.Env.requeryTasks();
    else if (DM())
        DM()->RequeryTasks();
}

void traySubmenuChanged(TTasksModel &tree)
{
    if (tree.Env.traySubmenuChanged)
        tree.Env.traySubmenuChanged();
}

// False for a null node. The cast is needed because TaskNode takes a non-const pointer; the node
// is only read.
bool isGroupNode(const TVTNode *n) { return n && TTasksModel::TaskNode(const_cast<TVTNode *>(n))->task.TaskType == tkGroup; }

// The parent task node of a node, or none at the top level.
TTaskNode *parentOf(TTasksModel &tree, TVTNode *n)
{
    return n->parent == tree.Root() ? nullptr : TTasksModel::TaskNode(n->parent);
}

// Brings the task's parent_id into line with the node's place in the tree, so it must follow
// MoveNode and precede the saving, which writes parent_id from the task. The new group is expanded
// so that the moved node can be seen.
void setParentId(TTasksModel &tree, TTaskNode *node)
{
    TTaskNode *parent = parentOf(tree, node);
    node->task.parent_id = parent ? parent->task.id : kTopLevelParent;
    if (parent)
        tree.SetExpanded(parent, true);
}

// What every move ends with: tree lines, the stored positions and the
// main window told.
void afterMove(TTasksModel &tree, TTaskNode *moved)
{
    SetTreeLinesIfNeeded(tree);
    Refresh_TaskMoved(tree, moved);
    if (tree.FocusedNode())
        PostToMainForm(MESS_TaskFocusChanged);
}

} // namespace

// Requeries first, so that the tree is built from current rows. Without a query the existing tree
// is left standing.
void RebuildTasksTree(TTasksModel &tree)
{
    requeryTaskQuery(tree);
    if (const TSQLiteQuery *qr = TaskQueryOf(tree))
        BuildTasksTree(tree, *qr);
}

// Moves only among siblings, so parent_id stays valid and needs no update. The first sibling
// cannot go up nor the last one down; both give false, as does a tree without focus.
bool MoveTaskUpDown(TTasksModel &tree, bool up)
{
    TVTNode *node = tree.FocusedNode();
    if (!node)
        return false;
    const int index = node->Index();
    TVTNode *parent = node->parent == tree.Root() ? nullptr : node->parent;
    if (up) {
        if (index == 0)
            return false;
        tree.MoveNode(node, parent, index - 1);
    } else {
        if (index + 1 >= node->parent->ChildCount())
            return false;
        // The target index is counted with the node still in its old place. In A, B, C, moving A
        // down from index 0 asks for index 2, the place before C, and gives B, A, C.
        tree.MoveNode(node, parent, index + 2);
    }
    Refresh_TaskMoved(tree, TTasksModel::TaskNode(node));
    return true;
}

void MoveTaskToGroup(TTasksModel &tree, int groupId)
{
    TTaskNode *node = TTasksModel::TaskNode(tree.FocusedNode());
    TTaskNode *group = FindTaskNodeById(tree, groupId);
    // Only a task can be put into a group, and only a group can receive it, which keeps groups
    // from being nested.
    if (!node || !group || group == node || !isGroupNode(group) || isGroupNode(node))
        return;
    // Appends the task as the group's last child. A task already in that group goes to its end.
    tree.MoveNode(node, group, group->ChildCount());
    setParentId(tree, node);
    SetTreeLinesIfNeeded(tree);
    Refresh_TaskMoved(tree, node);
    PostToMainForm(MESS_TaskFocusChanged);
}

void ExcludeFromGroup(TTasksModel &tree)
{
    TTaskNode *node = TTasksModel::TaskNode(tree.FocusedNode());
    if (!node)
        return;
    TTaskNode *group = parentOf(tree, node);
    if (!group)
        return; // already at the top level
    // The task lands directly behind the group it leaves: out of a group at index 2 it goes to
    // index 3 of the top level.
    tree.MoveNode(node, nullptr, group->Index() + 1);
    setParentId(tree, node);
    SetTreeLinesIfNeeded(tree);
    Refresh_TaskMoved(tree, node);
    PostToMainForm(MESS_TaskFocusChanged);
}

// Decides whether a drop is allowed without changing anything; dropTarget asks it for each reading
// of a drop position. A task may go onto, above or below a group or another task, and a group only
// to a place relative to another group.
bool vtTasksDragOver(const TTasksModel &tree, const TTaskNode *dragged, const TTaskNode *target, TDropMode mode)
{
    if (!dragged || !target || mode == TDropMode::Nowhere || target == dragged)
        return false;
    const bool draggedGroup = isGroupNode(dragged);
    const bool targetGroup = isGroupNode(target);
    // On or below the previous sibling of the same kind the node stays where it is.
    const int index = dragged->Index();
    if (index > 0 && (mode == TDropMode::OnNode || mode == TDropMode::Below)) {
        const TVTNode *previous = dragged->parent->Child(index - 1);
        if (previous == target && targetGroup == draggedGroup)
            return false;
    }
    // The task is already in this group, so dropping it on the group would not take it anywhere
    // new.
    if (!draggedGroup && targetGroup && mode == TDropMode::OnNode && dragged->parent == target)
        return false;
    // Refused in every mode: a task may itself sit inside a group, and a group placed beside it
    // would end up nested.
    if (draggedGroup && !targetGroup)
        return false;
    Q_UNUSED(tree);
    return true;
}

// Turns the target and mode into a parent and an index. It does not repeat the checks of
// vtTasksDragOver, so the caller asks that first, as dropMimeData does through dropTarget.
void vtTasksDragDrop(TTasksModel &tree, TTaskNode *dragged, TTaskNode *target, TDropMode mode)
{
    if (!dragged || !target || mode == TDropMode::Nowhere)
        return;
    // MoveNode is given null for the top level, so the root is translated here.
    TVTNode *targetParent = target->parent == tree.Root() ? nullptr : target->parent;
    const bool sameKind = isGroupNode(dragged) == isGroupNode(target);
    switch (mode) {
    case TDropMode::Above:
        tree.MoveNode(dragged, targetParent, target->Index());
        break;
    case TDropMode::Below:
        // The index counts the dragged node in its old place too: in A, B, C, dropping A below B
        // asks for index 2 and gives B, A, C.
        tree.MoveNode(dragged, targetParent, target->Index() + 1);
        break;
    case TDropMode::OnNode:
        // Dropped on a node of its own kind, the node goes right behind it. A task dropped on a
        // group becomes its last child, and a group dropped on a task is not moved.
        if (sameKind)
            tree.MoveNode(dragged, targetParent, target->Index() + 1);
        else if (isGroupNode(target))
            tree.MoveNode(dragged, target, target->ChildCount());
        else
            return;
        break;
    case TDropMode::Nowhere:
        return;
    }
    // Must come before afterMove, which stores parent_id for all nodes.
    setParentId(tree, dragged);
    afterMove(tree, dragged);
}

// Stores the new order first and refreshes the rest only when that succeeded. After a failure,
// moved must not be used any more, because rebuilding the tree may have replaced its nodes.
void Refresh_TaskMoved(TTasksModel &tree, TTaskNode *moved)
{
    if (!SavePositionTasksToDB(tree))
        return; // the tree was rebuilt from what is stored
    requeryTaskQuery(tree);
    PostToMainForm(MESS_SetTaskActions);
    traySubmenuChanged(tree);
    tree.ScrollIntoView(moved);
}

// Writes the place of every node in one transaction, so the catalogue holds either the whole new
// order or the old one. On failure the user is told and the tree is rebuilt from the stored rows,
// which undoes the move on screen. Node pointers held by a caller are then no longer to be relied
// on.
bool SavePositionTasksToDB(TTasksModel &tree)
{
    TSQLiteConnection *cn = TaskConnectionOf(tree);
    // Without a connection there is nothing to store or to rebuild from, so this returns without a
    // message and leaves the tree alone.
    if (!cn)
        return false;
    QString error;
    // Set only after the transaction has begun. If StartTransaction itself raises, for instance
    // because another one is open, the rollback below must not end a transaction that this
    // function did not start.
    bool started = false;
    try {
        cn->StartTransaction();
        started = true;
        for (TVTNode *n = tree.GetFirst(); n; n = tree.GetNext(n)) {
            const TTask &t = TTasksModel::TaskNode(n)->task;
            // sort is the place among siblings counted from 1, so it starts again in each group:
            // children at index 0, 1 and 2 get 1, 2 and 3.
            const QString sql = QStringLiteral("UPDATE Tasks SET sort=%1, parent_id=%2 WHERE id=%3")
                                    .arg(n->Index() + 1)
                                    .arg(t.parent_id)
                                    .arg(t.id);
            if (!RunSQLite(cn, sql, false, false)) {
                // RunSQLite reports this failure by its result, not by an exception, so the text
                // is fetched from CriticalError. Leaving the loop with an error skips the commit.
                error = CriticalError.HiddenText;
                break;
            }
        }
        if (error.isEmpty())
            cn->Commit();
    } catch (const std::exception &e) {
        error = ExceptionMessage(e);
    }
    if (error.isEmpty())
        return true;
    if (started && cn->InTransaction()) {
        // A failing rollback is swallowed so that the error shown to the user is the one that
        // caused it.
        try {
            cn->Rollback();
        } catch (...) {
        }
    }
    // The tree must not show an order the catalogue does not hold.
    TraceLog(QStringLiteral("<<< SavePositionTasksToDB: ") + error);
    ErrorBox(Tr(QStringLiteral("[9370]Не удалось сохранить порядок заданий:")) + QStringLiteral("\r\n") + error);
    tree.LastFocusedId = 0;
    RebuildTasksTree(tree);
    PostToMainForm(MESS_SetTaskActions);
    traySubmenuChanged(tree);
    return false;
}

// Looks at the top level only, since groups are not nested. Expanded groups 3 and 7 are stored as
// "3,7" in one parameter. A failure to save is traced without disturbing the user.
void Save_ExpandedGroups(const TTasksModel &tree)
{
    QStringList ids;
    for (int i = 0; i < tree.TopCount(); ++i) {
        const TVTNode *n = tree.Top(i);
        if (isGroupNode(n) && n->expanded)
            ids << QString::number(TTasksModel::TaskNode(const_cast<TVTNode *>(n))->task.id);
    }
    TSQLiteConnection *cn = TaskConnectionOf(tree);
    if (!cn)
        return;
    QString error;
    SetParam(cn, QStringLiteral("ExpandedGroups"), ids.join(QLatin1Char(',')), true, error);
    if (!error.isEmpty())
        TraceLog(QStringLiteral("<<< Save_ExpandedGroups: ") + error);
}

void FindTaskInTree(TTasksModel &tree, bool continueSearch)
{
    TVTNode *start = nullptr;
    QString text = tree.SearchText;
    // Continuing needs both an earlier search text and a focused node to go on from; when either
    // is missing, the user is asked for a text as in a new search.
    const bool continuing = continueSearch && !text.isEmpty() && tree.FocusedNode();
    if (continuing) {
        // Starts behind the focused node, so that the current hit is not found again. The search
        // runs to the end of the tree and does not wrap round to the top.
        start = tree.GetNext(tree.FocusedNode());
    } else {
        QString entered;
        int result = 0;
        bool check = false;
        MyInputBox(Tr(QStringLiteral("[829]Введите текст для поиска (в названии задания или в источниках):")),
                   Tr(QStringLiteral("[833]Поиск задания")), tree.SearchText, entered, result, false, check);
        if (result != kBoxResultOk || entered.isEmpty())
            return;
        text = entered;
        start = tree.GetFirst();
    }
    // Both sides are lowered, which makes the search ignore case.
    const QString needle = text.toLower();
    const TSQLiteQuery *qr = TaskQueryOf(tree);
    for (TVTNode *n = start; n; n = tree.GetNext(n)) {
        if (isGroupNode(n))
            continue;
        const TTask &t = TTasksModel::TaskNode(n)->task;
        QString sources;
        // The sources are looked up in the task query by id. Without a query only the names are
        // searched.
        if (qr)
            sources = qr->Lookup(QStringLiteral("id"), {t.id}, QStringLiteral("SourceData")).toString();
        if (sources.toLower().contains(needle) || t.name.toLower().contains(needle)) {
            tree.ClearSelection();
            tree.SetFocusedNode(n, true);
            tree.ScrollIntoView(n);
            // The text is remembered only after a hit, so a search that finds nothing leaves the
            // earlier text in place for continuing.
            tree.SearchText = text;
            return;
        }
    }
    const QString notFound = Tr(QStringLiteral("[841]Задание не найдено."));
    if (continuing)
        InfoBox(notFound, Tr(QStringLiteral("[170]Готово")));
    else
        InfoBox(notFound + QStringLiteral("\r\n") + Tr(QStringLiteral("[843]Поиск ведется в названиях заданий и в их источниках.")));
}

// Drag and drop through the model.

Qt::ItemFlags TTasksModel::flags(const QModelIndex &index) const
{
    // The top level (the invalid index) takes drops between its nodes.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    // Each node can be dragged and dropped on as far as the flags go; whether a particular drop is
    // allowed is settled in canDropMimeData.
    return TVTModel::flags(index) | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

Qt::DropActions TTasksModel::supportedDropActions() const { return Qt::MoveAction; }

Qt::DropActions TTasksModel::supportedDragActions() const { return Qt::MoveAction; }

QStringList TTasksModel::mimeTypes() const { return {QString::fromLatin1(kTaskNodeMime)}; }

// Carries the id of the first task node among the indexes as decimal text, so one node is dragged
// at a time. With no such node the result is null, and Qt's views then start no drag.
QMimeData *TTasksModel::mimeData(const QModelIndexList &indexes) const
{
    for (const QModelIndex &i : indexes)
        if (const TTaskNode *n = TaskNodeOf(i)) {
            auto *data = new QMimeData;
            data->setData(QString::fromLatin1(kTaskNodeMime), QByteArray::number(n->task.id));
            return data;
        }
    return nullptr;
}

// Looks the node up again by id. If the tree was rebuilt during the drag, this finds the new node,
// or null when the task is gone, where a stored pointer would be stale.
TTaskNode *TTasksModel::draggedNode(const QMimeData *data) const
{
    if (!data || !data->hasFormat(QString::fromLatin1(kTaskNodeMime)))
        return nullptr;
    bool ok = false;
    const int id = data->data(QString::fromLatin1(kTaskNodeMime)).toInt(&ok);
    return ok ? FindTaskNodeById(*this, id) : nullptr;
}

// Translates Qt's row and parent into a target node and a mode, and returns whether the rules
// allow the drop. target and mode are meaningful only when the result is true.
bool TTasksModel::dropTarget(const QMimeData *data, int row, const QModelIndex &parent, TTaskNode *&target,
                             TDropMode &mode) const
{
    // Qt names a drop by the row it would be inserted at under parent, or
    // row -1 for a drop onto parent itself.
    const TTaskNode *dragged = draggedNode(data);
    if (row < 0) {
        target = TaskNodeOf(parent);
        mode = TDropMode::OnNode;
        return vtTasksDragOver(*this, dragged, target, mode);
    }
    TVTNode *p = parent.isValid() ? NodeOf(parent) : Root();
    // A parent without children offers no neighbour to place the node against. A task enters an
    // empty group by being dropped on the group itself.
    if (!p || p->ChildCount() == 0)
        return false;
    // A place between two rows is below the upper one and above the lower
    // one; the drop is allowed when the rules allow either (a group may go
    // below a group although a task follows it).
    if (row > 0) {
        // A row past the end is clamped to the last child: with three children, row 3 or 5 means
        // below child 2. Row 1 is tried first as below child 0 and then as above child 1.
        target = TaskNode(p->Child(qMin(row, p->ChildCount()) - 1));
        mode = TDropMode::Below;
        if (vtTasksDragOver(*this, dragged, target, mode))
            return true;
    }
    if (row < p->ChildCount()) {
        target = TaskNode(p->Child(row));
        mode = TDropMode::Above;
        return vtTasksDragOver(*this, dragged, target, mode);
    }
    return false;
}

bool TTasksModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int, const QModelIndex &parent) const
{
    if (action != Qt::MoveAction)
        return false;
    TTaskNode *target = nullptr;
    TDropMode mode = TDropMode::Nowhere;
    return dropTarget(data, row, parent, target, mode);
}

bool TTasksModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int, const QModelIndex &parent)
{
    // The rules' own answer decides: a drop made without asking first (from
    // code) that they refuse moves nothing.
    TTaskNode *target = nullptr;
    TDropMode mode = TDropMode::Nowhere;
    if (action != Qt::MoveAction || !dropTarget(data, row, parent, target, mode))
        return false;
    // The dragged node is found again here; it cannot be null, because dropTarget has just
    // accepted the same data.
    vtTasksDragDrop(*this, draggedNode(data), target, mode);
    // The node was moved here; the view has nothing left to remove.
    return false;
}
