/*
 * Fills the task tree from the tasks query, answers how each cell looks, and turns ticks, keys and
 * focus moves into messages and page refreshes. TTasksModel mostly forwards to the free functions
 * here, which work on the TTask stored in each node. BuildTasksTree ends by marking the running
 * node; that pointer drives the animation and the pause picture, and it has to be dropped when its
 * node is freed. LastFocusedId lets vtTasksFocusChanged skip the pages while the same task stays
 * focused, and setting it to 0 forces a fresh read.
 */
#include "mainlists/TaskTree.h"
#include "catalogue/startup/DataModule.h"
#include "catalogue/engine/DatasetSearch.h"
#include "mainlists/ListRecords.h"
#include "mainlists/MainWindowMessages.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/display/RunStatus.h"
#include "foundation/display/Scaling.h"
#include "foundation/stored/CatalogueCodes.h"
#include "foundation/text/CommonStrings.h"

#include <QThread>

namespace {

// Pictures of the small image list used by the tree.
constexpr int kImgGroup = 0;
constexpr int kImgNoRunYet = 11;
constexpr int kImgPaused = 49;
constexpr int kImgScheduled = 50;
constexpr int kImgScheduledDisabled = 51;
constexpr int kImgGroupDisabled = 52;
// The tree moves the focus on Up and Down only after this pause, so that
// a held key does not re-read the pages for every node it passes.
constexpr int kTaskArrowPauseMs = 40;

bool isGroup(const TTask &t) { return t.TaskType == tkGroup; }

// The pair \r\n is replaced first; starting with the single \r would turn one break into two. With
// "; " as the separator, the lines D:\a and E:\b become "D:\a; E:\b". The text is taken by value,
// so the task keeps its original.
QString lineBreaksTo(QString text, const QString &with)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.replace(QLatin1Char('\n'), with);
}

// Returns the group a task lies in, or nullptr for a top-level node.
const TTaskNode *parentTaskNode(const TTaskNode &node)
{
    // Top-level nodes hang on the model's root, which is no task node.
    if (!node.parent || !node.parent->parent)
        return nullptr;
    return static_cast<const TTaskNode *>(node.parent);
}

// Gives -1 without a data module, the same value that stands for no running task, so callers need
// no separate test.
int runningTaskId()
{
    return DM() ? DM()->CurTask_inBSThread : -1;
}

} // namespace

TTasksModel::TTasksModel(QObject *parent) : TVTModel(tcTaskColumnCount, parent) {}

// The pointer changes before the repaints, so the old node is drawn without the running look and
// the new one with it. Either may be nullptr.
void TTasksModel::SetRunningNode(TTaskNode *node)
{
    TTaskNode *old = runningNode_;
    runningNode_ = node;
    RepaintNode(old);
    RepaintNode(node);
}

QString TTasksModel::CellText(const TVTNode *n, int column) const
{
    return vtTasksGetText(*static_cast<const TTaskNode *>(n), column);
}

int TTasksModel::CellImage(const TVTNode *n, int column) const
{
    return vtTasksGetImageIndexEx(*this, *static_cast<const TTaskNode *>(n), column);
}

TCellLook TTasksModel::CellLook(const TVTNode *n, int column) const
{
    return vtTasksPaintText(*static_cast<const TTaskNode *>(n), column, n == FocusedNode());
}

int TTasksModel::CellAnimationFrame(const TVTNode *n, int column) const
{
    return vtTasksAnimationFrame(*this, *static_cast<const TTaskNode *>(n), column);
}

QString TTasksModel::Hint(const QModelIndex &index, int textWidth, int columnWidth, int dpi) const
{
    const TTaskNode *node = TaskNodeOf(index);
    return node ? vtTasksGetHint(*node, index.column(), textWidth, columnWidth, dpi) : QString();
}

bool TTasksModel::KeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    return vtTasksKeyDown(*this, key, modifiers, KeyActions);
}

void TTasksModel::Checked(TVTNode *node) { vtTasksChecked(*this, TaskNode(node)); }

void TTasksModel::FreeNode(TVTNode *node) { vtTasksFreeNode(*this, TaskNode(node)); }

// The mixed state exists only for display: checkState stays Unchecked, so IsChecked() does not
// report such a group as checked. One checked child is enough to produce it.
Qt::CheckState TTasksModel::ShownCheckState(const TVTNode *node) const
{
    // A top-level box shows a mixed state while only some of its tasks are checked.
    if (node->checkType == TVTNode::TriStateCheckBox && node->checkState == Qt::Unchecked)
        for (const auto &child : node->children)
            if (child->IsChecked())
                return Qt::PartiallyChecked;
    return node->checkState;
}

