/*
 * Turns two kinds of event into work for tasks that run by their own schedule: a connected
 * removable disk, and planned runs whose time went by. Both walk the rows of the same query and
 * pass over groups that hold no tasks. The disk path parses the schedule code, queues a postponed
 * run for each matching event and writes the events history back to the row. The missed-run path
 * writes nothing to the catalogue; it fills a list for the caller, at most one item per row.
 */
#include "catalogue/stores/EventRuns.h"
#include "catalogue/stores/BackupCounts.h"
#include "catalogue/engine/BlobText.h"
#include "catalogue/engine/RunSQLite.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/display/ScheduleDisplay.h"
#include "foundation/service/PostponedRuns.h"
#include "foundation/service/QueueText.h"
#include "foundation/stored/ColumnErrors.h"
#include "foundation/stored/EventsHistory.h"
#include "foundation/stored/JsonMembers.h"
#include "foundation/stored/ScheduleCode.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"

#include <cmath>

namespace {

QString field(const TSQLiteQuery &qr, const char *name) { return qr.FieldByName(QLatin1String(name)).AsString(); }

// A group without tasks has nothing to run.
bool hasSomethingToRun(TSQLiteConnection *cn, const TSQLiteQuery &qr)
{
    // TaskType 0 is a group. The tasks are counted for groups alone, so an ordinary task costs no
    // extra query.
    return qr.FieldByName(QStringLiteral("TaskType")).AsInteger() != 0
           || CountTasksInGroup(cn, qr.FieldByName(QStringLiteral("id")).AsInteger()) > 0;
}

// "ExpiredAction" and "PauseBeforeRunExpired" of the main schedule, both 0
// when absent.
void expiredHandling(const QString &raspisCode, int &action, int &pause)
{
    // Set before the first exit, so a blank schedule gives action 0 and is passed over when the
    // caller asks for action 2.
    action = pause = 0;
    if (raspisCode.trimmed().isEmpty())
        return;
    TJSON code;
    QString error;
    // A broken code raises instead of counting as 0; GetExpiredItems catches this for the one row
    // and goes on.
    if (!ParseJSON(raspisCode, code, &error))
        throw QKError(QStringLiteral("The schedule code is %1: %2").arg(error, TextForError(raspisCode)));
    const TJSON &byTime = JSONMember(code, "ByTime");
    if (!byTime.is_object())
        return;
    action = JSONInt(byTime, "ExpiredAction", 0);
    pause = JSONInt(byTime, "PauseBeforeRunExpired", 0);
}

} // namespace

std::unique_ptr<TSQLiteQuery> SelectScheduledTasks(TSQLiteConnection *cn)
{
    std::unique_ptr<TSQLiteQuery> qr;
    // A child of a scheduled group is left out, so only the group's own row can start it here. NOT
    // EXISTS also lets a row through when the parent's flag is NULL, because NULL=1 is not true.
    RunSQLite(cn,
              QStringLiteral("SELECT id, Name, TaskType, IsScheduled, RaspisCode, TimeTable, IsScheduledSmall, "
                             "RaspisCodeSmall, EventsHistory FROM Tasks WHERE IsEnabled=1 AND IsScheduled=1 AND "
                             "(parent_id=-1 OR NOT EXISTS(SELECT id FROM Tasks t WHERE t.id=Tasks.parent_id "
                             "AND t.IsScheduled=1)) ORDER BY sort"),
              true, qr, true, false);
    return qr;
}

// Goes through the device events in order. history is both input and output: each match updates
// it, so the next event, or the next schedule of the same task, is judged by the new date.
bool ProcessRaspis(int taskId, const QString &taskName, quint8 taskType, bool isScheduleFull,
                   const QString &raspisCode, const QString &volumeName, QString &history, TDateTime moment)
{
    const TScheduleCode code = ParseScheduleCode(raspisCode);
    bool matched = false;
    for (const TScheduleItem &event : code.Events) {
        if (event.EvType != ekDeviceInserted)
            continue;
        const bool anyDrive = event.DeviceInsertOn == kAnyRemovableDrive;
        // For "any drive" the label is compared with itself and so passes. Otherwise case is
        // ignored: an event on "Backup" matches the label "BACKUP".
        const QString device = anyDrive ? volumeName : event.DeviceInsertOn;
        if (device.compare(volumeName, Qt::CaseInsensitive) != 0)
            continue;
        // The whole part of the date is the day: a last date of 45000.9 blocks a moment of
        // 45000.95 but not one of 45001.1. The date is kept per kind of event and not per label,
        // so a run for one disk counts for the others too.
        if (event.OnlyOneTime && !history.isEmpty()
            && std::floor(ReadLastDate_Event(history, ekDeviceInserted)) >= std::floor(moment))
            continue;
        // A pause of 0 is queued as 1; other values pass unchanged.
        const int pause = event.PauseBefore == 0 ? 1 : event.PauseBefore;
        QString text = JSONItem_toStr(event, false);
        if (anyDrive)
            text += QStringLiteral(". ") + Tr(QStringLiteral("[997]Имя диска")) + QStringLiteral(": ") + volumeName;
        const QString startInfo =
            Pack_StartInfoJSON(kEvDriveConnected, text, false, isScheduleFull, QString(), 0, volumeName);
        AddToPostponed(taskId, taskType, taskName, pause, startInfo);
        history = WriteLastDate_Event(history, ekDeviceInserted, moment);
        UpdateBlobText(GV.cnSQLite, QStringLiteral("Tasks"), QStringLiteral("EventsHistory"),
                       QStringLiteral("id=%1").arg(taskId), history, false);
        matched = true;
    }
    return matched;
}

