// Saving the task editor's row without its window: a real catalogue read
// back by the sqlcipher tool and by the editor, the run-state reset, the
// planned runs, the end of a synchronisation's records, a new group taking
// free tasks and a failing statement that writes nothing.
#include "catalogue/Params.h"
#include "catalogue/RunSQLite.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Scramble.h"
#include "support/BoxRecorder.h"
#include "support/SqlcipherCli.h"
#include "taskeditor/TaskCatalogueFixture.h"
#include "taskeditor/TaskEditor.h"
#include "taskeditor/TaskSave.h"

#include <gtest/gtest.h>

namespace {

using namespace taskfixtures;

class TaskSaveTest : public TaskCatalogueTest {
protected:
    // A new editor of the kind (id 0) or one open on a stored row.
    TTaskEditor editor(quint8 type, int id = 0)
    {
        TTaskEditor e;
        e.TaskType_in = type;
        e.task_id = id;
        e.Open(cn_.get());
        return e;
    }
    // The editor of a new task showing the record's values.
    TTaskEditor newTask(const TTaskRecord &t)
    {
        TTaskEditor e = editor(tkTask);
        e.Task = t;
        e.SourceData_Type = t.SourceKind;
        if (t.IsSync())
            e.UpdatePath = t.StoragePaths.value(0);
        return e;
    }
    QString cli(const QString &sql) const { return CliScalar(dir_.file(QStringLiteral("VarnokBackup.tid")), sql); }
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

