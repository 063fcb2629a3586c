#include "support/CatalogueFixture.h"
#include "ServiceCommandsFixture.h"
#include "catalogue/stores/RunQueue.h"
#include "catalogue/stores/TimeTableStore.h"
#include "catalogue/engine/BlobText.h"
#include "foundation/service/ServiceLink.h"
#include "foundation/stored/JsonText.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/stored/TaskTexts.h"
#include "foundation/system/PowerActions.h"
#include "support/BoxRecorder.h"
#include "support/ScheduleCodes.h"

#include <QDir>

namespace {

class TaskOpsTest : public ServiceCommandsTest {
protected:
    void SetUp() override
    {
        ServiceCommandsTest::SetUp();
        // A fixed screen keeps the real display out of the results. The delete window's size is
        // derived from it: the test of that window expects 800 by 560, which is 80% of this width
        // and 70% of this height.
        ops_.screenSize = [] { return QSize(1000, 800); };
    }
    // Gives the task ids in queue order, so one comparison covers order, membership and
    // duplicates. An entry the service has already taken is still in the queue and is listed too.
    QList<int> queueIds()
    {
        TMassQueue queue;
        ReadQueueFromBuffer(queue);
        QList<int> ids;
        for (const TQueue &q : queue)
            ids << q.task_id;
        return ids;
    }
    // Puts entries straight into the queue, past the questions a manual run asks. The ids need no
    // row in Tasks, so tests can use free numbers such as 101 as fillers.
    void queueTasks(const QList<int> &ids)
    {
        for (int id : ids)
            PutOneTask(id, QStringLiteral("T%1").arg(id), QStringLiteral("{}"));
    }

    TTaskOperations ops_{window_, state_};
};

// The stand-in of the delete-backups window: keeps what it was given.
struct DeleteFormStandIn : IDeleteBackupForm {
    // The command owns its form through a unique_ptr, so the form is gone by the time a test can
    // look at it; the copies kept here outlive it. The list is static and outlives the test as
    // well, so clear it before use.
    static inline QList<DeleteFormStandIn> shown;
    // Returns at once as if the yes button had been pressed. The flag is set before the copy is
    // taken, so the kept copy carries it too.
    void ShowModal() override
    {
        btnYesPressed_out = true;
        shown << *this;
    }
};

} // namespace

// Check marks alone select the tasks here, as the test sets no focus. One joint question covers
// both tasks, and the entries follow the order of the list.
TEST_F(TaskOpsTest, TwoCheckedTasksAreAskedOnceAndBothQueued)
{
    const int a = addTask(QStringLiteral("Documents"), {{"BackupType", 2}});
    const int b = addTask(QStringLiteral("Photos"));
    readTasks();
    window_.checked = {a, b};
    BoxRecorder boxes({kBoxResultYes});
    ops_.actRunExecute();

    // Has to be an ASSERT: the next lines index the first box, which would not exist if the
    // command had asked nothing.
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Отмечено заданий: 2<br><br>- Documents\r\n- Photos<br><br>Выполнить их сейчас?"));
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Выполнить"));
    TMassQueue queue;
    ReadQueueFromBuffer(queue);
    ASSERT_EQ(queue.size(), 2);
    EXPECT_EQ(queue[0].task_id, a);
    EXPECT_EQ(queue[1].task_id, b);
    // The whole object is compared, so a key too many fails as well as a wrong value. A joint run
    // asks for neither a comment nor a full copy, hence the empty text and the two false values.
    TJSON info;
    ASSERT_TRUE(ParseJSON(queue[1].StartInfo, info));
    EXPECT_EQ(info, TJSON({{"EvType", 0},
                           {"EvType_text", "Запуск пользователем"},
                           {"NeedCreateFull", false},
                           {"IsScheduleFull", false},
                           {"BackupComment", ""}}));
    // Queuing clears the check marks, which is why they are set again before the declined attempt.
    EXPECT_TRUE(window_.checked.isEmpty());

    // Declined: nothing more is queued.
    window_.checked = {a, b};
    BoxRecorder no({kBoxResultNo});
    ops_.actRunExecute();
    EXPECT_EQ(queueIds(), QList<int>({a, b}));
}

