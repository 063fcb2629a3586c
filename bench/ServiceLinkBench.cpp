// The link's hot paths: the activity timer reads and splits the status
// buffer every 50 ms (its run log can fill the buffer), worker threads edit
// status lines and leave orders, and every queue operation converts the
// whole queue text.
#include "mainlists/QueueView.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/service/QueueText.h"
#include "foundation/service/ServiceLink.h"
#include "foundation/service/SharedBuffers.h"
#include "foundation/text/TextLines.h"
#include "platform/SharedMemory.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 kBufferSize = 4 << 20;

// The service's side: the five buffers of this process's own working folder.
struct ServiceSide {
    ServiceSide()
    {
        GV.ShortAbbr = QStringLiteral("QKSmt");
        GV.WorkPath = QStringLiteral("C:\\bench\\%1\\").arg(::getpid());
        for (TSharedBuffer *b : {&pBSThread, &pPoruchenia, &pCommand, &pQueueBuffer, &pGlobalBuffer}) {
            names.push_back(QStringLiteral("Global\\") + b->Kind() + SharedMemorySuffix());
            objects.push_back(std::make_unique<platform::SharedMemory>());
            objects.back()->create(names.back(), kBufferSize);
        }
        OpenSharedMemoryLink();
    }
    ~ServiceSide()
    {
        CloseSharedMemoryPointers();
        for (const QString &n : names)
            platform::SharedMemory::remove(n);
    }
    std::vector<QString> names;
    std::vector<std::unique_ptr<platform::SharedMemory>> objects;
};

ServiceSide &service()
{
    static ServiceSide s;
    return s;
}

// A status text of 31 lines and a run log of logLines lines.
QString statusText(int logLines)
{
    QStringList lines(31);
    lines[0] = QStringLiteral("17");
    lines[1] = QStringLiteral("STARTED");
    for (int i = 0; i < logLines; ++i)
        lines << QStringLiteral("Info: [05.03.2026 13:04:09] Copied \"C:\\Users\\user\\Documents\\file%1.docx\"").arg(i);
    return JoinTextLines(lines);
}

void BM_ReadStatusBuffer(benchmark::State &state)
{
    service();
    const QString text = statusText(int(state.range(0)));
    WriteBuffer(pBSThread, text);
    for (auto _ : state) {
        const QStringList lines = SplitTextLines(ReadBuffer(pBSThread));
        benchmark::DoNotOptimize(lines.size());
    }
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_ReadStatusBuffer)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_SetBSThreadLine(benchmark::State &state)
{
    service();
    WriteBuffer(pBSThread, statusText(int(state.range(0))));
    int i = 0;
    for (auto _ : state)
        SetBSThreadLine(4, QStringLiteral("Scanning %1").arg(++i));
}
BENCHMARK(BM_SetBSThreadLine)->Arg(0)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_AddPoruchenie(benchmark::State &state)
{
    service();
    WriteBuffer(pPoruchenia, QString());
    qint64 i = 0;
    for (auto _ : state)
        AddPoruchenie(QStringLiteral("RefreshTask"), ++i);
}
BENCHMARK(BM_AddPoruchenie)->Unit(benchmark::kMicrosecond);

void BM_QueueTextRoundTrip(benchmark::State &state)
{
    const QString info = Pack_StartInfoJSON(kEvTime, QStringLiteral("Planned time"), false, true, QString(),
                                            EncodeDateTime(2026, 3, 5, 13, 4), QString());
    TMassQueue queue;
    for (int i = 0; i < state.range(0); ++i)
        queue << TQueue{i, QStringLiteral("Task %1").arg(i), kQueueWaiting, EncodeDateTime(2026, 3, 5, 13, 4), info};
    for (auto _ : state) {
        bool isArray = false;
        const TMassQueue back = QueueFromText(QueueToText(queue), isArray);
        benchmark::DoNotOptimize(back.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QueueTextRoundTrip)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The queue window's timer tick on an unchanged queue of 200 entries: one
// read of the buffer and a comparison, no JSON parse.
void BM_QueueWindowTickUnchanged(benchmark::State &state)
{
    service();
    const QString info = Pack_StartInfoJSON(kEvTime, QStringLiteral("Planned time"), false, true, QString(),
                                            EncodeDateTime(2026, 3, 5, 13, 4), QString());
    TMassQueue queue;
    for (int i = 0; i < 200; ++i)
        queue << TQueue{i, QStringLiteral("Task %1").arg(i), kQueueWaiting, EncodeDateTime(2026, 3, 5, 13, 4), info};
    pQueueBuffer.Write(QueueToText(queue));
    TQueueWatch watch;
    QString text;
    ReadQueueTextOnce(text);
    watch.Changed(text, 0);
    for (auto _ : state) {
        ReadQueueTextOnce(text);
        benchmark::DoNotOptimize(watch.Changed(text, 0));
    }
}
BENCHMARK(BM_QueueWindowTickUnchanged)->Unit(benchmark::kMicrosecond);

} // namespace
