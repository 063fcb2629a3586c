/*
 * Carries out on the main window's lists, progress alert and tray what the service follower and
 * the task operations ask for, and drives the follower by three timers. The activity and orders
 * ticks stop their own timer, do the work and start it again unless the program has cleaned up.
 * Task nodes are named by id and looked up on each call, so an id that has left the tree gives
 * false or -1, or does nothing. Planned runs and backups are named by their position in a list
 * gathered afresh on each call.
 */
#include "main/TaskCommandsBinding.h"

#include "catalogue/startup/DataModule.h"
#include "mainlists/ListRecords.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/service/ServiceLink.h"
#include "foundation/service/ServiceProtocol.h"
#include "main/TaskListsPanel.h"
#include "ui/LogView.h"
#include "ui/ProgressAlert.h"
#include "ui/TrayAnimation.h"
#include "ui/WindowFinder.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>

namespace {

// The planned runs of the list in depth-first order, day rows left out.
QList<TTimeTableNode *> plannedRunNodes(const TTimeTableModel &list)
{
    // The position in this list is the index that PlannedRunsCount, PlannedRun and
    // SetPlannedRunStarted share, so all three must go through the same filter. An index holds
    // only until the list changes.
    QList<TTimeTableNode *> runs;
    list.ForEach([&](TVTNode *n) {
        TTimeTableNode *node = TTimeTableModel::TTNode(n);
        if (node->tt.EvType != kDayRowEvType)
            runs << node;
    });
    return runs;
}

QList<TBackupNode *> backupNodes(const TBackupsModel &list)
{
    // BackupRows and SetBackupChecked both rely on this order: row 2 of the one is index 2 of the
    // other.
    QList<TBackupNode *> rows;
    list.ForEach([&](TVTNode *n) { rows << TBackupsModel::BackupNode(n); });
    return rows;
}

} // namespace

// Members are built in the order the class declares them. state_ must come before follower_ and
// ops_, which are handed it. Both also get *this while alert_ and the timers do not exist yet, so
// their constructors must not call back into this object.
TTaskCommandsBinding::TTaskCommandsBinding(TTaskListsPanel *lists, TDM &dm, int animationFrames, QObject *parent)
    : QObject(parent), lists_(lists), dm_(dm), state_(RunFollowStateOf(dm)), follower_(*this, state_),
      ops_(*this, state_), alert_(new TProgressAlert), activityTimer_(new QTimer(this)),
      ordersTimer_(new QTimer(this)), animationTimer_(new QTimer(this))
{
    // At least one frame is kept: 0 or a negative count becomes 1.
    state_.animationFrames = qMax(animationFrames, 1);
    // Without a primary screen the caller gets a default QSize, which is invalid, and not a size
    // of zero.
    ops_.screenSize = [] {
        const QScreen *s = QGuiApplication::primaryScreen();
        return s ? s->size() : QSize();
    };
    // The user's closing is only noted in the shared state; no timer is touched here.
    connect(alert_, &TProgressAlert::closedByUser, this, [this] { state_.alertClosedByUser = true; });
    connect(alert_, &TProgressAlert::actionChosen, this, [this] { afterAllTasksChosen(); });
    activityTimer_->setInterval(kActivityMs);
    connect(activityTimer_, &QTimer::timeout, this, &TTaskCommandsBinding::activityTick);
    ordersTimer_->setInterval(kOrdersMs);
    connect(ordersTimer_, &QTimer::timeout, this, &TTaskCommandsBinding::ordersTick);
    animationTimer_->setInterval(kAnimationMs);
    connect(animationTimer_, &QTimer::timeout, this, [this] { follower_.AnimateTask(); });
}

// The alert is created without a parent, so it is deleted here. The timers are children of this
// object and go with it.
TTaskCommandsBinding::~TTaskCommandsBinding() { delete alert_; }

void TTaskCommandsBinding::StartActivity() { activityTimer_->start(); }

// Starting with kOrdersFirstMs also makes it the timer's interval, and by that value ordersTick
// recognises the first tick.
void TTaskCommandsBinding::StartOrders() { ordersTimer_->start(kOrdersFirstMs); }

void TTaskCommandsBinding::StartFollowing()
{
    StartActivity();
    StartOrders();
}

