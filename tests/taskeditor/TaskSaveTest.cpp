// Saving the task editor's row without its window: a real catalogue read
// back by the sqlcipher tool and by the editor, the run-state reset, the
// planned runs, the end of a synchronisation's records, a new group taking
// free tasks and a failing statement that writes nothing.
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Scramble.h"
#include "catalogue/stores/SavedConnections.h"
#include "foundation/stored/TimeTable.h"
#include "support/BoxRecorder.h"
#include "support/PythonJson.h"
#include "support/PythonZlib.h"
#include "support/SqlcipherCli.h"
#include "taskeditor/DestinationServers.h"
#include "taskeditor/PageChecks.h"
#include "taskeditor/StoragePlaces.h"
#include "taskeditor/TaskCatalogueFixture.h"
#include "taskeditor/TaskEditor.h"
#include "taskeditor/TaskSave.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <set>

namespace {

using namespace taskfixtures;

// Rows are written through the fixture's connection but mostly read by the sqlcipher tool in
// another process, which sees only what has been committed to the file.
class TaskSaveTest : public TaskCatalogueTest {
protected:
    // A new editor of the kind (id 0) or one open on a stored row.
    TTaskEditor editor(quint8 type, int id = 0)
    {
        // Open() receives nothing but the connection, so the kind and the id have to be set before
        // it is called.
        TTaskEditor e;
        e.TaskType_in = type;
        e.task_id = id;
        e.Open(cn_.get());
        return e;
    }
    // The editor of a new task showing the record's values.
    TTaskEditor newTask(const TTaskRecord &t)
    {
        // The record replaces the editor's own after Open(), so the values set while opening do
        // not overwrite those under test. The kind of source is held in the editor as well and
        // must be set to match.
        TTaskEditor e = editor(tkTask);
        e.Task = t;
        e.SourceData_Type = t.SourceKind;
        if (t.IsSync())
            e.UpdatePath = t.StoragePaths.value(0);
        return e;
    }
    // Returns one value, so queries that need more join them into a single text. Backslashes and
    // quotes in the SQL reach the tool as they stand.
    QString cli(const QString &sql) const { return CliScalar(dir_.file(QStringLiteral("VarnokBackup.tid")), sql); }
    // Puts rows into states that the editor's own save would change or would not produce, such as
    // a cleared TimeTable or a path ending in a separator.
    void exec(const QString &sql) { RunSQLite(cn_.get(), sql, true, false); }
    int rows() const { return cli(QStringLiteral("SELECT count(*) FROM Tasks")).toInt(); }
};

TEST_F(TaskSaveTest, NewTasksAreWrittenOnceAndReadBackAsSaved)
{
    TTaskRecord zip = fullZip();
    zip.IsScheduled = true;
    zip.RaspisCode = daily("03:00");
    zip.StoragePaths[0].FullPath += QStringLiteral("\\"); // a trailing separator is not stored
    zip.EmailNotifyType = ntOnErrors;
    TTaskRecord diff = differential7z(kTopLevelParent);
    diff.ScreenNotifyType = ntAlways;
    TTaskRecord sync = synchronisation();
    sync.SyncRules.Delete = 2; // given up: the task deletes its sources
    sync.StoragePaths[0].FullPath = QStringLiteral("F:\\Mirror\\");
    sync.SystemEventNotifyType = ntOnErrors;

    // Yes is ready as the answer in case a question comes up, but the three tasks each have a
    // notice switched on, and the test checks at the end that nothing was asked.
    BoxRecorder boxes({kBoxResultYes});
    // The order matters for the remembered path below. The ZIP task is the last backup saved, so
    // its last local destination must be the one stored, and the synchronisation after it must not
    // replace it.
    for (const TTaskRecord &t : {diff, zip, sync}) {
        SCOPED_TRACE(t.name.toStdString());
        TTaskEditor e = newTask(t);
        ASSERT_TRUE(SaveEditedTask(cn_.get(), e, {}));
        EXPECT_FALSE(e.IsNew);
        ASSERT_GT(e.task_id, 0);
        EXPECT_EQ(cli(QStringLiteral("SELECT name FROM Tasks WHERE id=%1").arg(e.task_id)), t.name);
        // Taken after the save, which tidies the editor's record as well as the row. This
        // comparison therefore cannot show the tidying itself, and the path and the delete rule
        // are checked separately after the loop.
        TTaskRecord expected = e.Task;
        const TTaskRecord stored = LoadTaskRecord(cn_.get(), e.task_id);
        EXPECT_EQ(written(stored), written(expected));
        // A second OK updates the same row.
        const int before = rows();
        // The first save cleared IsNew and set task_id, so this one has to update. The row count
        // is taken just before it to show that nothing is inserted.
        ASSERT_TRUE(SaveEditedTask(cn_.get(), e, {}));
        EXPECT_EQ(rows(), before);
    }
    EXPECT_EQ(rows(), 3);
    EXPECT_TRUE(boxes.boxes.isEmpty()); // each has a notice
    const int zipId = cli(QStringLiteral("SELECT id FROM Tasks WHERE name='Documents'")).toInt();
    // Looks for a backslash directly before the line end. instr() returns 0 when there is none, so
    // the separator added above was dropped.
    EXPECT_EQ(cli(QStringLiteral("SELECT instr(StoragePaths, 'copies\\' || char(13)) FROM Tasks WHERE id=%1").arg(zipId)),
              QStringLiteral("0"));
    EXPECT_EQ(cli(QStringLiteral("SELECT TimeTable IS NOT NULL FROM Tasks WHERE id=%1").arg(zipId)), QStringLiteral("1"));
    // The last local destination of the last backup task saved.
    EXPECT_EQ(GetParam(QStringLiteral("LastLocalStoragePath"), QString()), QStringLiteral("<USB>:\\copies"));
    const TTaskRecord mirror = LoadTaskRecord(cn_.get(), cli(QStringLiteral("SELECT id FROM Tasks WHERE name='Mirror'")).toInt());
    // The rule was set to 2 before saving. It is back to 0 because the fixture also deletes its
    // source files, and the save gives up the rule in that case.
    EXPECT_EQ(mirror.SyncRules.Delete, 0);
    EXPECT_EQ(mirror.StoragePaths.value(0).FullPath, QStringLiteral("F:\\Mirror"));
}

// One new task of a kind as the wizard leaves it, what its switches say,
// and what the save must store.
struct TStoredTaskCase {
    const char *what;
    // A function instead of a finished record, so that a case can start from a fixture, change it,
    // and use values that are known only once the server is running.
    std::function<TTaskRecord()> record;
    // The encryption switch belongs to the wizard page and not to the record, so a case has to
    // state it separately.
    bool zipEncrypt = false;
    // Columns as the tool quotes them (numbers bare, texts in quotes, NULL).
    QList<QPair<QString, QString>> columns;
    // JSON columns and their members in stored order.
    QList<QPair<QString, QString>> json;
    QStringList storageLines; // the lines of StoragePaths
    QStringList plannedTimes; // times of day of the planned runs; none: unscheduled
};

// New tasks of every kind pass the pages of the wizard and are saved through
// the editor's logic, then read back by the sqlcipher tool in its own
// process (as the service reads them) and by the editor's loading.
TEST_F(TaskSaveTest, NewTasksOfEveryKindStoreTheirColumnsTextsAndPlannedRuns)
{
    // The servers are shared between tests. The folder and the saved connection made here give the
    // synchronisation a real SFTP destination, which the page checks can then work with.
    DestinationServers &servers = DestinationServers::Shared();
    ASSERT_EQ(servers.error(), QString());
    servers.makeFolder(ckSFTP, QStringLiteral("mirror"));
    const int sftp = AddConnection(cn_.get(), ckSFTP, servers.access(ckSFTP));
    const QString sftpFolder = servers.remotePath(ckSFTP, QStringLiteral("mirror"));

    // The members are expected in this order in all four cases, although only the ZIP task has a
    // condition switched on: disabled conditions are written too.
    const QString cond = QStringLiteral("CondFileObject.IsEnabled,CondFileObject.ObjectType,CondFileObject.ObjectPath,"
                                        "CondFileObject.Exists,CondHost.IsEnabled,CondHost.Host,CondHost.Packages,"
                                        "CondHost.Timeout,CondApp.IsEnabled,CondApp.App,CondApp.Running,"
                                        "CondBattery.IsEnabled,CondBattery.BatteryPercentMin");
    const QString zipMembers = QStringLiteral("CompressionLevel,Password,EncryptMethod,VolumeSize,DoNotCompressTypes,CheckIntegrity");
    // The tasks go into one catalogue at the top level, one after another, so the expected sort
    // runs from 1 to 4. Reordering the cases or adding one in between changes those numbers.
    const QList<TStoredTaskCase> cases = {
        {"full ZIP with encryption", [] { return fullZip(); }, true,
         {{"parent_id", "-1"}, {"sort", "1"}, {"TaskType", "1"}, {"IsEnabled", "1"}, {"IsScheduled", "0"},
          {"IsScheduledSmall", "0"}, {"BackupType", "1"}, {"AlwaysCreateFull", "1"}, {"DoArchive", "1"},
          {"ArchiveExt", "'bak'"}, {"DiskSpaceWarning", "512"}, {"ActionAfterTask", "'shutdown'"},
          {"nMaxLocalCopyThreads", "2"}, {"NeedCopyNTFS", "1"},
          {"DeleteSourceFilesSettings", "'Algorithm=1#DeleteSelfFolder=0#DeleteEmptyFolders=1#MoveToRecycle=0'"},
          {"QuotaFullBackups", "'DeleteOldBackups=1#Alg=3#QuotaCount=1,10#QuotaPeriod=0,30#QuotaSize=0,2'"},
          {"BackupsCountFull", "0"}, {"SourceDataSize", "'0'"}, {"SyncRules", "NULL"}, {"TimeTable", "NULL"}},
         {{"ArchiveSettings", zipMembers}, {"Cond", cond}},
         {"FullPath=\\\\nas\\copies", "AccessParam=" + PackAccessParam(QStringLiteral("bob"), QStringLiteral("x")),
          "FullPath=<USB>:\\copies", "AccessParam="},
         {}},
        {"differential 7z with a second schedule", [] { return differential7z(kTopLevelParent); }, false,
         {{"sort", "2"}, {"IsScheduled", "1"}, {"IsScheduledSmall", "1"}, {"BackupType", "2"}, {"DoArchive", "2"},
          {"QuotaSmall", "5"}, {"DeleteSmallBackupsAfterFull", "0"}, {"TemplateNaming", "'Proj'"},
          {"AppendToTemplateNaming", "' _diff'"}, {"EmailNotifyType", "0"}, {"ScreenNotifyType", "0"},
          {"SystemEventNotifyType", "0"}, {"NetsendNotifyType", "0"}, {"ArchiveExt", "NULL"}},
         {{"ArchiveSettings",
           "CompressionLevel,CompressionMethod,Password,EncryptFileNames,Threads,CheckIntegrity"},
          {"Cond", cond}},
         {"FullPath=E:\\copies", "AccessParam="},
         {"12:00", "21:00"}},
        {"incremental plain copy",
         [] {
             // Starts from the differential task and keeps what is not reset here. QuotaSmall is
             // therefore still 5, and the second schedule still says 12:00, but with
             // IsScheduledSmall off only 06:30 may be planned.
             TTaskRecord t = differential7z(kTopLevelParent);
             t.name = QStringLiteral("Photos");
             t.BackupType = bkIncremental;
             t.DoArchive = akPlainCopy;
             t.ArchiveSettings = {};
             t.IsScheduledSmall = false;
             t.RaspisCode = daily("06:30");
             t.Sources = {localFolder(QStringLiteral("C:\\Photos"))};
             // The trailing backslash is there to be removed: the expected line is
             // FullPath=E:\photos.
             t.StoragePaths = {{QStringLiteral("E:\\photos\\"), ckLocal, QString(), 0}};
             t.ScreenNotifyType = ntOnErrors;
             return t;
         },
         false,
         {{"sort", "3"}, {"IsScheduled", "1"}, {"IsScheduledSmall", "0"}, {"BackupType", "3"}, {"DoArchive", "0"},
          {"ArchiveSettings", "NULL"}, {"QuotaSmall", "5"}, {"nMaxLocalCopyThreads", "1"}, {"ScreenNotifyType", "2"},
          {"SyncCount", "NULL"}},
         {{"Cond", cond}},
         {"FullPath=E:\\photos", "AccessParam="},
         {"06:30"}},
        {"synchronisation to an SFTP folder",
         [&] {
             TTaskRecord t = synchronisation();
             t.name = QStringLiteral("Remote mirror");
             t.SyncRules = {srRenameByDate, SyncDateTemplates().at(2), sdDelete, 7};
             // Deleting the sources is switched off because the save would otherwise give up the
             // sdDelete rule set above.
             t.DeleteSourceFilesSettings = {};
             t.StoragePaths = {StoragePlace(sftpFolder + QLatin1Char('/'), ckSFTP, QStringLiteral("@%1;").arg(sftp))};
             t.SystemEventNotifyType = ntAlways;
             return t;
         },
         false,
         {{"sort", "4"}, {"BackupType", "4"}, {"DoArchive", "0"}, {"SyncCount", "1"}, {"QuotaFullBackups", "NULL"},
          {"TemplateNaming", "NULL"}, {"SystemEventNotifyType", "1"}},
         {{"SyncRules", "Replace.Kind,Replace.R_template,Delete,SyncCountMax"}, {"Cond", cond}},
         {"FullPath=" + sftpFolder, QStringLiteral("AccessParam=@%1;").arg(sftp)},
         {}},
    };

    BoxRecorder boxes({kBoxResultYes}); // a task without notices asks first
    // The JSON texts of all cases are collected here and handed to Python together after the loop,
    // which saves starting it for each text. The three lists are filled in step, so one index fits
    // all of them.
    QStringList jsonTexts, jsonExpected, jsonNames;
    for (const TStoredTaskCase &c : cases) {
        SCOPED_TRACE(c.what);
        const TTaskRecord t = c.record();
        TTaskEditor e = newTask(t);
        TPageCheckSwitches sw;
        sw.ZipEncrypt = c.zipEncrypt;
        sw.ArchiveExtOn = !t.ArchiveExt.isEmpty();
        // The pages are checked in the editor's own order, as the wizard would go through them. A
        // page that refuses ends the test, since saving would then make no sense.
        for (const QString &page : e.Flow.Pages()) {
            const TPageCheckResult r = CheckTaskPage(e, sw, cn_.get(), page, 1);
            ASSERT_TRUE(r.Passed) << page.toStdString() << ": " << r.Message.toStdString();
        }
        ASSERT_TRUE(SaveEditedTask(cn_.get(), e, {}));

        // One run of the tool: the quoted columns, then the long texts as hex.
        QStringList expected, quoted, texts{QStringLiteral("name"), QStringLiteral("StoragePaths")};
        // Builds one SELECT for the whole row. The column sort becomes 'sort=' || quote(sort),
        // which yields sort=2 for the second case. quote() also turns NULL into the word NULL,
        // without which one empty column would make the whole joined result NULL.
        for (const auto &[column, value] : c.columns) {
            expected << column + QLatin1Char('=') + value;
            quoted << QStringLiteral("'%1=' || quote(%1)").arg(column);
        }
        for (const auto &json : c.json)
            texts << json.first;
        // The time table must stay last and the JSON columns must start at index 2, after name and
        // StoragePaths, because the checks below find the texts by these positions.
        texts << QStringLiteral("TimeTable");
        QString select = quoted.join(QStringLiteral(" || char(31) || "));
        // Hex digits cannot contain the separator characters or line breaks, so texts and the
        // binary time table pass through the tool's output unharmed. A NULL column gives an empty
        // string.
        for (const QString &column : texts)
            select += QStringLiteral(" || char(30) || hex(CAST(%1 AS BLOB))").arg(column);
        const QStringList parts = cli(QStringLiteral("SELECT ") + select + QStringLiteral(" FROM Tasks WHERE id=%1").arg(e.task_id))
                                      .split(QChar(30));
        // The one extra part is the block of quoted columns at the front, which is also why
        // textAt() adds 1 to its index.
        ASSERT_EQ(parts.size(), texts.size() + 1);
        const auto textAt = [&](int i) { return QByteArray::fromHex(parts.at(i + 1).toLatin1()); };
        EXPECT_EQ(parts.at(0).split(QChar(31)), expected);
        EXPECT_EQ(QString::fromUtf8(textAt(0)), t.name);
        EXPECT_EQ(QString::fromUtf8(textAt(1)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts), c.storageLines);
        for (int i = 0; i < c.json.size(); ++i) {
            jsonTexts << QString::fromUtf8(textAt(2 + i));
            jsonExpected << c.json.at(i).second;
            jsonNames << QString::fromUtf8(c.what) + QLatin1Char(' ') + c.json.at(i).first;
        }

        // Read back by the editor: what the save wrote.
        EXPECT_EQ(written(LoadTaskRecord(cn_.get(), e.task_id)), written(e.Task));

        // The planned runs, a zlib stream, are all to come at the schedules' times.
        QString timeTable;
        // Python unpacks the stored bytes, so the test does not rely on the program's own
        // unpacking. A task without planned times must have nothing stored at all.
        if (!c.plannedTimes.isEmpty())
            timeTable = QString::fromUtf8(PythonInflate(dir_.write(QStringLiteral("timetable.z"), textAt(texts.size() - 1))));
        else
            EXPECT_TRUE(textAt(texts.size() - 1).isEmpty());
        TMassTimeTable runs;
        ParseTimeTable(timeTable, runs);
        // A schedule plans many runs at the same time of day. The set reduces them to the distinct
        // times in ascending order, so plannedTimes has to be listed in that order too.
        std::set<QString> times;
        const TDateTime now = FromQDateTime(QDateTime::currentDateTime());
        for (const TTimeTable &run : runs) {
            EXPECT_GT(run.dt, now);
            times.insert(ToQDateTime(run.dt).toString(QStringLiteral("hh:mm")));
        }
        EXPECT_EQ(QStringList(times.begin(), times.end()), c.plannedTimes) << timeTable.toStdString();
    }
    // The JSON texts as python reads them: members in the stored order, python's own layout.
    const QList<TPythonJsonView> views = PythonJsonViews(jsonTexts);
    // Checked first because the loop below uses one index for the results and for the expected
    // lists.
    ASSERT_EQ(views.size(), jsonTexts.size());
    for (int i = 0; i < views.size(); ++i) {
        EXPECT_EQ(views[i].members, jsonExpected[i]) << jsonNames[i].toStdString();
        EXPECT_TRUE(views[i].ownLayout) << jsonNames[i].toStdString() << "\n" << jsonTexts[i].toStdString();
    }
    // The two tasks without any notice asked before their save.
    ASSERT_EQ(boxes.boxes.size(), 2);
    for (const BoxRecorder::Box &box : boxes.boxes)
        EXPECT_TRUE(box.text.startsWith(QStringLiteral("[1005]"))) << box.text.toStdString();
}

TEST_F(TaskSaveTest, ANewTaskWithoutNoticesAsksFirst)
{
    TTaskRecord t = incrementalFromFtp();
    {
        // The braces end this recorder's life before the next one is created for the second half
        // of the test.
        BoxRecorder boxes({kBoxResultNo});
        TTaskEditor e = newTask(t);
        EXPECT_FALSE(SaveEditedTask(cn_.get(), e, {}));
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_TRUE(boxes.boxes.at(0).text.endsWith(QStringLiteral("Продолжить?")));
        // After a No the editor is still in its new state, so the user can go on and save later.
        EXPECT_TRUE(e.IsNew);
        EXPECT_EQ(rows(), 0);
    }
    // A group with a notice chosen for it: no question.
    const int g = save(group());
    t.parent_id = g;
    // The prepared answer is No, so a question asked by mistake would make the save return false
    // as well as leave a recorded box.
    BoxRecorder quiet({kBoxResultNo});
    TTaskEditor e = newTask(t);
    TTaskSaveChoices choices;
    // The task still has no notices of its own. What makes the question unnecessary is the chosen
    // group, which has them.
    choices.GroupBoxEnabled = true;
    EXPECT_TRUE(SaveEditedTask(cn_.get(), e, choices));
    EXPECT_TRUE(quiet.boxes.isEmpty());
    EXPECT_EQ(cli(QStringLiteral("SELECT parent_id FROM Tasks WHERE id=%1").arg(e.task_id)).toInt(), g);
}

// "Do not ask again" ticked: Yes saves and stores the parameter, so the
// next new task without notices is not asked; No saves nothing and keeps
// asking.
TEST_F(TaskSaveTest, TheDoNotAskAgainTickCountsOnlyWithYes)
{
    // Gives none when the parameter is not stored. A parameter stored twice would show as 0,0, so
    // the comparison catches duplicates too.
    const QString stored =
        QStringLiteral("SELECT coalesce(group_concat(Value), 'none') FROM ini WHERE Name='ConfirmNotificationNotDefined'");
    const struct {
        int answer;
        bool saved;
        QString param;
    } answers[] = {{kBoxResultNo, false, QStringLiteral("none")}, {kBoxResultYes, true, QStringLiteral("0")}};
    // No has to come before Yes. Once the parameter is stored the question is no longer asked, and
    // the check for one box would fail.
    for (const auto &row : answers) {
        SCOPED_TRACE(row.answer);
        BoxRecorder boxes({row.answer});
        boxes.tickCheckBox = true;
        TTaskEditor e = newTask(incrementalFromFtp());
        EXPECT_EQ(SaveEditedTask(cn_.get(), e, {}), row.saved);
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].checkCaption, QStringLiteral("[1011]Больше не спрашивать"));
        EXPECT_FALSE(boxes.boxes[0].checkRequired);
        EXPECT_EQ(cli(stored), row.param);
        EXPECT_EQ(rows(), row.saved ? 1 : 0);
    }
    // No question may come up now. If one did, the No would stop the save and the expectation on
    // its result would fail.
    BoxRecorder none({kBoxResultNo});
    TTaskRecord next = incrementalFromFtp();
    next.name = QStringLiteral("Site 2");
    TTaskEditor e = newTask(next);
    EXPECT_TRUE(SaveEditedTask(cn_.get(), e, {}));
    EXPECT_TRUE(none.boxes.isEmpty());
}

