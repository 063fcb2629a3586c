// Planned runs, device events, missed runs and backup counts on real
// catalogues: what is stored is read back by python3 (zlib, json).
#include "catalogue/stores/BackupCounts.h"
#include "catalogue/engine/BlobText.h"
#include "catalogue/stores/EventRuns.h"
#include "catalogue/stores/PlannedRunsStore.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/stores/TimeTableStore.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/service/PostponedRuns.h"
#include "foundation/stored/JsonText.h"
#include "foundation/stored/PlannedRuns.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/Translate.h"

#include "support/CatalogueBuilder.h"
#include "support/PlannedRun.h"
#include "support/PythonJson.h"
#include "support/PythonZlib.h"
#include "support/QtInflate.h"
#include "support/ScheduleCodes.h"
#include "support/ScopedValue.h"
#include "support/ServiceLinkFixture.h"
#include "support/TestInstallation.h"

#include <sqlite3.h>

namespace {

// Plans runs from schedule codes into each task's stored timetable, and finds, postpones and
// counts from what is stored. DoCalc goes over the tasks in batches and CalcTimeTable_IfNeeded
// does one task; both keep past runs and replace those ahead of the given moment. Missed runs are
// read from the same timetables, while device events go to a postponed list held in memory. The
// cases pass a fixed Tuesday noon, so the expected dates and counts can be worked out by hand.
// Results are read back from the columns, the trace log or a second connection.
TDateTime PlanMoment() { return EncodeDateTime(2026, 3, 17, 12, 0); }

// Gives each case its own directory, installation and catalogue. cn_ owns the connection and
// GV.cnSQLite only borrows it, so the two must be set and cleared together.
class PlannedRunsStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        installation_ = std::make_unique<TestInstallation>(dir_);
        cn_ = MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        GV.cnSQLite = cn_.get();
        // The postponed list is global and could still hold entries of an earlier case.
        ClearPostponed();
        batchMs_ = DoCalcBatchMs;
    }
    void TearDown() override
    {
        // A case that stretches or shortens the batches puts them back, even when it fails.
        EXPECT_EQ(DoCalcBatchMs, batchMs_);
        ClearPostponed();
        // The global pointer goes first, so that it does not outlive the connection it points to.
        GV.cnSQLite = nullptr;
        cn_.reset();
        installation_.reset();
    }

    // Puts the schedule flag and code over whatever values holds under those names; the other
    // columns pass through unchanged.
    int scheduledTask(const QString &code, QVariantMap values = {})
    {
        values.insert(QStringLiteral("IsScheduled"), 1);
        values.insert(QStringLiteral("RaspisCode"), code);
        return AddTask(cn_.get(), values);
    }
    // Returns the raw column value, so a case can tell NULL from an empty list and see the stored
    // bytes. The name goes into the SQL as it is, and the row must exist.
    QVariant column(int id, const QString &name)
    {
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(cn_.get(), QStringLiteral("SELECT %1 FROM Tasks WHERE id=%2").arg(name).arg(id), true, qr, true, false);
        return qr->Fields(0).Value();
    }
    // Reads the list through the program's own reader, which takes the compressed and the plain
    // form alike.
    TMassTimeTable storedRuns(int id)
    {
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(cn_.get(), QStringLiteral("SELECT TimeTable FROM Tasks WHERE id=%1").arg(id), true, qr, true, false);
        TMassTimeTable runs;
        ParseTimeTable(BLOB_to_TEXT(*qr, QStringLiteral("TimeTable")), runs);
        return runs;
    }
    // The stored column inflated by python3's zlib.
    QByteArray inflatedByPython(int id)
    {
        const QString file = dir_.write(QStringLiteral("tt%1.bin").arg(id), column(id, QStringLiteral("TimeTable")).toByteArray());
        return PythonInflate(file);
    }
    QString trace() const { return QString::fromUtf8(dir_.read(QStringLiteral("trace.log"))); }

    TestDir dir_;
    std::unique_ptr<TestInstallation> installation_;
    std::unique_ptr<TSQLiteConnection> cn_;
    qint64 batchMs_ = 0; // the batch time the case found
};

// One text per run, such as "22.03.2026 18:00 t1". Start marks and event types are left out, so
// equal texts do not mean equal runs in every field.
QStringList RunTexts(const TMassTimeTable &runs)
{
    QStringList texts;
    for (const TTimeTable &r : runs)
        texts << MyDateTimeToStr(r.dt, false) + QStringLiteral(" t") + QString::number(r.ThisBackupType);
    return texts;
}

} // namespace

