// The backup contents window's list work: the summary of a full backup of
// 200 000 entries and two incrementals of 20 000 (changed files and new
// files in new folders), read from the catalogue and merged as the window
// does, with the later lists in tree order and shuffled, next to reading
// the three lists alone; and the checked totals over 1 000 000 entries
// with 1 and 10 000 checked nodes.
//   build/bench/restore_bench [--benchmark_filter=...]
#include "catalogue/stores/FilesListBlob.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "foundation/stored/FilesListBuilder.h"
#include "restore/BackupContentState.h"
#include "restore/SummaryMerge.h"
#include "support/CatalogueBuilder.h"
#include "support/FilesListWriter.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <algorithm>
#include <malloc.h>
#include <benchmark/benchmark.h>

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

// The three backups stored twice: the later lists in tree order and shuffled.
struct Lists {
    TestDir dir;
    TestInstallation installation{dir};
    std::unique_ptr<TSQLiteConnection> cn =
        MakeTestCatalogue(dir.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
    int ids[2][3] = {};
    Lists()
    {
        const std::vector<Path> all = treePaths(200000, QStringLiteral("project"));
        PMassSourceFiles lists[3];
        lists[0] = build(all);
        for (int k = 0; k < 2; ++k) {
            std::vector<Path> changed;
            for (size_t i = size_t(k); i < all.size() && changed.size() < 10000; i += 17)
                if (all[i].isFile)
                    changed.push_back(all[i]);
            for (const Path &p : treePaths(10000, QStringLiteral("new%1").arg(k)))
                changed.push_back(p);
            lists[k + 1] = build(changed);
        }
        const int task = AddTask(cn.get());
        for (int order = 0; order < 2; ++order)
            for (int b = 0; b < 3; ++b) {
                ids[order][b] = AddBackup(cn.get(), task,
                                          {{QStringLiteral("ThisBackupType"), b == 0 ? 1 : 3},
                                           {QStringLiteral("dtCreate"), 45000.0 + order * 10 + b}});
                const QString text = dir.file(QStringLiteral("list.txt"));
                WriteFilesListText(text, order == 1 && b > 0 ? ShuffledFilesList(lists[b], unsigned(b)) : lists[b],
                                   QStringLiteral("u::rw-,g::r--,o::r--"));
                QString error;
                FILE_to_BLOB(cn.get(), QStringLiteral("Backups"), QStringLiteral("FilesList"),
                             QStringLiteral("id=%1").arg(ids[order][b]), text, false, error);
            }
    }
};

Lists &lists()
{
    static Lists l;
    return l;
}

// Every round gets fresh memory from the system, as when the window opens:
// the lists of the previous round are freed and the free pages handed back
// before the clock runs. Without this a list that fits into heap left over
// from earlier rounds or from building the fixture costs no page faults,
// while a bigger block (the summary's first list, read with room for the
// later ones) is faulted in anew, which compares unlike with unlike.
template <class Free>
void freshMemory(benchmark::State &state, Free freeLists)
{
    state.PauseTiming();
    freeLists();
    malloc_trim(0);
    state.ResumeTiming();
}

void BM_LoadThreeLists(benchmark::State &state)
{
    Lists &l = lists();
    qint64 entries = 0;
    PMassSourceFiles files[3];
    for (auto _ : state) {
        freshMemory(state, [&] {
            for (PMassSourceFiles &f : files)
                FinalizeFilesList(f);
        });
        entries = 0;
        for (int k = 0; k < 3; ++k) {
            QString block, error;
            LoadFilesListFromDB(l.cn.get(), QStringLiteral("Backups"), QStringLiteral("FilesList"),
                                QStringLiteral("id=%1").arg(l.ids[0][k]), files[k], block, false, error);
            if (!error.isEmpty())
                state.SkipWithError(error.toStdString().c_str());
            entries += qint64(files[k].size());
            benchmark::DoNotOptimize(files[k].data());
        }
    }
    state.counters["entries"] = double(entries);
}
BENCHMARK(BM_LoadThreeLists)->Unit(benchmark::kMillisecond)->Iterations(5);

// Reading and merging, as the window's summary does.
void BM_Summary(benchmark::State &state)
{
    Lists &l = lists();
    const int order = int(state.range(0));
    TBackupContentState content;
    content.backups_st_in = QStringLiteral("%1,%2,%3").arg(l.ids[order][0]).arg(l.ids[order][1]).arg(l.ids[order][2]);
    content.LoadRows(l.cn.get());
    for (auto _ : state) {
        freshMemory(state, [&] { FinalizeFilesList(content.ShownFilesList); });
        const QString error = content.LoadFilesLists(l.cn.get(), {0, 1, 2});
        benchmark::DoNotOptimize(content.ShownFilesList.data());
        if (!error.isEmpty())
            state.SkipWithError(error.toStdString().c_str());
    }
    state.counters["entries"] = double(content.ShownFilesList.size());
}
BENCHMARK(BM_Summary)->Arg(0)->Arg(1)->ArgName("shuffled")->Unit(benchmark::kMillisecond)->Iterations(5);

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
