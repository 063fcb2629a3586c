/*
 * Turns the user's answer for a missed run into a queue entry and an updated timetable, and makes
 * the texts that describe the run. The list is filled first; its items then supply the cell texts
 * and, once answered, go to ApplyExpiredChoice. That one queues a chosen run with its packed start
 * text, then reads the timetable afresh from Tasks, changes it and stores it. No state is kept
 * here between calls.
 */
#include "catalogue/stores/MissedRunChoices.h"

#include "catalogue/engine/BlobText.h"
#include "catalogue/stores/EventRuns.h"
#include "catalogue/stores/RunQueue.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/stores/TimeTableStore.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/Translate.h"

namespace {

QString expiredLowerFirst(QString text)
{
    // An empty text has no character 0 to change.
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

} // namespace

bool InitExpiredTasks(TExpiredItems &items, TDateTime moment)
{
    items.clear();
    GetExpiredItems(2, items, moment);
    TraceLog(QStringLiteral("   ExpiredTaskForm.Init, Length(ExpiredTasks)=%1").arg(items.size()));
    return !items.isEmpty();
}

QString ExpiredTypeText(const TExpiredItem &item)
{
    return item.TaskType == 0 ? Tr(QStringLiteral("[53]Группа")) : Tr(QStringLiteral("[12]Задание"));
}

QString ExpiredTimeText(const TExpiredItem &item)
{
    QString text = LDateTimeToStr(true, item.PlannedDT);
    if (item.TaskType == 1)
        text += GetBackupType_st(item.ThisBackupType);
    return text.trimmed();
}

QString ExpiredStartInfo(const TExpiredItem &item)
{
    QString text = Tr(QStringLiteral("[631]Просроченное задание (%s: %s)"));
    // The two placeholders are filled one by one, and a translation with fewer of them is still
    // used: with none the text stays as it is, with one only the label is put in.
    const int first = text.indexOf(QStringLiteral("%s"));
    if (first >= 0) {
        text.replace(first, 2, expiredLowerFirst(Tr(QStringLiteral("[611]Плановое время"))));
        const int second = text.indexOf(QStringLiteral("%s"), first + 1);
        if (second >= 0)
            text.replace(second, 2, LDateTimeToStr(true, item.PlannedDT) + GetBackupType_st(item.ThisBackupType));
    }
    return Pack_StartInfoJSON(item.EvType, text, false, item.ThisBackupType == 1, QString(), item.PlannedDT, QString());
}

void ApplyExpiredChoice(TSQLiteConnection *cn, const TExpiredItem &item, int choice, TDateTime moment)
{
    if (choice != ecRun && choice != ecSkip)
        return;
    // Queued outside the try block: an exception from here reaches the caller, while the
    // timetable's failures below are only traced and leave the queue entry standing.
    if (choice == ecRun)
        PutToQueue(cn, item.id, item.Name, ExpiredStartInfo(item), item.TaskType);
    try {
        std::unique_ptr<TSQLiteQuery> qr;
        if (!RunSQLite(cn, QStringLiteral("SELECT id, TimeTable FROM Tasks WHERE id=%1").arg(item.id), true, qr, false,
                       false) ||
            qr->RecordCount() != 1) {
            TraceLog(QStringLiteral("! The timetable of task_id=%1 is not read; left unchanged").arg(item.id));
            return;
        }
        TMassTimeTable mass;
        ParseTimeTable(BLOB_to_TEXT(*qr, QStringLiteral("TimeTable")), mass);
        // The index dates from when the list was filled and the timetable has just been read
        // again, so it is checked against the present length. The mark must come before
        // ForgetExpired, which would otherwise take the chosen run for an unstarted one.
        if (choice == ecRun && item.ix_TimeTable >= 0 && item.ix_TimeTable < mass.size())
            mass[item.ix_TimeTable].Started = Waiting_st + QStringLiteral("...");
        ForgetExpired(mass, moment);
        SaveTimeTable(cn, item.id, mass);
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("! The timetable of task_id=%1 is not stored: %2").arg(item.id).arg(QString::fromUtf8(e.what())));
    }
}