// With a group and its member both checked, the member is not counted on its own. The selection
// shrinks to the group, so the single run's question appears in place of the joint one with its
// list.
TEST_F(TaskOpsTest, TaskInACheckedGroupRunsWithItsGroup)
{
    const int group = AddGroup(cn_.get(), QStringLiteral("Nightly"));
    const int inside = addTask(QStringLiteral("Inside"), {{"parent_id", group}});
    readTasks();
    window_.checked = {group, inside};
    BoxRecorder boxes({kBoxResultYes});
    ops_.actRunExecute();
    ASSERT_EQ(boxes.boxes.size(), 1); // the single run's own question
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Выполнить группу заданий \"Nightly\" сейчас?"));
    // The queue receives the member's id and not the group's, and receives it once although the
    // task was checked as well.
    EXPECT_EQ(queueIds(), QList<int>({inside}));
}

// One manual run goes through three boxes in this order: the task is already waiting, the battery
// is low (the same box takes the comment and the full copy tick), and the offer to show the queue.
TEST_F(TaskOpsTest, QuestionsOfASingleRun)
{
    // The condition asks for at least 40% of charge. The made-up battery below holds 15% and the
    // mains is off, so the warning is due.
    const int task = addTask(QStringLiteral("Documents"), {{"BackupType", 2}, {"Cond", PackCond([] {
                                                               TRunConditions c;
                                                               c.Battery.IsEnabled = true;
                                                               c.Battery.BatteryPercentMin = 40;
                                                               return c;
                                                           }())}});
    readTasks();
    window_.focused = task;
    window_.backups = {TBackupListRow{}};
    queueTasks({101, 102});
    // Takes 101 as the running entry, which leaves 102 first in the waiting line and the task
    // added next second.
    service().take();
    PutOneTask(task, QStringLiteral("Documents"), QStringLiteral("{}")); // waits at position 2

    // A small folder tree replaces the machine's own power supply information, so the result does
    // not depend on where the test runs.
    TestDir power;
    for (const auto &[file, value] : {std::pair{"AC/type", "Mains"}, {"AC/online", "0"}, {"BAT0/type", "Battery"},
                                      {"BAT0/capacity", "15"}, {"BAT0/status", "Discharging"}})
        power.write(QString::fromLatin1(file), QByteArray(value) + "\n");
    const QString savedRoot = PowerSupplyRoot();
    PowerSupplyRoot() = power.path();

    // Yes to "[559]", then a comment and a full copy asked for.
    QList<BoxRequest> requests;
    // Each box gets the same answer. The tick therefore counts twice: as the full copy wish in the
    // second box and as "do not ask" in the third. The handler refers to a local list and must be
    // removed before the test ends.
    SetMessageBoxHandler([&](const BoxRequest &r) {
        requests << r;
        BoxAnswer a;
        a.result = kBoxResultYes;
        a.inputText = QStringLiteral("before the upgrade");
        a.checkState = true;
        return a;
    });
    ops_.RunTaskManually(task, true, true);
    // Both process-wide settings are put back before the first ASSERT, because a failing ASSERT
    // leaves the function and would hand them on to the next test.
    PowerSupplyRoot() = savedRoot;
    SetMessageBoxHandler(nullptr);

    ASSERT_GE(requests.size(), 2);
    EXPECT_EQ(requests[0].text, QStringLiteral("Задание \"Documents\" уже находится в очереди на выполнение.\r\n\r\nПродолжить?"));
    EXPECT_EQ(requests[0].defaultButton, 2);
    EXPECT_TRUE(requests[1].text.startsWith(QStringLiteral("ВНИМАНИЕ! ")));
    EXPECT_TRUE(requests[1].text.endsWith(QStringLiteral("15%\r\n\r\nВыполнить задание \"Documents\" сейчас?")));
    EXPECT_EQ(requests[1].prompt, QStringLiteral("Комментарий к резервной копии"));
    EXPECT_EQ(requests[1].checkCaption, QStringLiteral("В любом случае создать полную резервную копию"));
    // Queued again at the end with the answers; more than one pending: the queue is offered.
    EXPECT_EQ(queueIds(), QList<int>({101, 102, task}));
    // The task's id occurs once in the queue although it was waiting before: the new entry took
    // the place of the old one. Its start info must carry what was typed and ticked.
    TMassQueue queue;
    ReadQueueFromBuffer(queue);
    TJSON info;
    ASSERT_TRUE(ParseJSON(queue.last().StartInfo, info));
    EXPECT_EQ(info["BackupComment"], "before the upgrade");
    EXPECT_EQ(info["NeedCreateFull"], true);
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[2].text, QStringLiteral("Задание поставлено в очередь. Показать очередь?"));
    // The default passed here is an empty text, so reading "0" proves that the parameter was
    // really stored.
    EXPECT_EQ(GetParam(QStringLiteral("ConfirmShowQueue"), QString()), QStringLiteral("0")); // "do not ask" ticked
}