// The animation timer is stopped as well, although StartFollowing does not start it;
// SetAnimationTimer does. Within a tick, stopping alone does not last: the tick starts its timer
// again at its end unless GV.IsMyCleanedUpAlready is set.
void TTaskCommandsBinding::StopFollowing()
{
    activityTimer_->stop();
    ordersTimer_->stop();
    animationTimer_->stop();
}

// The timer is off during its tick, and stays off once the program cleans up.
void TTaskCommandsBinding::activityTick()
{
    // With the timer off, an event loop run inside the work cannot enter the tick a second time.
    // The next 50 ms also count from the end of the work, not from its start.
    activityTimer_->stop();
    // An exception must not leave a slot called by Qt's event loop. Caught here, it costs one
    // tick, and the timer is still started again below.
    try {
        if (Hooks.beforeActivity)
            Hooks.beforeActivity();
        follower_.ActivityBSTimerTimer();
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("<<< ActivityBSTimer: ") + QString::fromUtf8(e.what()));
    }
    if (!GV.IsMyCleanedUpAlready)
        activityTimer_->start();
}

// The first tick comes soon after the start; the timer then ticks every
// second, and only while the link is open does a tick do anything.
void TTaskCommandsBinding::ordersTick()
{
    // The switch from 10 ms to 1000 ms comes before the hook is asked, so a first tick that is
    // refused also slows the timer down.
    if (ordersTimer_->interval() == kOrdersFirstMs)
        ordersTimer_->setInterval(kOrdersMs);
    // A refused tick leaves the timer running, so the hook is asked again a second later. An empty
    // hook allows the orders.
    if (Hooks.ordersAllowed && !Hooks.ordersAllowed())
        return;
    ordersTimer_->stop();
    follower_.CheckPoruchenia();
    if (Hooks.afterOrders && Hooks.afterOrders())
        return;
    if (!GV.IsMyCleanedUpAlready)
        ordersTimer_->start();
}

// ---- progress alert

void TTaskCommandsBinding::ApplyAlertTexts(const TAlertTexts &texts) { alert_->ApplyAlertTexts(texts); }
void TTaskCommandsBinding::afterAllTasksChosen()
{
    // An action is asked for while a task runs; the list then shows the
    // stored action until the service's value is read again.
    QComboBox *list = alert_->cbActionAfterAll;
    // The values are collected in the order of the entries, so the index that comes back can be
    // set on the list directly.
    QStringList values;
    for (int i = 0; i < list->count(); ++i)
        values << list->itemData(i).toString();
    const int shown = dm_.cbActionAfterAllTasksChange(values, list->currentIndex(), [this] { lists_->FocusTree(); });
    list->setCurrentIndex(shown);
}

void TTaskCommandsBinding::ShowActionAfterAllTasks(const QString &value) { alert_->ShowActionAfterAllTasks(value); }
bool TTaskCommandsBinding::AlertShowing() const { return alert_->Showing(); }
int TTaskCommandsBinding::AlertDisplayLimit() const { return alert_->DisplayLimit(); }
void TTaskCommandsBinding::ShowAlert(int seconds) { alert_->ShowFor(seconds); }
void TTaskCommandsBinding::CloseAlert(bool animated) { alert_->CloseAlert(animated); }
bool TTaskCommandsBinding::AfterAllTasksQuestionOpen() const { return dm_.IsConfirmingActionAfterAllTasks; }

// ---- task tree

int TTaskCommandsBinding::FocusedTaskId() const
{
    const PTask t = GetFocusedTask(*lists_->tasks);
    return t ? t->id : -1;
}

int TTaskCommandsBinding::FocusedTaskType() const
{
    const PTask t = GetFocusedTask(*lists_->tasks);
    // No focus is told as -1, because 0 is the type of a group.
    return t ? t->TaskType : -1;
}

bool TTaskCommandsBinding::MarkRunningNode(int taskId)
{
    TTaskNode *node = FindTaskNodeById(*lists_->tasks, taskId);
    if (!node)
        return false;
    // A running task shows no check box; UnmarkRunningNode puts it back.
    lists_->tasks->SetCheckType(node, TVTNode::NoCheck);
    lists_->tasks->SetRunningNode(node);
    return true;
}