// The running pointer must go before the node does, or later painting would compare and repaint
// through a dead pointer.
void vtTasksFreeNode(TTasksModel &tree, TTaskNode *node)
{
    if (tree.RunningNode() == node)
        tree.SetRunningNode(nullptr);
    node->task = TTask();
}

// Walks the whole tree, children included. The id -1 is turned away at once because it means no
// task.
TTaskNode *FindTaskNodeById(const TTasksModel &tree, int id)
{
    if (id == -1)
        return nullptr;
    for (TVTNode *n = tree.GetFirst(); n; n = tree.GetNext(n))
        if (TTasksModel::TaskNode(n)->task.id == id)
            return TTasksModel::TaskNode(n);
    return nullptr;
}

// The pointer leads into the node itself, so it is valid only until that node is freed, for
// instance by a rebuild.
PTask GetFocusedTask(const TTasksModel &tree)
{
    TVTNode *n = tree.FocusedNode();
    return n ? &TTasksModel::TaskNode(n)->task : nullptr;
}

// A task in a scheduled group does not count as scheduled on its own, even with its own flag set.
// The same task at top level, or in a group without a schedule, does.
bool IsScheduledOnItsOwn(const TTaskNode &node)
{
    if (!node.task.IsScheduled)
        return false;
    const TTaskNode *group = parentTaskNode(node);
    return !group || !group->task.IsScheduled;
}

// One top-level node with children is enough to turn the lines on, and the search stops there.
void SetTreeLinesIfNeeded(TVTModel &tree)
{
    bool nested = false;
    for (int i = 0; i < tree.TopCount() && !nested; ++i)
        nested = tree.Top(i)->ChildCount() > 0;
    if (nested)
        tree.SetTreeLines(true, 18);
    else
        tree.SetTreeLines(false, 5);
}

void BuildTasksTree(TTasksModel &tree, const TSQLiteQuery &qrTasks)
{
    // Commas on both ends make whole ids match. A stored "3,12" becomes ",3,12,", where group 12
    // is found but group 1, searched as ",1,", is not.
    const QString expanded = QLatin1Char(',') + GetParam(QStringLiteral("ExpandedGroups"), QString()) + QLatin1Char(',');
    tree.BeginUpdate();
    tree.Clear();
    tree.SetRunningNode(nullptr);
    // Holds top-level nodes only, so a row whose parent is itself nested finds no parent and is
    // left out.
    QHash<int, TTaskNode *> byId;
    const int count = qrTasks.RecordCount();
    TSQLiteQuery &rows = const_cast<TSQLiteQuery &>(qrTasks);
    // The rows keep the query's current row: walk by position and come back.
    const int keep = rows.RecNo();
    // Runs twice, first for top-level rows and then for the rest, because a task's row may come
    // before the row of its group. In a single pass such a task would find no parent in byId.
    auto addRows = [&](bool topLevel) {
        rows.First();
        for (int i = 0; i < count; ++i, rows.Next()) {
            const int parentId = rows.FieldByName(QStringLiteral("parent_id")).AsInteger();
            if ((parentId == kTopLevelParent) != topLevel)
                continue;
            TTaskNode *parent = nullptr;
            if (!topLevel) {
                parent = byId.value(parentId);
                if (!parent)
                    continue; // its group is not shown
            }
            auto node = std::make_unique<TTaskNode>();
            fill_TaskStruct(&node->task, rows);
            // Every top-level node gets the three-state box, tasks without a group included.
            node->checkType = topLevel ? TVTNode::TriStateCheckBox : TVTNode::CheckBox;
            TTaskNode *added = static_cast<TTaskNode *>(tree.AddChild(parent, std::move(node)));
            // A group is opened only when a child is added to it, so an empty group stays closed
            // even if its id is in the stored list.
            if (topLevel)
                byId.insert(added->task.id, added);
            else if (expanded.contains(QLatin1Char(',') + QString::number(parentId) + QLatin1Char(',')))
                parent->expanded = true; // set directly: not the user's expansion, nothing is saved
        }
    };
    addRows(true);
    addRows(false);
    // RecNo counts from 1: for row 3 the query goes to the first row and then two steps on. With 0
    // there was no current row to return to.
    if (keep > 0) {
        rows.First();
        for (int i = 1; i < keep; ++i)
            rows.Next();
    }
    tree.EndUpdate();
    SetTreeLinesIfNeeded(tree);
    // The running task loses its box, so it cannot be ticked for another run. This comes after all
    // rows are added, since the node is looked up by id in the finished tree.
    if (TTaskNode *running = FindTaskNodeById(tree, runningTaskId())) {
        running->checkType = TVTNode::NoCheck;
        tree.SetRunningNode(running);
    }
}