// A condition text that does not parse yields an empty warning, so the run is not held up. The raw
// text goes to the trace, where the cause can be found.
TEST_F(TaskOpsTest, ConditionThatIsNoJsonAsksNoBatteryQuestion)
{
    EXPECT_EQ(BatteryWarning(QStringLiteral("CondBattery=1")), QString());
    EXPECT_TRUE(trace().contains(QStringLiteral("the battery is not checked: CondBattery=1")));
}

// One click handler serves both directions and picks its command from the state: without a running
// task it sends nothing, otherwise pausedNow decides between suspend and resume.
TEST_F(TaskOpsTest, PauseAndResumeWriteTheirCommands)
{
    ops_.ItemPauseClick(); // no running task
    EXPECT_EQ(service().takeCommand(), QString());
    state_.CurTask_inBSThread = 5;
    ops_.ItemPauseClick();
    EXPECT_EQ(service().takeCommand(), QStringLiteral("suspend"));
    // Set by hand between the clicks; it is this flag that turns the same click into a resume.
    state_.pausedNow = true;
    ops_.ItemPauseClick();
    EXPECT_EQ(service().takeCommand(), QStringLiteral("resume"));
}

TEST_F(TaskOpsTest, CancelAllKeepsTheRunningEntry)
{
    queueTasks({1, 2, 3, 4});
    // The first entry now runs and three wait, which is the 3 named in the request further down.
    // CurTask_inBSThread has to name the same task, since the command looks there for a running
    // one.
    ASSERT_EQ(service().take(), 1);
    state_.CurTask_inBSThread = 1;
    service().setVar(QStringLiteral("ActionAfterAllTasks"), QStringLiteral("shutdown"));

    BoxRecorder closed({kRequestCancelled});
    // The results tell the outcomes apart: 2 when the request is closed without a choice, 1 when
    // everything is cancelled, and 0 with the command buffer closed or no task running.
    EXPECT_EQ(ops_.ItemCancelTask(), 2);
    EXPECT_EQ(service().takeCommand(), QString());

    // The earlier recorder is still alive here; the newest one receives the boxes, so its list
    // starts empty and its answers count.
    BoxRecorder all({kRequestSecond});
    EXPECT_EQ(ops_.ItemCancelTask(), 1);
    ASSERT_EQ(all.boxes.size(), 1);
    EXPECT_EQ(all.boxes[0].kind, BoxKind::Request);
    EXPECT_TRUE(all.boxes[0].text.contains(QStringLiteral("еще 3 заданий")));
    // The two kinds of entry end differently: the waiting ones leave the queue at once, while the
    // running one stays listed and is ended through the cancel command. The action planned for
    // after all tasks is emptied too, so that a cancelled queue does not end in a shutdown.
    EXPECT_EQ(queueIds(), QList<int>({1}));
    EXPECT_EQ(service().takeCommand(), QStringLiteral("cancel"));
    EXPECT_EQ(service().var(QStringLiteral("ActionAfterAllTasks")), QString());

    // Nothing waits any more: the single question; with the command buffer closed nothing is sent.
    BoxRecorder yes({kBoxResultYes});
    pCommand.Close();
    EXPECT_EQ(ops_.ItemCancelTask(), 0);
    EXPECT_EQ(yes.boxes[0].text, QStringLiteral("Отменить выполнение задания \"\"?"));
    state_.CurTask_inBSThread = -1;
    EXPECT_EQ(ops_.ItemCancelTask(), 0);
}