void TTaskCommandsBinding::UnmarkRunningNode(int taskId)
{
    // The running mark is cleared before the lookup, so it goes even when the task has been
    // removed from the tree meanwhile.
    lists_->tasks->SetRunningNode(nullptr);
    if (TTaskNode *node = FindTaskNodeById(*lists_->tasks, taskId))
        lists_->tasks->SetCheckType(node, node->parent == lists_->tasks->Root() ? TVTNode::TriStateCheckBox
                                                                                : TVTNode::CheckBox);
}

void TTaskCommandsBinding::RepaintNode(int taskId)
{
    if (TTaskNode *node = FindTaskNodeById(*lists_->tasks, taskId))
        lists_->tasks->RepaintNode(node);
}

void TTaskCommandsBinding::SetAnimationTimer(bool on)
{
    if (on)
        animationTimer_->start();
    else
        animationTimer_->stop();
}

bool TTaskCommandsBinding::RefreshTaskNode(int taskId, const TSQLiteQuery &row)
{
    TTaskNode *node = FindTaskNodeById(*lists_->tasks, taskId);
    if (!node)
        return false;
    // The record is overwritten inside the existing node, so the node keeps its place and its
    // children, and pointers to it stay valid.
    fill_TaskStruct(&node->task, row);
    lists_->tasks->RepaintNode(node);
    return true;
}

void TTaskCommandsBinding::RequeryTasks() { dm_.RequeryTasks(); }

int TTaskCommandsBinding::RequeryBackups(int backupId)
{
    const PTask t = GetFocusedTask(*lists_->tasks);
    // The :: is needed: without it the name would find this method and not the free function that
    // fills the list.
    return t ? ::RequeryBackups(*lists_->backups, *t, backupId, *lists_) : -1;
}

// ---- run button, menus, tray

void TTaskCommandsBinding::SetRunButtonCancel(bool cancel) { lists_->SetRunButton(ChangeRunCancelButton(!cancel)); }

void TTaskCommandsBinding::SetPauseItemEnabled(bool enabled)
{
    // The whole menu state is copied, one field changed and the state set again, so the other
    // items keep their settings.
    TTaskMenuState s = lists_->TaskMenuState;
    s.pauseItemEnabled = enabled;
    lists_->SetTaskMenuState(s);
}

void TTaskCommandsBinding::SetPauseCaptions(const QString &caption)
{
    if (Hooks.setPauseCaptions)
        Hooks.setPauseCaptions(caption);
}

// Without a tray icon the last requested state is returned, so the follower gets a consistent
// answer either way.
bool TTaskCommandsBinding::TrayAnimating() const { return Tray ? Tray->Animating() : trayAnimating_; }

void TTaskCommandsBinding::SetTrayAnimating(bool on)
{
    trayAnimating_ = on;
    if (Tray)
        Tray->SetAnimating(on);
}

void TTaskCommandsBinding::ShowTrayPaused(bool paused)
{
    if (Tray)
        Tray->ShowPaused(paused);
}

void TTaskCommandsBinding::ShowTrayIdle()
{
    trayAnimating_ = false;
    if (Tray)
        Tray->ShowIdle();
}

// ---- run log

void TTaskCommandsBinding::RefreshLogRec(const TLogRowUpdate &row)
{
    // A row the list does not hold yet is first added with neutral values, then filled by the same
    // lines that update a known one.
    TLogModel &list = *lists_->log;
    TLogNode *node = list.FindRow(row.rowId);
    const bool added = !node;
    if (added) {
        auto fresh = std::make_unique<TLogNode>();
        fresh->log.id = row.rowId;
        fresh->log.status = 0;
        fresh->log.backup_id = -1;
        node = TLogModel::LogNode(list.AddChild(nullptr, std::move(fresh)));
    }
    // A task id of -1 leaves the stored one as it is; the fields below are overwritten on each
    // update.
    if (row.taskId != -1)
        node->log.task_id = row.taskId;
    node->log.backup_id = row.backupId;
    node->log.task_start_st = row.startText;
    // Status and backup type are kept in one byte each, so a value above 255 would wrap: 256
    // becomes 0.
    node->log.status = quint8(row.status);
    node->log.ThisBackupType = quint8(row.backupType);
    // The new row takes the focus only after its fields are filled, so whatever reacts to the
    // focus change finds them set.
    if (added) {
        list.ClearSelection();
        list.SetFocusedNode(node, true);
        shownLogRow_ = -1; // the focus change showed what the catalogue holds
    }
    // The pane follows the focused row only, and an unchanged text is not written again. If row 7
    // shows "A" and now brings "AB", the text continues and PutLog gets false as its last
    // argument; with "C", or from another row, it gets true.
    if (list.FocusedNode() == node && (shownLogRow_ != row.rowId || row.logText != shownLogText_)) {
        // Only the lines beyond those shown go into the pane.
        const bool sameRow = shownLogRow_ == row.rowId && row.logText.startsWith(shownLogText_);
        ::PutLog(lists_->memLog, row.logText.toString(), !sameRow);
        // Row and text are remembered together, since the next update is compared with both.
        shownLogRow_ = row.rowId;
        shownLogText_ = row.logText.toString();
        PostToMainForm(MESS_SetLogButtons);
    }
    // The row is repainted even when it is not focused, as its fields have changed in any case.
    list.RepaintNode(node);
}

