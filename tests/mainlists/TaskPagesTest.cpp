// The focused task's pages over a real catalogue: the backups list with its
// check rules, the run log with deleting and saving records, the planned
// runs with their ten-day window, and the jumps between a run and its backup.
#include "TaskListsFixture.h"

#include "catalogue/startup/DataModule.h"
#include "mainlists/MainWindowMessages.h"
#include "catalogue/engine/RunSQLite.h"
#include "foundation/text/CommonStrings.h"
#include "catalogue/stores/TimeTableStore.h"
#include "foundation/files/FileManager.h"
#include "foundation/stored/CatalogueCodes.h"
#include "platform/DriveTable.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/QKError.h"
#include "support/BoxRecorder.h"
#include "support/CatalogueBuilder.h"
#include "support/DisplayLanguage.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>

namespace {

// Builds the text kept in the StoragePaths column: two lines for each place, the path and an empty
// access parameter. The order of the paths decides which place gets the top row of the list.
QString placesText(const QStringList &paths)
{
    QString text;
    for (const QString &p : paths)
        text += QStringLiteral("FullPath=") + p + QStringLiteral("\r\nAccessParam=\r\n");
    return text;
}

// The three calls that change the column layout are logged in order, because their sequence
// matters; of the other settings only the latest value is kept.
class BackupsPageRecorder : public TBackupsPage {
public:
    void SaveColumns() override { calls << QStringLiteral("save"); }
    void ShowSyncColumns() override { calls << QStringLiteral("sync columns"); }
    void ApplyStoredColumns(const QString &) override { calls << QStringLiteral("stored columns"); }
    void SetHeaderMenu(bool columnChooser) override { headerMenu = columnChooser; }
    void SetCountText(const QString &text) override { count = text; }
    void SetCheckButtonHint(const QString &hint) override { checkHint = hint; }
    void SetCheckPage(const QString &pageName) override { checkPage = pageName; }

    QStringList calls;
    bool headerMenu = false;
    QString count, checkHint, checkPage;
};

// The panel's notice and the log text are kept apart: clearing the pane empties the text but
// leaves the notice and the visibility as they were.
class LogPaneRecorder : public TLogPane {
public:
    void SetPanelText(const QString &text) override { panel = text; }
    void ShowPane(bool visible) override { shown = visible; }
    void ClearPane() override { text.clear(); }
    void PutLog(const QString &t) override { text = t; }

    QString panel, text;
    bool shown = false;
};

// Gives "id:checked" for each row from top to bottom, with a leading space for the further places
// of a backup. A checked backup 7 with two places reads "7:1", " 7:1".
QStringList checkStates(const TBackupsModel &list)
{
    QStringList states;
    list.ForEach([&states](TVTNode *n) {
        // Top rows hang on a root node that has no parent itself, so only a row with a grandparent
        // is a further place.
        states << QStringLiteral("%1%2:%3")
                      .arg(n->parent && n->parent->parent ? QStringLiteral(" ") : QString())
                      .arg(TBackupsModel::BackupNode(n)->backup.id)
                      .arg(n->IsChecked() ? 1 : 0);
    });
    return states;
}

// Starts each test with one focused copy task and empty lists. The lists are filled only when a
// test asks for it, so rows can be added to the catalogue first.
class TaskPagesTest : public TaskListsTest {
protected:
    void SetUp() override
    {
        TaskListsTest::SetUp();
        task_ = AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("copies")}});
        rebuild();
        tree_.SetFocusedNode(node(task_));
    }
    // Looks the node up on each call, so it also works after rebuild() has made the tree anew. The
    // 0 asks for all backups of the task; a backup's id in its place reads that one alone.
    int requeryBackups() { return RequeryBackups(backups_, node(task_)->task, 0, page_, cn_.get()); }
    // The id is passed as text, with "0" for the whole log. Besides the task's id the tree is
    // handed over, since the read depends on which task is focused there.
    void requeryLog(const QString &id = QStringLiteral("0")) { RequeryLog(log_, task_, id, pane_, tree_, cn_.get()); }

    int task_ = 0;
    TBackupsModel backups_;
    TLogModel log_;
    BackupsPageRecorder page_;
    LogPaneRecorder pane_;
};

} // namespace