// A task that was disabled for days has old planned runs that never started. Enabling it must not
// make up for them: they are marked as done with and new runs are planned from now on.
TEST_F(TaskOpsTest, EnablingForgetsMissedRuns)
{
    const int task = addTask(QStringLiteral("Daily"), {{"IsEnabled", 0}, {"IsScheduled", 1},
                                                       {"RaspisCode", EveryNDaysCode(1, {FixedTimeItem("09:00")})}});
    TTimeTable missed;
    // Two days back lies safely in the past at whatever hour the test runs, and the run carries no
    // start mark yet.
    missed.dt = NowDT() - 2;
    missed.EvType = 2;
    missed.ThisBackupType = 1;
    SaveTimeTable(cn_.get(), task, {missed});
    readTasks();
    window_.focused = task;
    ops_.ItemEnableClick();
    EXPECT_EQ(scalar(QStringLiteral("SELECT IsEnabled FROM Tasks WHERE id=%1").arg(task)).toInt(), 1);
    EXPECT_TRUE(window_.calls.contains(QStringLiteral("enable items 1")));
    // The column holds the planned runs as a blob, so it is turned into text and parsed before the
    // single runs can be looked at.
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn_.get(), QStringLiteral("SELECT TimeTable FROM Tasks WHERE id=%1").arg(task), true, qr, true, false);
    TMassTimeTable runs;
    ParseTimeTable(BLOB_to_TEXT(*qr, QStringLiteral("TimeTable")), runs);
    ASSERT_FALSE(runs.isEmpty());
    // Only past runs need the mark. The loop would pass on an empty list, which the ASSERT above
    // rules out.
    for (const TTimeTable &run : runs)
        if (run.dt < NowDT())
            EXPECT_EQ(run.Started, QStringLiteral("-"));
    EXPECT_GT(runs.last().dt, NowDT()); // planned again

    // The click takes its direction from the tree row, which this test does not read again after
    // the first click. Switching the row by hand makes the second click disable the task.
    window_.tree[window_.indexOf(task)].IsEnabled = true;
    ops_.ItemEnableClick();
    EXPECT_EQ(scalar(QStringLiteral("SELECT IsEnabled FROM Tasks WHERE id=%1").arg(task)).toInt(), 0);
}