TEST_F(PlannedRunsStore, DoCalcPlansEachRowThatRunsByItsOwnSchedule)
{
    const QString daily = EveryNDaysCode(1, {FixedTimeItem("08:00"), FixedTimeItem("18:00")});
    const int plain = scheduledTask(daily);
    const int group = AddGroup(cn_.get(), QStringLiteral("Nightly"), {{"IsScheduled", 1}, {"RaspisCode", daily}});
    const int inGroup = scheduledTask(daily, {{"parent_id", group}});
    // The mark "x" makes this list recognisable: it must still be there afterwards, since a task
    // in a scheduled group is not planned by its own code.
    SaveTimeTable(cn_.get(), inGroup, {PlannedRun(EncodeDateTime(2026, 3, 1, 8, 0), 7, 2, QStringLiteral("x"))});
    const int freeGroup = AddGroup(cn_.get(), QStringLiteral("Manual"));
    const int inFreeGroup = scheduledTask(daily, {{"parent_id", freeGroup}});
    // An interval of 0 days cannot be planned. The failure must stay with this task, and the list
    // stored for it must survive.
    const int broken = scheduledTask(EveryNDaysCode(0, {FixedTimeItem("08:00")}));
    const TMassTimeTable brokenRuns = {PlannedRun(EncodeDateTime(2026, 3, 20, 8, 0), 5, 2)};
    SaveTimeTable(cn_.get(), broken, brokenRuns);
    // Full runs on Sundays at 18:00, differential ones every day at the same time.
    const int differential = scheduledTask(EveryNWeeksCode(1, {{QStringLiteral("7"), {FixedTimeItem("18:00")}}}),
                                           {{"BackupType", 2},
                                            {"IsScheduledSmall", 1},
                                            {"RaspisCodeSmall", EveryNDaysCode(1, {FixedTimeItem("18:00")})}});
    const int unscheduled = AddTask(cn_.get(), {{"RaspisCode", daily}});

    DoCalc(cn_.get(), PlanMoment());

    // At noon on the 17th only 18:00 is left of that day; with two runs on each day from the 18th
    // to the 21st that makes 1 + 4 * 2 = 9.
    EXPECT_EQ(storedRuns(plain).size(), 9);
    EXPECT_EQ(storedRuns(group).size(), 9);
    // This group has no schedule of its own, so the task inside follows its own code.
    EXPECT_EQ(storedRuns(inFreeGroup).size(), 9);
    EXPECT_EQ(storedRuns(inGroup).size(), 1); // the group's runs start it
    EXPECT_EQ(storedRuns(inGroup)[0].Started, QStringLiteral("x"));
    EXPECT_EQ(storedRuns(broken).size(), 1); // left as it was
    EXPECT_TRUE(column(unscheduled, QStringLiteral("TimeTable")).isNull());
    // The first Sunday is 22 March, and daily runs reach only to the 21st, as in the plain task's
    // list. All of them fall before the first full copy and are dropped, which leaves the five
    // Sundays.
    EXPECT_EQ(RunTexts(storedRuns(differential)),
              QStringList({"22.03.2026 18:00 t1", "29.03.2026 18:00 t1", "05.04.2026 18:00 t1", "12.04.2026 18:00 t1",
                           "19.04.2026 18:00 t1"})); // no differential run before the first full one

    const QByteArray text = inflatedByPython(plain);
    // The literal is split after \xBF because the "d" of "dt" is a hex digit and would be read as
    // part of the escape.
    EXPECT_TRUE(text.startsWith("\xEF\xBB\xBF" "dt=17.03.2026 18:00\r\nWeekday=2\r\nEvType=2\r\nStarted=\r\n"
                                "ThisBackupType=0\r\n\r\ndt=18.03.2026 08:00\r\n"))
        << text.left(120).toStdString();
    // The empty row stands between runs only; none follows the last one.
    EXPECT_TRUE(text.endsWith("dt=21.03.2026 18:00\r\nWeekday=6\r\nEvType=2\r\nStarted=\r\nThisBackupType=0\r\n"));

    const QString log = trace();
    EXPECT_TRUE(log.contains(QStringLiteral("DoCalc - begin. MemoryUsed: "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("    CalcTimeTable_IfNeeded, group_id=%1(Nightly)").arg(group)));
    EXPECT_TRUE(log.contains(QStringLiteral("    result: RaspisCode CalcTable=1, Length(mass)=9")));
    EXPECT_TRUE(log.contains(QStringLiteral("    result: combined, Length(mass_combined)=5")));
    EXPECT_TRUE(log.contains(QStringLiteral("! DoCalc: the planned runs of id=%1 were not computed").arg(broken)));
    EXPECT_TRUE(log.contains(QStringLiteral("DoCalc - end, ")));
    // The task inside the scheduled group is passed over before any trace about it is written.
    EXPECT_FALSE(log.contains(QStringLiteral("task_id=%1(").arg(inGroup)));

    // One task after it was saved: recomputed at a later moment, the runs
    // behind stay and nothing is planned twice.
    ASSERT_TRUE(CalcTimeTable_IfNeeded(cn_.get(), plain, EncodeDateTime(2026, 3, 18, 9, 0)));
    const TMassTimeTable again = storedRuns(plain);
    // Behind are 17.03 18:00 and 18.03 08:00. Ahead are 18:00 on the 18th and two runs a day from
    // the 19th to the 22nd, 1 + 4 * 2 = 9.
    ASSERT_EQ(again.size(), 11); // two behind, nine ahead
    EXPECT_EQ(MyDateTimeToStr(again[1].dt, false), QStringLiteral("18.03.2026 08:00"));
    EXPECT_EQ(MyDateTimeToStr(again[2].dt, false), QStringLiteral("18.03.2026 18:00"));
    EXPECT_EQ(MyDateTimeToStr(again.last().dt, false), QStringLiteral("22.03.2026 18:00"));
    // False means there was nothing to plan for this task; a schedule that cannot be computed is a
    // different outcome.
    EXPECT_FALSE(CalcTimeTable_IfNeeded(cn_.get(), inGroup, PlanMoment()));
    EXPECT_FALSE(CalcTimeTable_IfNeeded(cn_.get(), unscheduled, PlanMoment()));

    // inside a caller's transaction the runs go with it
    const int duplicated = scheduledTask(daily);
    cn_->StartTransaction();
    EXPECT_TRUE(CalcTimeTable_IfNeeded(cn_.get(), duplicated, PlanMoment()));
    // The function must leave the commit to its caller, or the rollback below could no longer take
    // the runs back.
    EXPECT_TRUE(cn_->InTransaction());
    cn_->Rollback();
    EXPECT_TRUE(column(duplicated, QStringLiteral("TimeTable")).isNull());
}

TEST(PlannedRunsSession, DoCalcStopsWhenTheSessionEnds)
{
    TestDir dir;
    TestInstallation installation(dir);
    auto cn = MakeTestCatalogue(dir.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
    LinkedService link;
    link.createAndOpen();
    const QString daily = EveryNDaysCode(1, {FixedTimeItem("08:00")});
    const int first = AddTask(cn.get(), {{"IsScheduled", 1}, {"RaspisCode", daily}});
    const int second = AddTask(cn.get(), {{"IsScheduled", 1}, {"RaspisCode", daily}});
    link.service().setVar(QStringLiteral("IsQueryEndSession"), QStringLiteral("1"));
    DoCalc(cn.get(), PlanMoment());
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn.get(), QStringLiteral("SELECT id, TimeTable IS NULL FROM Tasks ORDER BY id"), true, qr, true, false);
    EXPECT_EQ(qr->Fields(0).AsInteger(), first);
    // The first task is still written: the check comes after a task is done, and what was computed
    // is kept.
    EXPECT_EQ(qr->Fields(1).AsInteger(), 0);
    qr->Next();
    EXPECT_EQ(qr->Fields(0).AsInteger(), second);
    // The second task was not reached, so its column is still NULL.
    EXPECT_EQ(qr->Fields(1).AsInteger(), 1);
}

TEST_F(PlannedRunsStore, MissedRunsAreOfferedOnceAndForgotten)
{
    const QString daily = EveryNDaysCode(1, {FixedTimeItem("08:00")}, eaOffer);
    const int offered = scheduledTask(daily, {{"name", "Offered"}});
    const int atOnce = scheduledTask(EveryNDaysCode(1, {FixedTimeItem("08:00")}, eaRunAtOnce));
    const int orphan = scheduledTask(daily, {{"name", "Orphan"}, {"parent_id", 999}, {"sort", 5}}); // its group is gone
    const TDateTime moment = PlanMoment();
    // Two runs were missed, one has started and one is ahead. The started run is the latest past
    // one, so picking simply the last past run would give the wrong item.
    const TMassTimeTable runs = {
        PlannedRun(EncodeDateTime(2026, 3, 15, 8, 0), 7, 2),
        PlannedRun(EncodeDateTime(2026, 3, 16, 8, 0), 1, 3),
        PlannedRun(EncodeDateTime(2026, 3, 17, 8, 0), 2, 2, QStringLiteral("17.03.2026 08:00:03")),
        PlannedRun(EncodeDateTime(2026, 3, 18, 8, 0), 3, 2),
    };
    for (int id : {offered, atOnce, orphan})
        SaveTimeTable(cn_.get(), id, runs);
    AddGroup(cn_.get(), QStringLiteral("Empty"), {{"IsScheduled", 1}, {"RaspisCode", daily}}); // nothing to run

    TExpiredItems items;
    GetExpiredItems(eaOffer, items, moment);
    // Left out are the task that runs its missed runs at once and the group without tasks. The
    // task whose parent 999 does not exist is still offered.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].id, offered);
    EXPECT_EQ(items[0].Name, QStringLiteral("Offered"));
    // Index 1 is the latest past run without a start mark. Its EvType 3, unlike the 2 of its
    // neighbours, confirms that the item was filled from it.
    EXPECT_EQ(items[0].ix_TimeTable, 1);
    EXPECT_EQ(items[0].EvType, 3);
    EXPECT_EQ(items[0].PauseBeforeRunExpired, 1);
    EXPECT_DOUBLE_EQ(items[0].PlannedDT, runs[1].dt);
    EXPECT_EQ(items[1].id, orphan);

    TMassTimeTable stored = storedRuns(offered);
    // Changes only the list in memory, so it must be saved before the next query can see it. Past
    // runs without a mark get "-".
    ForgetExpired(stored, moment);
    SaveTimeTable(cn_.get(), offered, stored);
    GetExpiredItems(eaOffer, items, moment);
    // The items variable is reused, so one entry also shows that the earlier result was replaced.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].id, orphan);
    EXPECT_EQ(storedRuns(offered)[0].Started, QStringLiteral("-"));
    // The run ahead keeps its empty mark and will still start as planned.
    EXPECT_EQ(storedRuns(offered)[3].Started, QString());
}

// A task whose schedule or timetable does not read is left out with a trace
// line; the missed runs of the others are still offered.
TEST_F(PlannedRunsStore, BrokenRowsAreSkippedInMissedRuns)
{
    const QString daily = EveryNDaysCode(1, {FixedTimeItem("08:00")}, eaOffer);
    // Each broken row is wrong in one place only: here the code with a good timetable, below the
    // timetable with a good code.
    const int brokenCode = scheduledTask(QStringLiteral("{not json"), {{"name", "Code"}});
    const int brokenTable = scheduledTask(daily, {{"name", "Table"}});
    const int good = scheduledTask(daily, {{"name", "Good"}});
    const TMassTimeTable runs = {PlannedRun(EncodeDateTime(2026, 3, 16, 8, 0), 1, 3)};
    for (int id : {brokenCode, good})
        SaveTimeTable(cn_.get(), id, runs);
    // Written as text, since "never" is no date and could not come from a list of runs.
    UpdateBlobText(cn_.get(), QStringLiteral("Tasks"), QStringLiteral("TimeTable"), QStringLiteral("id=%1").arg(brokenTable),
                   QStringLiteral("dt=never\r\nWeekday=1\r\n"), true);

    TExpiredItems items;
    GetExpiredItems(eaOffer, items, PlanMoment());
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].id, good);
    for (int id : {brokenCode, brokenTable})
        EXPECT_TRUE(trace().contains(QStringLiteral("! GetExpiredItems: the missed runs of id=%1 were not read").arg(id)))
            << id;
}

