// The copy kept before a schema upgrade and the compaction before it, on a
// large encrypted catalogue, beside a plain `cp` of the file and the
// sqlcipher tool's VACUUM. Size in MiB: VARNOK_BENCH_CATALOGUE_MB (300).
#include "BenchCatalogue.h"
#include "catalogue/engine/CatalogueSnapshot.h"
#include "catalogue/engine/RunSQLite.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/text/StrUtils.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

struct LargeCatalogue {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/varnok-bench-XXXXXX")};
    std::unique_ptr<TSQLiteConnection> cn = std::make_unique<TSQLiteConnection>();
    QString file = dir.filePath(QStringLiteral("VarnokBackup.tid"));
    QString copy = dir.filePath(QStringLiteral("copy.tid"));

    LargeCatalogue()
    {
        GV.WorkPath = dir.path() + QLatin1Char('/');
        GV.TraceLogFileName = dir.filePath(QStringLiteral("trace.log"));
        cn->Database = file;
        SetConnection_Properties(cn.get());
        cn->Connect();
        const int mb = qEnvironmentVariableIntValue("VARNOK_BENCH_CATALOGUE_MB") > 0
                           ? qEnvironmentVariableIntValue("VARNOK_BENCH_CATALOGUE_MB")
                           : 300;
        cn->ExecSQL(QStringLiteral("CREATE TABLE Log (id INTEGER PRIMARY KEY AUTOINCREMENT, task_id INTEGER, "
                                   "task_start REAL, status INTEGER, log BLOB);"));
        cn->StartTransaction();
        // Pieces of 256 KiB of incompressible data, as compressed run logs are.
        for (int i = 0; i < mb * 4; ++i)
            cn->ExecSQL(QStringLiteral("INSERT INTO Log (task_id, task_start, status, log) "
                                       "VALUES (1, %1, 1, randomblob(262144));").arg(i));
        cn->Commit();
        // Some free pages, as deleted rows leave them.
        cn->ExecSQL(QStringLiteral("DELETE FROM Log WHERE id % 50 = 0;"));
    }
};

LargeCatalogue &catalogue()
{
    static LargeCatalogue c;
    return c;
}

void reportSize(benchmark::State &state)
{
    state.counters["MiB"] = double(QFile(catalogue().file).size()) / (1024 * 1024);
}

// Argument 1: the copy is waited onto the disk before it is renamed (cp is not).
void BM_SnapshotCopy(benchmark::State &state)
{
    LargeCatalogue &c = catalogue();
    for (auto _ : state)
        if (!CopyCatalogueSnapshot(c.cn.get(), c.copy, state.range(0) != 0).isEmpty())
            state.SkipWithError("snapshot failed");
    reportSize(state);
}
BENCHMARK(BM_SnapshotCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PlainCp(benchmark::State &state)
{
    LargeCatalogue &c = catalogue();
    for (auto _ : state)
        if (QProcess::execute(QStringLiteral("cp"), {c.file, c.copy}) != 0)
            state.SkipWithError("cp failed");
    reportSize(state);
}
BENCHMARK(BM_PlainCp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Vacuum(benchmark::State &state)
{
    LargeCatalogue &c = catalogue();
    for (auto _ : state)
        c.cn->ExecSQL(QStringLiteral("VACUUM;"));
    reportSize(state);
}
BENCHMARK(BM_Vacuum)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SqlcipherToolVacuum(benchmark::State &state)
{
    LargeCatalogue &c = catalogue();
    const QString commands = QStringLiteral("PRAGMA key=%1;\nPRAGMA cipher='aes-128-cbc';\nVACUUM;\n")
                                 .arg(InQuote(CatalogueKey()));
    for (auto _ : state)
        if (!RunSqlcipherTool(c.file, commands, 600000))
            state.SkipWithError("sqlcipher failed");
    reportSize(state);
}
BENCHMARK(BM_SqlcipherToolVacuum)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
