#pragma once
#include <QString>
#include <functional>
#include <memory>

#include "catalogue/stores/TaskQuery.h"
#include "mainlists/VTModel.h"
#include "foundation/stored/Records.h"

class TSQLiteQuery;
class TSQLiteConnection;

// The task tree: groups and ungrouped tasks at the top level, a group's
// tasks beneath it, one TTask per node.
struct TTaskNode : TVTNode {
    TTask task;
};

// Columns of the task tree.
enum TTaskColumn {
    tcName, tcComment, tcBackupType, tcSources, tcSourceSize, tcDestinations, tcSchedule,
    tcBackupsMade, tcBackupsSize, tcLastRun, tcTaskColumnCount
};

// The MIME type of dragged task nodes (the dragged node's task id).
inline constexpr const char *kTaskNodeMime = "application/x-varnok-task-node";

// How a drop lands on its target.
enum class TDropMode { Nowhere, Above, OnNode, Below };

// The tree's commands that the main window provides.
struct TTaskKeyActions {
    bool deleteEnabled = false;
    std::function<void()> deleteTask; // the delete command
    bool editEnabled = false;
    std::function<void()> editTask;   // the edit command
};
// Where the tree's logic finds the catalogue and the task query; a part
// not set uses the data module's (GV.cnSQLite, DM()->qrTasks()).
struct TTaskTreeEnv {
    std::function<TSQLiteConnection *()> connection;
    std::function<TSQLiteQuery *()> tasks;
    std::function<void()> requeryTasks;
    // The tree's top-level nodes changed: the tray's run submenu is rebuilt.
    std::function<void()> traySubmenuChanged;
};

class TTasksModel : public TVTModel {
    Q_OBJECT
public:
    explicit TTasksModel(QObject *parent = nullptr);

    static TTaskNode *TaskNode(TVTNode *node) { return static_cast<TTaskNode *>(node); }
    TTaskNode *TaskNodeOf(const QModelIndex &index) const { return TaskNode(NodeOf(index)); }

    // The running task's node (none when not shown); forgotten with its node.
    TTaskNode *RunningNode() const { return runningNode_; }
    void SetRunningNode(TTaskNode *node);

    // The id of the last focused node (0 after a refresh is forced), and
    // the remembered search text.
    int LastFocusedId = 0;
    QString SearchText;
    // The backup type of the task last focused.
    int FocusedBackupType = 0;
    TTaskTreeEnv Env;
    TTaskKeyActions KeyActions;

    QString Hint(const QModelIndex &index, int textWidth, int columnWidth, int dpi) const override;
    bool KeyDown(int key, Qt::KeyboardModifiers modifiers) override;

    // Drag and drop of nodes inside the tree.
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

protected:
    QString CellText(const TVTNode *node, int column) const override;
    int CellImage(const TVTNode *node, int column) const override;
    TCellLook CellLook(const TVTNode *node, int column) const override;
    int CellAnimationFrame(const TVTNode *node, int column) const override;
    void Checked(TVTNode *node) override;
    void FreeNode(TVTNode *node) override;
    Qt::CheckState ShownCheckState(const TVTNode *node) const override;

private:
    // The dragged node, and the allowed target of its drop given by Qt's
    // row/parent (false when the drop is refused).
    TTaskNode *draggedNode(const QMimeData *data) const;
    bool dropTarget(const QMimeData *data, int row, const QModelIndex &parent, TTaskNode *&target,
                    TDropMode &mode) const;

    TTaskNode *runningNode_ = nullptr;
};

TSQLiteConnection *TaskConnectionOf(const TTasksModel &tree);
TSQLiteQuery *TaskQueryOf(const TTasksModel &tree);
// Re-reads the task query and rebuilds the tree from it.
void RebuildTasksTree(TTasksModel &tree);

// Look-ups.
TTaskNode *FindTaskNodeById(const TTasksModel &tree, int id); // none for -1
PTask GetFocusedTask(const TTasksModel &tree);                  // none without focus
// Whether the task shows its own schedule: scheduled, and at the top level
// or in a group that is not scheduled itself.
bool IsScheduledOnItsOwn(const TTaskNode &node);

// Rebuilds the tree from the task query in two passes (top level, then
// children); rows whose parent is not shown are left out; the groups named
// in "ExpandedGroups" are expanded. Finds the running task's node again.
void BuildTasksTree(TTasksModel &tree, const TSQLiteQuery &qrTasks);
// Tree lines with indent 18 when a top node has children, else indent 5 without.
void SetTreeLinesIfNeeded(TVTModel &tree);