TEST_F(TaskSaveTest, RunStateResetsOnlyForChangesThatNeedIt)
{
    TTaskRecord t = fullZip();
    t.IsScheduled = true;
    t.RaspisCode = daily("03:00");
    const int id = save(t);
    // Invented run-state values that a save does not produce by itself, so it is clear afterwards
    // whether they were kept or reset.
    const QString runState = QStringLiteral("PrevSourceHash='h', PrevSourceFiles=x'01', SyncCount=5, PrevBackup_id=9");
    const QString readState =
        QStringLiteral("SELECT quote(PrevSourceHash) || quote(PrevBackup_id) || SyncCount FROM Tasks WHERE id=%1").arg(id);
    // The time table is cleared as well, so that any later content must come from a new planning.
    exec(QStringLiteral("UPDATE Tasks SET %1, TimeTable=NULL WHERE id=%2").arg(runState).arg(id));

    TTaskEditor same = editor(tkTask, id);
    ASSERT_TRUE(SaveEditedTask(cn_.get(), same, {}));
    // The quoted hash 'h', the previous backup 9 and the counter 5 joined together, so all three
    // were kept.
    EXPECT_EQ(cli(readState), QStringLiteral("'h'95"));
    // Saving an unchanged schedule does not plan it again, so the cleared time table stays empty.
    EXPECT_EQ(cli(QStringLiteral("SELECT TimeTable IS NULL FROM Tasks WHERE id=%1").arg(id)), QStringLiteral("1"));
    EXPECT_FALSE(same.NeedExcludeFromGroup_out);
    EXPECT_EQ(same.NeedMoveToGroup_id_out, kTopLevelParent);

    TTaskEditor inc = editor(tkTask, id);
    inc.Task.BackupType = bkIncremental;
    // The ZIP fixture deletes its sources, which is not accepted for an incremental backup, so the
    // switch has to go together with the change of type.
    inc.Task.DeleteSourceFilesSettings.Enabled = false;
    ASSERT_TRUE(SaveEditedTask(cn_.get(), inc, {}));
    // The change of type clears the hash and the previous backup, and the counter starts again at
    // 1.
    EXPECT_EQ(cli(readState), QStringLiteral("NULLNULL1"));
    EXPECT_EQ(cli(QStringLiteral("SELECT TimeTable IS NOT NULL FROM Tasks WHERE id=%1").arg(id)), QStringLiteral("1"));
}