TEST_F(TaskOpsTest, DuplicateCopiesEveryValueExactly)
{
    const int group = AddGroup(cn_.get(), QStringLiteral("Work"));
    // Carries the highest sort value of the group. The copy is placed behind it, at 7 + 1 = 8, and
    // not behind its source at 3.
    addTask(QStringLiteral("Sibling"), {{"parent_id", group}, {"sort", 7}});
    // The values are picked to show a careless copy: 0.1 + 0.2 is not exactly 0.3 and would change
    // in a rounded text, the apostrophe breaks unquoted SQL, and the counters and last run values
    // differ from what a new task gets, so a missing reset is seen.
    const int task = addTask(QStringLiteral("Docs"),
                             {{"parent_id", group}, {"sort", 3}, {"BackupType", 2}, {"TemplateNaming", "Docs_[YYYY]-[MM]"},
                              {"BackupsCountFull", 4}, {"BackupsCountSmall", 9}, {"SyncCount", 6},
                              {"PauseAfterTask", 0.1 + 0.2}, {"comment", "it's mine"},
                              {"last_started", 46000.5}, {"last_status", 2},
                              {"PrevSourceHash", "9f2c"}, {"PrevBackup_id", 12}});
    UpdateBlobText(cn_.get(), QStringLiteral("Tasks"), QStringLiteral("SourceData"), QStringLiteral("id=%1").arg(task),
                   QStringLiteral("source text"), true);
    readTasks();
    window_.focused = task;

    // An existing name: warned, nothing made.
    QList<BoxRequest> requests;
    // The handler holds this variable by reference, so assigning a new name later changes its
    // answer without setting the handler again.
    QString answer = QStringLiteral("Sibling");
    SetMessageBoxHandler([&](const BoxRequest &r) {
        requests << r;
        BoxAnswer a;
        a.result = kBoxResultOk;
        a.inputText = answer;
        return a;
    });
    ops_.DuplicateTask();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].prompt, QStringLiteral("Под каким именем скопировать задание?"));
    EXPECT_EQ(requests[0].inputText, QStringLiteral("Docs"));
    EXPECT_EQ(requests[1].text, QStringLiteral("Задание или группа с именем \"Sibling\" уже существует."));
    // The group, the sibling and the source make three rows; a fourth would mean that the refused
    // name was used after all.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Tasks")).toInt(), 3);

    // Shows how a typed name is cleaned: the outer spaces go and the apostrophe becomes a double
    // quote, giving Bob"s docs. In the naming template the old name at the front is replaced by
    // the new one, with the quote and the space turned into underscores: Bob_s_docs_.
    answer = QStringLiteral(" Bob's docs ");
    ops_.DuplicateTask();
    SetMessageBoxHandler(nullptr);
    // The newest row has the highest id. If nothing had been copied this would be the source
    // itself, which was added last, hence the check that follows.
    const int copy = scalar(QStringLiteral("SELECT max(id) FROM Tasks")).toInt();
    ASSERT_NE(copy, task);
    EXPECT_TRUE(window_.calls.contains(QStringLiteral("focus %1").arg(copy)));
    EXPECT_TRUE(window_.calls.contains(QStringLiteral("editor %1 JvPageSourceData 0").arg(copy)));

    // Read back through the sqlcipher tool: every other column equal in value and type.
    const QStringList changed = {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("sort"),
                                 QStringLiteral("last_started"), QStringLiteral("last_status"),
                                 QStringLiteral("BackupsCountFull"), QStringLiteral("BackupsCountSmall"),
                                 QStringLiteral("SyncCount"), QStringLiteral("TemplateNaming"),
                                 QStringLiteral("SourceData"), QStringLiteral("TimeTable"),
                                 QStringLiteral("PrevSourceHash"), QStringLiteral("PrevBackup_id")};
    QStringList same;
    // The columns are read from the table itself, so one added to the schema later is compared
    // without touching this test. The name is the first word of each line.
    for (const QString &line : CliTableColumns(dbPath(), QStringLiteral("Tasks"))) {
        const QString column = line.section(QLatin1Char(' '), 0, 0);
        // IS is used because NULL = NULL is not true in SQL. The types are compared separately,
        // since SQLite finds 1 and 1.0 equal.
        if (!changed.contains(column))
            same << QStringLiteral("(a.%1 IS b.%1 AND typeof(a.%1)=typeof(b.%1))").arg(column);
    }
    // Guards against a column listing that came back empty or short, which would leave little to
    // compare.
    ASSERT_GT(same.size(), 20);
    // The joined conditions give a single 1 only if all of them hold. quote() turns NULL into a
    // visible word, which an empty field would not show.
    const CliResult r = RunSqlcipherCli(
        dbPath(), SqlcipherKeyCommands(kTestKey) +
                      QStringLiteral("SELECT %1, b.name, b.sort, quote(b.last_started), quote(b.last_status), b.BackupsCountFull, "
                                     "b.BackupsCountSmall, b.SyncCount, b.TemplateNaming, rtrim(b.SourceData, char(13, 10)), typeof(b.PauseAfterTask), "
                                     "quote(b.PrevSourceHash), quote(b.PrevBackup_id) "
                                     "FROM Tasks a, Tasks b WHERE a.id=%2 AND b.id=%3;\n")
                          .arg(same.join(QStringLiteral(" AND ")))
                          .arg(task)
                          .arg(copy));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Taking the last line skips whatever the key commands print before the row. After the leading
    // 1 come the new name and sort, then the reset values: the counts 4, 9 and 6 have become 0, 0
    // and 1.
    EXPECT_EQ(r.out.trimmed().split(QLatin1Char('\n')).last(), QStringLiteral("1|Bob\"s docs|8|NULL|NULL|0|0|1|Bob_s_docs_[YYYY]-[MM]|source text|real|NULL|NULL"));
}

