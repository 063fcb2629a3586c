#pragma once
#include <QString>
#include <QStringView>

#include "foundation/text/DateTime.h"

class TSQLiteQuery;

// The main window as following the service sees it, and the values it is
// handed. The main window implements it over its controls; the follower
// (mainlists/ServiceFollow.h) calls it.

// What the progress alert shows of the status lines (at least 26 of them).
struct TAlertTexts {
    QString runCaption;      // line 2
    QString progressCaption; // line 3
    bool gaugeVisible = false;
    int gaugePosition = -1;  // -1: the gauge keeps its position
    QString progressText;    // line 4 while the gauge is hidden, else empty
    bool timeLeftVisible = false;
    QString timeLeft;        // line 23
    bool speedVisible = false;
    QString speed;           // line 24
};

// One run-log row as the running task's lines give it.
struct TLogRowUpdate {
    int rowId = -1;
    int taskId = -1;
    int backupId = -1;
    QString startText;  // short date, two blanks, short time
    int status = 0;
    int backupType = 0;
    QStringView logText; // valid during the call that gets it
};

// One planned run of the planned-runs list.
struct TPlannedRunRow {
    int EvType = 0;
    TDateTime dt = 0;
    QString Started;
};

// What following the service needs of the main window and the windows
// around it. The main window implements it over its controls; texts from
// the buffers are shown as plain text.
class IFollowWindow {
public:
    virtual ~IFollowWindow() = default;

    // Progress alert.
    virtual void ApplyAlertTexts(const TAlertTexts &texts) = 0;
    // Selects the after-all-tasks entry of value (unless the list is open,
    // without its change handler) and shows "!" when value is not empty.
    virtual void ShowActionAfterAllTasks(const QString &value) = 0;
    virtual bool AlertShowing() const = 0;
    virtual int AlertDisplayLimit() const = 0; // seconds; 0 none
    virtual void ShowAlert(int seconds) = 0;   // 0: no display limit
    virtual void CloseAlert(bool animated) = 0;
    // The after-all-tasks question box is open.
    virtual bool AfterAllTasksQuestionOpen() const = 0;

    // Task tree: the focused node (-1 none, type 0 group, 1 task).
    virtual int FocusedTaskId() const = 0;
    virtual int FocusedTaskType() const = 0;
    // The running task's node loses its check box and shows animation frame
    // 0; false when the task is not in the tree.
    virtual bool MarkRunningNode(int taskId) = 0;
    // The node gets its check box back.
    virtual void UnmarkRunningNode(int taskId) = 0;
    virtual void RepaintNode(int taskId) = 0;
    virtual void SetAnimationTimer(bool on) = 0;
    // Fills the node from the row of the task query form; false when the
    // task has no node.
    virtual bool RefreshTaskNode(int taskId, const TSQLiteQuery &row) = 0;
    // Re-reads the task query and rebuilds nothing else.
    virtual void RequeryTasks() = 0;
    // Re-reads the focused task's backups list for that backup: the
    // result of the backups list's requery.
    virtual int RequeryBackups(int backupId) = 0;

    // Run button and menu items.
    virtual void SetRunButtonCancel(bool cancel) = 0;
    virtual void SetPauseItemEnabled(bool enabled) = 0;
    virtual void SetPauseCaptions(const QString &caption) = 0;

    // Tray icon.
    virtual bool TrayAnimating() const = 0;
    virtual void SetTrayAnimating(bool on) = 0;
    // Shows the paused image (added) or takes it away again.
    virtual void ShowTrayPaused(bool paused) = 0;
    virtual void ShowTrayIdle() = 0;

    // Run log: refreshes (or appends and focuses) the row and, when it is
    // the focused row, adds the new lines to the text pane.
    virtual void RefreshLogRec(const TLogRowUpdate &row) = 0;

    // Planned-runs list of the focused task.
    virtual bool PlannedRunsTabActive() const = 0;
    virtual int PlannedRunsCount() const = 0;
    virtual TPlannedRunRow PlannedRun(int i) const = 0;
    virtual void SetPlannedRunStarted(int i, const QString &started) = 0;

    // The on-screen notice window: one report (kind 1 task, 0 group), then shown.
    virtual void AddNotice(const QString &name, int kind, int status, const QString &text,
                           const QString &details) = 0;
    virtual void ShowNotices() = 0;
};