// A synchronisation whose stored destination ends in a separator, saved
// unchanged, keeps its run state: the saved path lost the separator only.
TEST_F(TaskSaveTest, AnUnchangedSyncWithATrailingSeparatorKeepsItsRunState)
{
    TTaskRecord t = synchronisation();
    t.ScreenNotifyType = ntAlways;
    const int id = save(t);
    // The path is written by SQL because the save would drop the separator. char(13,10) gives the
    // line end of the stored form, one FullPath line followed by one AccessParam line.
    exec(QStringLiteral("UPDATE Tasks SET StoragePaths='FullPath=F:\\Mirror\\' || char(13,10) || 'AccessParam=' || "
                        "char(13,10), PrevSourceHash='h', SyncCount=5, PrevBackup_id=9 WHERE id=%1")
             .arg(id));
    TTaskEditor same = editor(tkTask, id);
    // Confirms that the editor really starts with the separator. Without this the test could pass
    // without touching the case it is about.
    ASSERT_EQ(same.UpdatePath.FullPath, QStringLiteral("F:\\Mirror\\"));
    ASSERT_TRUE(SaveEditedTask(cn_.get(), same, {}));
    EXPECT_EQ(cli(QStringLiteral("SELECT quote(PrevSourceHash) || quote(PrevBackup_id) || SyncCount FROM Tasks WHERE id=%1")
                      .arg(id)),
              QStringLiteral("'h'95"));
}

