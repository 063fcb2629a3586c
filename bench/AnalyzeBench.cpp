// The passes after a remote scan, the change analysis and the files-list
// frame's model on large lists, each next to a plain pass over the same data:
//   Steps/N           "Step1" + "Step2" on N entries: folders of 8 files and,
//                     between them, empty folders that are dropped (N / 10)
//   StepsReadAlone/N  one pass over the same list (its copy is untimed)
//   Analyze/N/shuffled  AnalyzeChanges of N records against N entries, the
//                     previous-state file in list order (0) or shuffled (1)
//   PrevFileAlone/N   reading the same previous-state file line by line
//   FrameFirstLevel/N, FrameExpand/N, FrameFlatFilter/N  the frame's model:
//                     the first level of the tree, one folder expanded (in the
//                     middle of the list), a flat list filtered by a text
// Doubling N should at most double each time.
#include "foundation/files/PathChain.h"
#include "foundation/files/TextFiles.h"
#include "foundation/stored/FilesListText.h"
#include "scan/Analyze.h"
#include "scan/FilesListTree.h"
#include "scan/NETScanSteps.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <random>

namespace {

// root C:\data; folders of 9 files each; with pruned, every second folder is
// an empty end node marked 2 and the others hold 8 files.
PMassSourceFiles makeList(qint64 n, bool pruned)
{
    PMassSourceFiles l;
    l.reserve(size_t(n));
    TSourceFile root;
    root.SourcePath = QStringLiteral("C:\\data");
    root.DestPath = QStringLiteral("data");
    l.push_back(root);
    for (qint64 folder = 0; qint64(l.size()) < n; ++folder) {
        TSourceFile f;
        f.Parent_ix = 0;
        f.SourcePath = QStringLiteral("folder%1").arg(folder, 6, 10, QLatin1Char('0'));
        const bool empty = pruned && folder % 2 == 0;
        f.IsEndNode = empty;
        f.ResultAction = empty ? 2 : 0;
        l.push_back(f);
        const qint64 parent = qint64(l.size()) - 1;
        for (int k = 0; k < (pruned ? 8 : 9) && !empty && qint64(l.size()) < n; ++k) {
            TSourceFile e;
            e.Parent_ix = parent;
            e.SourcePath = QStringLiteral("file%1.dat").arg(k);
            e.IsFile = e.IsEndNode = true;
            e.Size = k + folder;
            e.ModifDate = 45000.5 + k;
            l.push_back(e);
        }
    }
    return l;
}

void Steps(benchmark::State &state)
{
    const PMassSourceFiles base = makeList(state.range(0), true);
    for (auto _ : state) {
        state.PauseTiming();
        PMassSourceFiles l = base;
        state.ResumeTiming();
        MarkEmptyParents(l);
        DropMarkedEntries(l, nullptr);
        benchmark::DoNotOptimize(l.size());
    }
}

void StepsReadAlone(benchmark::State &state)
{
    const PMassSourceFiles base = makeList(state.range(0), true);
    for (auto _ : state) {
        state.PauseTiming();
        PMassSourceFiles l = base;
        state.ResumeTiming();
        qint64 sum = 0;
        for (const TSourceFile &e : l)
            sum += e.Size + e.Parent_ix;
        benchmark::DoNotOptimize(sum);
    }
}

QString prevFile(const PMassSourceFiles &l, bool shuffled, const QString &folder)
{
    std::vector<qint64> order;
    for (qint64 i = 0; i < qint64(l.size()); ++i)
        if (l[size_t(i)].IsEndNode)
            order.push_back(i);
    if (shuffled)
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
    const QString name = folder + (shuffled ? QStringLiteral("/prev-shuffled.txt") : QStringLiteral("/prev.txt"));
    QFile f(name);
    f.open(QIODevice::WriteOnly);
    f.write("C:\\data\r\ndata\r\n--------------------------------\r\n");
    QString path;
    for (const qint64 i : order) {
        const TSourceFile &e = l[size_t(i)];
        GetPathByChain(l, i, 1, path, QStringLiteral("\\"));
        // Every tenth file changed, so both judgements are exercised.
        const QString rec = QStringLiteral("1\r\n%1\r\n[1,7]\r\n%2\r\n%3\r\n0\r\n-\r\n\r\n")
                                .arg(path, QString::number(e.ModifDate, 'f', 6))
                                .arg(e.Size + (i % 10 == 0 ? 1 : 0));
        f.write(rec.toUtf8());
    }
    return name;
}

void Analyze(benchmark::State &state)
{
    QTemporaryDir dir;
    const PMassSourceFiles base = makeList(state.range(0), false);
    const QString file = prevFile(base, state.range(1) != 0, dir.path());
    for (auto _ : state) {
        state.PauseTiming();
        PMassSourceFiles l = base;
        state.ResumeTiming();
        QString error;
        AnalyzeChanges(file, l, QString(), QString(), QString(), false, false, nullptr, QString(), error);
        if (!error.isEmpty())
            state.SkipWithError(error.toUtf8().constData());
    }
}

void PrevFileAlone(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = prevFile(makeList(state.range(0), false), false, dir.path());
    for (auto _ : state) {
        TTextFile f;
        QString error;
        TryAssignFile(file, f, error);
        TryOpenFile(f, kTextFileReset, error);
        TFileDescriptorSource source(f.Handle());
        TFilesListTextReader reader(source);
        QByteArrayView line;
        qint64 n = 0;
        while (reader.ReadLine(line))
            n += QString::fromUtf8(line).size();
        benchmark::DoNotOptimize(n);
        TryCloseFile(f, error);
    }
}

void FrameFirstLevel(benchmark::State &state)
{
    PMassSourceFiles l = makeList(state.range(0), false);
    for (auto _ : state) {
        TFilesListTree t;
        t.Files = &l;
        t.Mode = QStringLiteral("ViewBackup");
        t.BuildFilesTreeSD();
        t.Expand(t.TopNodes().front());
        benchmark::DoNotOptimize(t.NodeCount());
    }
}

void FrameExpand(benchmark::State &state)
{
    PMassSourceFiles l = makeList(state.range(0), false);
    TFilesListTree t;
    t.Files = &l;
    t.Mode = QStringLiteral("ViewBackup");
    t.BuildFilesTreeSD();
    t.Expand(t.TopNodes().front());
    const std::vector<int> folders = t.ChildrenOf(t.TopNodes().front());
    size_t next = folders.size() / 2; // a folder in the middle of the list, another each time
    for (auto _ : state) {
        t.Expand(folders[next++]);
        benchmark::DoNotOptimize(t.NodeCount());
    }
}

void FrameFlatFilter(benchmark::State &state)
{
    PMassSourceFiles l = makeList(state.range(0), false);
    for (auto _ : state) {
        TFilesListTree t;
        t.Files = &l;
        t.Mode = QStringLiteral("ViewBackup");
        qint64 count = 0, size = 0;
        t.BuildFilesList(0, 0, QStringLiteral("file3"), count, size);
        benchmark::DoNotOptimize(count);
    }
}

} // namespace

BENCHMARK(Steps)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond);
BENCHMARK(StepsReadAlone)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond);
BENCHMARK(Analyze)->Args({500000, 0})->Args({500000, 1})->Args({1000000, 0})->Args({1000000, 1})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(PrevFileAlone)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(FrameFirstLevel)->Arg(1000000)->Arg(2000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FrameExpand)->Arg(1000000)->Arg(2000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FrameFlatFilter)->Arg(1000000)->Arg(2000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