// ---- planned runs

bool TTaskCommandsBinding::PlannedRunsTabActive() const { return lists_->CurrentPage() == TaskPage::TimeTable; }
int TTaskCommandsBinding::PlannedRunsCount() const { return int(plannedRunNodes(*lists_->timeTable).size()); }

TPlannedRunRow TTaskCommandsBinding::PlannedRun(int i) const
{
    // value() gives null for an index out of range, so a stale index yields a default row and no
    // access beyond the list.
    const TTimeTableNode *node = plannedRunNodes(*lists_->timeTable).value(i);
    return node ? TPlannedRunRow{node->tt.EvType, node->tt.dt, node->tt.Started} : TPlannedRunRow{};
}

void TTaskCommandsBinding::SetPlannedRunStarted(int i, const QString &started)
{
    if (TTimeTableNode *node = plannedRunNodes(*lists_->timeTable).value(i)) {
        node->tt.Started = started;
        lists_->timeTable->RepaintNode(node);
    }
}

// ---- notices

void TTaskCommandsBinding::AddNotice(const QString &name, int kind, int status, const QString &text,
                                     const QString &details)
{
    if (Hooks.addNotice)
        Hooks.addNotice(name, kind, status, text, details);
}

void TTaskCommandsBinding::ShowNotices()
{
    if (Hooks.showNotices)
        Hooks.showNotices();
}

// ---- commands

QList<TTask> TTaskCommandsBinding::CheckedNodes() const
{
    // Whole records are copied, groups included if checked, so the result stays usable while nodes
    // are removed or the tree is rebuilt.
    QList<TTask> nodes;
    lists_->tasks->ForEach([&](TVTNode *n) {
        if (n->IsChecked())
            nodes << TTasksModel::TaskNode(n)->task;
    });
    return nodes;
}

void TTaskCommandsBinding::SetNodeChecked(int id, bool checked)
{
    if (TTaskNode *node = FindTaskNodeById(*lists_->tasks, id)) {
        lists_->tasks->SetCheckStateQuiet(node, checked ? Qt::Checked : Qt::Unchecked);
        lists_->tasks->RepaintNode(node);
    }
}

void TTaskCommandsBinding::UncheckAll()
{
    lists_->tasks->ForEach([&](TVTNode *n) { lists_->tasks->SetCheckStateQuiet(n, Qt::Unchecked); });
    // One repaint after the loop covers all nodes.
    lists_->tasks->RepaintAll();
}

bool TTaskCommandsBinding::FocusedNode(TTask &task) const
{
    const PTask t = GetFocusedTask(*lists_->tasks);
    // On false the caller's task is left untouched.
    if (!t)
        return false;
    task = *t;
    return true;
}

void TTaskCommandsBinding::SetNodeEnabled(int id, bool enabled)
{
    if (TTaskNode *node = FindTaskNodeById(*lists_->tasks, id)) {
        node->task.IsEnabled = enabled;
        lists_->tasks->RepaintNode(node);
    }
}

void TTaskCommandsBinding::SetEnableItemsChecked(bool checked)
{
    TTaskMenuState s = lists_->TaskMenuState;
    s.enableItemChecked = checked;
    lists_->SetTaskMenuState(s);
}

bool TTaskCommandsBinding::RunButtonShowsCancel() const { return lists_->RunButtonLook.cancelState; }

