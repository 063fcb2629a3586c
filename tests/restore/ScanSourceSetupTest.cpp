/*
 * Checks what ReadScanSourceSetup reads for a task, with the real database rows and folders it
 * depends on. A test adds a task row and, where needed, a backup row through cn_, links the two
 * with an UPDATE, and creates or removes the storage folders that host() maps to. It then reads
 * the setup and compares its fields. The storage on disk matters as much as the rows: the same
 * kind of link gives a different scan choice once the folder is empty or gone. Warnings go to a
 * trace log inside the test's own directory, where trace() reads them back.
 */
#include "DeletionFixture.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/text/LDateTime.h"
#include "restore/ScanSourceSetup.h"

namespace {

class ScanSourceSetupTest : public DeletionTest {
protected:
    // The base fixture is set up first and torn down last, so the trace log is redirected only
    // while the base is ready.
    void SetUp() override
    {
        DeletionTest::SetUp();
        // GV is shared by the whole process: without the saved name, later tests would go on
        // writing to this test's log.
        savedTrace_ = GV.TraceLogFileName;
        GV.TraceLogFileName = dir_.file(QStringLiteral("trace.log"));
    }
    void TearDown() override
    {
        GV.TraceLogFileName = savedTrace_;
        DeletionTest::TearDown();
    }
    QString trace() const { return QString::fromUtf8(dir_.read(QStringLiteral("trace.log"))); }
    // A task with a previous backup of the given type at the given place.
    int taskWithPrev(int backupType, int prevType, const QString &prevPlace, int isArchive = 0)
    {
        // The last three values are there to be found again in the setup: the hash only while the
        // previous backup is usable, the NTFS flag and the thread count in either case.
        const int task = AddTask(cn_.get(), {{"name", "Docs"}, {"BackupType", backupType},
                                             {"StoragePaths", places({local(QStringLiteral("D:\\dest"))})},
                                             {"PrevSourceHash", "hash1"}, {"NeedCopyNTFS", 1}, {"nMaxFTPCopyThreads", 3}});
        // The task must exist first, because the backup row takes its id; the link back can be
        // written only after that, when prevId_ is known.
        prevId_ = AddBackup(cn_.get(), task, {{"ThisBackupType", prevType}, {"dtCreate", kCreated}, {"IsArchive", isArchive},
                                              {"StoragePaths", places({local(prevPlace)})}});
        RunSQLite(cn_.get(), QStringLiteral("UPDATE Tasks SET PrevBackup_id=%1 WHERE id=%2").arg(prevId_).arg(task), true, false);
        return task;
    }
    static constexpr double kCreated = 45000.5;
    QString savedTrace_;
    // Holds the id from the latest taskWithPrev call, so expectations that use it must come before
    // the next call.
    int prevId_ = 0;
};

TEST_F(ScanSourceSetupTest, PreviousBackupDecidesTheScanChoice)
{
    // Three states of storage: a folder with nothing in it, a folder with a file, and a single
    // file in place of an archive.
    QDir().mkpath(host(QStringLiteral("D:\\empty")));
    makeFile(host(QStringLiteral("D:\\full\\a.txt")));
    makeFile(host(QStringLiteral("D:\\inc.zip")));
    const QString when = LDateToStr(true, kCreated) + QStringLiteral("  ") + LTimeToStr(true, kCreated);

    // A differential task whose previous backup's folder is empty: traced, scanned whole.
    TScanSourceSetup s;
    int task = taskWithPrev(2, 1, QStringLiteral("D:\\empty"));
    ASSERT_TRUE(ReadScanSourceSetup(cn_.get(), task, s));
    EXPECT_TRUE(trace().contains(QStringLiteral("!!! Warning: DM.ScanSource(Task=\"Docs\"): The backup \"D:\\empty\" "
                                                "(PrevBackup_id=%1) is not accessible. ")
                                     .arg(prevId_)))
        << trace().toStdString();
    // The row still names prevId_, but an unusable backup is reported as -1 and its source hash is
    // dropped with it.
    EXPECT_EQ(s.PrevBackup_id, -1);
    EXPECT_TRUE(s.FindAllFiles);
    EXPECT_FALSE(s.ShowConditions);
    EXPECT_TRUE(s.PrevSourceHash_in.isEmpty());
    EXPECT_TRUE(s.NeedCopyNTFS_in);
    EXPECT_EQ(s.nMaxNetCopyThreads_in, 3);

    // The same task with a previous full backup that holds files.
    task = taskWithPrev(2, 1, QStringLiteral("D:\\full"));
    // The same s is read into again, so values left by the call before must be overwritten:
    // FindAllFiles has to go from true back to false.
    ASSERT_TRUE(ReadScanSourceSetup(cn_.get(), task, s));
    EXPECT_EQ(s.PrevBackup_id, prevId_);
    EXPECT_FALSE(s.FindAllFiles);
    EXPECT_TRUE(s.ShowConditions);
    EXPECT_EQ(s.PrevSourceHash_in, QStringLiteral("hash1"));
    EXPECT_EQ(s.FindModifiedCaption,
              QStringLiteral("Поиск новых и измененных файлов после создания последней полной резервной копии:"));
    EXPECT_EQ(s.PrevBackupText, when + QStringLiteral("  D:\\full"));

    // An incremental previous archive (tested as a file); a full task still scans everything.
    task = taskWithPrev(1, 3, QStringLiteral("D:\\inc.zip"), 1);
    ASSERT_TRUE(ReadScanSourceSetup(cn_.get(), task, s));
    EXPECT_EQ(s.PrevBackup_id, prevId_);
    EXPECT_TRUE(s.FindModifiedCaption.contains(QStringLiteral("последней добавочной резервной")));
    // Unlike the first case the previous backup is usable here, so its id and the conditions stay
    // although all files are scanned.
    EXPECT_TRUE(s.FindAllFiles);
    EXPECT_TRUE(s.ShowConditions);
    EXPECT_EQ(s.StorageSlesh_in, QStringLiteral("\\"));

    // No task was added under this id; the reader answers false.
    EXPECT_FALSE(ReadScanSourceSetup(cn_.get(), 9999, s));
}

TEST_F(ScanSourceSetupTest, SynchronisationComparesWithItsDestination)
{
    QDir().mkpath(host(QStringLiteral("D:\\mirror")));
    const int task = AddTask(cn_.get(), {{"name", "Sync"}, {"BackupType", 4}, {"SyncRules", "rules"}, {"SyncCount", 7},
                                         {"StoragePaths", places({local(QStringLiteral("D:\\mirror"))})}});
    TScanSourceSetup s;
    // No backup is linked yet and the mirror is empty, but it exists. That is enough to compare,
    // whereas an empty previous backup above led to a whole scan.
    ASSERT_TRUE(ReadScanSourceSetup(cn_.get(), task, s));
    EXPECT_TRUE(s.IsSync_in);
    EXPECT_EQ(s.DestinationFolder_in.FullPath, QStringLiteral("D:\\mirror"));
    EXPECT_EQ(s.SyncRules_in, QStringLiteral("rules"));
    EXPECT_EQ(s.SyncCount_in, 7);
    EXPECT_FALSE(s.FindAllFiles);
    EXPECT_EQ(s.ConditionsHeight96, 67);
    EXPECT_FALSE(s.ShowPrevBackup);
    EXPECT_EQ(s.FindModifiedCaption, QStringLiteral("Поиск новых и измененных файлов"));

    // With an earlier run the caption names its time; a missing destination scans everything.
    const int prev = AddBackup(cn_.get(), task, {{"ThisBackupType", 4}, {"dtCreate", 45000.25},
                                                 {"StoragePaths", places({local(QStringLiteral("D:\\mirror"))})}});
    RunSQLite(cn_.get(), QStringLiteral("UPDATE Tasks SET PrevBackup_id=%1 WHERE id=%2").arg(prev).arg(task), true, false);
    makeFile(host(QStringLiteral("D:\\mirror\\f")));
    ASSERT_TRUE(ReadScanSourceSetup(cn_.get(), task, s));
    EXPECT_EQ(s.FindModifiedCaption, QStringLiteral("Поиск новых и измененных файлов после ") + LDateToStr(true, 45000.25)
                                         + QStringLiteral("  ") + LTimeToStr(true, 45000.25));
    // The link to the earlier run stays in the database; only the folder goes, so the change in
    // the result comes from the disk alone.
    dir_.removeTree(host(QStringLiteral("D:\\mirror")));
    ASSERT_TRUE(ReadScanSourceSetup(cn_.get(), task, s));
    EXPECT_TRUE(s.FindAllFiles);
    EXPECT_FALSE(s.ShowConditions);
}

} // namespace
