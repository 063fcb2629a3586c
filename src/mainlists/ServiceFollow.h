#pragma once
#include <QString>
#include <QStringList>
#include <functional>

#include "mainlists/IFollowWindow.h"
#include "mainlists/MainWindowMessages.h"
#include "foundation/text/DateTime.h"

class TDM;
class TSQLiteQuery;

// Following the background service: the status buffer's progress of the
// running task, the run that starts and ends, and the orders the service
// leaves. The main window's timers call the ticks on the main thread.

// The task query that the commands and the notices read: the data
// module's, unless another provider was set.
void SetTasksQueryProvider(std::function<const TSQLiteQuery *()> provider);
const TSQLiteQuery *TasksQuery();

// Messages of the main window and of the windows around it.
constexpr int MESS_ScreenNotificationShow = 1844;
constexpr int MESS_RefreshGarbage = 1876;

// A caption of the progress alert: a text of limit characters or more
// becomes its first limit - 2 characters and " ..".
QString CutAlertCaption(const QString &text, int limit);
constexpr int kRunCaptionLimit = 62;
constexpr int kProgressCaptionLimit = 64;
constexpr int kProgressTextLimit = 62;

// What the progress alert shows of the status lines (at least 26 of them).
TAlertTexts AlertTextsFromStatus(const QStringList &lines);

// The status buffer as one tick reads it: lines 0 to 30 split, and the
// task's run log (line 31 on) left in the text, so that a long log costs
// no more than reading it.
struct TStatusLines {
    QString text;
    QStringList head;        // lines 0 to 30 (fewer when the text is shorter)
    qsizetype logStart = -1; // where line 31 starts; -1 when there is none
    // Lines 31 to the last with their line breaks, without the last one.
    QStringView LogText() const;
};
TStatusLines ReadStatusLines(const QString &text);

// The task's row (row id = line 6) or the group's (row id = line 8; its
// decoded log is kept in groupText).
TLogRowUpdate LogRowFromTaskLines(const TStatusLines &lines);
TLogRowUpdate LogRowFromGroupLines(const QStringList &lines, QString &groupText);

// The running task as this program last saw it. The first four are the
// data module's fields, which the task tree reads; the rest belong to the
// following alone.
struct TRunFollowState {
    int &CurTask_inBSThread; // -1 when none
    bool &pausedNow;
    bool &pausedShown;
    int &animationFrame;
    int runningNode = -1;     // the task whose node shows the animation; -1 none
    int animationFrames = 1;  // images of the animation
    bool alertClosedByUser = false;
};
// The state over the data module's fields.
TRunFollowState RunFollowStateOf(TDM &dm);

class TServiceFollower {
public:
    TServiceFollower(IFollowWindow &window, TRunFollowState &state) : window_(window), state_(state) {}

    // One tick of the activity timer. Read errors of the status buffer raise.
    void ActivityBSTimerTimer();
    void RefreshLogRecords(const TStatusLines &lines);
    // The next animation frame of the running node.
    void AnimateTask();

    // One tick of the orders timer: carries out the orders left since the last.
    void CheckPoruchenia();
    // -1 nothing to do, 0 no row changed, 1 a row updated.
    int RefreshStarted(int taskId);
    bool RefreshTask_InTree(int taskId);
    int RefreshBackups(int backupId, int taskId);

private:
    void runStarted(int id, const TStatusLines &lines);
    void runEnded(int id, const TStatusLines &lines);
    void showNotices(int id, const TStatusLines &lines);
    void carryOutOrder(int i, const QString &line);
    QString taskName(int id) const;

    IFollowWindow &window_;
    TRunFollowState &state_;
    bool ordersBusy_ = false;
};