TEST_F(PlannedRunsStore, DeviceEventsPostponeMatchingTasksOnceADay)
{
    // No pause, once a day, any disk; the next item waits 45 seconds, has no daily limit and names
    // one disk.
    const TScheduleItem anyDisk = EventItem(ekDeviceInserted, 0, true, "CONNECTED_DRIVE");
    const TScheduleItem backupDisk = EventItem(ekDeviceInserted, 45, false, "BackupDisk");
    const int any = scheduledTask(EventsCode({anyDisk}), {{"name", "Any"}});
    const int named = scheduledTask(EventsCode({backupDisk}), {{"name", "Named"}});
    // device events in both schedules: the main one matches, the second is not looked at
    const int both = scheduledTask(EventsCode({anyDisk}), {{"name", "Both"},
                                                            {"BackupType", 3},
                                                            {"IsScheduledSmall", 1},
                                                            {"RaspisCodeSmall", EventsCode({anyDisk})}});
    const int disabled = scheduledTask(EventsCode({anyDisk}), {{"IsEnabled", 0}});
    const TDateTime day1 = EncodeDateTime(2026, 3, 17, 10, 0);

    // The name is given in lower case although the schedule says "BackupDisk": the comparison
    // ignores case. The disabled task has a matching event and must stay out.
    CheckRunTask_OnDeviceInsert(QStringLiteral("backupdisk"), day1);
    TMassPostponed list = PostponedRuns();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].task_id, any);
    EXPECT_EQ(list[0].Ostalos_sec, 1); // a pause of 0 waits a second
    EXPECT_EQ(list[1].task_id, named);
    EXPECT_EQ(list[1].Ostalos_sec, 45);
    EXPECT_EQ(list[2].task_id, both);

    TJSON info;
    ASSERT_TRUE(ParseJSON(list[0].StartInfo, info));
    EXPECT_EQ(info["EvType"], 4);
    EXPECT_EQ(info["IsScheduleFull"], false);
    // The entry keeps the name as the event reported it, not as the schedule spells it.
    EXPECT_EQ(info["EvType4_settings"]["CONNECTED_DRIVE_VolumeName"], "backupdisk");
    const QString eventText = FromJSONText(info["EvType_text"].get<std::string>());
    EXPECT_TRUE(eventText.endsWith(QStringLiteral(". ") + Tr(QStringLiteral("[997]Имя диска")) + QStringLiteral(": backupdisk")))
        << eventText.toStdString();
    ASSERT_TRUE(ParseJSON(list[2].StartInfo, info));
    // This task also has a second schedule, so the flag tells which one matched: true for the main
    // one. The task with a single schedule gets false above.
    EXPECT_EQ(info["IsScheduleFull"], true);
    EXPECT_EQ(trace().count(QStringLiteral("Added to postponed: task_id=%1,").arg(both)), 1);

    const QString history = column(any, QStringLiteral("EventsHistory")).toString();
    // Python's json writes the same text again, so the history is valid JSON in that very layout,
    // apart from the kind of row ends.
    EXPECT_EQ(WithLF(history), PythonJsonRedump(history));
    EXPECT_TRUE(history.contains(QStringLiteral("\"LastDate\": \"17.03.2026\"")));
    EXPECT_TRUE(column(disabled, QStringLiteral("EventsHistory")).isNull());

    // the same day again: only the event without the once-a-day rule
    ClearPostponed();
    // 0.1 of a day is 2 hours 24 minutes, so this is 12:24 on the same date. The tasks limited to
    // once a day are held back by the date in their history.
    CheckRunTask_OnDeviceInsert(QStringLiteral("BACKUPDISK"), day1 + 0.1);
    list = PostponedRuns();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].task_id, named);

    // another disk the next day
    ClearPostponed();
    // A new date lets the once-a-day tasks run again; "Other" does not match the task that names
    // its disk.
    CheckRunTask_OnDeviceInsert(QStringLiteral("Other"), day1 + 1);
    list = PostponedRuns();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].task_id, any);
    EXPECT_EQ(list[1].task_id, both);
    EXPECT_TRUE(column(any, QStringLiteral("EventsHistory")).toString().contains(QStringLiteral("18.03.2026")));

    ClearPostponed();
    // The date is new here as well, so it is the empty name alone that keeps even the tasks for
    // any disk from being postponed.
    CheckRunTask_OnDeviceInsert(QString(), day1 + 2);
    EXPECT_TRUE(PostponedRuns().isEmpty());
}