TEST_F(TaskSaveTest, LeavingSynchronisationDropsItsRecordsAndGroupMovesAreReported)
{
    const int g = save(group());
    const int id = save(synchronisation());
    // One backup of type 4, made by the synchronisation, and one full backup of type 1. Only the
    // first kind should disappear when the task changes.
    for (int type : {4, 1})
        exec(QStringLiteral("INSERT INTO Backups (task_id, ThisBackupType, StoragePaths, FilesCount, DataSize, IsArchive, "
                            "dtCreate, FailedCount, isCuttedInfo) VALUES (%1, %2, '', 0, '0', 0, 45000, 0, 0)")
                 .arg(id)
                 .arg(type));
    // Adds one log entry for each backup, so the entries show what happens to their reference when
    // a backup is removed.
    exec(QStringLiteral("INSERT INTO Log (task_id, backup_id, task_start, status) SELECT task_id, id, 45000, 0 FROM Backups"));

    TTaskEditor e = editor(tkTask, id);
    e.Task.BackupType = bkFull;
    e.Task.parent_id = g;
    TTaskSaveChoices choices;
    choices.GroupBoxEnabled = true;
    ASSERT_TRUE(SaveEditedTask(cn_.get(), e, choices));
    EXPECT_EQ(cli(QStringLiteral("SELECT group_concat(ThisBackupType) FROM Backups WHERE task_id=%1").arg(id)),
              QStringLiteral("1"));
    // count(*) counts rows and count(backup_id) skips NULL, so 2/1 means that both log entries
    // stay and one of them lost its reference to a backup.
    EXPECT_EQ(cli(QStringLiteral("SELECT count(*) || '/' || count(backup_id) FROM Log")), QStringLiteral("2/1"));
    // The save only reports the wanted group here. The row itself keeps its parent, as the next
    // check shows.
    EXPECT_EQ(e.NeedMoveToGroup_id_out, g);
    // The caller moves the task: the row keeps its place.
    EXPECT_EQ(cli(QStringLiteral("SELECT parent_id FROM Tasks WHERE id=%1").arg(id)).toInt(), kTopLevelParent);
}

