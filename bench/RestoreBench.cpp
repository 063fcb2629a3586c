// The backup contents window's list work: the summary of a full backup of
// 200 000 entries and two incrementals of 20 000 (changed files and new
// files in new folders), with the later lists in tree order and shuffled,
// next to loading the three lists from their texts; and the checked totals
// over 1 000 000 entries with 1 and 10 000 checked nodes.
//   build/bench/restore_bench [--benchmark_filter=...]
#include "foundation/stored/FilesListBuilder.h"
#include "foundation/stored/FilesListText.h"
#include "restore/BackupContentState.h"
#include "restore/SummaryMerge.h"
#include "support/FilesListWriter.h"

#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>

namespace {

struct Path {
    QString path;
    bool isFile;
};

// Files in folders of ten, three subfolders each, 3 to 6 deep.
std::vector<Path> treePaths(qint64 n, const QString &top)
{
    std::vector<Path> paths;
    std::function<void(const QString &, int, int)> walk = [&](const QString &folder, int depth, int maxDepth) {
        for (int f = 0; f < 10 && qint64(paths.size()) < n; ++f)
            paths.push_back({folder + QStringLiteral("\\file-%1-%2.txt").arg(depth).arg(f), true});
        if (depth >= maxDepth)
            return;
        for (int d = 0; d < 3 && qint64(paths.size()) < n; ++d)
            walk(folder + QStringLiteral("\\folder %1").arg(d), depth + 1, maxDepth);
    };
    for (int t = 0; qint64(paths.size()) < n; ++t)
        walk(QStringLiteral("C:\\Data\\%1 %2").arg(top).arg(t), 1, 3 + t % 4);
    return paths;
}

PMassSourceFiles build(const std::vector<Path> &paths)
{
    PMassSourceFiles files;
    QStringList roots{QStringLiteral("C:\\Data"), QStringLiteral("Data")};
    qint64 count = 0, lastParent = -1;
    TFilesListIndex index;
    for (const Path &p : paths) {
        lastParent = -1;
        AddSourcePath_toFilesList(p.path, p.isFile, QStringLiteral("[0]"), 2, lastParent, roots, count, files, 32, 1000,
                                  45000.5, 46000.25, index);
    }
    for (TSourceFile &e : files)
        e.ResultAction = e.IsEndNode ? 1 : 0;
    return files;
}

PMassSourceFiles shuffled(const PMassSourceFiles &list, unsigned seed)
{
    std::vector<size_t> order(list.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    std::vector<size_t> where(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        where[order[i]] = i;
    PMassSourceFiles out(list.size());
    for (size_t i = 0; i < order.size(); ++i) {
        out[i] = list[order[i]];
        if (out[i].Parent_ix >= 0)
            out[i].Parent_ix = qint64(where[size_t(out[i].Parent_ix)]);
    }
    return out;
}

struct Lists {
    PMassSourceFiles full, inc1, inc2, inc1Shuffled, inc2Shuffled;
    QTemporaryDir dir;
    QString texts[3];
    Lists()
    {
        const std::vector<Path> all = treePaths(200000, QStringLiteral("project"));
        full = build(all);
        for (int k = 0; k < 2; ++k) {
            std::vector<Path> changed;
            for (size_t i = size_t(k); i < all.size() && changed.size() < 10000; i += 17)
                if (all[i].isFile)
                    changed.push_back(all[i]);
            for (const Path &p : treePaths(10000, QStringLiteral("new%1").arg(k)))
                changed.push_back(p);
            (k == 0 ? inc1 : inc2) = build(changed);
        }
        inc1Shuffled = shuffled(inc1, 1);
        inc2Shuffled = shuffled(inc2, 2);
        const PMassSourceFiles *lists[3] = {&full, &inc1, &inc2};
        for (int i = 0; i < 3; ++i) {
            texts[i] = dir.filePath(QStringLiteral("list%1.txt").arg(i));
            WriteFilesListText(texts[i], *lists[i], QStringLiteral("u::rw-,g::r--,o::r--"));
        }
    }
};

Lists &lists()
{
    static Lists l;
    return l;
}

void BM_LoadThreeLists(benchmark::State &state)
{
    Lists &l = lists();
    for (auto _ : state) {
        for (const QString &t : l.texts) {
            PMassSourceFiles files;
            QString block, error;
            LoadFilesListFromDisk(t, files, block, false, error);
            benchmark::DoNotOptimize(files.data());
        }
    }
}
BENCHMARK(BM_LoadThreeLists)->Unit(benchmark::kMillisecond);

void BM_SummaryMerge(benchmark::State &state)
{
    Lists &l = lists();
    const bool shuffle = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        PMassSourceFiles shown = l.full;
        QString perms = QStringLiteral("u::rw-,g::r--,o::r--");
        state.ResumeTiming();
        PrepareFirstBackupList(shown, 1, 1);
        MergeLaterBackupList(shown, perms, shuffle ? l.inc1Shuffled : l.inc1, perms, 2, true);
        MergeLaterBackupList(shown, perms, shuffle ? l.inc2Shuffled : l.inc2, perms, 3, true);
        benchmark::DoNotOptimize(shown.data());
    }
}
BENCHMARK(BM_SummaryMerge)->Arg(0)->Arg(1)->ArgName("shuffled")->Unit(benchmark::kMillisecond);

void BM_CheckedTotals(benchmark::State &state)
{
    static const PMassSourceFiles big = build(treePaths(1000000, QStringLiteral("big")));
    std::vector<qint64> checked;
    const qint64 wanted = state.range(0);
    for (size_t i = 1; i < big.size() && qint64(checked.size()) < wanted; i += big.size() / size_t(wanted))
        checked.push_back(qint64(i));
    for (auto _ : state) {
        qint64 count = 0, size = 0;
        CountCheckedFiles(big, checked, count, size);
        benchmark::DoNotOptimize(count);
    }
    state.counters["entries"] = double(big.size());
}
BENCHMARK(BM_CheckedTotals)->Arg(1)->Arg(10000)->ArgName("checked")->Unit(benchmark::kMillisecond);

} // namespace