TEST_F(PlannedRunsStore, BackupCountsAndSizes)
{
    // The counts start at 7 so that a zero proves they were written.
    const int diff = AddTask(cn_.get(), {{"BackupType", 2}, {"BackupsCountFull", 7}, {"BackupsCountSmall", 7}});
    const int sync = AddTask(cn_.get(), {{"BackupType", 4}, {"BackupsCountFull", 7}});
    const int full = AddTask(cn_.get(), {{"BackupType", 1}});
    UpdateBackupsCount(diff, cn_.get());
    EXPECT_EQ(column(diff, QStringLiteral("BackupsCountFull")).toInt(), 0);
    EXPECT_EQ(column(diff, QStringLiteral("BackupsCountSmall")).toInt(), 0);
    EXPECT_EQ(column(diff, QStringLiteral("BackupsSize")).toString(), QStringLiteral("0"));

    const int oldFull = AddBackup(cn_.get(), diff, {{"dtCreate", 46000.0}, {"DataSize", "100"}});
    AddBackup(cn_.get(), diff, {{"ThisBackupType", 2}, {"Backup_id_full", oldFull}, {"dtCreate", 46001.0}, {"DataSize", "5"}});
    // For an archive the ArchiveSize counts and the DataSize of 999 does not. The value is beyond
    // 32 bits, so the sum needs a wider type.
    const int newFull = AddBackup(cn_.get(), diff, {{"dtCreate", 46002.0}, {"IsArchive", 1}, {"DataSize", "999"},
                                                    {"ArchiveSize", "6000000000"}});
    for (int i = 0; i < 3; ++i)
        AddBackup(cn_.get(), diff, {{"ThisBackupType", 2}, {"Backup_id_full", newFull}, {"dtCreate", 46003.0 + i},
                                    {"DataSize", "10"}});
    AddBackup(cn_.get(), full, {{"DataSize", "42"}});
    AddBackup(cn_.get(), sync, {{"ThisBackupType", 4}});
    // An id of 0 recounts all tasks instead of one.
    UpdateBackupsCount(0, cn_.get());
    EXPECT_EQ(column(diff, QStringLiteral("BackupsCountFull")).toInt(), 2);
    // Three, not four: the differential copy on the older full one is not counted here, though its
    // size is in the sum.
    EXPECT_EQ(column(diff, QStringLiteral("BackupsCountSmall")).toInt(), 3);
    // 100 + 5 + 6000000000 + 3 * 10 = 6000000135.
    EXPECT_EQ(column(diff, QStringLiteral("BackupsSize")).toString(), QStringLiteral("6000000135"));
    EXPECT_EQ(column(full, QStringLiteral("BackupsCountFull")).toInt(), 1);
    EXPECT_EQ(column(full, QStringLiteral("BackupsSize")).toString(), QStringLiteral("42"));
    // A task of type 4 is left out of the recount: it has a copy, yet the old 7 and the NULL size
    // stay.
    EXPECT_EQ(column(sync, QStringLiteral("BackupsCountFull")).toInt(), 7);
    EXPECT_TRUE(column(sync, QStringLiteral("BackupsSize")).isNull());

    const int group = AddGroup(cn_.get(), QStringLiteral("G"));
    AddTask(cn_.get(), {{"parent_id", group}, {"name", "b"}});
    AddTask(cn_.get(), {{"parent_id", group}, {"name", "a"}});
    AddTask(cn_.get(), {{"parent_id", group}, {"name", "b"}});
    EXPECT_EQ(CountTasksInGroup(cn_.get(), group), 3);
    QString names;
    EnumerateElemZPT(cn_.get(), QStringLiteral("x"), QStringLiteral("SELECT name FROM Tasks WHERE parent_id=%1 ORDER BY sort").arg(group),
                     QStringLiteral("name"), QStringLiteral(" "), true, names);
    // The list goes on from the given "x", each name follows a comma and the given space, and the
    // second "b" is dropped because duplicates are refused.
    EXPECT_EQ(names, QStringLiteral("x, b, a"));
    EnumerateElemZPT(cn_.get(), QString(), QStringLiteral("SELECT name FROM Tasks WHERE parent_id=%1 ORDER BY sort").arg(group),
                     QStringLiteral("name"), QString(), false, names);
    // The names from the call before are replaced, not extended, and duplicates now stay.
    EXPECT_EQ(names, QStringLiteral("b,a,b"));
}