TEST_F(TaskPagesTest, BackupsWithSeveralPlacesAndTheCheckRules)
{
    // Three places make a top row and two child rows; the incremental copy below has two places
    // and so one child. Backup_id_full ties each dependent copy to its full one, which the check
    // rules follow.
    const int full = AddBackup(cn_.get(), task_, {{QStringLiteral("StoragePaths"), placesText({QStringLiteral("D:\\a"), QStringLiteral("E:\\b"), QStringLiteral("F:\\c")})},
                                                  {QStringLiteral("dtCreate"), 46000.0}});
    const int inc = AddBackup(cn_.get(), task_, {{QStringLiteral("ThisBackupType"), bkIncremental}, {QStringLiteral("Backup_id_full"), full},
                                                 {QStringLiteral("StoragePaths"), placesText({QStringLiteral("D:\\i"), QStringLiteral("E:\\i")})},
                                                 {QStringLiteral("dtCreate"), 46001.0}});
    const int other = AddBackup(cn_.get(), task_, {{QStringLiteral("dtCreate"), 46002.0}});
    const int otherInc = AddBackup(cn_.get(), task_, {{QStringLiteral("ThisBackupType"), bkDifferential}, {QStringLiteral("Backup_id_full"), other},
                                                      {QStringLiteral("dtCreate"), 46003.0}});

    EXPECT_EQ(requeryBackups(), 1);
    ASSERT_EQ(backups_.TopCount(), 4);
    TVTNode *top = backups_.Top(0);
    ASSERT_EQ(top->ChildCount(), 2);
    EXPECT_EQ(vtBackupsGetText(*TBackupsModel::BackupNode(top->Child(1)), bcPath), QStringLiteral("F:\\c"));
    // A further place repeats the same backup, so its type cell stays empty and only the path
    // tells it apart.
    EXPECT_EQ(vtBackupsGetText(*TBackupsModel::BackupNode(top->Child(1)), bcType), QString());
    EXPECT_TRUE(backups_.TreeLines());
    EXPECT_EQ(page_.checkPage, QStringLiteral("JvCheckBackupPage0"));
    // Comparing the bracketed number alone pins down which text was used and leaves its wording
    // free.
    EXPECT_TRUE(page_.checkHint.startsWith(QStringLiteral("[807]")));
    EXPECT_TRUE(page_.count.startsWith(QStringLiteral("[69]")));
    EXPECT_TRUE(page_.count.contains(QStringLiteral(",   [148]")));
    EXPECT_TRUE(page_.headerMenu);

    // A full backup takes its places and its dependent copies along.
    backups_.SetCheckState(top, Qt::Checked);
    const auto s = [](int id, int on, bool child = false) {
        return QStringLiteral("%1%2:%3").arg(child ? QStringLiteral(" ") : QString()).arg(id).arg(on);
    };
    // One click has set five rows: the full copy, its two further places, and the incremental copy
    // with its own. The other full copy and its differential one are untouched.
    EXPECT_EQ(checkStates(backups_), (QStringList{s(full, 1), s(full, 1, true), s(full, 1, true), s(inc, 1), s(inc, 1, true),
                                                 s(other, 0), s(otherInc, 0)}));
    EXPECT_EQ(backups_.FocusedNode(), top);
    // Ctrl+A toggles the full copies only; dependants follow them.
    EXPECT_TRUE(vtBackupsKeyDown(backups_, Qt::Key_A, Qt::ControlModifier));
    // Each full copy is inverted on its own, not all set alike: the first pair goes from 1 to 0
    // while the second goes from 0 to 1.
    EXPECT_EQ(checkStates(backups_), (QStringList{s(full, 0), s(full, 0, true), s(full, 0, true), s(inc, 0), s(inc, 0, true),
                                                 s(other, 1), s(otherInc, 1)}));
    // Drops messages posted by the steps above, so that the list compared next holds only what the
    // Delete key caused. The key deletes nothing itself; it posts a request to the window.
    window_.Clear();
    EXPECT_TRUE(vtBackupsKeyDown(backups_, Qt::Key_Delete, {}));
    EXPECT_EQ(window_.Received(), (QList<int>{MESS_DeleteBackup}));

    // One backup read again replaces only its rows.
    sql(QStringLiteral("UPDATE Backups SET BackupComment='checked' WHERE id=%1").arg(other));
    // The count stays at four afterwards, so the row was exchanged in place and not added a second
    // time.
    EXPECT_EQ(RequeryBackups(backups_, node(task_)->task, other, page_, cn_.get()), 1);
    EXPECT_EQ(backups_.TopCount(), 4);
    EXPECT_EQ(vtBackupsGetText(*backups_.FindTopRow(other), bcComment), QStringLiteral("checked"));
    // A null connection is not treated like a closed one: this read still gives 1, the next one
    // 255.
    EXPECT_EQ(RequeryBackups(backups_, node(task_)->task, 0, page_, nullptr), 1);

    // Not connected: 255; no backups: 0, no hint, no size part.
    TSQLiteConnection closed;
    EXPECT_EQ(RequeryBackups(backups_, node(task_)->task, 0, page_, &closed), 255);
    sql(QStringLiteral("DELETE FROM Backups"));
    EXPECT_EQ(requeryBackups(), 0);
    EXPECT_TRUE(page_.checkHint.isEmpty());
    EXPECT_FALSE(page_.count.contains(QStringLiteral("[148]")));
}