TEST_F(TaskSaveTest, AGroupSwitchingItsScheduleOffPlansItsScheduledChildren)
{
    const int g = save(group());
    TTaskRecord child = fullZip();
    child.parent_id = g;
    child.IsScheduled = true;
    child.RaspisCode = daily("03:00");
    const int c = save(child);
    const QString planned = QStringLiteral("SELECT TimeTable IS NOT NULL FROM Tasks WHERE id=%1").arg(c);
    // Clears what is planned for the child, so a filled column after the group is saved proves
    // that this save planned it.
    exec(QStringLiteral("UPDATE Tasks SET TimeTable=NULL WHERE id=%1").arg(c));

    TTaskEditor off = editor(tkGroup, g);
    off.Task.IsScheduled = false;
    ASSERT_TRUE(SaveEditedTask(cn_.get(), off, {}));
    EXPECT_EQ(cli(planned), QStringLiteral("1"));

    // Cleared a second time, because the schedule is now already off. Saving the group without a
    // change must leave the child alone, and the column stays NULL.
    exec(QStringLiteral("UPDATE Tasks SET TimeTable=NULL WHERE id=%1").arg(c));
    TTaskEditor again = editor(tkGroup, g);
    ASSERT_TRUE(SaveEditedTask(cn_.get(), again, {}));
    EXPECT_EQ(cli(planned), QStringLiteral("0"));
}