void CheckRunTask_OnDeviceInsert(const QString &volumeName, TDateTime moment)
{
    TraceLog(QStringLiteral("CheckRunTask_OnDeviceInsert (begin), VolumeName=") + volumeName);
    TSQLiteConnection *cn = GV.cnSQLite;
    if (volumeName.isEmpty() || cn == nullptr || !cn->Connected())
        return;
    const std::unique_ptr<TSQLiteQuery> qr = SelectScheduledTasks(cn);
    for (qr->First(); !qr->Eof(); qr->Next()) {
        if (!hasSomethingToRun(cn, *qr))
            continue;
        const int id = qr->FieldByName(QStringLiteral("id")).AsInteger();
        const QString name = field(*qr, "Name");
        const quint8 taskType = qr->FieldByName(QStringLiteral("TaskType")).AsByte();
        const bool hasSecond = field(*qr, "IsScheduledSmall") == QLatin1String("1");
        QString history = field(*qr, "EventsHistory");
        // The second schedule is tried only when the main one queued nothing, which includes an
        // event held back by its once-a-day rule. Both calls share history.
        if (!ProcessRaspis(id, name, taskType, hasSecond, field(*qr, "RaspisCode"), volumeName, history, moment)
            && hasSecond)
            ProcessRaspis(id, name, taskType, false, field(*qr, "RaspisCodeSmall"), volumeName, history, moment);
    }
    TraceLog(QStringLiteral("CheckRunTask_OnDeviceInsert (end), VolumeName=") + volumeName);
}

void CheckRunTask_OnDeviceInsert(const QString &volumeName) { CheckRunTask_OnDeviceInsert(volumeName, NowDT()); }

void GetExpiredItems(int expiredAction, TExpiredItems &items, TDateTime moment)
{
    items.clear();
    TSQLiteConnection *cn = GV.cnSQLite;
    const std::unique_ptr<TSQLiteQuery> qr = SelectScheduledTasks(cn);
    for (qr->First(); !qr->Eof(); qr->Next()) {
        // One task with a broken schedule or timetable must not hide the others' missed runs.
        try {
            if (!hasSomethingToRun(cn, *qr))
                continue;
            int action = 0, pause = 0;
            expiredHandling(field(*qr, "RaspisCode"), action, pause);
            if (action != expiredAction)
                continue;
            TMassTimeTable runs;
            ParseTimeTable(BLOB_to_TEXT(*qr, QStringLiteral("TimeTable")), runs);
            const int ix = ExpiredRunIndex(runs, moment);
            // A negative index means that no run of this row counts as missed.
            if (ix < 0)
                continue;
            TExpiredItem item;
            item.id = qr->FieldByName(QStringLiteral("id")).AsInteger();
            item.Name = field(*qr, "Name");
            item.TaskType = qr->FieldByName(QStringLiteral("TaskType")).AsByte();
            item.PlannedDT = runs[ix].dt;
            item.PauseBeforeRunExpired = pause;
            item.EvType = runs[ix].EvType;
            item.ThisBackupType = runs[ix].ThisBackupType;
            item.ix_TimeTable = ix;
            // Appended last, after every column was read, so a row that raises leaves no
            // half-filled item in the list.
            items.append(item);
        } catch (const ESQLiteError &) {
            throw; // the catalogue itself fails: no use going on
        } catch (const std::exception &e) {
            TraceLog(QStringLiteral("! GetExpiredItems: the missed runs of id=%1 were not read: %2")
                         .arg(qr->FieldByName(QStringLiteral("id")).AsString(), ExceptionMessage(e)));
        }
    }
}

// The clock is read once, so all rows are judged against the same moment.
void GetExpiredItems(int expiredAction, TExpiredItems &items) { GetExpiredItems(expiredAction, items, NowDT()); }
