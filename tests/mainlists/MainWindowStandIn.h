/*
 * Answers the questions of both window interfaces from public fields that a test sets up, and
 * writes most orders it receives into one list of texts. Both interfaces work on the same state,
 * so an order given through one can change what the other reports: focusing a node changes the
 * focused task, and the cancel state of the run button is read back by the task commands. Since
 * the texts stand in call order, a test can check the sequence as well as the content. Flags are
 * written as 0 or 1, for example "close alert 1".
 */
#pragma once
// A stand-in of the main window for the task commands and for following
// the service: a task tree of plain records, the focused task's lists, and
// a record of what was asked of the window, one text per call.
#include "mainlists/ServiceFollow.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "mainlists/TaskOperations.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <functional>

class MainWindowStandIn : public IFollowWindow, public ITaskOpsWindow {
public:
    QStringList calls;
    // Parents and children lie in one flat list, linked by parent_id. The order matters to
    // CheckedNodes and to the search for a neighbour in NodeAfterRemoval.
    QList<TTask> tree; // in tree order
    QSet<int> checked;
    int focused = -1;
    QList<TBackupListRow> backups;
    int logRows = 0;
    bool alertShowing = false;
    int alertLimit = 0;
    bool trayAnimating = false;
    bool questionOpen = false;
    bool plannedTab = false;
    QList<TPlannedRunRow> planned;
    bool runButtonCancel = false;
    // Returned by RequeryBackups whatever id is asked for; a test changes it to play another
    // outcome.
    int requeryBackupsResult = 1;
    QList<TLogRowUpdate> logRows_; // logText points nowhere after the call: see logTexts
    QStringList logTexts;
    struct Notice {
        QString name;
        int kind;
        int status;
        QString text;
        QString details;
    };
    QList<Notice> notices;
    // Called after the notice is in the list, so it can already read it. It may be left empty.
    std::function<void()> onNotice; // runs when a notice is added

    // Gives -1 for an id that is not in the tree. Some callers below test for that, while others
    // use the result directly and so need an id that exists.
    int indexOf(int id) const
    {
        for (int i = 0; i < tree.size(); ++i)
            if (tree[i].id == id)
                return i;
        return -1;
    }

    // IFollowWindow
    void ApplyAlertTexts(const TAlertTexts &t) override
    {
        calls << QStringLiteral("alert texts %1|%2").arg(t.runCaption, t.progressCaption);
    }
    void ShowActionAfterAllTasks(const QString &value) override { calls << QStringLiteral("action ") + value; }
    bool AlertShowing() const override { return alertShowing; }
    int AlertDisplayLimit() const override { return alertLimit; }
    // Keeps the limit as well as the showing flag, so that a later AlertDisplayLimit answers with
    // the seconds last asked for.
    void ShowAlert(int seconds) override
    {
        alertShowing = true;
        alertLimit = seconds;
        calls << QStringLiteral("show alert %1").arg(seconds);
    }
    void CloseAlert(bool animated) override
    {
        alertShowing = false;
        calls << QStringLiteral("close alert %1").arg(animated);
    }
    bool AfterAllTasksQuestionOpen() const override { return questionOpen; }
    int FocusedTaskId() const override { return focused; }
    int FocusedTaskType() const override
    {
        const int i = indexOf(focused);
        return i < 0 ? -1 : tree[i].TaskType;
    }
    // The call is recorded even when the node is missing; the result alone tells whether the id is
    // in the tree. No running mark is kept.
    bool MarkRunningNode(int id) override
    {
        calls << QStringLiteral("mark %1").arg(id);
        return indexOf(id) >= 0;
    }
    void UnmarkRunningNode(int id) override { calls << QStringLiteral("unmark %1").arg(id); }
    void RepaintNode(int id) override { calls << QStringLiteral("repaint %1").arg(id); }
    void SetAnimationTimer(bool on) override { calls << QStringLiteral("animation %1").arg(on); }
    // Reads the name from the row only for the recorded text. The record in the tree keeps its old
    // values, so a test must not expect them to change.
    bool RefreshTaskNode(int id, const TSQLiteQuery &row) override
    {
        calls << QStringLiteral("refresh node %1 %2").arg(id).arg(row.FieldByName(QStringLiteral("name")).AsString());
        return indexOf(id) >= 0;
    }
    void RequeryTasks() override { calls << QStringLiteral("requery tasks"); }
    int RequeryBackups(int backupId) override
    {
        calls << QStringLiteral("requery backups %1").arg(backupId);
        return requeryBackupsResult;
    }
    void SetRunButtonCancel(bool cancel) override
    {
        runButtonCancel = cancel;
        calls << QStringLiteral("run button cancel %1").arg(cancel);
    }
    void SetPauseItemEnabled(bool enabled) override { calls << QStringLiteral("pause item %1").arg(enabled); }
    void SetPauseCaptions(const QString &caption) override { calls << QStringLiteral("pause captions ") + caption; }
    bool TrayAnimating() const override { return trayAnimating; }
    void SetTrayAnimating(bool on) override
    {
        trayAnimating = on;
        calls << QStringLiteral("tray animating %1").arg(on);
    }
    void ShowTrayPaused(bool paused) override { calls << QStringLiteral("tray paused %1").arg(paused); }
    void ShowTrayIdle() override { calls << QStringLiteral("tray idle"); }
    // The row's logText is only a view of the caller's text, so a copy is taken now, while it is
    // still valid. logTexts and logRows_ grow together and share their positions.
    void RefreshLogRec(const TLogRowUpdate &row) override
    {
        logRows_ << row;
        logTexts << row.logText.toString();
        calls << QStringLiteral("log row %1").arg(row.rowId);
    }
    bool PlannedRunsTabActive() const override { return plannedTab; }
    int PlannedRunsCount() const override { return int(planned.size()); }
    TPlannedRunRow PlannedRun(int i) const override { return planned[i]; }
    // The position must lie below PlannedRunsCount. The change is stored, so PlannedRun returns it
    // afterwards.
    void SetPlannedRunStarted(int i, const QString &started) override
    {
        planned[i].Started = started;
        calls << QStringLiteral("planned %1 started %2").arg(i).arg(started);
    }
    // Notices go to their own list and leave no text in calls, so their order relative to other
    // calls cannot be read there.
    void AddNotice(const QString &name, int kind, int status, const QString &text, const QString &details) override
    {
        notices << Notice{name, kind, status, text, details};
        if (onNotice)
            onNotice();
    }
    void ShowNotices() override { calls << QStringLiteral("show notices"); }