TEST_F(TaskOpsTest, DeletingTheOnlyTaskOfAGroupFocusesTheGroup)
{
    const int group = AddGroup(cn_.get(), QStringLiteral("Work"));
    const int task = addTask(QStringLiteral("Docs"), {{"parent_id", group}});
    const int backup = AddBackup(cn_.get(), task);
    AddLog(cn_.get(), task, QStringLiteral("log"));
    // This record outlives its task. At the end it is still found by its own id but no longer by
    // the task's, so it was detached and not deleted.
    const int garbage = AddGarbage(cn_.get(), {{"task_id", task}});
    readTasks();
    window_.focused = task;
    TBackupListRow row;
    row.backup.id = backup;
    window_.backups = {row};
    PutOneTask(task, QStringLiteral("Docs"), QStringLiteral("{}"));

    BoxRecorder boxes({kBoxResultYes, kBoxResultOk});
    ops_.actDelExecute();
    ASSERT_EQ(boxes.boxes.size(), 2);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Удалить задание \"Docs\"?"));
    EXPECT_EQ(boxes.boxes[1].text, QStringLiteral("Резервные копии, созданные заданием \"Docs\", остались на диске."));
    // No other task is left in the group, so the focus moves up to the group.
    EXPECT_EQ(window_.focused, group);
    EXPECT_TRUE(queueIds().isEmpty());
    for (const QString &sql : {QStringLiteral("SELECT count(*) FROM Tasks WHERE id=%1"),
                               QStringLiteral("SELECT count(*) FROM Backups WHERE task_id=%1"),
                               QStringLiteral("SELECT count(*) FROM Log WHERE task_id=%1"),
                               QStringLiteral("SELECT count(*) FROM Garbage WHERE task_id=%1")})
        EXPECT_EQ(scalar(sql.arg(task)).toInt(), 0) << sql.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Garbage WHERE id=%1").arg(garbage)).toInt(), 1);
}

TEST_F(TaskOpsTest, BlockedDeletionLeavesEverything)
{
    const int task = addTask(QStringLiteral("Docs"));
    AddBackup(cn_.get(), task);
    AddLog(cn_.get(), task, QStringLiteral("log"));
    readTasks();
    window_.focused = task;

    // Fewer tries keep the wait for the locked catalogue short.
    CatalogueRetrySettings().maxTries = 3;
    auto second = OpenTestCatalogue(dbPath());
    second->StartTransaction();
    // Writes a value back onto itself: nothing changes, but the second connection now holds the
    // write lock until its rollback, and the deletion cannot get through.
    second->ExecSQL(QStringLiteral("UPDATE Ini SET value=value WHERE name='DBVer'"));
    BoxRecorder boxes({kBoxResultYes, kBoxResultOk});
    ops_.actDelExecute();
    second->Rollback();

    ASSERT_EQ(boxes.boxes.size(), 2);
    EXPECT_EQ(boxes.boxes[1].kind, BoxKind::Error);
    EXPECT_TRUE(boxes.boxes[1].text.startsWith(QStringLiteral("Задание \"Docs\" не удалено: "))) << boxes.boxes[1].text.toStdString();
    // After the failure the tree is built again. The counts that follow show that the task, its
    // backup and its log record all stayed, so no half of the deletion was kept.
    EXPECT_TRUE(window_.calls.contains(QStringLiteral("rebuild tree")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Tasks WHERE id=%1").arg(task)).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Backups WHERE task_id=%1").arg(task)).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Log WHERE task_id=%1").arg(task)).toInt(), 1);
}

