// The choices of the missed-runs dialog on a real catalogue and the service
// stand-in: what is queued and what the timetables read afterwards.
#include "catalogue/engine/BlobText.h"
#include "catalogue/stores/MissedRunChoices.h"
#include "catalogue/stores/RunQueue.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/stores/TimeTableStore.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/Translate.h"

#include "support/LinkedCatalogue.h"
#include "support/PlannedRun.h"
#include "support/PythonJson.h"
#include "support/ScheduleCodes.h"
#include "support/ServiceLinkFixture.h"
#include "support/TestInstallation.h"

namespace {

// Builds stored timetables with missed runs, takes the dialog's items from them and applies the
// three choices, then reads the queue and the timetables back. Every call gets the same fixed
// moment, so which runs count as past does not depend on the clock. The first case goes the whole
// way from stored task to queue entry. The second fills in an item by hand to look at a group and
// at the text and flags derived from it.
TDateTime MissedMoment() { return EncodeDateTime(2026, 3, 17, 12, 0); }

class MissedRunChoicesTest : public LinkedCatalogueTest {
protected:
    // A task offering its missed runs, with two past unstarted runs (the
    // second one full or incremental) and a future one.
    int missedTask(const QString &name, int backupType, int parent = 0)
    {
        // The schedule must carry eaOffer, because the dialog lists the runs of tasks that offer
        // them.
        const int id = AddTask(cn_.get(), {{"name", name}, {"IsScheduled", 1}, {"parent_id", parent},
                                           {"RaspisCode", EveryNDaysCode(1, {FixedTimeItem("08:00")}, eaOffer)}});
        // Of the two past runs the later one, 16 March, carries backupType and the earlier one
        // type 2, so a result showing backupType proves which run was picked.
        SaveTimeTable(cn_.get(), id,
                      {PlannedRun(EncodeDateTime(2026, 3, 15, 8, 0), 7, 2, QString(), 2),
                       PlannedRun(EncodeDateTime(2026, 3, 16, 8, 0), 1, 2, QString(), backupType),
                       PlannedRun(EncodeDateTime(2026, 3, 18, 8, 0), 3, 2, QString(), 2)});
        return id;
    }
    QStringList started(int id)
    {
        // Returns the start marks in timetable order, one per run, so index 0 is 15 March and
        // index 2 the run still ahead.
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(cn_.get(), QStringLiteral("SELECT TimeTable FROM Tasks WHERE id=%1").arg(id), true, qr, true, false);
        TMassTimeTable runs;
        ParseTimeTable(BLOB_to_TEXT(*qr, QStringLiteral("TimeTable")), runs);
        QStringList out;
        for (const TTimeTable &r : runs)
            out << r.Started;
        return out;
    }
};

TEST_F(MissedRunChoicesTest, RunSkipAndAskLaterGiveTheQueueEntryAndTimetables)
{
    const int run = missedTask(QStringLiteral("Run"), 1);
    const int skip = missedTask(QStringLiteral("Skip"), 3);
    const int later = missedTask(QStringLiteral("Later"), 3);
    TExpiredItems items;
    ASSERT_TRUE(InitExpiredTasks(items, MissedMoment()));
    // One item per task, although each has two missed runs.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(ExpiredTypeText(items[0]), Tr(QStringLiteral("[12]Задание")));
    // "(Full)" comes from type 1 of the second past run; the first one has type 2.
    EXPECT_TRUE(ExpiredTimeText(items[0]).endsWith(QStringLiteral(" (Full)")));
    ApplyExpiredChoice(cn_.get(), items[0], ecRun, MissedMoment());
    ApplyExpiredChoice(cn_.get(), items[1], ecSkip, MissedMoment());
    ApplyExpiredChoice(cn_.get(), items[2], ecAskLater, MissedMoment());

    TMassQueue q;
    ReadQueueFromBuffer(q);
    // Only ecRun queues anything; skipping and asking later leave the queue alone.
    ASSERT_EQ(q.size(), 1);
    EXPECT_EQ(q[0].task_id, run);
    const QString info = PythonJsonRedump(q[0].StartInfo);
    ASSERT_FALSE(info.isEmpty()) << q[0].StartInfo.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("\"EvType\": 2"))) << info.toStdString();
    // The planned run was of type 1, hence true here; the other case has type 3 and expects false.
    EXPECT_TRUE(info.contains(QStringLiteral("\"IsScheduleFull\": true"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("\"NeedCreateFull\": false"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("PlannedDT"))) << info.toStdString();
    EXPECT_TRUE(info.contains(LDateTimeToStr(true, items[0].PlannedDT) + QStringLiteral(" (Full)"))) << info.toStdString();

    // Running the offered run gives up the older one with "-", while the future run keeps its
    // empty mark.
    EXPECT_EQ(started(run), QStringList({QStringLiteral("-"), Waiting_st + QStringLiteral("..."), QString()}));
    EXPECT_EQ(started(skip), QStringList({QStringLiteral("-"), QStringLiteral("-"), QString()}));
    // With no marks written, both past runs still count as missed and can be offered again.
    EXPECT_EQ(started(later), QStringList({QString(), QString(), QString()}));
}

TEST_F(MissedRunChoicesTest, GroupRunQueuesItsEnabledTasksAndIncrementalIsNoFullSchedule)
{
    const int group = AddGroup(cn_.get(), QStringLiteral("G"),
                               {{"IsScheduled", 1}, {"RaspisCode", EveryNDaysCode(1, {FixedTimeItem("08:00")}, eaOffer)}});
    const int a = AddTask(cn_.get(), {{"name", "A"}, {"parent_id", group}, {"sort", 1}, {"IsEnabled", 1}});
    AddTask(cn_.get(), {{"name", "Off"}, {"parent_id", group}, {"sort", 2}, {"IsEnabled", 0}});
    // The item is filled in directly, so the group needs no stored timetable; TaskType 0 makes it
    // read as a group.
    TExpiredItem item;
    item.id = group;
    item.Name = QStringLiteral("G");
    item.TaskType = 0;
    item.PlannedDT = EncodeDateTime(2026, 3, 16, 8, 0);
    item.EvType = 2;
    item.ThisBackupType = 3;
    EXPECT_EQ(ExpiredTypeText(item), Tr(QStringLiteral("[53]Группа")));
    EXPECT_EQ(ExpiredTimeText(item), LDateTimeToStr(true, item.PlannedDT)) << "a group has no backup-type suffix";
    ApplyExpiredChoice(cn_.get(), item, ecRun, MissedMoment());
    TMassQueue q;
    ReadQueueFromBuffer(q);
    // The group itself is not queued: its one enabled task stands in the queue instead, and "Off"
    // is passed over.
    ASSERT_EQ(q.size(), 1);
    EXPECT_EQ(q[0].task_id, a);
    EXPECT_TRUE(PythonJsonRedump(q[0].StartInfo).contains(QStringLiteral("\"IsScheduleFull\": false")));
}

} // namespace