// A group fills only the name and schedule columns; the others stay empty for it.
QString vtTasksGetText(const TTaskNode &node, int column)
{
    const TTask &t = node.task;
    if (isGroup(t)) {
        if (column == tcName)
            return t.name;
        if (column == tcSchedule)
            return t.IsScheduled ? t.RaspisString : None_st;
        return {};
    }
    switch (column) {
    case tcName:
        // Tasks inside a group are numbered by position, and Index() counts from 0, so the first
        // one shows as "1. " and its name.
        if (parentTaskNode(node))
            return QString::number(node.Index() + 1) + QStringLiteral(". ") + t.name;
        return t.name;
    case tcComment:
        return t.comment;
    case tcBackupType:
        return t.BackupType_st;
    case tcSources:
        return lineBreaksTo(t.SourceData, QStringLiteral("; "));
    case tcSourceSize:
        return t.SourceDataSize;
    case tcDestinations:
        return lineBreaksTo(t.StoragePath, QStringLiteral("; "));
    case tcSchedule:
        // A task that runs by its group's schedule shows none of its own here; the schedule stands
        // in the group's row.
        if (!IsScheduledOnItsOwn(node))
            return None_st;
        if (t.RaspisStringSmall.isEmpty())
            return t.RaspisString;
        // Two schedules are shown together, the full one first, as in "Full: A, Inc: B", or "Diff:
        // B" for a differential task.
        return QStringLiteral("Full: ") + t.RaspisString + QStringLiteral(", ")
               + (t.BackupType == bkDifferential ? QStringLiteral("Diff: ") : QStringLiteral("Inc: "))
               + t.RaspisStringSmall;
    case tcBackupsMade:
        return t.BackupType == bkSync ? QString() : t.BackupsCount;
    case tcBackupsSize:
        return t.BackupsSize;
    case tcLastRun:
        return t.last_started;
    default:
        return {};
    }
}

// Returns -1 for a cell without animation. A paused task gets -1 as well, so that its still pause
// picture can show instead.
int vtTasksAnimationFrame(const TTasksModel &tree, const TTaskNode &node, int column)
{
    if (column != tcName || tree.RunningNode() != &node)
        return -1;
    if (DM() && DM()->IsPausedNow)
        return -1;
    return DM() ? DM()->AnimationFrame : 0;
}

int vtTasksGetImageIndexEx(const TTasksModel &tree, const TTaskNode &node, int column)
{
    const TTask &t = node.task;
    if (column == tcName) {
        // The pause picture is tested first, so it takes precedence over the group and schedule
        // pictures.
        if (tree.RunningNode() == &node && DM() && DM()->IsPausedNow)
            return kImgPaused;
        if (isGroup(t))
            return t.IsEnabled ? kImgGroup : kImgGroupDisabled;
        if (IsScheduledOnItsOwn(node))
            return t.IsEnabled ? kImgScheduled : kImgScheduledDisabled;
        return -1;
    }
    if (column == tcLastRun)
        return t.last_started.isEmpty() ? kImgNoRunYet : GetImageForStatus(t.last_status);
    return -1;
}

// Group rows are bold, except for the schedule cell of a group that has no schedule. Disabled
// tasks and groups are grey, but a focused one keeps its normal colour.
TCellLook vtTasksPaintText(const TTaskNode &node, int column, bool focused)
{
    TCellLook look;
    const TTask &t = node.task;
    if (isGroup(t))
        look.bold = column != tcSchedule || t.IsScheduled;
    if (!t.IsEnabled && !focused) {
        look.coloured = true;
        look.rgb = kVTGreyRgb;
    }
    return look;
}