TEST_F(TaskPagesTest, BackupCellsAndTheSynchronisationColumns)
{
    // Fixes the number and date formats for the whole test, so that the separators expected below
    // do not depend on the machine's settings.
    FixedFormats formats;
    TBackupNode zip;
    zip.backup.ThisBackupType = bkFull;
    zip.backup.IsArchive = akZip;
    // 3 MB of data in a 2 MB archive give the ratio 3 / 2, shown as "1,5".
    zip.backup.DataSize = 3 * 1024 * 1024;
    zip.backup.ArchiveSize = 2 * 1024 * 1024;
    zip.backup.FilesCount = 1234567;
    zip.backup.FailedCount = 2;
    zip.backup.VolumeCount = 3;
    TBackupNode sync, empty;
    // Has the same figures as the zip copy, so its empty cells can only come from the type.
    sync.backup = zip.backup;
    sync.backup.ThisBackupType = bkSync;
    empty.backup = zip.backup;
    // Without an archive size there is nothing to divide by; the ratio cell must show "0".
    empty.backup.ArchiveSize = 0;
    struct Case {
        const TBackupNode *node;
        int column;
        QString text;
    };
    for (const Case &c : QList<Case>{{&zip, bcType, QStringLiteral("Full")},
                                     {&zip, bcFiles, QStringLiteral("1 234 567")},
                                     {&zip, bcRatio, QStringLiteral("1,5")},
                                     {&empty, bcRatio, QStringLiteral("0")},
                                     {&zip, bcVolumes, QStringLiteral("3")},
                                     {&sync, bcType, QStringLiteral("Sync")},
                                     {&sync, bcDataSize, QString()},
                                     {&sync, bcFiles, QString()},
                                     {&sync, bcRatio, QString()},
                                     {&sync, bcSkipped, QString()}})
        EXPECT_EQ(vtBackupsGetText(*c.node, c.column), c.text) << c.column;
    // The number at the end is the FailedCount of 2 set above; the words before it are left open.
    EXPECT_TRUE(vtBackupsGetText(zip, bcSkipped).endsWith(QStringLiteral(": 2")));
    EXPECT_EQ(vtBackupsGetImageIndexEx(zip, bcPath), 14);
    // The path's icon changes with this flag alone, from image 14 to image 5.
    zip.backup.IsAccessible = false;
    EXPECT_EQ(vtBackupsGetImageIndexEx(zip, bcPath), 5);
    EXPECT_TRUE(vtBackupsPaintText(sync, bcType).bold == false);
    EXPECT_EQ(vtBackupsPaintText(zip, bcSkipped).rgb, kVTRedRgb);

    // A small backup reads the same in the backups list as in the task tree's size of the copies.
    TBackupNode small;
    small.backup = zip.backup;
    // 205722 / 1024 = 200.9004, shown as "200,90". The tree takes the size from a text column of
    // Tasks and the list from DataSize, so the comparison covers two separate paths to one result.
    small.backup.DataSize = 205722;
    sql(QStringLiteral("UPDATE Tasks SET BackupsSize='205722' WHERE id=%1").arg(task_));
    rebuild();
    EXPECT_EQ(vtBackupsGetText(small, bcDataSize), QStringLiteral("200,90 ") + KB_st);
    EXPECT_EQ(node(task_)->task.BackupsSize, vtBackupsGetText(small, bcDataSize));

    // A synchronisation task saves the layout and shows its own columns;
    // the next copy task takes the stored layout back.
    const int syncTask = AddTask(cn_.get(), {{QStringLiteral("BackupType"), bkSync}});
    rebuild();
    // Read twice on purpose. If the second read saved the columns again, the synchronisation
    // layout would overwrite the stored one; the call list further down therefore holds a single
    // "save".
    RequeryBackups(backups_, node(syncTask)->task, 0, page_, cn_.get());
    RequeryBackups(backups_, node(syncTask)->task, 0, page_, cn_.get());
    EXPECT_FALSE(page_.headerMenu);
    EXPECT_TRUE(page_.count.isEmpty());
    requeryBackups();
    // Comparing the whole list also shows that going back to the copy task saves nothing before
    // the stored layout is applied.
    EXPECT_EQ(page_.calls, (QStringList{QStringLiteral("save"), QStringLiteral("sync columns"), QStringLiteral("stored columns")}));
    EXPECT_TRUE(page_.headerMenu);
}

