// The task list's texts: rows of a large task table filled into list
// records, schedule displays, and the encrypted-file search over a large
// files list.
#include "mainlists/ListRecords.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/stores/SavedConnections.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/display/ScheduleDisplay.h"
#include "foundation/stored/ConnectionLookup.h"
#include "foundation/stored/EncryptedFiles.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/StrUtils.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

// The first text put into the INSERT below, so it must hold no % followed by a digit, or the later
// arg calls would fill that in.
const QString kWeekly = QStringLiteral(
    R"({"ByTime": {"ScheduleType": 3, "NWeeks": 1, "Groups": [{"Days": "1,2,3,4,5", "Times": [{"EvType": 2, "Time": "21:00"}, )"
    R"({"EvType": 3, "Interval": "30m", "TimeStart": "08:00", "TimeEnd": "18:00"}]}, {"Days": "6,7", "Times": [{"EvType": 2, "Time": "12:00"}]}],)"
    R"( "ExpiredAction": 2, "PauseBeforeRunExpired": 20}, "ByEvent": {"Events": [{"EvType": 1, "PauseBefore": 30, "OnlyOneTime": true}]}})");

// A temporary database with the given number of task rows, set as the program's catalogue through
// GV for as long as it lives. GV.cnSQLite and the connection lookup are global, so only one table
// may exist at a time.
struct TaskTable {
    // Declared before cn, so destroyed after it: the folder is removed once the connection is
    // gone.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/varnok-bench-XXXXXX")};
    std::unique_ptr<TSQLiteConnection> cn = std::make_unique<TSQLiteConnection>();

    explicit TaskTable(int tasks)
    {
        GV.WorkPath = dir.path() + QLatin1Char('/');
        GV.TraceLogFileName = dir.filePath(QStringLiteral("trace.log"));
        cn->Database = dir.filePath(QStringLiteral("VarnokBackup.tid"));
        SetConnection_Properties(cn.get());
        cn->Connect();
        GV.cnSQLite = cn.get();
        // The Connections row gets id 1, the number that stands in the '@1;' access texts below.
        // The INSERT into Tasks names no columns, so its values must follow this table's column
        // order.
        cn->ExecSQL(QStringLiteral(
            "CREATE TABLE Connections (id INTEGER PRIMARY KEY AUTOINCREMENT, DataType INTEGER, AccessParam TEXT, Description TEXT);"
            "CREATE TABLE Tasks (id INTEGER PRIMARY KEY AUTOINCREMENT, TaskType INTEGER, parent_id INTEGER, IsEnabled INTEGER,"
            " IsScheduled INTEGER, RaspisCode TEXT, BackupType INTEGER, IsScheduledSmall INTEGER, RaspisCodeSmall TEXT,"
            " name TEXT, comment TEXT, SourceData TEXT, StoragePaths TEXT, TemplateNaming TEXT, ArchiveExt TEXT,"
            " DoArchive INTEGER, SourceDataSize TEXT, QuotaFullBackups TEXT, BackupsCountFull INTEGER,"
            " BackupsCountSmall INTEGER, QuotaSmall INTEGER, BackupsSize TEXT, last_started REAL, last_status INTEGER);"
            "INSERT INTO Connections (DataType, AccessParam, Description) VALUES (2, 'FTPAddress=ftp.example#FTPport=21#FTPlogin=u', 'office');"));
        InstallConnectionDataTypeLookup(cn.get());
        TMassSourceData objects;
        for (int i = 0; i < 5; ++i) {
            TSourceData o;
            o.FullPath = QStringLiteral("C:\\Users\\someone\\Documents\\Projects\\part-%1").arg(i);
            o.FF.Masks = QStringLiteral("*.docx;*.xlsx");
            objects << o;
        }
        const QString local = PackSourceData(ckLocal, objects, QString());
        const QString remote = PackSourceData(ckFTP, objects, QStringLiteral("@1;"));
        const QString places = QStringLiteral("FullPath=E:\\copies\r\nAccessParam=\r\nFullPath=/backup\r\nAccessParam=@1;\r\n");
        // Without a transaction around the loop SQLite would commit every INSERT on its own.
        cn->StartTransaction();
        // BackupType goes round 1, 2, 3 while the sources alternate: i = 4 gives type 2 with local
        // sources, i = 5 type 3 with remote ones. The last two texts go in with one arg call, so a
        // % in the first of them is not taken for a place marker.
        for (int i = 0; i < tasks; ++i)
            RunSQLite(cn.get(),
                      QStringLiteral("INSERT INTO Tasks VALUES (NULL, 1, -1, 1, 1, %1, %2, 1, %1, 'Task %3', '', %4, %5, 'T_[YYYY]', NULL, 1,"
                                     " '123456789012', 'DeleteOldBackups=1#Alg=3#QuotaCount=1,5#QuotaPeriod=0,30#QuotaSize=0,2',"
                                     " 4, 3, 8, '9876543210', 45000.5, 1)")
                          .arg(InQuote(kWeekly))
                          .arg(1 + i % 3)
                          .arg(i)
                          .arg(InQuote(i % 2 ? remote : local), InQuote(places)),
                      true, false);
        cn->Commit();
    }
    ~TaskTable()
    {
        // Runs before cn is destroyed, so GV is not left pointing to a connection that no longer
        // exists.
        SetConnectionDataTypeLookup({});
        GV.cnSQLite = nullptr;
    }
};

// The table is built outside the timed loop; every pass times the query itself, the stepping and
// the making of a TTask for each row. Items are rows, so the rate is tasks per second.
void BM_FillTaskList(benchmark::State &state)
{
    TaskTable table(int(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(table.cn.get(), QStringLiteral("SELECT * FROM Tasks"), true, qr, true, false);
        for (qr->First(); !qr->Eof(); qr->Next()) {
            TTask t;
            fill_TaskStruct(&t, *qr);
            benchmark::DoNotOptimize(t);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FillTaskList)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ScheduleDisplay(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(GetRaspisString_Display(kWeekly));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScheduleDisplay);

// GetEncryptedFiles takes a vector of this type local to the file, so it has to reach the fields
// by name; the braced rows below depend on their order.
struct Element {
    bool IsEndNode, IsFile;
    qint64 Parent_ix;
    QString SourcePath, DestPath;
};

void BM_GetEncryptedFiles(benchmark::State &state)
{
    std::vector<Element> files;
    files.reserve(size_t(state.range(0)));
    files.push_back({false, false, -1, QStringLiteral("C:\\Data"), {}});
    // Entries 1, 101, 201 and so on are folders under the root at 0. A file's parent is i - i %
    // 100 + 1: 250 gets 201, while 1000 gets 1001, the folder right after it. Multiples of 1000
    // are the .xtbl files, 999 among a million entries. A size such as 101 would put the last
    // entry's parent past the end.
    for (qint64 i = 1; i < state.range(0); ++i) {
        if (i % 100 == 1)
            files.push_back({false, false, 0, QStringLiteral("folder %1").arg(i), {}});
        else
            files.push_back({true, true, i - i % 100 + 1, QStringLiteral("document %1.%2").arg(i).arg(i % 1000 ? "docx" : "xtbl"), {}});
    }
    for (auto _ : state) {
        QStringList found;
        GetEncryptedFiles(files, QStringLiteral("\\"), found);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GetEncryptedFiles)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

// Defines main, so no other file of the same program may do so.
BENCHMARK_MAIN();
