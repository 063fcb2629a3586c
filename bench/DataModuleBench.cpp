// The data module's start-up from nothing to ready on a large encrypted
// catalogue (argument: its size in MiB of run logs of random bytes), and
// the integrity check of a catalogue of the real shape beside the sqlcipher
// tool's.
#include "BenchCatalogue.h"
#include "BenchMedian.h"
#include "ListBenchCatalogue.h"
#include "catalogue/schema/ListIndexes.h"
#include "catalogue/startup/DataModule.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/CheckPageCache.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/text/StrUtils.h"
#include "support/CatalogueBuilder.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <functional>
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

// The integrity check on a catalogue of the real shape (ListBenchCatalogue.h,
// with the list indexes the program makes): ours, on a connection opened as
// the start-up opens it and its check cache, beside the sqlcipher tool with
// its default page cache and with one that holds the whole file. Three
// rounds in turns after one untimed round of each; the medians, and ours
// against the faster of the two.
void BM_IntegrityCheckPaired(benchmark::State &state)
{
    TestDir dir;
    TestInstallation installation(dir);
    const QString file = ListBenchCatalogue(int(state.range(0)));
    {
        auto cn = OpenTestCatalogue(file);
        CreateListIndexes(cn.get());
    }
    const auto ours = [&file] {
        TSQLiteConnection cn;
        cn.Database = file;
        SetConnection_Properties(&cn);
        cn.Connect();
        const TCheckPageCache cache(&cn);
        std::unique_ptr<TSQLiteQuery> qr;
        return RunSQLite(&cn, QStringLiteral("PRAGMA integrity_check;"), true, qr, true, false)
               && qr->Fields(0).AsString() == QLatin1String("ok");
    };
    const auto tool = [&file](qint64 cacheKiB) {
        const QString cache = cacheKiB ? QStringLiteral("PRAGMA cache_size = -%1;\n").arg(cacheKiB) : QString();
        const std::optional<QByteArray> out = RunSqlcipherTool(
            file,
            QStringLiteral("PRAGMA key = %1;\nPRAGMA cipher = 'aes-128-cbc';\n%2PRAGMA integrity_check;\n").arg(InQuote(kTestKey), cache),
            -1);
        return out && out->trimmed().split('\n').last() == "ok";
    };
    const qint64 wholeFileKiB = QFile(file).size() / 1024 * 5 / 4;
    struct Side {
        std::function<bool()> run;
        std::vector<double> ms;
    };
    Side sides[] = {{ours, {}}, {[&tool] { return tool(0); }, {}}, {[&tool, wholeFileKiB] { return tool(wholeFileKiB); }, {}}};
    for (auto _ : state) {
        for (Side &side : sides)
            if (!side.run())
                return state.SkipWithError("integrity check failed");
        for (int round = 0; round < 3; ++round)
            for (Side &side : sides) {
                side.ms.push_back(TimedMs(side.run));
                if (side.ms.back() < 0)
                    return state.SkipWithError("integrity check failed");
            }
    }
    const double oursMs = BenchMedian(sides[0].ms), defaultMs = BenchMedian(sides[1].ms), largeMs = BenchMedian(sides[2].ms);
    state.counters["ours_ms"] = oursMs;
    state.counters["tool_default_ms"] = defaultMs;
    state.counters["tool_large_cache_ms"] = largeMs;
    state.counters["ratio"] = oursMs / std::min(defaultMs, largeMs);
    state.counters["MiB"] = double(QFile(file).size()) / (1024 * 1024);
}
BENCHMARK(BM_IntegrityCheckPaired)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