// Cell handlers: plain values.
QString vtTasksGetText(const TTaskNode &node, int column);
// Index of the small picture, -1 for none. The running node's animation
// frame is given by vtTasksAnimationFrame instead.
int vtTasksGetImageIndexEx(const TTasksModel &tree, const TTaskNode &node, int column);
// The running node's current animation frame, or -1 (not running, or paused).
int vtTasksAnimationFrame(const TTasksModel &tree, const TTaskNode &node, int column);
TCellLook vtTasksPaintText(const TTaskNode &node, int column, bool focused);
// The hint of a cell given its text's width and its column's width.
QString vtTasksGetHint(const TTaskNode &node, int column, int textWidth, int columnWidth, int dpi);
// The check rule: a checked group unchecks its tasks, a checked task
// unchecks its checked group; one checked node alone is focused.
void vtTasksChecked(TTasksModel &tree, TTaskNode *node);
void vtTasksFreeNode(TTasksModel &tree, TTaskNode *node);

// Every top-level node checked becomes unchecked, every other one checked.
void ToggleCheckedTasks(TTasksModel &tree);

// Keys of the tree (Qt key codes); true when the key was handled.
bool vtTasksKeyDown(TTasksModel &tree, int key, Qt::KeyboardModifiers modifiers, const TTaskKeyActions &actions);

// Searches tasks by name and by their stored sources; continueSearch (F3)
// starts after the focused node with the remembered text.
void FindTaskInTree(TTasksModel &tree, bool continueSearch);

// Moves. All end in Refresh_TaskMoved.
bool MoveTaskUpDown(TTasksModel &tree, bool up);
void MoveTaskToGroup(TTasksModel &tree, int groupId);
void ExcludeFromGroup(TTasksModel &tree);
// Whether the dragged node may be dropped on the target in the mode.
bool vtTasksDragOver(const TTasksModel &tree, const TTaskNode *dragged, const TTaskNode *target, TDropMode mode);
void vtTasksDragDrop(TTasksModel &tree, TTaskNode *dragged, TTaskNode *target, TDropMode mode);
// Writes the positions, re-reads the task query, tells the main window,
// rebuilds the tray submenu and scrolls the moved node into view.
void Refresh_TaskMoved(TTasksModel &tree, TTaskNode *moved);
// One transaction of "UPDATE Tasks SET sort=..., parent_id=..." for every
// node. On failure the transaction is rolled back, the error shown, the
// task query re-read and the tree rebuilt from what is stored; false then.
bool SavePositionTasksToDB(TTasksModel &tree);
// The ids of the expanded top-level groups joined by ",", stored at once.
void Save_ExpandedGroups(const TTasksModel &tree);

// What the run button and the task menu items show.
struct TRunButtonLook {
    bool cancelState = false;
    int buttonImage = 5;
    QString buttonCaption;
    int itemImage = 15;
    QString itemCaption;
};
TRunButtonLook ChangeRunCancelButton(bool runState);
struct TTaskMenuState {
    bool enableItemEnabled = false;
    bool enableItemChecked = false;
    bool pauseItemEnabled = false;
};
TTaskMenuState JvPopupMenuPopup(const TTasksModel &tree);

// The pages of the lower half of the main window.
enum class TaskPage { TimeTable = 0, Backups = 1, Log = 2 };

// What the focus change of the tree does to the main window's controls.
class TTaskDetailsHost {
public:
    virtual ~TTaskDetailsHost() = default;
    virtual void SetRunButton(const TRunButtonLook &look) = 0;
    virtual void SetTaskMenuState(const TTaskMenuState &state) = 0;
    virtual void ShowPageControl(bool visible) = 0;
    virtual void ShowBackupsTab(bool visible) = 0;
    // The page last chosen for tasks or for groups (planned runs when none).
    virtual TaskPage LastChosenPage(bool forGroup) const = 0;
    virtual void ActivatePage(TaskPage page) = 0;
    // Re-reads one page's list for the focused task.
    virtual void RefreshPage(TaskPage page, const TTask &task) = 0;
    virtual void ShowCheckLocationButton(bool visible) = 0;
    virtual void FocusTree() = 0;
};
// The order in which the pages are refreshed when the active page is the given one.
QList<TaskPage> PageRefreshOrder(TaskPage active, bool group);
void vtTasksFocusChanged(TTasksModel &tree, TTaskDetailsHost &host);

// The tray's run-task submenu as plain items: "task" + id, the node's name
// as caption, the id as tag; a group holds its tasks.
struct TTrayTaskItem {
    QString name;
    QString caption;
    int tag = 0;
    int image = -1;
    bool enabled = true;
    QList<TTrayTaskItem> items;
};
QList<TTrayTaskItem> TasksSubItemsInTray(const TTasksModel &tree);