// Some columns have a hint of their own. If that comes out empty, the cell's full text is used,
// but only when it does not fit the column.
QString vtTasksGetHint(const TTaskNode &node, int column, int textWidth, int columnWidth, int dpi)
{
    const TTask &t = node.task;
    QString hint;
    if (column == tcSources)
        hint = t.SourceData;
    else if (column == tcDestinations) {
        const QString lines = lineBreaksTo(t.StoragePath, QStringLiteral("\n"));
        // A single destination gets no hint of its own, since the cell already shows it whole
        // unless it is cut off; the width test below covers that case.
        if (lines.contains(QLatin1Char('\n')))
            hint = lineBreaksTo(t.StoragePath, QStringLiteral(" \r\n"));
    } else if (column == tcLastRun)
        hint = GetHintForStatus(t.last_status);
    if (hint.isEmpty()) {
        // The extra is the space in the cell not taken by text: 28 for the last run, 54 for a
        // top-level name, 76 for a name inside a group. Unscaled, a text of 100 in a column of 170
        // needs a hint inside a group (176) but not at top level (154).
        int extra = 6;
        if (column == tcLastRun)
            extra += 22;
        if (column == tcName) {
            extra += 26 + 22;
            if (parentTaskNode(node))
                extra += 22;
        }
        if (textWidth + MyScale(extra, dpi) > columnWidth)
            hint = vtTasksGetText(node, column);
    }
    if (!hint.isEmpty())
        hint += QLatin1Char(' ');
    return hint;
}

void vtTasksChecked(TTasksModel &tree, TTaskNode *node)
{
    if (!node)
        return;
    // A group and its tasks are never left checked together: checking the group clears its tasks,
    // and checking a task clears its group. The latest choice wins.
    if (node->IsChecked()) {
        if (isGroup(node->task)) {
            for (auto &child : node->children)
                tree.SetCheckStateQuiet(child.get(), Qt::Unchecked);
        } else if (TTaskNode *group = const_cast<TTaskNode *>(parentTaskNode(*node)); group && group->IsChecked()) {
            tree.SetCheckStateQuiet(group, Qt::Unchecked);
        }
    }
    // The last checked node met is kept, which is the right one only when the count ends at 1. In
    // that case the focus follows the tick.
    TVTNode *only = nullptr;
    int checked = 0;
    tree.ForEach([&](TVTNode *n) {
        if (n->IsChecked()) {
            ++checked;
            only = n;
        }
    });
    if (checked == 1) {
        tree.ClearSelection();
        tree.SetFocusedNode(only, true);
    }
    PostToMainForm(MESS_SetTaskActions);
}

// Each top-level box is inverted, not simply ticked: with A checked and B not, A ends up clear and
// B checked. Tasks inside groups are not visited.
void ToggleCheckedTasks(TTasksModel &tree)
{
    for (int i = 0; i < tree.TopCount(); ++i) {
        TVTNode *n = tree.Top(i);
        if (n->checkType == TVTNode::NoCheck)
            continue; // the running task has no box
        tree.SetCheckState(n, n->IsChecked() ? Qt::Unchecked : Qt::Checked);
    }
}

// Returns true when the key is used up and false when the tree should handle it itself. Delete and
// Enter are used up even if their action is disabled or not set.
bool vtTasksKeyDown(TTasksModel &tree, int key, Qt::KeyboardModifiers modifiers, const TTaskKeyActions &actions)
{
    const bool ctrl = modifiers & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Delete:
        if (actions.deleteEnabled && actions.deleteTask)
            actions.deleteTask();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (actions.editEnabled && actions.editTask)
            actions.editTask();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        QThread::msleep(kTaskArrowPauseMs);
        return false; // the tree moves the focus itself
    case Qt::Key_F:
        if (!ctrl)
            return false;
        FindTaskInTree(tree, false);
        return true;
    case Qt::Key_F3:
        FindTaskInTree(tree, true);
        return true;
    case Qt::Key_F5:
        // Zero makes the next vtTasksFocusChanged treat the focused task as a new one, so its
        // pages are read again. With nothing focused, the whole tree is rebuilt instead.
        tree.LastFocusedId = 0;
        if (!tree.FocusedNode()) {
            RebuildTasksTree(tree);
            PostToMainForm(MESS_SetTaskActions);
        } else {
            PostToMainForm(MESS_TaskFocusChanged);
        }
        return true;
    case Qt::Key_A:
        if (!ctrl)
            return false;
        ToggleCheckedTasks(tree);
        return true;
    default:
        return false;
    }
}