// Batches: each ends in a commit, so that between two of them the service
// can write to the file and sees the tasks done so far; a task whose row
// was read before the service wrote its start mark is read again and keeps
// the mark; a callback that answers false ends the calculation.
TEST_F(PlannedRunsStore, DoCalcCommitsBetweenBatchesAndStopsWhenAsked)
{
    // With no time allowed, a batch ends after each task, so the callback comes once per task.
    const ScopedValue oneTaskABatch(DoCalcBatchMs, 0);
    const QString kStarted = QStringLiteral("17.03.2026 08:00:05");
    const QString daily = EveryNDaysCode(1, {FixedTimeItem("08:00")});
    const int first = scheduledTask(daily);
    const int second = scheduledTask(daily);
    const int third = scheduledTask(daily);
    // A second connection to the same file; its writes would be refused if DoCalc still held a
    // write transaction during the callback.
    auto service = OpenTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")));
    int calls = 0;
    DoCalc(cn_.get(), PlanMoment(), [&] {
        ++calls;
        EXPECT_FALSE(cn_->InTransaction());
        // the service's own write goes through, and it reads the runs stored so far
        service->StartTransaction();
        service->ExecSQL(QStringLiteral("UPDATE Tasks SET Name='by the service' WHERE id=%1").arg(third));
        service->Commit();
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(service.get(), QStringLiteral("SELECT count(*) FROM Tasks WHERE TimeTable IS NOT NULL"), true, qr, true, false);
        // The first call sees one stored list and the second call two, so each task is committed
        // before the callback runs.
        EXPECT_EQ(qr->Fields(0).AsInteger(), calls);
        if (calls == 1) // the next task's run has started meanwhile
            SaveTimeTable(service.get(), second, {PlannedRun(EncodeDateTime(2026, 3, 17, 8, 0), 2, 2, kStarted)});
        return calls < 2;
    });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(storedRuns(first).size(), 4);
    // The mark was written after DoCalc had begun. Had the list been computed from the row as
    // first read, storing it would have wiped the mark out.
    EXPECT_EQ(storedRuns(second).value(0).Started, kStarted);
    // The second call answered false, so the third task was not planned, but the name the service
    // gave it stays.
    EXPECT_TRUE(column(third, QStringLiteral("TimeTable")).isNull());
    EXPECT_EQ(column(third, QStringLiteral("Name")).toString(), QStringLiteral("by the service"));
}