TEST_F(TaskSaveTest, ANewGroupTakesTheTickedFreeTasksInTheirOrder)
{
    const int a = save(fullZip()), b = save(synchronisation()), c = save(incrementalFromFtp());
    // Switches the task's schedule on so that the test can see it switched off when the new group
    // takes the task.
    exec(QStringLiteral("UPDATE Tasks SET IsScheduled=1 WHERE id=%1").arg(c));
    TTaskEditor g = editor(tkGroup);
    g.Task.ScreenNotifyType = ntAlways;
    TTaskSaveChoices choices;
    // The ticks are given in reverse on purpose. The tasks must enter the group in the order they
    // had before, first a and then c.
    choices.TickedFreeTasks = {c, a};
    ASSERT_TRUE(SaveEditedTask(cn_.get(), g, choices));
    EXPECT_EQ(cli(QStringLiteral("SELECT group_concat(id || ':' || sort || ':' || IsScheduled) FROM "
                                 "(SELECT * FROM Tasks WHERE parent_id=%1 ORDER BY sort)")
                      .arg(g.task_id)),
              QStringLiteral("%1:1:0,%2:2:0").arg(a).arg(c));
    // The places left behind are closed up: b moves from 2 to 1, and the new group follows it at
    // 2.
    EXPECT_EQ(cli(QStringLiteral("SELECT group_concat(id || ':' || sort) FROM (SELECT * FROM Tasks WHERE parent_id=-1 ORDER BY sort)")),
              QStringLiteral("%1:1,%2:2").arg(b).arg(g.task_id));
}

