// Deleting large folder trees, testing a large folder for emptiness, the
// permissions held back during a large restore, and one look for the
// holder of a file through every process's open files.
#include "foundation/files/AccessLists.h"
#include "foundation/files/DeleteOps.h"
#include "foundation/files/FolderOps.h"
#include "foundation/files/LockedFiles.h"
#include "platform/DriveTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

// folders x files: a two-level tree of empty files.
void makeTree(const QString &root, int folders, int files)
{
    for (int d = 0; d < folders; ++d) {
        const QString folder = root + QStringLiteral("/d%1").arg(d);
        QDir().mkpath(folder);
        for (int f = 0; f < files; ++f) {
            // The file object goes out of scope at the end of each pass and closes the file, so no
            // handles pile up.
            QFile file(folder + QStringLiteral("/f%1.txt").arg(f));
            (void)file.open(QIODevice::WriteOnly);
        }
    }
}

void BM_DeleteFolder(benchmark::State &state)
{
    QTemporaryDir dir;
    const int folders = int(state.range(0)), files = 100;
    for (auto _ : state) {
        state.PauseTiming();
        // The same path in every round; it can be rebuilt cleanly because the previous round
        // deleted it.
        const QString root = dir.filePath(QStringLiteral("tree"));
        makeTree(root, folders, files);
        state.ResumeTiming();
        std::atomic<bool> cancel{false};
        QString error;
        DeleteFolder(platform::FromHostPath(root), cancel, error);
        if (!error.isEmpty())
            state.SkipWithError(error.toUtf8().constData());
    }
    // Counts the files and their folders but not the root: 10 folders give 10 * 101 = 1010 items a
    // round.
    state.SetItemsProcessed(state.iterations() * folders * (files + 1));
}
BENCHMARK(BM_DeleteFolder)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_IsFolderEmptyOfManyFiles(benchmark::State &state)
{
    QTemporaryDir dir;
    // A single folder d0 holds all the files, and as the timed call only inspects it, one tree
    // serves all rounds.
    makeTree(dir.path(), 1, int(state.range(0)));
    const QString folder = platform::FromHostPath(dir.filePath(QStringLiteral("d0")));
    for (auto _ : state)
        benchmark::DoNotOptimize(IsFolderEmpty(folder, false, QStringLiteral("1:System Volume Information")));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IsFolderEmptyOfManyFiles)->Arg(10000)->Unit(benchmark::kMillisecond);

// One entry of the restore list. Parent_ix is the position of the parent in the same vector, -1
// for the root, so entries must not be moved or removed on their own. The root holds a full source
// path, the others only their name.
struct Element {
    qint64 Parent_ix;
    QString SourcePath;
    QString DestPath;
    QString Permissions;
    bool IsFile;
    bool IsPassed;
};

// The walk and the pending list of a restore of n files in folders of 100
// (the lists themselves are not set: the paths do not exist).
void BM_PendingFolderPermissions(benchmark::State &state)
{
    const qint64 n = state.range(0);
    std::vector<Element> files{{-1, QStringLiteral("C:\\data"), QStringLiteral("root"), QStringLiteral("0"), false, false}};
    for (qint64 i = 0; i < n; ++i) {
        if (i % 100 == 0)
            files.push_back({0, QStringLiteral("folder%1").arg(i / 100), {}, QStringLiteral("0"), false, false});
        // Steps back from the last entry to the folder of this group of 100. For i = 205 the
        // vector holds 209 entries, and 209 - 1 - 5 = 203 is the position of folder2. This relies
        // on the folder being pushed just before its first file.
        files.push_back({qint64(files.size()) - 1 - i % 100, QStringLiteral("f%1").arg(i), {}, QStringLiteral("1"), true, false});
    }
    const QStringList permissions{QStringLiteral("u::rwx,g::r-x,o::---"), QString()};
    for (auto _ : state) {
        // The list is shared by all rounds, so the marks are cleared to give each round the same
        // starting state; this short pass is timed too.
        for (auto &e : files)
            e.IsPassed = false;
        // New in each round, so nothing pending carries over from the one before.
        TPendingFolderACLs pending;
        for (qint64 i = 0; i < qint64(files.size()); ++i)
            if (files[size_t(i)].IsFile)
                SetACL_IfNeeded(QString(), files, &permissions, i, QStringLiteral("Q:\\restore"), pending);
        benchmark::DoNotOptimize(pending.IsEmpty());
    }
    // Only the n files count as items, though the walk passes over 101001 entries for n = 100000.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PendingFolderPermissions)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LockedFileLookOnce(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("free.txt"));
    QFile f(path);
    (void)f.open(QIODevice::WriteOnly);
    // Closed before the loop so that this process does not itself hold the file the search is
    // looking for.
    f.close();
    // Set ahead of the loop, so every timed call runs under the same retry settings.
    LockedFileRetrySettings() = {1, 0};
    for (auto _ : state)
        benchmark::DoNotOptimize(GetLockedFileProcess(platform::FromHostPath(path)));
}
BENCHMARK(BM_LockedFileLookOnce)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