TEST_F(TaskPagesTest, RunLogReadsOnlyTheFocusedTaskAndNumericIds)
{
    // An empty log is a case of its own: the panel gets a notice and the text pane stays hidden.
    requeryLog();
    EXPECT_TRUE(pane_.panel.startsWith(QStringLiteral("[772]")));
    EXPECT_FALSE(pane_.shown);

    // Added first but started later than the next record, 46001 against 46000. It must end up in
    // the second row, which shows that the start time sorts the list and not the id.
    const int first = AddLog(cn_.get(), task_, QStringLiteral("line one\r\nError: two"), {{QStringLiteral("task_start"), 46001.0}});
    AddLog(cn_.get(), task_, QStringLiteral("second"), {{QStringLiteral("task_start"), 46000.0}, {QStringLiteral("ThisBackupType"), 1}});
    requeryLog();
    ASSERT_EQ(log_.TopCount(), 2);
    EXPECT_EQ(log_.LogNode(log_.Top(1))->log.id, first); // by start time
    EXPECT_EQ(log_.FocusedNode(), log_.Top(1));
    // The record has no backup; the missing value reads as -1, which cannot be mistaken for an id.
    EXPECT_EQ(log_.LogNode(log_.Top(1))->log.backup_id, -1);
    EXPECT_EQ(vtLogGetText(*log_.LogNode(log_.Top(0)), lcType), QStringLiteral("Full"));
    EXPECT_TRUE(vtLogPaintText(*log_.LogNode(log_.Top(0)), lcType).bold);

    // Called directly in place of the window's message. It fetches the text of the focused record,
    // here the last row, and makes the pane visible.
    vtLogFocusChanged(log_, pane_, cn_.get());
    EXPECT_TRUE(pane_.shown);
    EXPECT_TRUE(pane_.text.startsWith(QStringLiteral("line one\r\nError: two"))) << pane_.text.toStdString();

    // A text that is no number reads nothing; a new row by its id is appended.
    const int third = AddLog(cn_.get(), task_, QString(), {{QStringLiteral("task_start"), 46002.0}});
    // Put into a statement as it stands, this text would match every record and bring in the
    // third. The count stays at 2, so the list was not read.
    requeryLog(QStringLiteral("0 OR 1=1"));
    EXPECT_EQ(log_.TopCount(), 2);
    requeryLog(QString::number(third));
    EXPECT_EQ(log_.TopCount(), 3);
    // The appended row takes the focus, so the newest run is the one in view.
    EXPECT_EQ(log_.LogNode(log_.FocusedNode())->log.id, third);
    // Another task focused: the list is left alone.
    const int other = AddTask(cn_.get());
    rebuild();
    // The next read still asks for the first task's log, but the tree now points elsewhere. A late
    // request for a task that has lost the focus must not disturb the list.
    tree_.SetFocusedNode(node(other));
    requeryLog();
    EXPECT_EQ(log_.TopCount(), 3);
}

