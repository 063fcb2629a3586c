#pragma once
#include <QObject>
#include <functional>

#include "mainlists/ServiceFollow.h"
#include "mainlists/TaskOperations.h"

class QTimer;
class TDM;
class TProgressAlert;
class TTaskListsPanel;
class TTrayAnimation;

// What the task commands and the following of the service need of parts
// of the main window that live elsewhere (menus, tray menu, notices, the
// queue window, the task editor). A hook left empty does nothing.
struct TMainWindowHooks {
    std::function<void(const QString &caption)> setPauseCaptions;
    std::function<void(const QString &name, int kind, int status, const QString &text, const QString &details)>
        addNotice;
    std::function<void()> showNotices;
    std::function<void(int id, const QString &page, bool syncCopyReminder)> openTaskEditor;
    // The orders tick runs only while this holds (the link to the service is open).
    std::function<bool()> ordersAllowed;
    // After the orders were carried out; true when the window is closing,
    // so that the timer stays off.
    std::function<bool()> afterOrders;
    // At the start of every activity tick, before the status buffer is read.
    std::function<void()> beforeActivity;
};

// Binds the task commands and the following of the service to the main
// window's lists (the task tree, backups, run log and planned runs), the
// progress alert and the tray icon, and runs the activity, orders and
// animation timers.
class TTaskCommandsBinding : public QObject, public IFollowWindow, public ITaskOpsWindow {
    Q_OBJECT
public:
    static constexpr int kActivityMs = 50;
    static constexpr int kOrdersMs = 1000;
    static constexpr int kOrdersFirstMs = 10;
    static constexpr int kAnimationMs = 85;

    TTaskCommandsBinding(TTaskListsPanel *lists, TDM &dm, int animationFrames, QObject *parent = nullptr);
    ~TTaskCommandsBinding() override;

    TMainWindowHooks Hooks;
    TTrayAnimation *Tray = nullptr; // set when the window has a tray icon
    TProgressAlert *Alert() const { return alert_; }
    TRunFollowState &State() { return state_; }
    TServiceFollower &Follower() { return follower_; }
    QTimer *ActivityTimer() const { return activityTimer_; }
    QTimer *OrdersTimer() const { return ordersTimer_; }
    QTimer *AnimationTimer() const { return animationTimer_; }
    TTaskOperations &Operations() { return ops_; }

    // Starts and stops the activity and orders timers (the orders timer's
    // first tick comes after kOrdersFirstMs).
    void StartActivity();
    void StartOrders();
    void StartFollowing();
    void StopFollowing();

    // IFollowWindow
    void ApplyAlertTexts(const TAlertTexts &texts) override;
    void ShowActionAfterAllTasks(const QString &value) override;
    bool AlertShowing() const override;
    int AlertDisplayLimit() const override;
    void ShowAlert(int seconds) override;
    void CloseAlert(bool animated) override;
    bool AfterAllTasksQuestionOpen() const override;
    int FocusedTaskId() const override;
    int FocusedTaskType() const override;
    bool MarkRunningNode(int taskId) override;
    void UnmarkRunningNode(int taskId) override;
    void RepaintNode(int taskId) override;
    void SetAnimationTimer(bool on) override;
    bool RefreshTaskNode(int taskId, const TSQLiteQuery &row) override;
    void RequeryTasks() override;
    int RequeryBackups(int backupId) override;
    void SetRunButtonCancel(bool cancel) override;
    void SetPauseItemEnabled(bool enabled) override;
    void SetPauseCaptions(const QString &caption) override;
    bool TrayAnimating() const override;
    void SetTrayAnimating(bool on) override;
    void ShowTrayPaused(bool paused) override;
    void ShowTrayIdle() override;
    void RefreshLogRec(const TLogRowUpdate &row) override;
    bool PlannedRunsTabActive() const override;
    int PlannedRunsCount() const override;
    TPlannedRunRow PlannedRun(int i) const override;
    void SetPlannedRunStarted(int i, const QString &started) override;
    void AddNotice(const QString &name, int kind, int status, const QString &text, const QString &details) override;
    void ShowNotices() override;

    // ITaskOpsWindow
    QList<TTask> CheckedNodes() const override;
    void SetNodeChecked(int id, bool checked) override;
    void UncheckAll() override;
    bool FocusedNode(TTask &task) const override;
    void SetNodeEnabled(int id, bool enabled) override;
    void SetEnableItemsChecked(bool checked) override;
    bool RunButtonShowsCancel() const override;
    bool FocusNode(int id) override;
    int NodeAfterRemoval(int id) const override;
    void RemoveNode(int id) override;
    void RebuildTree() override;
    void SavePositions() override;
    void HideLowerPages() override;
    void OpenTaskEditor(int id, const QString &page, bool syncCopyReminder) override;
    QList<TBackupListRow> BackupRows() const override;
    void SetBackupChecked(int index, bool checked) override;
    void CheckAllBackups() override;
    void SetBackupTreeLines() override;
    void ShowLogTab() override;
    int LogRowCount() const override;
    void FocusLastLogRow() override;
    bool QueueWindowExists() const override;
    bool QueueWindowVisible() const override;

private:
    void activityTick();
    void afterAllTasksChosen();
    void ordersTick();

    TTaskListsPanel *lists_;
    TDM &dm_;
    TRunFollowState state_;
    TServiceFollower follower_;
    TTaskOperations ops_;
    TProgressAlert *alert_;
    QTimer *activityTimer_;
    QTimer *ordersTimer_;
    QTimer *animationTimer_;
    bool trayAnimating_ = false;
    int shownLogRow_ = -1;  // the run-log row whose text the pane shows
    QString shownLogText_;
};