TEST_F(TaskSaveTest, ANewPlainCopyRunsTwoCopyThreadsWhenTheLastTestedPathIsOnTheNetwork)
{
    const QString share = QStringLiteral("\\\\nas\\share"), local = QStringLiteral("C:\\copies");
    // The last destination of kind ckLocal decides, and the source counts only when there is none.
    // A network path there gives two threads and a local one gives one, so C: followed by the
    // share gives 2 and the reverse order gives 1.
    const struct {
        QString source;
        QStringList destinations;
        int threads;
        bool sync = false; // a synchronisation copies plainly as well
    } cases[] = {
        {local, {local}, 1},
        {share, {}, 2},
        {share, {local}, 1},
        {local, {local, share}, 2},
        {local, {share, local}, 1},
        {local, {share}, 2, true},
        {share, {local}, 1, true},
        {local, {local}, 1, true},
    };
    for (const auto &c : cases) {
        TTaskRecord t = c.sync ? synchronisation() : fullZip();
        t.DoArchive = akPlainCopy;
        // A value outside the expected 1 and 2, so the stored number must have been worked out by
        // the save.
        t.nMaxLocalCopyThreads = 3;
        t.Sources = {localFolder(c.source)};
        t.StoragePaths.clear();
        for (const QString &d : c.destinations)
            t.StoragePaths << TStoragePath{d, ckLocal, QString(), int(t.StoragePaths.size())};
        // An FTP destination at the end of each backup task. It must be passed over, since the
        // results still follow the local destinations or the source before it. A synchronisation
        // goes without it, as it has a single destination.
        if (!c.sync)
            t.StoragePaths << TStoragePath{QStringLiteral("/copies"), ckFTP, QStringLiteral("@%1;").arg(kFtpConnection), 9};
        t.ScreenNotifyType = ntAlways;
        TTaskEditor e = newTask(t);
        ASSERT_TRUE(SaveEditedTask(cn_.get(), e, {}));
        EXPECT_EQ(LoadTaskRecord(cn_.get(), e.task_id).nMaxLocalCopyThreads, c.threads)
            << c.source.toStdString() << " " << c.destinations.join(QLatin1Char(' ')).toStdString() << " " << c.sync;
    }
}