    // ITaskOpsWindow
    QList<TTask> CheckedNodes() const override
    {
        QList<TTask> nodes;
        for (const TTask &t : tree)
            if (checked.contains(t.id))
                nodes << t;
        return nodes;
    }
    // Changes the set without a recorded text, unlike UncheckAll. Checking a node twice makes no
    // difference.
    void SetNodeChecked(int id, bool on) override
    {
        if (on)
            checked << id;
        else
            checked.remove(id);
    }
    void UncheckAll() override
    {
        checked.clear();
        calls << QStringLiteral("uncheck all");
    }
    // Copies the record out and leaves the argument untouched when nothing is focused or the
    // focused id is not in the tree.
    bool FocusedNode(TTask &task) const override
    {
        const int i = indexOf(focused);
        if (i < 0)
            return false;
        task = tree[i];
        return true;
    }
    void SetNodeEnabled(int id, bool enabled) override
    {
        tree[indexOf(id)].IsEnabled = enabled;
        calls << QStringLiteral("node %1 enabled %2").arg(id).arg(enabled);
    }
    void SetEnableItemsChecked(bool on) override { calls << QStringLiteral("enable items %1").arg(on); }
    bool RunButtonShowsCancel() const override { return runButtonCancel; }
    // The attempt is recorded first. For an unknown id the old focus stays and the result is
    // false.
    bool FocusNode(int id) override
    {
        calls << QStringLiteral("focus %1").arg(id);
        if (indexOf(id) < 0)
            return false;
        focused = id;
        return true;
    }
    // Looks for the next node with the same parent, then the nearest one before, and falls back to
    // the parent's id. With siblings 1, 2 and 3, removing 2 leads to 3 and removing 3 leads to 2.
    // The node must still be in the tree, so this has to be asked before RemoveNode.
    int NodeAfterRemoval(int id) const override
    {
        const int i = indexOf(id);
        const int parent = tree[i].parent_id;
        for (int j = i + 1; j < tree.size(); ++j)
            if (tree[j].parent_id == parent)
                return tree[j].id;
        for (int j = i - 1; j >= 0; --j)
            if (tree[j].parent_id == parent)
                return tree[j].id;
        return parent;
    }
    // Takes out this one record. The focus and the checked ids are not adjusted, so moving the
    // focus is up to the caller.
    void RemoveNode(int id) override
    {
        tree.removeAt(indexOf(id));
        calls << QStringLiteral("remove node %1").arg(id);
    }
    void RebuildTree() override { calls << QStringLiteral("rebuild tree"); }
    void SavePositions() override { calls << QStringLiteral("save positions"); }
    void HideLowerPages() override { calls << QStringLiteral("hide pages"); }
    void OpenTaskEditor(int id, const QString &page, bool reminder) override
    {
        calls << QStringLiteral("editor %1 %2 %3").arg(id).arg(page).arg(reminder);
    }
    QList<TBackupListRow> BackupRows() const override { return backups; }
    // The index is a position in backups, not a backup id, and must be within the list.
    void SetBackupChecked(int index, bool on) override
    {
        backups[index].checked = on;
        calls << QStringLiteral("backup %1 checked %2").arg(index).arg(on);
    }
    void CheckAllBackups() override
    {
        for (TBackupListRow &r : backups)
            r.checked = true;
        calls << QStringLiteral("check all backups");
    }
    void SetBackupTreeLines() override { calls << QStringLiteral("backup tree lines"); }
    void ShowLogTab() override { calls << QStringLiteral("log tab"); }
    int LogRowCount() const override { return logRows; }
    void FocusLastLogRow() override { calls << QStringLiteral("last log row"); }
    bool QueueWindowExists() const override { return false; }
    bool QueueWindowVisible() const override { return false; }
};
