/*
 * Polls the text buffers a background service shares with this program and mirrors what they say
 * in the main window. The status tick splits its buffer into lines, refreshes the progress alert
 * and then, by the run-state line, hands over to the code for a running or an ended run. The end
 * is handled once, because its last step writes -1 over the task id in the buffer. The orders tick
 * takes the queued lines, drops those that have expired or lack a needed number, and refreshes the
 * planned runs, the tree node, the backups or the garbage window. Both ticks work through the same
 * window interface and the same run state, part of which lives in the data module.
 */
#include "mainlists/ServiceFollow.h"

#include "catalogue/engine/BlobText.h"
#include "catalogue/stores/ColumnLists.h"
#include "catalogue/startup/DataModule.h"
#include "catalogue/stores/Params.h"
#include "catalogue/stores/RunQueue.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/service/ServiceLink.h"
#include "foundation/service/ServiceProtocol.h"
#include "foundation/service/SharedBuffers.h"
#include "foundation/stored/TimeTable.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/NumberUtils.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Scramble.h"
#include "foundation/text/TextLines.h"
#include "foundation/text/Translate.h"
#include "platform/WindowMessages.h"

#include <QMetaObject>
#include <QThread>

namespace {

const QString kBufferLineBreak = QStringLiteral("\r\n");

// A whole-number line of the status or orders buffer; false for anything else.
bool followIntLine(const QString &text, int &value)
{
    bool ok = false;
    // toInt gives 0 on failure, so value is overwritten even when the result is false. A caller
    // that preset -1 must set it again or leave.
    value = text.trimmed().toInt(&ok);
    return ok;
}

// Callers pass lines.value(n), which is an empty string when the buffer is too short, so a missing
// line yields the fallback just as a malformed one does.
int followIntOr(const QString &text, int fallback)
{
    int value = 0;
    return followIntLine(text, value) ? value : fallback;
}

// The service passes moments as a day number in text form. Anything that is not numeric, an empty
// line included, gives an empty start text instead of an error.
QString followStartText(const QString &dayNumber)
{
    if (!IsFloatNumeric(dayNumber))
        return {};
    const TDateTime dt = MyStrToFloat(dayNumber);
    return LDateToStr(true, dt) + QStringLiteral("  ") + LTimeToStr(true, dt);
}

QString followExceptionText(const std::exception &e)
{
    // QKError is asked for its own QString, which needs no conversion; other exceptions offer only
    // the bytes of what(), read here in the local 8-bit encoding.
    if (const auto *qk = dynamic_cast<const QKError *>(&e))
        return qk->message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

QString CutAlertCaption(const QString &text, int limit)
{
    if (text.size() < limit)
        return text;
    // With limit 62, a text of 61 characters is returned unchanged, while one of 80 becomes its
    // first 60 characters plus the three of " ..", 63 in all.
    return text.left(limit - 2) + QStringLiteral(" ..");
}

// The percent line chooses between two layouts: when it is filled, the gauge appears with time
// left and speed; when it is empty, a plain progress text takes their place. Only the fields of
// the chosen layout are set, the others keep their defaults.
TAlertTexts AlertTextsFromStatus(const QStringList &lines)
{
    TAlertTexts t;
    t.runCaption = CutAlertCaption(lines.value(BSLine::Caption), kRunCaptionLimit);
    t.progressCaption = CutAlertCaption(lines.value(BSLine::ProgressCaption), kProgressCaptionLimit);
    const QString percent = lines.value(BSLine::Percent);
    t.gaugeVisible = !percent.isEmpty();
    if (t.gaugeVisible) {
        int value = 0;
        // At most three characters are accepted, so "45" moves the gauge to 45, while "1000", "-5"
        // or a word leaves the position at its default with the gauge still visible.
        if (percent.size() <= 3 && followIntLine(percent, value) && value >= 0)
            t.gaugePosition = value;
        const QString timeLeft = lines.value(BSLine::TimeLeft);
        // A lone "-" hides the field. An empty line is not "-", so it counts as visible with an
        // empty text.
        t.timeLeftVisible = timeLeft != QLatin1String("-");
        t.timeLeft = t.timeLeftVisible ? timeLeft : QString();
        const QString speed = lines.value(BSLine::Speed);
        t.speedVisible = speed != QLatin1String("-");
        t.speed = t.speedVisible ? speed : QString();
    } else {
        t.progressText = CutAlertCaption(lines.value(BSLine::ProgressText), kProgressTextLimit);
    }
    return t;
}

TStatusLines ReadStatusLines(const QString &text)
{
    TStatusLines s;
    s.text = text;
    qsizetype rest = 0;
    s.head = SplitFirstTextLines(s.text, BSLine::FirstLogLine, rest);
    // When rest equals the text length, nothing follows the head, and logStart stays -1 so that
    // LogText returns an empty view.
    if (rest < s.text.size())
        s.logStart = rest;
    return s;
}

// The result is a view into text, not a copy: it is valid only while this object lives and its
// text is unchanged. Whoever keeps the log longer must copy it, as showNotices does with toString.
QStringView TStatusLines::LogText() const
{
    if (logStart < 0)
        return {};
    QStringView log = QStringView(text).mid(logStart);
    // Takes off one line break at most, whether "\r\n", "\n" or "\r": a log ending in "a\r\n\r\n"
    // still ends in "a\r\n" afterwards.
    if (log.endsWith(QLatin1Char('\n')))
        log.chop(1);
    if (log.endsWith(QLatin1Char('\r')))
        log.chop(1);
    return log;
}

TLogRowUpdate LogRowFromTaskLines(const TStatusLines &status)
{
    const QStringList &lines = status.head;
    TLogRowUpdate r;
    // A row id of -1 means there is no log row to update; RefreshLogRecords tests for it before
    // passing the row on.
    r.rowId = followIntOr(lines.value(BSLine::LogId), -1);
    r.logText = status.LogText();
    r.taskId = followIntOr(lines.value(BSLine::TaskId), -1);
    r.backupId = followIntOr(lines.value(BSLine::BackupId), -1);
    // The buffer may hold 0 for the backup id; it is folded into -1 so that the row has a single
    // value for no backup.
    if (r.backupId == 0)
        r.backupId = -1;
    r.startText = followStartText(lines.value(BSLine::TaskStart));
    r.status = followIntOr(lines.value(BSLine::TaskStatus), 0);
    r.backupType = followIntOr(lines.value(BSLine::BackupType), 0);
    return r;
}

// Fills no backup id and no backup type, which keep their defaults. The log arrives as base64 on
// one line, unlike the task's log, which runs over the lines after the head.
TLogRowUpdate LogRowFromGroupLines(const QStringList &lines, QString &groupText)
{
    TLogRowUpdate r;
    r.rowId = followIntOr(lines.value(BSLine::GroupLogId), -1);
    const QString base64 = lines.value(BSLine::GroupLogBase64);
    groupText = base64.isEmpty() ? QString() : Base64Decode(base64);
    r.logText = groupText;
    r.taskId = followIntOr(lines.value(BSLine::GroupId), -1);
    r.startText = followStartText(lines.value(BSLine::GroupStart));
    r.status = followIntOr(lines.value(BSLine::GroupStatus), 0);
    return r;
}

namespace {
// A static inside the function is built on first use, so a provider can be set at any point of the
// program's start without depending on the order in which globals are initialised.
std::function<const TSQLiteQuery *()> &tasksQueryProvider()
{
    static std::function<const TSQLiteQuery *()> provider;
    return provider;
}
} // namespace

void SetTasksQueryProvider(std::function<const TSQLiteQuery *()> provider) { tasksQueryProvider() = std::move(provider); }

// Returns null when no provider is set and there is no data module, so callers test the result.
// Setting an empty provider brings back the data module's query.
const TSQLiteQuery *TasksQuery()
{
    if (tasksQueryProvider())
        return tasksQueryProvider()();
    return DM() ? DM()->qrTasks() : nullptr;
}

TRunFollowState RunFollowStateOf(TDM &dm)
{
    // The first four members bind to the data module's fields, so writes through the state change
    // dm itself, and dm must outlive the state. The remaining members take their initialisers from
    // the struct.
    return {dm.CurTask_inBSThread, dm.IsPausedNow, dm.IsPausedShown, dm.AnimationFrame};
}

// Gives an empty name for a negative id or when no query is available. The ids of groups work as
// well, since showNotices looks up a group's name here too.
QString TServiceFollower::taskName(int id) const
{
    const TSQLiteQuery *qr = TasksQuery();
    if (!qr || id < 0)
        return {};
    return qr->Lookup(QStringLiteral("id"), {id}, QStringLiteral("name")).toString();
}

// Runs the whole status cycle on one snapshot of the buffer, so the alert, the run handling and
// the notices of one tick agree with each other even if the service writes meanwhile.
void TServiceFollower::ActivityBSTimerTimer()
{
    if (!GV.cnSQLite || !GV.cnSQLite->Connected() || !pBSThread.IsOpen() || GV.IsMyCleanedUpAlready)
        return;
    const TStatusLines status = ReadStatusLines(ReadBuffer(pBSThread));
    const QStringList &lines = status.head;
    // The run handling below indexes many lines with [], which requires them to exist; a shorter
    // buffer ends the tick here.
    if (lines.size() < kBSThreadMinLines)
        return;

    // The alert texts are refreshed before the task id is looked at, so they follow the buffer
    // even on ticks where no task is reported.
    window_.ApplyAlertTexts(AlertTextsFromStatus(lines));
    window_.ShowActionAfterAllTasks(GetGlobalVar(kVarActionAfterAllTasks));

    int id = -1;
    // A task id that is no number is traced together with the id stored in the catalogue, then
    // replaced by -1 in the buffer. The next tick therefore finds a valid line and does not trace
    // the same problem again.
    if (!followIntLine(lines[BSLine::TaskId], id)) {
        TraceLog(kBufferLineBreak + QStringLiteral("<<< SL[0] problem: SL.Text=\"") + status.text + QLatin1Char('"'));
        QString stored;
        // The stored id is wanted only for the trace, so a failed read must not keep the buffer
        // line from being reset.
        try {
            stored = GetParam(QStringLiteral("CurTaskId"), QString());
        } catch (const QKError &) {
        }
        TraceLog(QStringLiteral("param CurTaskId in DB=") + stored);
        SetBSThreadLine(BSLine::TaskId, QStringLiteral("-1"));
        // The failed parse left 0 in id, which would pass the test below as a task.
        id = -1;
    }
    if (id == -1)
        return;

    // A run state other than these two changes nothing; the tick has then refreshed only the alert
    // and the action after all tasks.
    const QString runState = lines[BSLine::RunState];
    if (runState == kRunStarted)
        runStarted(id, status);
    else if (runState == kRunEnded)
        runEnded(id, status);
}

// Called on every tick while the run lasts, not just on the first, so the steps that must happen
// once are guarded by the state or by what the window already shows.
void TServiceFollower::runStarted(int id, const TStatusLines &status)
{
    const QStringList &lines = status.head;
    state_.CurTask_inBSThread = id;
    // The node is marked once per run. When the window cannot mark it, runningNode stays -1 and
    // the next tick tries again.
    if (state_.runningNode == -1 && window_.MarkRunningNode(id)) {
        state_.runningNode = id;
        state_.animationFrame = 0;
        window_.RepaintNode(id);
        window_.SetAnimationTimer(true);
    }

    const int focused = window_.FocusedTaskId();
    // The button offers cancelling when the running task has the focus and is reset when nothing
    // has it. With another task focused it is left alone here, while the pause item is enabled for
    // the running task alone.
    if (focused == id)
        window_.SetRunButtonCancel(true);
    else if (focused == -1)
        window_.SetRunButtonCancel(false);
    window_.SetPauseItemEnabled(focused == id);

    // The pause line has its own size test, so a buffer without it counts as not paused.
    state_.pausedNow = lines.size() > BSLine::Paused && lines[BSLine::Paused] == QLatin1String("1");
    // Captions and tray change only when the pause state differs from what was last shown, which
    // keeps the repeated ticks from setting them over and over.
    if (state_.pausedNow != state_.pausedShown) {
        if (state_.pausedNow) {
            window_.SetPauseCaptions(Tr(QStringLiteral("[364]Продолжить")));
            window_.SetTrayAnimating(false);
            window_.ShowTrayPaused(true);
        } else {
            window_.SetPauseCaptions(Tr(QStringLiteral("[673]пауза")));
            window_.ShowTrayPaused(false);
            window_.SetTrayAnimating(true);
        }
        state_.pausedShown = state_.pausedNow;
    }
    // Covers the start of an ordinary run: neither flag is set, the block above is skipped, and
    // the tray would otherwise stay idle.
    if (!state_.pausedNow && !window_.TrayAnimating())
        window_.SetTrayAnimating(true);

    // Opens the alert unless the user closed it, it is already up or a display limit is in force.
    // The ShowHint parameter decides how: 1 passes a limit of 0, 5 passes 5, and 0 or less opens
    // nothing. A value that is unreadable or no number counts as 1.
    if (!state_.alertClosedByUser && !window_.AlertShowing() && window_.AlertDisplayLimit() == 0) {
        // Errors of the alert stay inside this block so that the log refresh below still takes
        // place.
        try {
            window_.CloseAlert(false);
            int showHint = 1;
            try {
                showHint = followIntOr(GetParam(QStringLiteral("ShowHint"), QStringLiteral("1")), 1);
            } catch (const QKError &) {
            }
            if (showHint == 1)
                window_.ShowAlert(0);
            else if (showHint > 1)
                window_.ShowAlert(showHint);
        } catch (...) {
        }
    }

    RefreshLogRecords(status);
}

void TServiceFollower::runEnded(int id, const TStatusLines &status)
{
    const QStringList &lines = status.head;
    // Kept as text, because the end of this method compares it with the buffer's line as it is by
    // then.
    const QString line0 = lines[BSLine::TaskId];
    TraceLog(QStringLiteral("DM.ActivityBSTimer: One-time actions after completing previous task: SL[0]=task_id=") + line0);
    state_.CurTask_inBSThread = -1;
    TraceLog(QStringLiteral("DM.ActivityBSTimerTimer, set CurTask_inBSThread:=-1, SL[0]=") + line0 +
             QStringLiteral(", SL[1]=") + lines[BSLine::RunState]);

    window_.SetTrayAnimating(false);
    window_.ShowTrayIdle();
    // Clears the node that was marked, which is not necessarily there: when marking never
    // succeeded, runningNode is still -1 and there is nothing to restore.
    if (state_.runningNode != -1) {
        window_.UnmarkRunningNode(state_.runningNode);
        window_.RepaintNode(state_.runningNode);
        state_.runningNode = -1;
    }
    window_.SetAnimationTimer(false);
    window_.SetRunButtonCancel(false);
    window_.SetPauseItemEnabled(false);
    if (window_.AlertShowing())
        window_.CloseAlert(true);

    showNotices(id, status);

    // Only the end just handled is marked done: a run the service started
    // meanwhile keeps its id.
    SetBSThreadLineWhen(BSLine::TaskId, QStringLiteral("-1"), [&line0](const QStringList &now) {
        return now[BSLine::TaskId] == line0 && now[BSLine::RunState] == kRunEnded;
    });
    TraceLog(QStringLiteral("DM.ActivityBSTimer: set SL[0]:=-1 // task_id"));
    // pausedShown is left as it is. If the run ended while paused, it remains true, so the first
    // tick of the next unpaused run sees a difference and puts the pause captions back.
    state_.pausedNow = false;

    // With the queue empty, the question about what to do after all tasks no longer applies. The
    // close is queued, so the box closes from the event loop and not in the middle of this tick.
    if (window_.AfterAllTasksQuestionOpen() && IsQueueEmpty())
        if (QObject *box = platform::FindWindowByClassName(QStringLiteral("TCustomBoxForm")))
            QMetaObject::invokeMethod(box, "close", Qt::QueuedConnection);
}

// The task's and the group's notice are independent: one ended run may leave both, one or none,
// and an empty notice line means none. The second argument of AddNotice is 1 for a task and 0 for
// a group, the same values FocusedTaskType uses.
void TServiceFollower::showNotices(int id, const TStatusLines &status)
{
    const QStringList &lines = status.head;
    const QString taskNotice = lines[BSLine::TaskNotice];
    if (!taskNotice.isEmpty()) {
        window_.AddNotice(taskName(id), 1, followIntOr(lines[BSLine::TaskStatus], 0), taskNotice,
                          status.LogText().toString());
        window_.ShowNotices();
    }
    const QString groupNotice = lines[BSLine::GroupNotice];
    if (!groupNotice.isEmpty()) {
        const QString base64 = lines[BSLine::GroupLogBase64];
        // A group id that is no number becomes -1, for which taskName gives an empty name; the
        // notice is still added.
        window_.AddNotice(taskName(followIntOr(lines[BSLine::GroupId], -1)), 0,
                          followIntOr(lines[BSLine::GroupStatus], 0), groupNotice,
                          base64.isEmpty() ? QString() : Base64Decode(base64));
        window_.ShowNotices();
    }
}

// Updates the visible log only when the focused node is the running task or the group it runs in.
// Until the service has written a task log id there is nothing to refresh, for a group either.
void TServiceFollower::RefreshLogRecords(const TStatusLines &status)
{
    const QStringList &lines = status.head;
    if (state_.CurTask_inBSThread == -1 || lines.value(BSLine::LogId).isEmpty())
        return;
    // Errors are dropped here because the refresh is repeated on the following ticks of the run.
    try {
        const int focused = window_.FocusedTaskId();
        if (focused == -1)
            return;
        if (window_.FocusedTaskType() == 1) {
            if (focused == state_.CurTask_inBSThread) {
                const TLogRowUpdate row = LogRowFromTaskLines(status);
                if (row.rowId != -1)
                    window_.RefreshLogRec(row);
            }
        } else if (window_.FocusedTaskType() == 0) {
            int groupId = 0, groupLog = 0;
            if (followIntLine(lines.value(BSLine::GroupId), groupId) && groupId == focused &&
                followIntLine(lines.value(BSLine::GroupLogId), groupLog))
            {
                // Lives in this scope so that the decoded log lasts as long as the call that uses
                // it.
                QString groupText;
                window_.RefreshLogRec(LogRowFromGroupLines(lines, groupText));
            }
        }
    } catch (...) {
    }
}

void TServiceFollower::AnimateTask()
{
    ++state_.animationFrame;
    // With four images the frames go 0, 1, 2, 3, 0; with the default of one the counter returns to
    // 0 on each tick.
    if (state_.animationFrame >= state_.animationFrames)
        state_.animationFrame = 0;
    if (state_.runningNode != -1)
        window_.RepaintNode(state_.runningNode);
}

void TServiceFollower::CheckPoruchenia()
{
    // The flag stops a nested tick: if carrying out an order lets the timer fire again, the inner
    // call returns instead of starting a second batch.
    if (!IsSharedMemoryOpen() || ordersBusy_)
        return;
    ordersBusy_ = true;
    // Declared outside the try block so that the handler can trace the batch that failed.
    QStringList lines;
    try {
        const QString text = TakeOrders();
        if (!text.isEmpty()) {
            lines = SplitTextLines(text);
            if (IsDiagnosticMode())
                TraceLog(QStringLiteral("DM.CheckPoruch: SL.count=%1").arg(lines.size()));
            for (int i = 0; i < lines.size(); ++i)
                carryOutOrder(i, lines[i]);
        }
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("<<< DM.CheckPoruchenia Exception: ") + followExceptionText(e));
        TraceLog(QStringLiteral("<<< SL.text=") + JoinTextLines(lines));
        // An exception abandons the rest of the batch. Emptying the buffer keeps the next tick
        // from meeting the same orders again.
        WriteBuffer(pPoruchenia, QString());
        QThread::msleep(10);
    }
    ordersBusy_ = false;
}

// An order is one line that starts with its kind and carries named values. The time limit is
// checked first, then the task id, and only then is the kind looked at, so an order that fails a
// check touches no window. i serves the trace alone.
void TServiceFollower::carryOutOrder(int i, const QString &line)
{
    const QString n = QString::number(i);
    const QString limit = GetVal(line, QStringLiteral("TimeLimit"));
    if (!IsFloatNumeric(limit)) {
        TraceLog(QStringLiteral("<<< DM.CheckPoruchenia. Not IsFloatNumeric(") + limit + QStringLiteral("), SL[") + n +
                 QStringLiteral("]=") + line + QStringLiteral(", st_float=") + limit);
        return;
    }
    // The limit is a day number on the same scale as NowDT. An order is still carried out at
    // exactly its limit and skipped once the clock is past it.
    if (NowDT() > MyStrToFloat(limit)) {
        TraceLog(QStringLiteral("DM.CheckPoruch: SL[") + n + QStringLiteral("]=") + line +
                 QStringLiteral(", timeout! Skipped .."));
        return;
    }
    if (IsDiagnosticMode())
        TraceLog(QStringLiteral("DM.CheckPoruch: SL[") + n + QStringLiteral("]=") + line);

    // The garbage order concerns no task, so it alone may come without a task_id.
    const bool garbage = line.startsWith(kOrderRefreshGarbage);
    int taskId = -1;
    if (!garbage && !followIntLine(GetVal(line, QStringLiteral("task_id")), taskId)) {
        TraceLog(QStringLiteral("<<< DM.CheckPoruchenia. task_id is no number, SL[") + n + QStringLiteral("]=") +
                 line + QStringLiteral(". Skipped .."));
        return;
    }

    if (line.startsWith(kOrderRefreshStarted)) {
        TraceLog(QStringLiteral("DM.CheckPoruch: RefreshStarted found, i=") + n);
        const int focused = window_.FocusedTaskId();
        // The planned runs on show belong to the focused task, so an order for any other task is
        // traced and dropped.
        if (focused == -1) {
            TraceLog(QStringLiteral("DM.CheckPoruch: RefreshStarted, i=") + n +
                     QStringLiteral(", No selected task(s). Skipped.."));
        } else if (focused != taskId) {
            TraceLog(QStringLiteral("DM.CheckPoruch:  RefreshStarted, i=") + n +
                     QStringLiteral(", Current task is not selected. Skipped.."));
        } else {
            TraceLog(QStringLiteral("DM.CheckPoruch: RefreshStarted, our task is selected"));
            const int res = RefreshStarted(taskId);
            TraceLog(QStringLiteral("DM.CheckPoruch: RefreshStarted, i=") + n +
                     (res == 1 ? QStringLiteral(", = OK") : QStringLiteral(", res=%1, no refresh").arg(res)));
        }
    }
    if (line.startsWith(kOrderRefreshTask)) {
        TraceLog(QStringLiteral("DM.CheckPoruch: RefreshTask found, i=") + n);
        if (RefreshTask_InTree(taskId))
            TraceLog(QStringLiteral("DM.CheckPoruch: RefreshTask i=") + n + QStringLiteral(", = OK"));
        else
            TraceLog(QStringLiteral("DM.CheckPoruch: i=") + n + QStringLiteral(", no refresh"));
    }
    if (line.startsWith(kOrderRefreshBackups)) {
        TraceLog(QStringLiteral("DM.CheckPoruch: RefreshBackups found, i=") + n);
        int backupId = 0;
        if (!followIntLine(GetVal(line, QStringLiteral("backup_id")), backupId)) {
            TraceLog(QStringLiteral("<<< DM.CheckPoruchenia. backup_id is no number, SL[") + n + QStringLiteral("]=") +
                     line + QStringLiteral(". Skipped .."));
            return;
        }
        const bool deleted = GetVal(line, QStringLiteral("isDeleted")) == QLatin1String("1");
        const int res = RefreshBackups(backupId, taskId);
        // For a deleted backup the expected answer is 0, for an existing one 1. isDeleted decides
        // only which trace line is written; the refresh itself is the same.
        if ((res == 1 && !deleted) || (res == 0 && deleted))
            TraceLog(QStringLiteral("DM.CheckPoruch: i=") + n + QStringLiteral(", = OK") +
                     (deleted ? QStringLiteral(" (isDeleted)") : QString()));
        else
            TraceLog(QStringLiteral("DM.CheckPoruch: i=") + n + QStringLiteral(", res=%1").arg(res));
    }
    if (garbage) {
        TraceLog(QStringLiteral("DM.CheckPoruch: RefreshGarbage found, i=") + n);
        // The order has an effect only while that window exists; otherwise it passes without a
        // further trace.
        if (QObject *form = platform::FindWindowByClassName(QStringLiteral("TGarbageForm"))) {
            platform::SendWindowMessage(form, MESS_RefreshGarbage);
            TraceLog(QStringLiteral("DM.CheckPoruch: i=") + n + QStringLiteral(", = OK"));
        }
    }
}

// Compares the planned runs on show with the time table stored for the task and updates the first
// row whose Started value differs. It returns at once after that, so one call changes one row at
// most.
int TServiceFollower::RefreshStarted(int taskId)
{
    // Tested before the query and again after it: if the focus or the tab has changed in between,
    // the rows on show belong to something else and must not be touched.
    const auto stillOurs = [&] { return window_.FocusedTaskId() == taskId && window_.PlannedRunsTabActive(); };
    if (!stillOurs())
        return -1;
    int result = -1;
    try {
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(GV.cnSQLite, QStringLiteral("SELECT TimeTable FROM Tasks WHERE id=%1").arg(taskId), true, qr, true,
                  false);
        TMassTimeTable stored;
        // A task without a stored row leaves the table empty, so nothing matches and the result is
        // 0.
        if (!qr->IsEmpty())
            ParseTimeTable(BLOB_to_TEXT(*qr, QStringLiteral("TimeTable")), stored);
        if (!stillOurs())
            return result;
        result = 0;
        // Times are compared as formatted text and not as floating-point day numbers, where a tiny
        // rounding difference would make equal moments look different.
        const auto shortText = [](TDateTime dt) { return LDateTimeToStr(true, dt); };
        for (int i = 0; i < window_.PlannedRunsCount(); ++i) {
            const TPlannedRunRow row = window_.PlannedRun(i);
            const QString rowTime = shortText(row.dt);
            for (const TTimeTable &run : stored) {
                // A row matches a stored run by event type and time; only then does a different
                // Started value count as a change.
                if (run.EvType == row.EvType && shortText(run.dt) == rowTime && run.Started != row.Started) {
                    window_.SetPlannedRunStarted(i, run.Started);
                    return 1;
                }
            }
        }
    } catch (...) {
    }
    // After an exception this tells how far the work got: -1 before the comparison began, 0 once
    // it had.
    return result;
}

// Reads the task's row afresh from the catalogue, without the BLOB columns, and passes it to the
// node. False means that the row is gone or that the window did not refresh a node.
bool TServiceFollower::RefreshTask_InTree(int taskId)
{
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(GV.cnSQLite,
              QStringLiteral("SELECT ") + FieldListWithoutBLOB_Tasks + QStringLiteral(" FROM Tasks WHERE id=%1").arg(taskId),
              true, qr, true, false);
    if (qr->IsEmpty())
        return false;
    return window_.RefreshTaskNode(taskId, *qr);
}

// The task list and the tree node are refreshed whichever task has the focus; the backups list
// only when it shows this task. For another task, or after an exception, the result is -1.
int TServiceFollower::RefreshBackups(int backupId, int taskId)
{
    try {
        window_.RequeryTasks();
        RefreshTask_InTree(taskId);
        if (window_.FocusedTaskId() == taskId)
            return window_.RequeryBackups(backupId);
    } catch (...) {
    }
    return -1;
}