TEST_F(TaskSaveTest, AFailingStatementWritesNothingAndTheNextOkInsertsOnce)
{
    // The trigger makes the database itself refuse the row, so the failure comes from the INSERT
    // and not from the checks before it.
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Tasks BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    TTaskRecord t = fullZip();
    t.ScreenNotifyType = ntAlways;
    TTaskEditor e = newTask(t);
    // The error text is global, so leftovers of an earlier error are removed before it is
    // examined.
    CriticalError.HiddenText.clear();
    EXPECT_ANY_THROW(SaveEditedTask(cn_.get(), e, {}));
    // The statement in the error keeps the run-as password out.
    EXPECT_TRUE(CriticalError.HiddenText.contains(QStringLiteral("Account=backup,***")));
    // The password is looked for in its stored, scrambled form, because that is how it would
    // appear in the statement.
    EXPECT_FALSE(CriticalError.HiddenText.contains(EncryptLightQK(t.ExecuteCommand_1.AccountPassword)));
    // The editor must still count as new and have no id. Otherwise the next OK would try to update
    // a row that does not exist.
    EXPECT_TRUE(e.IsNew);
    EXPECT_EQ(e.task_id, 0);
    EXPECT_EQ(rows(), 0);
    exec(QStringLiteral("DROP TRIGGER refuse"));
    ASSERT_TRUE(SaveEditedTask(cn_.get(), e, {}));
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(cli(QStringLiteral("SELECT id FROM Tasks")).toInt(), e.task_id);
}

TEST(TaskRowFieldList, NamesAreReplacedInPlaceWithoutRegardToCaseUpToTheLimit)
{
    QList<QPair<QString, QString>> f;
    AddField(f, QStringLiteral("name"), QStringLiteral("'a'"));
    AddField(f, QStringLiteral("IsScheduled"), QStringLiteral("0"));
    // Matches the first entry despite the different case. The list stays at two entries, and the
    // first keeps its position and its original spelling while its value changes.
    AddField(f, QStringLiteral("NAME"), QStringLiteral("'b'"));
    ASSERT_EQ(f.size(), 2);
    EXPECT_EQ(f.at(0), qMakePair(QStringLiteral("name"), QStringLiteral("'b'")));
    // Filling starts at index 2, so the entry named c2 sits at position 2, where the check below
    // looks for it.
    for (int i = f.size(); i < kMaxTaskRowFields; ++i)
        AddField(f, QStringLiteral("c%1").arg(i), QStringLiteral("1"));
    AddField(f, QStringLiteral("C2"), QStringLiteral("2")); // a full list still takes a known name
    EXPECT_EQ(f.at(2).second, QStringLiteral("2"));
    // A new name is refused once the list is full, in contrast to the replacement just before.
    EXPECT_THROW(AddField(f, QStringLiteral("one_more"), QStringLiteral("1")), EAssertionFailed);
}

} // namespace