TEST_F(TaskOpsTest, DeleteBackupsFillsTheWindowRows)
{
    const int task = addTask(QStringLiteral("Sync"), {{"BackupType", 4}});
    readTasks();
    window_.focused = task;
    // Two rows stand for one backup with two places: top is its first place and child its second,
    // so they share the id 8 and the packed paths. The third row is another backup that must not
    // reach the form.
    TBackupListRow top, child, other;
    top.backup.id = child.backup.id = 8;
    TStoragePath one, two;
    one.FullPath = QStringLiteral("C:\\one");
    two.FullPath = QStringLiteral("C:\\two");
    PackStoragePaths({one, two}, -1, top.backup.StoragePaths);
    child.backup.StoragePaths = top.backup.StoragePaths;
    top.backup.ThisBackupType = child.backup.ThisBackupType = 4;
    top.backup.fullpath_st = QStringLiteral("C:\\one");
    child.backup.fullpath_st = QStringLiteral("C:\\two");
    // Counts places from 0, so 1 picks C:\two out of the shared list, the path expected in the
    // form.
    child.placeIndex = 1;
    // Focused but not checked. With no row checked, the command takes the focused one as checked
    // while it gathers the rows.
    child.focused = true;
    other.backup.id = 9;
    window_.backups = {top, child, other};

    DeleteFormStandIn::shown.clear();
    SetDeleteBackupFormMaker([] { return std::make_unique<DeleteFormStandIn>(); });
    ops_.DeleteBackup(true, false, true);
    SetDeleteBackupFormMaker(nullptr);

    ASSERT_EQ(DeleteFormStandIn::shown.size(), 1);
    const DeleteFormStandIn &form = DeleteFormStandIn::shown[0];
    EXPECT_EQ(form.task_id_in, task);
    EXPECT_TRUE(form.AutoDelete_in);
    EXPECT_FALSE(form.chkDeleteBackupsFromDisk); // never for synchronisation tasks
    EXPECT_EQ(form.size, QSize(800, 560));
    ASSERT_EQ(form.vt.size(), 1); // the focused row stood in for the unchecked list
    EXPECT_EQ(form.vt[0].Backup_id, 8);
    EXPECT_EQ(form.vt[0].FullPath, QStringLiteral("C:\\two"));
    EXPECT_EQ(form.vt[0].FullPath_st, QStringLiteral("C:\\two"));
    EXPECT_EQ(form.vt[0].ImageState, -1);
    EXPECT_TRUE(form.vt[0].State_st.endsWith(QStringLiteral("...")));
    EXPECT_FALSE(window_.backups[1].checked); // the stand-in check was taken back
    EXPECT_TRUE(window_.calls.contains(QStringLiteral("backup tree lines")));
}

TEST_F(TaskOpsTest, DeletedBackupsAreReportedAsAnOrderWithoutAMainWindow)
{
    ReportBackupsDeleted(12);
    const QStringList orders = SplitTextLines(service().text(QStringLiteral("Poruchenia_")));
    ASSERT_EQ(orders.size(), 1);
    // Only the beginning is compared, as the time limit at the end changes from run to run.
    EXPECT_TRUE(orders[0].startsWith(QStringLiteral("RefreshBackups#backup_id=0#isDeleted=1#task_id=12#TimeLimit=")));
}

TEST_F(TaskOpsTest, ProgressFocusesTheRunningTaskAndItsLastRun)
{
    const int task = addTask(QStringLiteral("Documents"));
    readTasks();
    // An earlier closing of the alert must not suppress it when progress is asked for. The click
    // clears the flag even when nothing runs, though no alert is shown then.
    state_.alertClosedByUser = true;
    ops_.ItemProcessClick(); // nothing runs
    EXPECT_FALSE(state_.alertClosedByUser);
    EXPECT_FALSE(window_.alertShowing);

    state_.CurTask_inBSThread = task;
    window_.logRows = 3;
    ops_.ItemProcessClick();
    EXPECT_TRUE(window_.alertShowing);
    EXPECT_EQ(window_.alertLimit, 0);
    EXPECT_EQ(window_.focused, task);
    // Cutting the calls from the focus onwards checks the order as well as the end: the task is
    // focused first, then its log tab opens, then the last row is chosen, and nothing follows.
    EXPECT_EQ(window_.calls.mid(window_.calls.indexOf(QStringLiteral("focus %1").arg(task))),
              QStringList({QStringLiteral("focus %1").arg(task), QStringLiteral("log tab"), QStringLiteral("last log row")}));
}
