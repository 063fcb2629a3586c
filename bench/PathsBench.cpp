// Paths of files-list entries and the mapping of program paths to host paths.
#include "foundation/files/PathChain.h"
#include "platform/DriveTable.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

// Times building a path by following Parent_ix, an index into the same list, up to the root at -1,
// and separately times mapping one program path to a host path. The two list builders put every
// parent before its children. Only the root carries a full source path and a destination; the
// other entries hold a bare name.
struct Entry {
    qint64 Parent_ix;
    QString SourcePath;
    QString DestPath;
};

// One chain: every entry is the child of the one before.
std::vector<std::unique_ptr<Entry>> deepList(qint64 n)
{
    std::vector<std::unique_ptr<Entry>> list;
    list.push_back(std::make_unique<Entry>(Entry{-1, QStringLiteral("C:\\data"), QStringLiteral("Copies|Data")}));
    // With n = 3 the parents are -1, 0 and 1, so the last entry's chain runs through the whole
    // list.
    for (qint64 i = 1; i < n; ++i)
        list.push_back(std::make_unique<Entry>(Entry{i - 1, QStringLiteral("folder%1").arg(i % 1000), {}}));
    return list;
}

// A tree as a scan builds it: ten children per folder, five levels.
std::vector<std::unique_ptr<Entry>> wideList(qint64 n)
{
    std::vector<std::unique_ptr<Entry>> list;
    list.push_back(std::make_unique<Entry>(Entry{-1, QStringLiteral("C:\\data"), QStringLiteral("Copies|Data")}));
    // Entries 1 to 10 get parent 0, and 11 to 20 get parent 1. Entry 57 sits under 5, which sits
    // under 0.
    for (qint64 i = 1; i < n; ++i)
        list.push_back(std::make_unique<Entry>(Entry{(i - 1) / 10, QStringLiteral("entry-%1.txt").arg(i), {}}));
    return list;
}

} // namespace

static void BM_GetPathByChain_Deep(benchmark::State &state)
{
    const auto list = deepList(state.range(0));
    QString path;
    for (auto _ : state) {
        GetPathByChain(list, qint64(list.size()) - 1, 2, path, QStringLiteral("\\"));
        benchmark::DoNotOptimize(path.data());
    }
    // Counts chain entries, not calls, so the rates of different lengths can be compared directly.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Each length is ten times the last: time growing tenfold per step means linear cost, a
// hundredfold means quadratic.
BENCHMARK(BM_GetPathByChain_Deep)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_GetPathByChain_EveryEntryOfATree(benchmark::State &state)
{
    const auto list = wideList(state.range(0));
    QString path;
    for (auto _ : state)
        for (qint64 i = 0; i < qint64(list.size()); ++i) {
            GetPathByChain(list, i, 1, path, QStringLiteral("\\"));
            benchmark::DoNotOptimize(path.data());
        }
    // Here one item is one finished path.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GetPathByChain_EveryEntryOfATree)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_ToHostPath(benchmark::State &state)
{
    // Set before the loop, so parsing the mapping is not timed and drive D of the path below has
    // an entry.
    platform::SetDriveMappings(platform::ParseDriveMappings(QStringLiteral("D=/mnt/usb|BACKUP")));
    const QString path = QStringLiteral("D:\\projects\\2026\\reports\\..\\summary\\report-2026.docx");
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::ToHostPath(path));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToHostPath);

BENCHMARK_MAIN();