    BoxRecorder boxes({kBoxResultYes});
    for (const TTaskRecord &t : {diff, zip, sync}) {
        SCOPED_TRACE(t.name.toStdString());
        TTaskEditor e = newTask(t);
        ASSERT_TRUE(SaveEditedTask(cn_.get(), e, {}));
        EXPECT_FALSE(e.IsNew);
        ASSERT_GT(e.task_id, 0);
        EXPECT_EQ(cli(QStringLiteral("SELECT name FROM Tasks WHERE id=%1").arg(e.task_id)), t.name);
        TTaskRecord expected = e.Task;
        const TTaskRecord stored = LoadTaskRecord(cn_.get(), e.task_id);
        EXPECT_EQ(written(stored), written(expected));
        // A second OK updates the same row.
        const int before = rows();
        ASSERT_TRUE(SaveEditedTask(cn_.get(), e, {}));
        EXPECT_EQ(rows(), before);
    }
    EXPECT_EQ(rows(), 3);
    EXPECT_TRUE(boxes.boxes.isEmpty()); // each has a notice
    const int zipId = cli(QStringLiteral("SELECT id FROM Tasks WHERE name='Documents'")).toInt();
    EXPECT_EQ(cli(QStringLiteral("SELECT instr(StoragePaths, 'copies\\' || char(13)) FROM Tasks WHERE id=%1").arg(zipId)),
              QStringLiteral("0"));
    EXPECT_EQ(cli(QStringLiteral("SELECT TimeTable IS NOT NULL FROM Tasks WHERE id=%1").arg(zipId)), QStringLiteral("1"));
    // The last local destination of the last backup task saved.
    EXPECT_EQ(GetParam(QStringLiteral("LastLocalStoragePath"), QString()), QStringLiteral("<USB>:\\copies"));
    const TTaskRecord mirror = LoadTaskRecord(cn_.get(), cli(QStringLiteral("SELECT id FROM Tasks WHERE name='Mirror'")).toInt());
    EXPECT_EQ(mirror.SyncRules.Delete, 0);
    EXPECT_EQ(mirror.StoragePaths.value(0).FullPath, QStringLiteral("F:\\Mirror"));
}

TEST_F(TaskSaveTest, ANewTaskWithoutNoticesAsksFirst)
{
    TTaskRecord t = incrementalFromFtp();
    {
        BoxRecorder boxes({kBoxResultNo});
        TTaskEditor e = newTask(t);
        EXPECT_FALSE(SaveEditedTask(cn_.get(), e, {}));
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_TRUE(boxes.boxes.at(0).text.endsWith(QStringLiteral("Продолжить?")));
        EXPECT_TRUE(e.IsNew);
        EXPECT_EQ(rows(), 0);
    }
    // A group with a notice chosen for it: no question.
    const int g = save(group());
    t.parent_id = g;
    BoxRecorder quiet({kBoxResultNo});
    TTaskEditor e = newTask(t);
    TTaskSaveChoices choices;
    choices.GroupBoxEnabled = true;
    EXPECT_TRUE(SaveEditedTask(cn_.get(), e, choices));
    EXPECT_TRUE(quiet.boxes.isEmpty());
    EXPECT_EQ(cli(QStringLiteral("SELECT parent_id FROM Tasks WHERE id=%1").arg(e.task_id)).toInt(), g);
}

TEST_F(TaskSaveTest, RunStateResetsOnlyForChangesThatNeedIt)
{
    TTaskRecord t = fullZip();
    t.IsScheduled = true;
    t.RaspisCode = daily("03:00");
    const int id = save(t);
    const QString runState = QStringLiteral("PrevSourceHash='h', PrevSourceFiles=x'01', SyncCount=5, PrevBackup_id=9");
    const QString readState =
        QStringLiteral("SELECT quote(PrevSourceHash) || quote(PrevBackup_id) || SyncCount FROM Tasks WHERE id=%1").arg(id);
    exec(QStringLiteral("UPDATE Tasks SET %1, TimeTable=NULL WHERE id=%2").arg(runState).arg(id));

    TTaskEditor same = editor(tkTask, id);
    ASSERT_TRUE(SaveEditedTask(cn_.get(), same, {}));
    EXPECT_EQ(cli(readState), QStringLiteral("'h'95"));
    EXPECT_EQ(cli(QStringLiteral("SELECT TimeTable IS NULL FROM Tasks WHERE id=%1").arg(id)), QStringLiteral("1"));
    EXPECT_FALSE(same.NeedExcludeFromGroup_out);
    EXPECT_EQ(same.NeedMoveToGroup_id_out, kTopLevelParent);

    TTaskEditor inc = editor(tkTask, id);
    inc.Task.BackupType = bkIncremental;
    inc.Task.DeleteSourceFilesSettings.Enabled = false;
    ASSERT_TRUE(SaveEditedTask(cn_.get(), inc, {}));
    EXPECT_EQ(cli(readState), QStringLiteral("NULLNULL1"));
    EXPECT_EQ(cli(QStringLiteral("SELECT TimeTable IS NOT NULL FROM Tasks WHERE id=%1").arg(id)), QStringLiteral("1"));
}

TEST_F(TaskSaveTest, LeavingSynchronisationDropsItsRecordsAndGroupMovesAreReported)
{
    const int g = save(group());
    const int id = save(synchronisation());
    for (int type : {4, 1})
        exec(QStringLiteral("INSERT INTO Backups (task_id, ThisBackupType, StoragePaths, FilesCount, DataSize, IsArchive, "
                            "dtCreate, FailedCount, isCuttedInfo) VALUES (%1, %2, '', 0, '0', 0, 45000, 0, 0)")
                 .arg(id)
                 .arg(type));
    exec(QStringLiteral("INSERT INTO Log (task_id, backup_id, task_start, status) SELECT task_id, id, 45000, 0 FROM Backups"));

    TTaskEditor e = editor(tkTask, id);
    e.Task.BackupType = bkFull;
    e.Task.parent_id = g;
    TTaskSaveChoices choices;
    choices.GroupBoxEnabled = true;
    ASSERT_TRUE(SaveEditedTask(cn_.get(), e, choices));
    EXPECT_EQ(cli(QStringLiteral("SELECT group_concat(ThisBackupType) FROM Backups WHERE task_id=%1").arg(id)),
              QStringLiteral("1"));
    EXPECT_EQ(cli(QStringLiteral("SELECT count(*) || '/' || count(backup_id) FROM Log")), QStringLiteral("2/1"));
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
    exec(QStringLiteral("UPDATE Tasks SET TimeTable=NULL WHERE id=%1").arg(c));

    TTaskEditor off = editor(tkGroup, g);
    off.Task.IsScheduled = false;
    ASSERT_TRUE(SaveEditedTask(cn_.get(), off, {}));
    EXPECT_EQ(cli(planned), QStringLiteral("1"));

    exec(QStringLiteral("UPDATE Tasks SET TimeTable=NULL WHERE id=%1").arg(c));
    TTaskEditor again = editor(tkGroup, g);
    ASSERT_TRUE(SaveEditedTask(cn_.get(), again, {}));
    EXPECT_EQ(cli(planned), QStringLiteral("0"));
}

TEST_F(TaskSaveTest, ANewGroupTakesTheTickedFreeTasksInTheirOrder)
{
    const int a = save(fullZip()), b = save(synchronisation()), c = save(incrementalFromFtp());
    exec(QStringLiteral("UPDATE Tasks SET IsScheduled=1 WHERE id=%1").arg(c));
    TTaskEditor g = editor(tkGroup);
    g.Task.ScreenNotifyType = ntAlways;
    TTaskSaveChoices choices;
    choices.TickedFreeTasks = {c, a};
    ASSERT_TRUE(SaveEditedTask(cn_.get(), g, choices));
    EXPECT_EQ(cli(QStringLiteral("SELECT group_concat(id || ':' || sort || ':' || IsScheduled) FROM "
                                 "(SELECT * FROM Tasks WHERE parent_id=%1 ORDER BY sort)")
                      .arg(g.task_id)),
              QStringLiteral("%1:1:0,%2:2:0").arg(a).arg(c));
    EXPECT_EQ(cli(QStringLiteral("SELECT group_concat(id || ':' || sort) FROM (SELECT * FROM Tasks WHERE parent_id=-1 ORDER BY sort)")),
              QStringLiteral("%1:1,%2:2").arg(b).arg(g.task_id));
}

TEST_F(TaskSaveTest, ANewPlainCopyRunsTwoCopyThreadsWhenTheLastTestedPathIsOnTheNetwork)
{
    const QString share = QStringLiteral("\\\\nas\\share"), local = QStringLiteral("C:\\copies");
    const struct {
        QString source;
        QStringList destinations;
        int threads;
    } cases[] = {
        {local, {local}, 1},
        {share, {}, 2},
        {share, {local}, 1},
        {local, {local, share}, 2},
        {local, {share, local}, 1},
    };
    for (const auto &c : cases) {
        TTaskRecord t = fullZip();
        t.DoArchive = akPlainCopy;
        t.nMaxLocalCopyThreads = 3;
        t.Sources = {localFolder(c.source)};
        t.StoragePaths.clear();
        for (const QString &d : c.destinations)
            t.StoragePaths << TStoragePath{d, ckLocal, QString(), int(t.StoragePaths.size())};
        t.StoragePaths << TStoragePath{QStringLiteral("/copies"), ckFTP, QStringLiteral("@%1;").arg(kFtpConnection), 9};
        t.ScreenNotifyType = ntAlways;
        TTaskEditor e = newTask(t);
        ASSERT_TRUE(SaveEditedTask(cn_.get(), e, {}));
        EXPECT_EQ(LoadTaskRecord(cn_.get(), e.task_id).nMaxLocalCopyThreads, c.threads)
            << c.source.toStdString() << " " << c.destinations.join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(TaskSaveTest, AFailingStatementWritesNothingAndTheNextOkInsertsOnce)
{
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Tasks BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    TTaskRecord t = fullZip();
    t.ScreenNotifyType = ntAlways;
    TTaskEditor e = newTask(t);
    CriticalError.HiddenText.clear();
    EXPECT_ANY_THROW(SaveEditedTask(cn_.get(), e, {}));
    // The statement in the error keeps the run-as password out.
    EXPECT_TRUE(CriticalError.HiddenText.contains(QStringLiteral("Account=backup,***")));
    EXPECT_FALSE(CriticalError.HiddenText.contains(EncryptLightQK(t.ExecuteCommand_1.AccountPassword)));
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
    AddField(f, QStringLiteral("NAME"), QStringLiteral("'b'"));
    ASSERT_EQ(f.size(), 2);
    EXPECT_EQ(f.at(0), qMakePair(QStringLiteral("name"), QStringLiteral("'b'")));
    for (int i = f.size(); i < kMaxTaskRowFields; ++i)
        AddField(f, QStringLiteral("c%1").arg(i), QStringLiteral("1"));
    AddField(f, QStringLiteral("C2"), QStringLiteral("2")); // a full list still takes a known name
    EXPECT_EQ(f.at(2).second, QStringLiteral("2"));
    EXPECT_THROW(AddField(f, QStringLiteral("one_more"), QStringLiteral("1")), EAssertionFailed);
}

} // namespace