namespace {

// Runs from first on, step days apart; started ones carry a start text.
TMassTimeTable RunsEvery(TDateTime first, double step, int count, bool started, int type = 0)
{
    TMassTimeTable runs;
    for (int i = 0; i < count; ++i) {
        // Computed from first each time, so rounding does not add up over thousands of runs.
        const TDateTime dt = first + i * step;
        // The start text lies three seconds after the planned time: 08:00 gives 08:00:03.
        runs << PlannedRun(dt, DayOfTheWeek(dt), 2, started ? MyDateTimeToStr(dt + 3.0 / 86400, true) : QString(), type);
    }
    return runs;
}

// The list as planned an hour before the moment: past runs and runs ahead.
QString PlannedEarlier(TMassTimeTable past, const QString &code, TDateTime moment)
{
    // past is a copy, so the caller's list stays as it is. At 11:00 the runs from then on are
    // planned without marks, and the recomputation at noon has to keep those now past and replace
    // the rest.
    CalcTable(past, code, 0, moment - 1.0 / 24);
    return TimeTableText(past);
}

} // namespace

// A task's stored list is mostly past runs: the recomputation reads only
// what it needs of them and reuses their compressed text. Each case is also
// stored as plain text, which is computed from the whole parsed list: both
// must give the same text, and the one stored compressed is read by plain
// zlib. Lists in another form than the one written here fall back to the
// whole list.
TEST_F(PlannedRunsStore, RecomputingFromThePastRunsGivesTheWholeListsText)
{
    const TDateTime moment = PlanMoment();
    const QString everyMinute = EveryNDaysCode(1, {IntervalItem("1m")});
    const QString twoTimes = EveryNDaysCode(2, {FixedTimeItem("06:15"), FixedTimeItem("22:30")});
    const QString weekly = EveryNWeeksCode(2, {{QStringLiteral("1,3,5"), {FixedTimeItem("09:00")}},
                                               {QStringLiteral("6"), {IntervalItem("4h")}}});
    const QString monthly = EveryNMonthsCode(1, "1,15,last", {FixedTimeItem("23:59")});
    const QString sunday = EveryNWeeksCode(1, {{QStringLiteral("7"), {FixedTimeItem("18:00")}}});
    const QString hourly = EveryNDaysCode(1, {IntervalItem("1h")});
    // One run a minute for three days, 4320 in all: long enough for the past to make up most of
    // the stored text.
    const TMassTimeTable threeDays = RunsEvery(moment - 3, 1.0 / 1440, 3 * 1440, true);
    TMassTimeTable typed = RunsEvery(moment - 20, 1.0 / 24, 20 * 24, true, 2);
    // Every 168th hourly run becomes a full one, at indexes 0, 168 and 336, and the rest are
    // differential.
    for (qsizetype i = 0; i < typed.size(); i += 24 * 7)
        typed[i].ThisBackupType = 1;
    TMassTimeTable unordered = RunsEvery(moment - 2, 0.25, 12, false);
    // Steps of six hours from two days back put indexes 0 to 7 in the past. After the swap the run
    // 12 hours ahead stands at index 3 and the one 30 hours back at index 10.
    std::swap(unordered[3], unordered[10]); // a run ahead among the past ones
    unordered[11].Started = QStringLiteral("-");

    struct Case {
        const char *name;
        QString code;
        QString smallCode; // with backupType 2 or 3
        int backupType;
        QString stored;
        // Compared with the trace, so a case that quietly takes the slower way fails even if its
        // text is right.
        bool fromTail; // false: computed from the whole list
    };
    const QString typedText = TimeTableText(typed);
    // The altered texts, such as "Weekday=06" or a time with seconds, can be parsed but would be
    // written differently. Reusing them as stored would not give the text that the whole list
    // gives, so they must be computed in full.
    const QList<Case> cases = {
        {"every minute, runs ahead replaced", everyMinute, {}, 0, PlannedEarlier(threeDays, everyMinute, moment), true},
        {"every two days keeps the last run's rhythm", twoTimes, {}, 0,
         TimeTableText(RunsEvery(moment - 9.3, 2, 4, true)), true},
        {"every two weeks", weekly, {}, 0, TimeTableText(RunsEvery(moment - 17, 1, 15, true)), true},
        {"monthly", monthly, {}, 0, TimeTableText(RunsEvery(moment - 60, 15, 4, true)), true},
        {"once, as stored", OnceCode("10.03.2026", "10:00"), {}, 0,
         TimeTableText({PlannedRun(EncodeDateTime(2026, 3, 10, 10, 0), 2, 2)}), true},
        {"once, another day", OnceCode("20.03.2026", "10:00"), {}, 0, TimeTableText(threeDays.mid(0, 50)), false},
        {"differential beside full", sunday, hourly, 2, typedText, true},
        {"incremental, list not beginning with a full run", sunday, hourly, 3, TimeTableText(typed.mid(1)), false},
        {"not started, started ahead, out of order", twoTimes, {}, 0, TimeTableText(unordered), true},
        {"everything ahead", hourly, {}, 0, TimeTableText(RunsEvery(moment + 0.5, 1, 3, false)), true},
        {"no schedule code keeps the past", QString(), {}, 0, PlannedEarlier(threeDays.mid(0, 2000), everyMinute, moment), true},
        {"events only", EventsCode({EventItem(1, 5, false)}), {}, 0, TimeTableText(threeDays.mid(0, 30)), false},
        {"a number with a leading zero", twoTimes, {}, 0,
         TimeTableText(threeDays.mid(0, 40)).replace(QStringLiteral("Weekday=6"), QStringLiteral("Weekday=06")), false},
        {"a run time with seconds", twoTimes, {}, 0,
         TimeTableText(threeDays.mid(0, 40)).replace(QStringLiteral("dt=14.03.2026 12:05"), QStringLiteral("dt=14.03.2026 12:05:00")),
         false},
        {"a text after the last run", twoTimes, {}, 0, typedText + QStringLiteral("\r\n"), false},
        {"a start text beyond ASCII", twoTimes, {}, 0,
         QString(typedText).replace(QStringLiteral("Started=15.03.2026"), QStringLiteral("Started=15.03.2026 \u00e9")), false},
    };
    QList<std::pair<int, int>> batched; // computed by DoCalc, like whole
    cn_->StartTransaction(); // one flush to the disk for all
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap values;
        if (c.backupType)
            values = {{"BackupType", c.backupType}, {"IsScheduledSmall", 1}, {"RaspisCodeSmall", c.smallCode}};
        // Three tasks share the code and the list: this one is stored compressed, the next one
        // plain as the reference, and the third is left for DoCalc at the end.
        const int fast = scheduledTask(c.code, values);
        const int whole = scheduledTask(c.code, values);
        batched << std::pair(scheduledTask(c.code, values), whole);
        const QString where = QStringLiteral("id=%1");
        UpdateBlobText(cn_.get(), QStringLiteral("Tasks"), QStringLiteral("TimeTable"), where.arg(fast), c.stored, true);
        UpdateBlobText(cn_.get(), QStringLiteral("Tasks"), QStringLiteral("TimeTable"), where.arg(whole), c.stored, false);
        UpdateBlobText(cn_.get(), QStringLiteral("Tasks"), QStringLiteral("TimeTable"), batched.last().first, c.stored,
                       c.backupType != 3); // compressed or plain in turn

        // The log keeps growing, so only what is added after this point is searched, before the
        // reference task writes its own entries.
        const qsizetype traced = trace().size();
        ASSERT_TRUE(CalcTimeTable_IfNeeded(cn_.get(), fast, moment));
        EXPECT_EQ(trace().mid(traced).contains(QStringLiteral("past runs kept as stored")), c.fromTail);
        ASSERT_TRUE(CalcTimeTable_IfNeeded(cn_.get(), whole, moment));

        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(cn_.get(), QStringLiteral("SELECT TimeTable FROM Tasks WHERE id=%1").arg(whole), true, qr, true, false);
        const QString expected = BLOB_to_TEXT(*qr, QStringLiteral("TimeTable"));
        // No runs at all are stored as NULL, so there is no stream to inflate.
        if (expected.isEmpty()) {
            EXPECT_TRUE(column(fast, QStringLiteral("TimeTable")).isNull());
            continue;
        }
        // python's zlib for the first case (it starts slowly), Qt's for the others
        const QByteArray bom("\xEF\xBB\xBF");
        const QByteArray inflated = &c == &cases.first()
                                        ? inflatedByPython(fast)
                                        : QtInflate(column(fast, QStringLiteral("TimeTable")).toByteArray(),
                                                    quint32(bom.size() + expected.toUtf8().size()));
        EXPECT_TRUE(inflated.startsWith(bom));
        // Skips the three bytes of the mark, which the expected text does not contain.
        EXPECT_EQ(QString::fromUtf8(inflated.mid(3)), expected);
    }
    cn_->Commit();

    // DoCalc gives the same lists, each compressed beside the next tasks
    DoCalc(cn_.get(), moment);
    for (const auto &[id, whole] : batched) {
        SCOPED_TRACE(id);
        // The reference list was already computed at this moment, so planning it again gives the
        // same runs and it can still be compared with.
        EXPECT_EQ(RunTexts(storedRuns(id)), RunTexts(storedRuns(whole)));
        EXPECT_EQ(column(id, QStringLiteral("TimeTable")).isNull(), column(whole, QStringLiteral("TimeTable")).isNull());
    }
}