bool TTaskCommandsBinding::FocusNode(int id)
{
    TTaskNode *node = FindTaskNodeById(*lists_->tasks, id);
    if (!node)
        return false;
    // The old selection is cleared first, so that it does not remain beside the newly focused
    // node.
    lists_->tasks->ClearSelection();
    lists_->tasks->SetFocusedNode(node, true);
    lists_->tasks->ScrollIntoView(node);
    lists_->FocusTree();
    return true;
}

// Must be asked before RemoveNode, since it needs the node's place among its siblings. The next
// sibling is preferred, then the previous one, then the parent group. In a group with tasks 10, 11
// and 12, removing 11 gives 12, removing 12 gives 11, and removing an only task gives the group's
// id.
int TTaskCommandsBinding::NodeAfterRemoval(int id) const
{
    TTaskNode *node = FindTaskNodeById(*lists_->tasks, id);
    if (!node)
        return -1;
    TVTNode *parent = node->parent;
    const int i = node->Index();
    if (i + 1 < parent->ChildCount())
        return TTasksModel::TaskNode(parent->Child(i + 1))->task.id;
    if (i > 0)
        return TTasksModel::TaskNode(parent->Child(i - 1))->task.id;
    // The root stands for no task, so the last top-level node to go leaves -1.
    return parent == lists_->tasks->Root() ? -1 : TTasksModel::TaskNode(parent)->task.id;
}

void TTaskCommandsBinding::RemoveNode(int id)
{
    if (TTaskNode *node = FindTaskNodeById(*lists_->tasks, id)) {
        // The view lets go of the node before it is freed.
        if (lists_->tasks->FocusedNode() == node)
            lists_->tasks->SetFocusedNode(nullptr);
        lists_->tasks->DeleteNode(node);
    }
}

void TTaskCommandsBinding::RebuildTree() { lists_->RebuildTree(); }
void TTaskCommandsBinding::SavePositions() { SavePositionTasksToDB(*lists_->tasks); }
void TTaskCommandsBinding::HideLowerPages() { lists_->ShowPageControl(false); }

void TTaskCommandsBinding::OpenTaskEditor(int id, const QString &page, bool syncCopyReminder)
{
    if (Hooks.openTaskEditor)
        Hooks.openTaskEditor(id, page, syncCopyReminder);
}

QList<TBackupListRow> TTaskCommandsBinding::BackupRows() const
{
    QList<TBackupListRow> rows;
    // With nothing focused this is null and no row is marked as focused.
    const TVTNode *focused = lists_->backups->FocusedNode();
    for (const TBackupNode *node : backupNodes(*lists_->backups))
        rows << TBackupListRow{node->backup, node->placeIndex, node->IsChecked(), node == focused};
    return rows;
}

void TTaskCommandsBinding::SetBackupChecked(int index, bool checked)
{
    if (TBackupNode *node = backupNodes(*lists_->backups).value(index)) {
        lists_->backups->SetCheckStateQuiet(node, checked ? Qt::Checked : Qt::Unchecked);
        lists_->backups->RepaintNode(node);
    }
}

void TTaskCommandsBinding::CheckAllBackups() { CheckAllFullBackups(*lists_->backups); }
void TTaskCommandsBinding::SetBackupTreeLines() { SetTreeLinesIfNeeded(*lists_->backups); }
void TTaskCommandsBinding::ShowLogTab() { lists_->ActivatePage(TaskPage::Log); }
int TTaskCommandsBinding::LogRowCount() const { return lists_->log->TopCount(); }

void TTaskCommandsBinding::FocusLastLogRow()
{
    // An empty log has no last row, and the focus then stays as it is.
    if (TVTNode *last = lists_->log->GetLast()) {
        lists_->log->ClearSelection();
        lists_->log->SetFocusedNode(last, true);
        lists_->log->ScrollIntoView(last);
    }
}

// The window is found by its class name, so its type need not be known here. A hidden window
// counts as existing; QueueWindowVisible asks for a shown one.
bool TTaskCommandsBinding::QueueWindowExists() const { return FindTopLevelByClassName(QStringLiteral("TQueueForm")); }

bool TTaskCommandsBinding::QueueWindowVisible() const
{
    const QWidget *w = FindTopLevelByClassName(QStringLiteral("TQueueForm"));
    return w && w->isVisible();
}