// The argument is true when the button should offer a run and false when it should offer to
// cancel; cancelState is therefore its opposite.
TRunButtonLook ChangeRunCancelButton(bool runState)
{
    TRunButtonLook look;
    look.cancelState = !runState;
    if (runState) {
        look.buttonImage = 5;
        look.buttonCaption = Run_st;
        look.itemImage = 15;
        look.itemCaption = look.buttonCaption;
    } else {
        look.buttonImage = 9;
        look.buttonCaption = Cancel_st;
        look.itemImage = 5;
        look.itemCaption = CancelCurrentTask_st;
    }
    return look;
}

TTaskMenuState JvPopupMenuPopup(const TTasksModel &tree)
{
    TTaskMenuState state;
    const PTask t = GetFocusedTask(tree);
    if (!t)
        return state;
    state.enableItemEnabled = true;
    state.enableItemChecked = t->IsEnabled;
    // Pausing is possible only while the focused task is the one running.
    state.pauseItemEnabled = t->id == runningTaskId();
    return state;
}

// The page in view comes first, so the user sees it filled before the hidden ones. A group has no
// backups page, so it is left out of its order.
QList<TaskPage> PageRefreshOrder(TaskPage active, bool group)
{
    if (group)
        return active == TaskPage::Log ? QList<TaskPage>{TaskPage::Log, TaskPage::TimeTable}
                                       : QList<TaskPage>{TaskPage::TimeTable, TaskPage::Log};
    switch (active) {
    case TaskPage::Backups:
        return {TaskPage::Backups, TaskPage::TimeTable, TaskPage::Log};
    case TaskPage::Log:
        return {TaskPage::Log, TaskPage::TimeTable, TaskPage::Backups};
    default:
        return {TaskPage::TimeTable, TaskPage::Backups, TaskPage::Log};
    }
}

void vtTasksFocusChanged(TTasksModel &tree, TTaskDetailsHost &host)
{
    PostToMainForm(MESS_SetTaskActions);
    TTaskNode *node = TTasksModel::TaskNode(tree.FocusedNode());
    if (!node) {
        host.ShowPageControl(false);
        tree.LastFocusedId = 0;
        host.SetRunButton(ChangeRunCancelButton(true));
        host.SetTaskMenuState(JvPopupMenuPopup(tree));
        return;
    }
    tree.SetSelected(node, true);
    // A copy is taken, so the values stay usable even if one of the host's calls frees the node.
    const TTask task = node->task;
    // The button and the menu are set before the early return, because a task can start or stop
    // while the focus stays where it is.
    host.SetRunButton(ChangeRunCancelButton(task.id != runningTaskId()));
    host.SetTaskMenuState(JvPopupMenuPopup(tree));
    if (task.id == tree.LastFocusedId)
        return;
    tree.LastFocusedId = task.id;
    // The query's current row is moved to the task before its pages are refreshed.
    if (const TSQLiteQuery *qr = TaskQueryOf(tree))
        qrLocate(const_cast<TSQLiteQuery *>(qr), QStringLiteral("id"), {task.id});
    host.ShowPageControl(true);
    const bool group = isGroup(task);
    host.ShowBackupsTab(!group);
    // The page chosen last may be one that groups lack, in which case the timetable takes its
    // place.
    TaskPage active = host.LastChosenPage(group);
    if (group && active == TaskPage::Backups)
        active = TaskPage::TimeTable;
    host.ActivatePage(active);
    for (TaskPage page : PageRefreshOrder(active, group))
        host.RefreshPage(page, task);
    if (!group) {
        host.ShowCheckLocationButton(task.BackupType != bkSync);
        tree.FocusedBackupType = task.BackupType;
    }
    host.FocusTree();
}

// Copies the tree's two levels into tray menu entries. Task 7 gets the name "task7" and the tag 7.
QList<TTrayTaskItem> TasksSubItemsInTray(const TTasksModel &tree)
{
    auto itemOf = [](const TTaskNode *n) {
        TTrayTaskItem item;
        item.name = QStringLiteral("task") + QString::number(n->task.id);
        item.caption = n->task.name;
        item.tag = n->task.id;
        return item;
    };
    QList<TTrayTaskItem> items;
    for (int i = 0; i < tree.TopCount(); ++i) {
        const TTaskNode *top = TTasksModel::TaskNode(tree.Top(i));
        TTrayTaskItem item = itemOf(top);
        if (isGroup(top->task)) {
            item.image = kImgGroup;
            for (const auto &child : top->children)
                item.items.append(itemOf(TTasksModel::TaskNode(child.get())));
            // A group without tasks is shown but cannot be opened.
            item.enabled = !item.items.isEmpty();
        }
        items.append(item);
    }
    return items;
}