// A list that cannot be written (a full disk) ends DoCalc: the lists of
// its batch go back as they were, written before or after it, and nothing
// stays open.
TEST_F(PlannedRunsStore, AFailingWriteEndsDoCalcAndItsBatchGoesBack)
{
    const QString daily = EveryNDaysCode(1, {FixedTimeItem("08:00")});
    QList<int> ids;
    for (int i = 0; i < 20; ++i)
        ids << scheduledTask(daily);
    // FAIL, unlike ABORT, keeps what the statement has already changed, and the transaction stays
    // open. So the lists written before the 14th task disappear only if DoCalc rolls back itself.
    cn_->ExecSQL(QStringLiteral("CREATE TEMP TRIGGER full_disk BEFORE UPDATE OF TimeTable ON Tasks WHEN NEW.id=%1 "
                                "BEGIN SELECT RAISE(FAIL, 'database or disk is full'); END;")
                     .arg(ids[13]));
    {
        // An hour for one batch puts all 20 tasks into one transaction. The block ends before the
        // second DoCalc, which then runs with the usual batch time.
        const ScopedValue oneBatchForAll(DoCalcBatchMs, 3600000); // however busy the machine
        EXPECT_THROW(DoCalc(cn_.get(), PlanMoment()), ESQLiteError);
    }
    EXPECT_FALSE(cn_->InTransaction());
    for (int id : ids)
        EXPECT_TRUE(column(id, QStringLiteral("TimeTable")).isNull()) << id;

    cn_->ExecSQL(QStringLiteral("DROP TRIGGER full_disk;"));
    DoCalc(cn_.get(), PlanMoment());
    // With the trigger gone the same connection works again. Noon is past 08:00, so the four runs
    // are those of 18 to 21 March.
    for (int id : ids)
        EXPECT_EQ(storedRuns(id).size(), 4) << id;
}

