/*
 * Fills a SQLite catalogue with generated rows and hands out its path, so that only the first call
 * for a scale pays for the building. ListBenchCatalogue opens a file that already exists and looks
 * for the BenchBuilt row in Ini; without that row it deletes the file and calls buildCatalogue.
 * The bulk rows come from single INSERT statements put together by counted, in one transaction;
 * the focused task's log text and planned runs follow after the commit. The mark is written last,
 * so a build that stopped halfway is not taken for a finished one.
 */
#include "ListBenchCatalogue.h"

#include "catalogue/engine/BlobText.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "catalogue/stores/Params.h"
#include "catalogue/stores/TimeTableStore.h"
#include "foundation/text/DateTime.h"
#include "support/CatalogueBuilder.h"

#include <QDir>
#include <QFile>

namespace {

// Stands between single quotes in the SQL below as it is, so it must hold no apostrophe.
const QString kBenchPlaces = QStringLiteral("FullPath=D:\\copies\\[YYYY]-[MM]-[DD]\r\nAccessParam=\r\nFullPath=E:\\mirror\r\nAccessParam=\r\n");

// "INSERT ... SELECT" over a counter of n rows, so that millions of rows
// are written inside the engine.
QString counted(int n, const QString &insert, const QString &select)
{
    // The number goes into this piece alone, so a % in insert or select stays untouched. x runs
    // from 0 to n - 1: the LIMIT is the only thing that ends the recursion.
    return insert + QStringLiteral(" WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x+1 FROM c LIMIT %1) ").arg(n)
           + select + QStringLiteral(" FROM c");
}

void buildCatalogue(const QString &file, int otherScale)
{
    auto cn = MakeTestCatalogue(file, CatalogueShape::Current);
    cn->StartTransaction();
    // Tasks 1..1000 at the top level, every tenth a group holding the next nine.
    cn->ExecSQL(counted(kListBenchTasks,
                        QStringLiteral("INSERT INTO Tasks (id, parent_id, sort, TaskType, name, BackupType, DoArchive, IsScheduled, "
                                       "IsEnabled, EmailNotifyType, NetsendNotifyType, ScreenNotifyType, SourceData, StoragePaths)"),
                        QStringLiteral("SELECT x+1, CASE WHEN x % 10 = 0 THEN -1 ELSE x - x % 10 + 1 END, x % 10 + 1, "
                                       "CASE WHEN x % 10 = 0 THEN 0 ELSE 1 END, 'Task ' || (x+1), 1, 1, 0, 1, 0, 0, 0, "
                                       "'FullPath=C:\\Users\\user\\Documents\\' || x || char(13) || char(10), '")
                            + kBenchPlaces + QStringLiteral("'")));
    // Row x = 499 made task 500 a child of group 491; it moves to the top level with sort 1500,
    // while the groups there have sort 1.
    cn->ExecSQL(QStringLiteral("UPDATE Tasks SET parent_id=-1, sort=1000+id WHERE id=%1").arg(kFocusedTask));
    // The focused task's backups and run log, the same in both catalogues.
    cn->ExecSQL(counted(kFocusedBackups,
                        QStringLiteral("INSERT INTO Backups (task_id, StoragePaths, ThisBackupType, FilesCount, DataSize, IsArchive, "
                                       "ArchiveSize, VolumeCount, dtCreate, FailedCount, isCuttedInfo, log_id)"),
                        QStringLiteral("SELECT %1, '%2', 1, 1000 + x, '123456789', 1, '23456789', 1, 46000 + x, 0, 0, x + 1")
                            .arg(kFocusedTask)
                            .arg(kBenchPlaces)));
    cn->ExecSQL(counted(kFocusedLogRows, QStringLiteral("INSERT INTO Log (task_id, task_start, status, backup_id, ThisBackupType)"),
                        QStringLiteral("SELECT %1, 46000 + x / 10.0, 1 + x % 5, x + 1, 1").arg(kFocusedTask)));
    // Every other task shares the rest, times the scale.
    const int others = kListBenchTasks - 1;
    // x % 999 gives 0 to 998, and the comparison adds 1 from 499 on, which steps over task 500: x
    // = 498 goes to task 499, x = 499 to task 501. At scale 1 the 99,900 rows give each of the 999
    // tasks exactly 100.
    cn->ExecSQL(counted((kListBenchBackups - kFocusedBackups) * otherScale,
                        QStringLiteral("INSERT INTO Backups (task_id, StoragePaths, ThisBackupType, FilesCount, DataSize, IsArchive, "
                                       "dtCreate, FailedCount, isCuttedInfo)"),
                        QStringLiteral("SELECT 1 + (x % %1) + (x % %1 >= %2 - 1), '%3', 1, 10, '1000', 0, 46000 + x / 1000.0, 0, 0")
                            .arg(others)
                            .arg(kFocusedTask)
                            .arg(kBenchPlaces)));
    cn->ExecSQL(counted((kListBenchLogRows - kFocusedLogRows) * otherScale,
                        QStringLiteral("INSERT INTO Log (task_id, task_start, status)"),
                        QStringLiteral("SELECT 1 + (x % %1) + (x % %1 >= %2 - 1), 46000 + x / 10000.0, 1")
                            .arg(others)
                            .arg(kFocusedTask)));
    cn->Commit();
    // A log text and planned runs for the focused task's pages.
    UpdateBlobText(cn.get(), QStringLiteral("Log"), QStringLiteral("log"),
                   QStringLiteral("task_id=%1 AND id=(SELECT max(id) FROM Log WHERE task_id=%1)").arg(kFocusedTask),
                   QStringLiteral("[17.12.2026 07:00:00]  Info: task started\r\n[17.12.2026 07:05:00]  Info: 1000 files copied"), true);
    TMassTimeTable runs;
    // One run a day, from 11.5 days before the build (i = 0) to 17.5 days after it (i = 29). The
    // times stay as stored while the file is kept.
    for (int i = 0; i < 30; ++i) {
        TTimeTable t;
        t.dt = NowDT() - 12 + i + 0.5;
        t.EvType = 2;
        t.ThisBackupType = 1;
        t.Weekday = DayOfTheWeek(t.dt);
        runs << t;
    }
    SaveTimeTable(cn.get(), kFocusedTask, runs);
    cn->ExecSQL(QStringLiteral("UPDATE Tasks SET IsScheduled=1, RaspisCode='%1' WHERE id=%2")
                    .arg(QStringLiteral(R"({"ByTime": {"ScheduleType": 2, "NDays": 1, "Times": [{"EvType": 2, "Time": "12:00"}]}})"))
                    .arg(kFocusedTask));
    SetIniParams(cn.get(), {{QStringLiteral("BenchBuilt"), QStringLiteral("1")}});
}

} // namespace

QString ListBenchCatalogue(int scale)
{
    const QString folder = QStringLiteral(VARNOK_BENCH_LISTS_DIR);
    const QString file = folder + QStringLiteral("/lists-x%1.tid").arg(scale);
    QDir().mkpath(folder);
    bool built = false;
    if (QFile::exists(file)) {
        auto cn = OpenTestCatalogue(file);
        std::unique_ptr<TSQLiteQuery> qr;
        // A failed query ends the test before qr is touched and counts as not built. Only the mark
        // is checked, so after a change to buildCatalogue the kept files have to be deleted by
        // hand.
        built = RunSQLite(cn.get(), QStringLiteral("SELECT value FROM Ini WHERE name='BenchBuilt'"), true, qr, false, false)
                && !qr->IsEmpty();
    }
    if (!built) {
        // cn and qr ended with the block above, before the file is removed.
        QFile::remove(file);
        buildCatalogue(file, scale);
    }
    return file;
}
