#pragma once
#include <QSplitter>

#include "mainlists/BackupsList.h"
#include "mainlists/RunLogList.h"
#include "mainlists/TaskTree.h"
#include "mainlists/TimeTableList.h"

class QLabel;
class QPushButton;
class QStackedLayout;
class QStackedWidget;
class QTabWidget;
class QTextEdit;
class QToolButton;
class QTreeView;

// The main window's task tree above and, below it, the details panel
// `pnlEmpty`: the page control `pg` with the focused task's planned runs,
// backups and run log, or a caption while no task is focused. The panel
// binds the four lists to their models and carries out what their logic
// asks of the window's controls.
class TTaskListsPanel : public QSplitter, public TTaskDetailsHost, public TBackupsPage, public TLogPane {
    Q_OBJECT
public:
    explicit TTaskListsPanel(QWidget *parent = nullptr);
    ~TTaskListsPanel() override;

    // The models.
    TTasksModel *tasks;
    TBackupsModel *backups;
    TLogModel *log;
    TTimeTableModel *timeTable;

    // The controls, named as the window's code names them.
    QTreeView *vtTasks;
    QWidget *pnlEmpty;
    QLabel *lblEmpty; // "no task selected", shown in place of the pages
    QTabWidget *pg;
    QWidget *tsTimeTable;
    QWidget *tsBackups;
    QWidget *tsLog;
    // planned-runs page
    QStackedWidget *JvPagesTimeTable;
    QWidget *JvPageTimeTable;
    QWidget *JvPageTaskInGroup;
    QLabel *lblTimeTableTitle;
    QLabel *lblTimeTableText;
    QWidget *pnlTimeTable2;
    QLabel *lblTimeTableTitle2;
    QLabel *lblTimeTableText2;
    QLabel *lblTaskInGroup;
    QLabel *lblTimeTableComment;
    QTreeView *vtTimeTable;
    // backups page
    QLabel *pnlBackupsCount;
    QToolButton *bToolCheckBackupLocation;
    QStackedWidget *JvPagesCheckBackups;
    QWidget *JvCheckBackupPage0;
    QWidget *JvCheckBackupPage1;
    QLabel *lblCheckBackupWarning; // page 1: some places are unreachable
    QPushButton *btnDelFromList;
    QPushButton *btnSpecifyLocations;
    QTreeView *vtBackups;
    // below the list: the count panel and the buttons of the backup commands
    QWidget *pnlBackupsBottom;
    QToolButton *bToolBackupContent; // the restore button
    QToolButton *bToolDeleteBackup;
    QToolButton *bToolGotoLog;
    // run-log page
    QTreeView *vtLog;
    QLabel *pnlLog;
    QTextEdit *memLog;
    // below the list and the text: the count panel and the buttons of the run-log commands
    QWidget *pnlLogBottom;
    QLabel *pnlLogCount;
    QToolButton *bToolGotoBackup;
    QToolButton *bToolDeleteLogRecord;
    QToolButton *bToolSaveLogRecord;

    // The page chosen last for tasks and for groups (the page change keeps them).
    TaskPage LastPageForTasks = TaskPage::TimeTable;
    TaskPage LastPageForGroups = TaskPage::TimeTable;
    TaskPage CurrentPage() const;
    QWidget *PageTab(TaskPage page) const;

    // Re-reads the task query and rebuilds the tree.
    void RebuildTree();
    // Re-reads the focused node's pages (the window's MESS_TaskFocusChanged).
    void TaskFocusChanged();
    // Shows the focused run-log row's text (the window's MESS_LogFocusChanged).
    void LogFocusChanged();

    // The commands of the pages, for the window's buttons and menus.
    void SaveLogRecords();   // the selected run-log texts into a file chosen in the save dialog
    // Asks for the name of that file (empty: cancelled); the save dialog when not set.
    std::function<QString()> AskLogFileName;
    void DeleteLogRecords();
    void GotoBackupOfRun();  // from the focused run to its backup
    void GotoRunOfBackup();  // from the focused backup to its run
    void OpenBackupFolder();

    // The look the run button and the task menu items should take; the
    // window's buttons and menus follow the signals below.
    TRunButtonLook RunButtonLook;
    TTaskMenuState TaskMenuState;

    // TTaskDetailsHost
    void SetRunButton(const TRunButtonLook &look) override;
    void SetTaskMenuState(const TTaskMenuState &state) override;
    void ShowPageControl(bool visible) override;
    void ShowBackupsTab(bool visible) override;
    TaskPage LastChosenPage(bool forGroup) const override;
    void ActivatePage(TaskPage page) override;
    void RefreshPage(TaskPage page, const TTask &task) override;
    void ShowCheckLocationButton(bool visible) override;
    void FocusTree() override;
    // TBackupsPage
    void SaveColumns() override;
    void ShowSyncColumns() override;
    void ApplyStoredColumns(const QString &layoutText) override;
    void SetHeaderMenu(bool columnChooser) override;
    void SetCountText(const QString &text) override;
    void SetCheckButtonHint(const QString &hint) override;
    void SetCheckPage(const QString &pageName) override;
    // TLogPane
    void SetPanelText(const QString &text) override;
    void ShowPane(bool visible) override;
    void ClearPane() override;
    void PutLog(const QString &text) override;

    // Whether the backups list's header offers the column chooser.
    bool BackupsHeaderMenu = true;

    // Runs a handler; what it raises goes to the global exception handler.
    void guarded(const std::function<void()> &handler);

signals:
    void runButtonChanged();
    void taskMenuStateChanged();
    void expandedGroupsChanged();
    // The tree's top level changed: the tray's run submenu is rebuilt
    // (SetTasksSubItemsInTray).
    void traySubmenuChanged();

private:
    void buildTimeTablePage();
    void buildBackupsPage();
    void buildLogPage();
    void applyTimeTablePage(const TTimeTablePage &page);
    QStackedLayout *details_;
};