// DoCalc writes only the lists that change: one that comes out as stored
// stays; one stored as plain text is written once in the compressed form.
TEST_F(PlannedRunsStore, DoCalcWritesOnlyTheListsThatChange)
{
    const int daily = scheduledTask(EveryNDaysCode(1, {FixedTimeItem("08:00"), FixedTimeItem("18:00")}));
    const QString onceCode = OnceCode("20.03.2026", "10:00");
    const int once = scheduledTask(onceCode);
    // Storing the computed text in plain form leaves the form as the only reason to write this
    // row.
    TMassTimeTable onceRun; // stored as it is computed
    CalcTable(onceRun, onceCode, 0, PlanMoment());
    UpdateBlobText(cn_.get(), QStringLiteral("Tasks"), QStringLiteral("TimeTable"), QStringLiteral("id=%1").arg(once),
                   TimeTableText(onceRun), false);
    const auto rowsWritten = [&](TDateTime moment) {
        // SQLite counts every changed row of the connection, so the difference is the number of
        // rows DoCalc wrote, even where the new value equals the old one.
        const int before = sqlite3_total_changes(cn_->Handle());
        DoCalc(cn_.get(), moment);
        return sqlite3_total_changes(cn_->Handle()) - before;
    };

    // The daily task gets its first list and the other one changes from plain to compressed.
    EXPECT_EQ(rowsWritten(PlanMoment()), 2);
    EXPECT_EQ(column(once, QStringLiteral("TimeTable")).typeId(), QMetaType::QByteArray);
    const TMassTimeTable planned = storedRuns(daily);
    // Between 12:00 and 13:00 no planned time passes, so both lists come out as stored.
    EXPECT_EQ(rowsWritten(PlanMoment() + 1.0 / 24), 0); // an hour later nothing changed
    EXPECT_EQ(RunTexts(storedRuns(daily)), RunTexts(planned));
    EXPECT_EQ(rowsWritten(PlanMoment() + 1), 1); // a day later the daily list goes on
    // The runs of 17.03 18:00 and 18.03 08:00 are now behind and stay, and nine lie ahead again:
    // 11 instead of 9.
    EXPECT_EQ(storedRuns(daily).size(), planned.size() + 2);
    EXPECT_EQ(RunTexts(storedRuns(once)), RunTexts(onceRun));
}

// A damaged stream is not read from its end either: the task fails as with
// any stored text that cannot be read, and the stored bytes stay.
TEST_F(PlannedRunsStore, ADamagedStoredListIsLeftAsItWas)
{
    const int id = scheduledTask(EveryNDaysCode(1, {IntervalItem("1m")}));
    SaveTimeTable(cn_.get(), id, RunsEvery(PlanMoment() - 2, 1.0 / 1440, 2 * 1440, true));
    QByteArray damaged = column(id, QStringLiteral("TimeTable")).toByteArray();
    // Flipping bits with a mask other than zero is sure to change the byte. The middle of a long
    // stream lies far from its end, so reading only the last runs could overlook the damage.
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
    // Stores the bytes as they are, since going through the text form would compress them anew and
    // give a sound stream.
    UpdateBlobData(cn_.get(), QStringLiteral("Tasks"), QStringLiteral("TimeTable"), QStringLiteral("id=%1").arg(id), damaged);

    // Called for one task, the function lets the error through to its caller, whereas DoCalc
    // traces a task it could not compute and goes on.
    EXPECT_THROW(CalcTimeTable_IfNeeded(cn_.get(), id, PlanMoment()), QKError);
    EXPECT_EQ(column(id, QStringLiteral("TimeTable")).toByteArray(), damaged);
}
