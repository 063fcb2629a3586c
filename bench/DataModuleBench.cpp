// The data module's start-up from nothing to ready on a large encrypted
// catalogue, beside the sqlcipher tool's integrity check of the same file.
// Argument: the catalogue's size in MiB (run logs of random bytes).
#include "BenchCatalogue.h"
#include "catalogue/startup/DataModule.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/CheckPageCache.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/text/StrUtils.h"
#include "support/CatalogueBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

struct StartCatalogue {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/varnok-bench-XXXXXX")};
    QString file = dir.filePath(QStringLiteral("VarnokBackup.tid"));

    explicit StartCatalogue(int mb)
    {
        useFolder();
        QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/qk.lng"), dir.filePath(QStringLiteral("qk.lng")));
        auto cn = MakeTestCatalogue(file, CatalogueShape::Current);
        const int task = AddTask(cn.get());
        cn->StartTransaction();
        for (int i = 0; i < mb * 4; ++i)
            cn->ExecSQL(QStringLiteral("INSERT INTO Log (task_id, task_start, status, log) "
                                       "VALUES (%1, %2, 1, randomblob(262144));").arg(task).arg(i));
        cn->Commit();
    }
    void useFolder() const
    {
        GV.CurPath = GV.WorkPath = dir.path() + QLatin1Char('/');
        GV.TraceLogFileName = dir.filePath(QStringLiteral("trace.log"));
        GV.AppName = QStringLiteral("Varnok Backup Summit");
        GV.AppVer = QStringLiteral("7.1");
        GV.ShortAbbr = QStringLiteral("QKSmt");
        GV.Edition = QStringLiteral("Smt");
        GV.DateVer = QStringLiteral("07.12.2025");
    }
};

StartCatalogue &catalogue(int mb)
{
    static QMap<int, std::shared_ptr<StartCatalogue>> made;
    if (!made.contains(mb))
        made.insert(mb, std::make_shared<StartCatalogue>(mb));
    made[mb]->useFolder();
    return *made[mb];
}

void reportSize(benchmark::State &state, const StartCatalogue &c)
{
    state.counters["MiB"] = double(QFile(c.file).size()) / (1024 * 1024);
}

void BM_DataModuleCreate(benchmark::State &state)
{
    StartCatalogue &c = catalogue(int(state.range(0)));
    for (auto _ : state) {
        ClearParams();
        TDM dm;
        dm.DataModuleCreate({});
        if (!dm.Ready())
            state.SkipWithError("the start-up did not reach its end");
    }
    reportSize(state, c);
}
BENCHMARK(BM_DataModuleCreate)->Arg(50)->Arg(65)->Arg(300)->Arg(660)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The tool's check with its default page cache (second argument 0) or with
// a page cache of that many MiB (the file fits). On run-log catalogues the
// default is its best: fresh cache pages cost more than reading again.
void BM_ToolIntegrityCheck(benchmark::State &state)
{
    StartCatalogue &c = catalogue(int(state.range(0)));
    const QString cache = state.range(1) ? QStringLiteral("PRAGMA cache_size = -%1;\n").arg(state.range(1) * 1024) : QString();
    const QString commands = QStringLiteral("PRAGMA key = %1;\nPRAGMA cipher = 'aes-128-cbc';\n%2PRAGMA integrity_check;\n")
                                 .arg(InQuote(CatalogueKey()), cache);
    for (auto _ : state) {
        const std::optional<QByteArray> out = RunSqlcipherTool(c.file, commands, -1);
        if (!out || !out->contains("ok"))
            state.SkipWithError("integrity check failed");
    }
    reportSize(state, c);
}
BENCHMARK(BM_ToolIntegrityCheck)
    ->Args({50, 0})->Args({65, 0})->Args({300, 0})->Args({660, 0})->Args({65, 1024})->Args({300, 1024})->Args({660, 1024})
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The data module's own check alone, on a connection opened as the
// start-up opens it.
void BM_DataModuleIntegrityCheck(benchmark::State &state)
{
    StartCatalogue &c = catalogue(int(state.range(0)));
    for (auto _ : state) {
        TSQLiteConnection cn;
        cn.Database = c.file;
        SetConnection_Properties(&cn);
        cn.Connect();
        const TCheckPageCache cache(&cn);
        std::unique_ptr<TSQLiteQuery> qr;
        if (!RunSQLite(&cn, QStringLiteral("PRAGMA integrity_check;"), true, qr, true, false)
            || qr->Fields(0).AsString() != QLatin1String("ok"))
            state.SkipWithError("integrity check failed");
    }
    reportSize(state, c);
}
BENCHMARK(BM_DataModuleIntegrityCheck)->Arg(65)->Arg(300)->Arg(660)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
