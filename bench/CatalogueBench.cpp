// Catalogue access: parameters read and written, rows fetched and written,
// compressed texts. The catalogue is an encrypted file in a temporary folder.
#include "BenchCatalogue.h"
#include "catalogue/engine/BlobText.h"
#include "catalogue/engine/CompressedText.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "foundation/diagnostics/GlobalVariables.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Times parameter access, plain rows and compressed texts, each with its set-up kept ahead of the
// measured loop. A benchmark that needs a catalogue builds its own, which fills Ini with Param0 to
// Param299 and loads them. The parameter benchmarks then address those names, so the constant
// below bounds both the inserted names and the ones asked for. The row and text benchmarks work on
// the Log table instead, and the two pure compression benchmarks need only the generated log text.
constexpr int kParamCount = 300;

struct Catalogue : BenchCatalogue {
    Catalogue()
        : BenchCatalogue(QStringLiteral("CREATE TABLE Log (id INTEGER PRIMARY KEY AUTOINCREMENT, task_id INTEGER, "
                                        "task_start REAL, status INTEGER, log BLOB);"))
    {
        // One transaction around the 300 inserts; outside one, SQLite would commit each statement
        // on its own and slow the set-up down.
        cn->StartTransaction();
        for (int i = 0; i < kParamCount; ++i)
            RunSQLite(cn.get(), QStringLiteral("INSERT INTO Ini (name, value) VALUES ('Param%1', 'value %1')").arg(i), true, false);
        cn->Commit();
        // Must follow the inserts: GetParam takes no connection, so it can only find values that
        // were loaded beforehand.
        LoadParams(cn.get());
    }
};

QString logText(int lines)
{
    QString text;
    // The size shown grows with the line, so lines differ: i = 2 gives file-2.docx with 3466
    // bytes. The product is an int and holds up to i = 1239171, well above the 100000 lines used
    // here.
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("Info: C:\\Data\\Projects\\file-%1.docx copied (%2 bytes)\r\n").arg(i).arg(i * 1733);
    return text;
}

void BM_GetParam(benchmark::State &state)
{
    Catalogue c;
    // Local to the function, so with four threads each one counts from Param0 by itself. The timed
    // part includes building the name.
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(GetParam(QStringLiteral("Param%1").arg(i++ % kParamCount), QString()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetParam)->Threads(1)->Threads(4);

void BM_SetParamSaved(benchmark::State &state)
{
    Catalogue c;
    QString error;
    int i = 0;
    for (auto _ : state) {
        // The name wraps after 300 rounds but the value does not: round 300 writes "new 300" to
        // Param0, which held "new 0". A parameter thus never gets the same text twice in a run.
        SetParam(c.cn.get(), QStringLiteral("Param%1").arg(i % kParamCount), QStringLiteral("new %1").arg(i), true, error);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetParamSaved)->Unit(benchmark::kMicrosecond);

// Changes n parameters in memory and saves them in one transaction.
void BM_SaveParams(benchmark::State &state)
{
    Catalogue c;
    QString error;
    // Part of every value, so each round really changes the parameters before they are saved. The
    // argument must not exceed kParamCount if only existing names are to be touched.
    int round = 0;
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i)
            SetParam(QStringLiteral("Param%1").arg(i), QStringLiteral("round %1").arg(round), error);
        SaveParams(c.cn.get());
        ++round;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveParams)->Arg(1)->Arg(30)->Arg(kParamCount)->Unit(benchmark::kMillisecond);

void BM_LoadParams(benchmark::State &state)
{
    // The constructor has loaded the parameters once already, so even the first timed call is a
    // repeated load.
    Catalogue c;
    for (auto _ : state)
        LoadParams(c.cn.get());
    state.SetItemsProcessed(state.iterations() * kParamCount);
}
BENCHMARK(BM_LoadParams)->Unit(benchmark::kMicrosecond);

// Run-log rows: written one statement each in a transaction, read back whole.
void BM_InsertRows(benchmark::State &state)
{
    Catalogue c;
    for (auto _ : state) {
        // The transaction is inside the timed loop, so its commit counts too. Rows are not removed
        // between rounds: the second round starts with 10000 rows in Log.
        c.cn->StartTransaction();
        for (int i = 0; i < state.range(0); ++i)
            RunSQLite(c.cn.get(), QStringLiteral("INSERT INTO Log (task_id, task_start, status) VALUES (%1, 46000.5, 1)").arg(i), true, false);
        c.cn->Commit();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_InsertRows)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_FetchRows(benchmark::State &state)
{
    Catalogue c;
    c.cn->StartTransaction();
    for (int i = 0; i < state.range(0); ++i)
        RunSQLite(c.cn.get(), QStringLiteral("INSERT INTO Log (task_id, task_start, status) VALUES (%1, 46000.5, 1)").arg(i), true, false);
    c.cn->Commit();
    // Kept outside the loop and handed to RunSQLite again in each round, which puts the new result
    // in it.
    std::unique_ptr<TSQLiteQuery> qr;
    for (auto _ : state) {
        RunSQLite(c.cn.get(), QStringLiteral("SELECT id, task_id, task_start, status FROM Log"), true, qr, true, false);
        // Adding up the column forces a read by field name in every row; for 10000 rows the sum is
        // 49995000.
        qint64 sum = 0;
        for (qr->First(); !qr->Eof(); qr->Next())
            sum += qr->FieldByName(QStringLiteral("task_id")).AsLargeInt();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FetchRows)->Arg(10000)->Unit(benchmark::kMillisecond);

// A run log of n lines compressed into its column and read back.
void BM_BlobTextRoundTrip(benchmark::State &state)
{
    Catalogue c;
    // The update in the loop selects id=1, so the row has to exist first; its log column starts as
    // NULL.
    RunSQLite(c.cn.get(), QStringLiteral("INSERT INTO Log (id) VALUES (1)"), true, false);
    const QString text = logText(int(state.range(0)));
    std::unique_ptr<TSQLiteQuery> qr;
    for (auto _ : state) {
        UpdateBlobText(c.cn.get(), QStringLiteral("Log"), QStringLiteral("log"), QStringLiteral("id=1"), text, true);
        RunSQLite(c.cn.get(), QStringLiteral("SELECT log FROM Log WHERE id=1"), true, qr, true, false);
        benchmark::DoNotOptimize(BLOB_to_TEXT(*qr, QStringLiteral("log")));
    }
    // Counts the text once per round in UTF-8 bytes, neither the compressed size nor the two bytes
    // per character that QString holds.
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}
BENCHMARK(BM_BlobTextRoundTrip)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Compress(benchmark::State &state)
{
    const QString text = logText(int(state.range(0)));
    QByteArray stream;
    QString error;
    for (auto _ : state)
        ZlibCompressString(text, stream, error);
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}
BENCHMARK(BM_Compress)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Decompress(benchmark::State &state)
{
    const QString text = logText(int(state.range(0)));
    QByteArray stream;
    QString error, back;
    // Compressed once before the loop, so only the unpacking is timed. The rate is again based on
    // the plain text, which makes it comparable with BM_Compress.
    ZlibCompressString(text, stream, error);
    for (auto _ : state)
        ZLibDecompressString(stream, back, error);
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}
BENCHMARK(BM_Decompress)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
