#pragma once
#include <QList>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

#include "catalogue/MainWindowMessages.h"
#include "foundation/stored/Records.h"

struct TRunFollowState;

// The commands the user gives on tasks and groups from the main window,
// its menus and the tray: run now, pause and resume, cancel, show the
// progress, switch on or off, duplicate, delete, delete backups. Running
// goes through the run queue and the command buffer, never to the service.

constexpr int MESS_RefreshBackups = 1830;
constexpr int MESS_ShowQueue = 1874;

// One row of the delete-backups window.
struct TDeleteBackup {
    int Backup_id = 0;
    quint8 ThisBackupType = 0;
    QString FullPath;    // the storage path of that row's destination
    QString FullPath_st; // as the backups list shows it
    quint8 IsArchive = 0;
    QString State_st;
    int ImageState = -1;
    QString Result_st;
};

// The delete-backups window as its caller sees it: the caller sets the
// inputs and the rows, shows it modally and reads btnYesPressed_out.
class IDeleteBackupForm {
public:
    virtual ~IDeleteBackupForm() = default;
    int task_id_in = -1;
    bool AutoDelete_in = false;
    bool isDeleteInAccessible_in = false;
    bool chkDeleteBackupsFromDisk = false;
    QList<TDeleteBackup> vt;
    QSize size;               // the window's size
    bool btnYesPressed_out = false;
    virtual void ShowModal() = 0;
};
// The windowed program registers the window's maker; without one nothing is deleted.
using DeleteBackupFormMaker = std::function<std::unique_ptr<IDeleteBackupForm>()>;
void SetDeleteBackupFormMaker(DeleteBackupFormMaker maker);

// What the delete-backups window reports when it is done: the main window
// re-reads the task's backups (MESS_RefreshBackups), or, without a main
// window, the order "RefreshBackups#backup_id=0#isDeleted=1" is left for it.
void ReportBackupsDeleted(int taskId);

// One row of the backups list, depth first: a top row stands for the
// backup's first destination, each child row for the next ones.
struct TBackupListRow {
    TBackup backup;
    int placeIndex = 0;
    bool checked = false;
    bool focused = false;
};

// Pages of the task editor it opens on.
inline constexpr char kEditorSourcePage[] = "JvPageSourceData";

// What the commands need of the main window and its lists.
class ITaskOpsWindow {
public:
    virtual ~ITaskOpsWindow() = default;

    // Task tree.
    virtual QList<TTask> CheckedNodes() const = 0; // in tree order
    virtual void SetNodeChecked(int id, bool checked) = 0;
    virtual void UncheckAll() = 0;
    // The focused node; false when none.
    virtual bool FocusedNode(TTask &task) const = 0;
    virtual void SetNodeEnabled(int id, bool enabled) = 0;
    virtual void SetEnableItemsChecked(bool checked) = 0;
    virtual bool RunButtonShowsCancel() const = 0;
    // Focuses and selects the node (runs the focus-changed handler); false
    // when it is not in the tree.
    virtual bool FocusNode(int id) = 0;
    // The node to focus when this one goes: next sibling, previous sibling
    // or parent group; -1 when none.
    virtual int NodeAfterRemoval(int id) const = 0;
    virtual void RemoveNode(int id) = 0;
    // Re-reads the task query, rebuilds the tree and the tray's submenu.
    virtual void RebuildTree() = 0;
    // Writes the tree's order to the catalogue.
    virtual void SavePositions() = 0;
    virtual void HideLowerPages() = 0;
    // The main window's task editor on the node (page empty: its default).
    virtual void OpenTaskEditor(int id, const QString &page, bool syncCopyReminder) = 0;

    // Backups list of the focused task.
    virtual QList<TBackupListRow> BackupRows() const = 0;
    virtual void SetBackupChecked(int index, bool checked) = 0;
    // Checks the full and synchronisation rows with the copies that follow them.
    virtual void CheckAllBackups() = 0;
    virtual void SetBackupTreeLines() = 0;

    // Run log.
    virtual void ShowLogTab() = 0;
    virtual int LogRowCount() const = 0;
    virtual void FocusLastLogRow() = 0;

    // Queue window.
    virtual bool QueueWindowExists() const = 0;
    virtual bool QueueWindowVisible() const = 0;

    // Progress alert.
    virtual bool AlertShowing() const = 0;
    virtual void ShowAlert(int seconds) = 0;
};

class TTaskOperations {
public:
    TTaskOperations(ITaskOpsWindow &window, TRunFollowState &state) : window_(window), state_(state) {}

    // The screen size for the delete-backups window (80 % x 70 %).
    std::function<QSize()> screenSize;

    void actRunExecute();
    void RunTaskManually(int taskId, bool firstOfSeveral, bool withQuestions);
    void ItemPauseClick();
    // 0 nothing to cancel, 1 "cancel" written, 2 the user declined.
    int ItemCancelTask();
    void ItemProcessClick();
    void ItemEnableClick();
    void DuplicateTask();
    void actDelExecute();
    void DeleteBackup(bool deleteFromDisk, bool inAccessibleOnly, bool automatic);
    void DeleteInAccessibleBackupsFromList();

private:
    ITaskOpsWindow &window_;
    TRunFollowState &state_;
};

// The battery part of the run question: "[34]" in capitals, the battery
// text and two line breaks when the task's run condition asks for a
// charge the battery does not have; empty otherwise. A condition text that
// is no JSON object counts as none (traced).
QString BatteryWarning(const QString &condText);
