// Trace lines per second: each line opens, appends and closes the file.
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

static void BM_TraceLogLine(benchmark::State &state)
{
    const QString text = QStringLiteral("CopyFile: C:\\data\\projects\\report-2026.docx -> D:\\copies\\report-2026.docx");
    for (auto _ : state)
        TraceLog(text);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TraceLogLine)->Threads(1)->Threads(4)->UseRealTime();

int main(int argc, char **argv)
{
    const QString file = QDir::tempPath() + QStringLiteral("/varnok-bench-trace.log");
    GV.TraceLogFileName = file; // set once, before any thread writes
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QFile::remove(file);
    return 0;
}