TEST_F(TaskPagesTest, DeletingTheLastThreeOfFiveFocusesTheNewLastRow)
{
    // The start times rise with the index, so row i of the list is ids[i].
    QList<int> ids;
    for (int i = 0; i < 5; ++i)
        ids << AddLog(cn_.get(), task_, QStringLiteral("log %1").arg(i), {{QStringLiteral("task_start"), 46000.0 + i}});
    // Points at the last record, one of those to be deleted, so the deletion has a link to undo.
    const int backup = AddBackup(cn_.get(), task_, {{QStringLiteral("log_id"), ids[4]}});
    requeryLog();
    // The backups are loaded as well because deleting log records also changes rows of this list.
    requeryBackups();

    // The running task's records are not deleted.
    dm_->CurTask_inBSThread = task_;
    {
        // The inner block ends this recorder before the next one is made. The refusal is a single
        // notice; no question comes before it.
        BoxRecorder boxes;
        EXPECT_FALSE(actDeleteLogRecordExecute(log_, tree_, pane_, backups_, cn_.get()));
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_TRUE(boxes.boxes[0].text.startsWith(QStringLiteral("[185]")));
    }
    dm_->CurTask_inBSThread = -1;

    // The read may have left a row selected; clearing first makes the selection exactly rows 2 to
    // 4.
    log_.ClearSelection();
    for (int i = 2; i < 5; ++i)
        log_.SetSelected(log_.Top(i), true);
    // The focus sits on a row about to vanish, so the command has to find a new one. Rows 0 and 1
    // remain, and row 1, the new last one, gets both the focus and the selection.
    log_.SetFocusedNode(log_.Top(4));
    BoxRecorder yes({kBoxResultYes});
    EXPECT_TRUE(actDeleteLogRecordExecute(log_, tree_, pane_, backups_, cn_.get()));
    ASSERT_EQ(yes.boxes.size(), 1);
    EXPECT_EQ(yes.boxes[0].text, QStringLiteral("[186]Удалить выбранные записи журнала (3)?"));
    EXPECT_EQ(log_.TopCount(), 2);
    EXPECT_EQ(log_.FocusedNode(), log_.Top(1));
    EXPECT_EQ(log_.SelectedNodes(), (QList<TVTNode *>{log_.Top(1)}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Log")).toInt(), 2);
    // The link is undone in two places: NULL in the table and -1 in the loaded list, which the
    // test does not read again.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT log_id FROM Backups WHERE id=%1").arg(backup)).isNull());
    EXPECT_EQ(backups_.FindTopRow(backup)->backup.log_id, -1);

    // Deleting the rest empties the list and shows that there are no records.
    log_.SelectAll();
    EXPECT_TRUE(actDeleteLogRecordExecute(log_, tree_, pane_, backups_, cn_.get()));
    EXPECT_EQ(log_.TopCount(), 0);
    EXPECT_TRUE(pane_.panel.startsWith(QStringLiteral("[772]")));
}

TEST_F(TaskPagesTest, DeletingIsAllOrNothingUnderAnotherProgramsLock)
{
    for (int i = 0; i < 2; ++i)
        AddLog(cn_.get(), task_, QString(), {{QStringLiteral("task_start"), 46000.0 + i}});
    requeryLog();
    auto second = OpenTestCatalogue(dbPath());
    // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first change, and the
    // update with WHERE 0 alters no row. The lock lasts until the rollback.
    second->ExecSQL(QStringLiteral("BEGIN IMMEDIATE; UPDATE Ini SET value=value WHERE 0;"));
    BoxRecorder boxes({kBoxResultYes});
    EXPECT_FALSE(actDeleteLogRecordExecute(log_, tree_, pane_, backups_, cn_.get()));
    second->ExecSQL(QStringLiteral("ROLLBACK;"));
    // The first box is the usual question, the second reports the failure. Rows leave the list
    // only if the table gave them up, so both counts below stay at 2.
    ASSERT_EQ(boxes.boxes.size(), 2);
    EXPECT_EQ(boxes.boxes[1].kind, BoxKind::Error);
    EXPECT_EQ(log_.TopCount(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Log")).toInt(), 2);
}

TEST_F(TaskPagesTest, TwoSavedLogsMatchTheGoldenFile)
{
    AddLog(cn_.get(), task_, QStringLiteral("[01.02.2026 10:00:00]  Start\r\n[01.02.2026 10:05:00]  Info: 12 files copied"),
           {{QStringLiteral("task_start"), 46000.0}});
    AddLog(cn_.get(), task_, QStringLiteral("[02.02.2026 10:00:00]  Start\r\n[02.02.2026 10:00:09]  Error: disk full"),
           {{QStringLiteral("task_start"), 46001.0}});
    requeryLog();
    log_.SelectAll();
    // The name has no extension; saving adds ".txt", and the closing box must name the file with
    // it.
    const QString target = dir_.file(QStringLiteral("two logs"));
    BoxRecorder boxes;
    // The function argument takes the place of the file dialog and gives the path straight away.
    EXPECT_TRUE(actSaveLogRecordExecute(log_, [&target] { return target; }, cn_.get()));
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_TRUE(boxes.boxes[0].text.contains(target + QStringLiteral(".txt")));

    QFile saved(target + QStringLiteral(".txt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QFile golden(QStringLiteral(VARNOK_MAINLISTS_TEST_DIR "/golden/TwoSavedLogs.txt"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    // Both files are opened without text mode, so the comparison is byte for byte and includes the
    // line ends.
    EXPECT_EQ(saved.readAll(), golden.readAll());
    EXPECT_TRUE(window_.Received().contains(MESS_LogFocusChanged));

    // A folder that cannot be written: the error box, no file.
    const QString blocked = dir_.file(QStringLiteral("missing/sub/log.txt"));
    BoxRecorder errors;
    // The folders on the way to the file do not exist, and saving does not create them; it gives
    // up with one box.
    EXPECT_FALSE(actSaveLogRecordExecute(log_, [&blocked] { return blocked; }, cn_.get()));
    ASSERT_EQ(errors.boxes.size(), 1);
    EXPECT_EQ(errors.boxes[0].text, QStringLiteral("Unable to save the file"));
    EXPECT_FALSE(QFile::exists(blocked));
}

// The two directions use different links: a run finds its backup through backup_id in Log, a
// backup finds its run through log_id in Backups. Each jump also calls the function that switches
// the tab.
TEST_F(TaskPagesTest, GotoBetweenARunAndItsBackup)
{
    const int log1 = AddLog(cn_.get(), task_, QString(), {{QStringLiteral("task_start"), 46000.0}});
    const int log2 = AddLog(cn_.get(), task_, QString(), {{QStringLiteral("task_start"), 46001.0}});
    // Two places are needed so that the backup has a child row to jump back from.
    const int b1 = AddBackup(cn_.get(), task_, {{QStringLiteral("log_id"), log1}, {QStringLiteral("StoragePaths"), placesText({QStringLiteral("D:\\a"), QStringLiteral("E:\\a")})}});
    AddBackup(cn_.get(), task_, {{QStringLiteral("log_id"), log2}});
    sql(QStringLiteral("UPDATE Log SET backup_id=%1 WHERE id=%2").arg(b1).arg(log1));
    requeryLog();
    requeryBackups();

    log_.SetFocusedNode(log_.FindRow(log1));
    int tabs = 0;
    EXPECT_TRUE(GotoBackup(log_, backups_, [&tabs] { ++tabs; }));
    EXPECT_EQ(backups_.FocusedNode(), backups_.FindTopRow(b1));
    // From a further place of the backup back to its run.
    backups_.SetFocusedNode(backups_.FindTopRow(b1)->Child(0));
    // Moves the log's focus away first; otherwise a jump that did nothing would still seem to
    // arrive at the right run.
    log_.SetFocusedNode(log_.FindRow(log2));
    EXPECT_TRUE(GotoLog(log_, backups_, [&tabs] { ++tabs; }));
    EXPECT_EQ(log_.FocusedNode(), log_.FindRow(log1));
    EXPECT_EQ(log_.SelectedNodes(), (QList<TVTNode *>{log_.FindRow(log1)}));
    EXPECT_EQ(tabs, 2);
    // A run without a backup goes nowhere.
    sql(QStringLiteral("UPDATE Backups SET log_id=NULL"));
    // The list keeps the old log_id until it is read again. As the jump then fails, the tab
    // function is never needed and may be empty.
    requeryBackups();
    EXPECT_FALSE(GotoLog(log_, backups_, {}));
}

TEST_F(TaskPagesTest, PlannedRunsOfTheLastTenDaysByDay)
{
    FixedFormats formats;
    const TDateTime today = 46101.0; // Friday, 20 March 2026
    const QString daily = QStringLiteral(R"({"ByTime": {"ScheduleType": 2, "NDays": 1, "Times": [{"EvType": 2, "Time": "12:00"}]}})");
    // The schedule text can stand between single quotes because JSON uses only double ones.
    sql(QStringLiteral("UPDATE Tasks SET IsScheduled=1, RaspisCode='%1' WHERE id=%2").arg(daily).arg(task_));
    TMassTimeTable runs;
    // Adds one planned run. An empty start text means that it has not started; the weekday is
    // worked out from the date so that the two agree.
    auto run = [&runs](TDateTime dt, int type, const QString &started = {}) {
        TTimeTable t;
        t.dt = dt;
        t.EvType = 2;
        t.ThisBackupType = quint8(type);
        t.Weekday = DayOfTheWeek(dt);
        t.Started = started;
        runs << t;
    };
    run(today - 11 + 0.5, 1);              // 11 days ago: not shown
    run(today - 10 + 0.5, 1, QStringLiteral("-"));
    // Entered before the morning run on purpose: 0.75 of a day is 18:00 and 0.25 is 06:00, so
    // today's rows come out right only if they are sorted.
    run(today + 0.75, 2);
    run(today + 0.25, 1, QStringLiteral("%1 06:05").arg(QStringLiteral("27.03.2026")));
    run(today + 1 + 0.5, 1);               // Saturday
    SaveTimeTable(cn_.get(), task_, runs);
    // The planned runs were written straight to the table; reading the tasks again brings them
    // into the query that is passed on below.
    rebuild();

    TTimeTableModel list;
    // Noon lies between today's two runs, so the one at 06:00 counts as passed and the one at
    // 18:00 as still to come.
    list.Now = today + 0.5;
    TTimeTablePage page;
    RequeryTimeTable(list, task_, page, *qrTasks_, cn_.get());
    EXPECT_EQ(page.activePage, QStringLiteral("JvPageTimeTable"));
    EXPECT_TRUE(page.listVisible);
    EXPECT_FALSE(page.secondVisible);
    EXPECT_FALSE(page.typeColumnVisible); // no second schedule
    // Five runs give three day rows: ten days ago, today with two runs, and tomorrow. The run of
    // eleven days ago falls outside, while the tenth day still belongs to the window.
    ASSERT_EQ(list.TopCount(), 3);
    const auto *tenAgo = list.TTNode(list.Top(0));
    const auto *todayRow = list.TTNode(list.Top(1));
    // A day row carries the bare date; the time of day is left to the runs below it.
    EXPECT_EQ(tenAgo->tt.dt, today - 10);
    EXPECT_EQ(vtTimeTableGetText(*list.TTNode(tenAgo->Child(0)), ttcStarted), QStringLiteral("-"));
    // Today's runs sorted by time, today focused and expanded.
    ASSERT_EQ(todayRow->ChildCount(), 2);
    EXPECT_LT(list.TTNode(todayRow->Child(0))->tt.dt, list.TTNode(todayRow->Child(1))->tt.dt);
    EXPECT_EQ(list.FocusedNode(), todayRow);
    EXPECT_TRUE(todayRow->expanded);
    EXPECT_TRUE(page.commentVisible);
    EXPECT_TRUE(page.comment.startsWith(QStringLiteral("[221]")));

    const auto *early = list.TTNode(todayRow->Child(0));
    EXPECT_EQ(vtTimeTableGetImageIndexEx(*early, ttcTime), 21);
    EXPECT_EQ(vtTimeTableGetText(*early, ttcType), QStringLiteral("Full"));
    EXPECT_EQ(vtTimeTableGetText(*early, ttcStarted), QStringLiteral("27.03.2026 06:05")); // another day
    EXPECT_TRUE(vtTimeTablePaintText(*early, ttcType, false, list.Now).bold);
    EXPECT_EQ(vtTimeTablePaintText(*early, ttcTime, false, list.Now).rgb, kVTGreyRgb); // passed
    // The evening run is still to come and keeps the normal colour, in contrast to the grey
    // morning one.
    EXPECT_FALSE(vtTimeTablePaintText(*list.TTNode(todayRow->Child(1)), ttcTime, false, list.Now).coloured);
    EXPECT_TRUE(vtTimeTablePaintText(*todayRow, ttcTime, false, list.Now).bold);
    // The third row is a Saturday, shown in maroon; a day already passed is grey.
    EXPECT_EQ(vtTimeTablePaintText(*list.TTNode(list.Top(2)), ttcTime, false, list.Now).rgb, kVTMaroonRgb);
    EXPECT_EQ(vtTimeTablePaintText(*tenAgo, ttcTime, false, list.Now).rgb, kVTGreyRgb);
    // The same row as in the check before, with the flag set to true: the grey is dropped.
    EXPECT_FALSE(vtTimeTablePaintText(*tenAgo, ttcTime, true, list.Now).coloured);

    list.SetFocusedNode(list.Top(0));
    vtTimeTableDblClick(list);
    EXPECT_TRUE(list.Top(0)->expanded);
}

TEST_F(TaskPagesTest, SchedulePageForGroupsSecondSchedulesAndBrokenRows)
{
    const QString daily = QStringLiteral(R"({"ByTime": {"ScheduleType": 2, "NDays": 1, "Times": [{"EvType": 2, "Time": "12:00"}]}})");
    const int group = AddGroup(cn_.get(), QStringLiteral("Nightly"), {{QStringLiteral("IsScheduled"), 1}, {QStringLiteral("RaspisCode"), daily}});
    // Has no schedule of its own. Its page names the task and the group whose schedule it follows
    // in place of a list of runs.
    const int inGroup = AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("Docs")}, {QStringLiteral("parent_id"), group}});
    const int inc = AddTask(cn_.get(), {{QStringLiteral("BackupType"), bkIncremental}, {QStringLiteral("IsScheduled"), 1},
                                        {QStringLiteral("RaspisCode"), daily}, {QStringLiteral("IsScheduledSmall"), 1},
                                        {QStringLiteral("RaspisCodeSmall"), daily}});
    rebuild();
    TTimeTableModel list;

    TTimeTablePage page;
    RequeryTimeTable(list, inGroup, page, *qrTasks_, cn_.get());
    EXPECT_EQ(page.activePage, QStringLiteral("JvPageTaskInGroup"));
    EXPECT_TRUE(page.taskInGroupText.contains(QStringLiteral("\"Docs\"")));
    EXPECT_TRUE(page.taskInGroupText.contains(QStringLiteral("\"Nightly\"")));

    // Each case starts from a fresh page, so that nothing set by the one before can satisfy its
    // checks.
    page = {};
    RequeryTimeTable(list, task_, page, *qrTasks_, cn_.get());
    EXPECT_EQ(page.text, QStringLiteral("[245]отключено ([986]возможен запуск вручную)"));
    EXPECT_FALSE(page.listVisible);

    page = {};
    RequeryTimeTable(list, inc, page, *qrTasks_, cn_.get());
    // With two schedules each gets a title of its own, and the type column appears, since the
    // planned runs can now be of different kinds.
    EXPECT_TRUE(page.secondVisible);
    EXPECT_TRUE(page.title.startsWith(QStringLiteral("[856]")));
    EXPECT_TRUE(page.secondTitle.startsWith(QStringLiteral("[857]")));
    EXPECT_TRUE(page.typeColumnVisible);
    EXPECT_FALSE(page.commentVisible); // nothing planned yet

    sql(QStringLiteral("UPDATE Tasks SET parent_id='x' WHERE id=%1").arg(task_));
    // Only the query is read again and the tree is left as it is; the schedule page takes
    // parent_id from the query. SQLite stores the text 'x' even where a number is expected, so the
    // reader has to check it.
    tree_.Env.requeryTasks();
    try {
        RequeryTimeTable(list, task_, page, *qrTasks_, cn_.get());
        // Reached only if the call above did not throw; without it a missing error would pass
        // unnoticed.
        FAIL() << "no error";
    } catch (const QKError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("DM.RequeryTimeTable: parent_id is not numeric. parent_id_st=\"x\"")));
    }
}

TEST_F(TaskPagesTest, OpeningABackupsFolderWarnsWhenItIsNotOnTheDrive)
{
    // The launcher and the pause are process-wide, so they are replaced for the test and put back
    // before the checks.
    const FileManagerLauncher saved = FileManagerLauncherRef();
    QStringList shownItems, openedFolders;
    FileManagerLauncherRef() = {[&](const QString &folder) { openedFolders << folder; return 0; },
                                [&](const QStringList &uris) { shownItems << uris; return 0; }};
    // Without this each of the two warnings would hold the test up.
    OpenFolderWarningPauseMs() = 0;
    const QString copies = platform::FromHostPath(dir_.file(QStringLiteral("copies")));
    // Only the folder "full" is made on the drive. The rising dates put its backup first, then the
    // missing folder, then the missing archive.
    ASSERT_TRUE(QDir().mkpath(dir_.file(QStringLiteral("copies/full"))));
    AddBackup(cn_.get(), task_, {{QStringLiteral("StoragePaths"), placesText({copies + QStringLiteral("\\full")})}, {QStringLiteral("dtCreate"), 46000.0}});
    AddBackup(cn_.get(), task_, {{QStringLiteral("StoragePaths"), placesText({copies + QStringLiteral("\\gone")})}, {QStringLiteral("dtCreate"), 46001.0}});
    AddBackup(cn_.get(), task_, {{QStringLiteral("StoragePaths"), placesText({copies + QStringLiteral("\\gone.zip")})},
                                 {QStringLiteral("IsArchive"), akZip}, {QStringLiteral("dtCreate"), 46002.0}});
    requeryBackups();
    BoxRecorder boxes;
    QStringList warnings;
    for (int i = 0; i < 3; ++i) {
        backups_.SetFocusedNode(backups_.Top(i));
        ItemOpenFolderBackup(backups_);
    }
    FileManagerLauncherRef() = saved;
    OpenFolderWarningPauseMs() = 1500;
    // The existing copy is shown as an item. For each of the two missing ones a warning comes up
    // and a folder is opened instead, which gives two boxes and two opened folders.
    EXPECT_EQ(shownItems.size(), 1);
    EXPECT_EQ(openedFolders.size(), 2);
    ASSERT_EQ(boxes.boxes.size(), 2);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Folder \"%1\\gone\" does not exist on the drive.").arg(copies));
    // The archive is called a file and the plain copy a folder, so the warning's wording follows
    // the kind of backup.
    EXPECT_EQ(boxes.boxes[1].text, QStringLiteral("File \"%1\\gone.zip\" does not exist on the drive.").arg(copies));
}
