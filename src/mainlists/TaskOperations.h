#pragma once
#include <QList>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

#include "mainlists/IDeleteBackupForm.h"
#include "mainlists/ITaskOpsWindow.h"
#include "mainlists/MainWindowMessages.h"
#include "foundation/stored/Records.h"

struct TRunFollowState;

// The commands the user gives on tasks and groups from the main window,
// its menus and the tray: run now, pause and resume, cancel, show the
// progress, switch on or off, duplicate, delete, delete backups. Running
// goes through the run queue and the command buffer, never to the service.

constexpr int MESS_RefreshBackups = 1830;
constexpr int MESS_ShowQueue = 1874;

// What the delete-backups window reports when it is done: the main window
// re-reads the task's backups (MESS_RefreshBackups), or, without a main
// window, the order "RefreshBackups#backup_id=0#isDeleted=1" is left for it.
void ReportBackupsDeleted(int taskId);

// Pages of the task editor it opens on.
inline constexpr char kEditorSourcePage[] = "JvPageSourceData";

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
