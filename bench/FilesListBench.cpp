// Files lists of 10^5 and 10^6 elements of a realistic tree (folders 3 to
// 8 deep, about ten files each): built from scanned paths, written and
// stored in a catalogue, loaded back, every element's path, two lists
// walked side by side, freed. Beside storing and loading stand their raw
// floors: zlib level 9 of the text plus one UPDATE, and one SELECT plus
// inflating through one reused buffer (the text itself dropped). BM_PeakMemory gives the growth of the peak resident
// memory while a list is built and while it is loaded, per element.
#include "BenchCatalogue.h"
#include "catalogue/stores/FilesListBlob.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/files/PathChain.h"
#include "foundation/stored/FilesListBuilder.h"
#include "foundation/stored/FilesListSearch.h"
#include "foundation/stored/FilesListText.h"
#include "support/FilesListWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
#include <map>
#include <memory>
#include <zlib.h>

namespace {

struct ScannedPath {
    QString path;
    bool isFile;
};

// A tree in scan order: each folder lists ten files, then its subfolders
// (three each, down to a depth between 3 and 8).
std::vector<ScannedPath> treePaths(qint64 n)
{
    std::vector<ScannedPath> paths;
    paths.reserve(size_t(n));
    std::function<void(const QString &, int, int)> walk = [&](const QString &folder, int depth, int maxDepth) {
        for (int f = 0; f < 10 && qint64(paths.size()) < n; ++f)
            paths.push_back({folder + QStringLiteral("\\report-%1-%2.docx").arg(depth).arg(f), true});
        if (depth >= maxDepth)
            return;
        for (int d = 0; d < 3 && qint64(paths.size()) < n; ++d) {
            const QString sub = folder + QStringLiteral("\\folder %1").arg(d);
            paths.push_back({sub, false});
            walk(sub, depth + 1, maxDepth);
        }
    };
    for (int top = 0; qint64(paths.size()) < n; ++top)
        walk(QStringLiteral("C:\\Data\\project %1").arg(top), 1, 3 + top % 6);
    return paths;
}

PMassSourceFiles buildList(const std::vector<ScannedPath> &paths)
{
    PMassSourceFiles files;
    QStringList roots{QStringLiteral("C:\\Data"), QStringLiteral("Data")};
    qint64 count = 0, lastParent = -1;
    TFilesListIndex index;
    const QString permissions;
    for (const ScannedPath &p : paths) {
        lastParent = -1;
        AddSourcePath_toFilesList(p.path, p.isFile, permissions, 2, lastParent, roots, count, files, p.isFile ? 32 : 16,
                                  p.isFile ? 123456 : 0, 45000.5, 46000.25, index);
    }
    return files;
}

qint64 procStatusKb(const char *key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stoll(line.substr(std::strlen(key)));
    return 0;
}

// Resets the peak resident size to the current one (Linux 4.0+).
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct PeakMeter {
    qint64 start = (resetPeak(), procStatusKb("VmRSS:"));
    double perElement(qint64 n) const { return double(procStatusKb("VmHWM:") - start) * 1024.0 / double(n); }
};

struct ListCatalogue : BenchCatalogue {
    QString textFile;

    explicit ListCatalogue(const PMassSourceFiles &files)
        : BenchCatalogue(QStringLiteral("CREATE TABLE Backups (id INTEGER PRIMARY KEY AUTOINCREMENT, FilesList BLOB);"
                                        "INSERT INTO Backups (FilesList) VALUES (NULL);"))
    {
        QString error;
        SetParam(QStringLiteral("TempFolder"), dir.filePath(QStringLiteral("temp")), error);
        textFile = dir.filePath(QStringLiteral("list.txt"));
        WriteFilesListText(textFile, files);
    }
    QString input() const { return dir.filePath(QStringLiteral("input.txt")); }
    // Stores a copy of the text in the row; the error text.
    QString storeText() const
    {
        QFile::copy(textFile, input());
        QString error;
        FILE_to_BLOB(cn.get(), QStringLiteral("Backups"), QStringLiteral("FilesList"), QStringLiteral("id=1"), input(), false,
                     error);
        return error;
    }
};

std::map<qint64, PMassSourceFiles> &builtLists()
{
    static std::map<qint64, PMassSourceFiles> lists;
    return lists;
}

const PMassSourceFiles &listOf(qint64 n)
{
    auto &lists = builtLists();
    if (!lists.count(n))
        lists[n] = buildList(treePaths(n));
    return lists[n];
}

void reportElements(benchmark::State &state, qint64 n) { state.SetItemsProcessed(state.iterations() * n); }

} // namespace

static void BM_Build(benchmark::State &state)
{
    const auto paths = treePaths(state.range(0));
    for (auto _ : state) {
        PMassSourceFiles files = buildList(paths);
        benchmark::DoNotOptimize(files.data());
    }
    reportElements(state, state.range(0));
}

static void BM_WriteText(benchmark::State &state)
{
    const PMassSourceFiles &files = listOf(state.range(0));
    QTemporaryDir dir;
    for (auto _ : state)
        WriteFilesListText(dir.filePath(QStringLiteral("list.txt")), files);
    reportElements(state, state.range(0));
}

static void BM_Store(benchmark::State &state)
{
    ListCatalogue c(listOf(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::copy(c.textFile, c.input());
        state.ResumeTiming();
        QString error;
        FILE_to_BLOB(c.cn.get(), QStringLiteral("Backups"), QStringLiteral("FilesList"), QStringLiteral("id=1"), c.input(),
                     false, error);
        if (!error.isEmpty()) {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
    }
    reportElements(state, state.range(0));
}

static void BM_StoreFloor(benchmark::State &state)
{
    ListCatalogue c(listOf(state.range(0)));
    for (auto _ : state) {
        QFile f(c.textFile);
        f.open(QIODevice::ReadOnly);
        const QByteArray text = f.readAll();
        QByteArray packed(qsizetype(compressBound(uLong(text.size()))), Qt::Uninitialized);
        uLongf size = uLongf(packed.size());
        compress2(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(text.constData()),
                  uLong(text.size()), 9);
        packed.resize(qsizetype(size));
        TSQLiteQuery qr(c.cn.get());
        qr.SQL = QStringLiteral("UPDATE Backups SET FilesList=:F_DATA WHERE id=1");
        qr.SetParam(QStringLiteral("F_DATA"), packed);
        qr.Execute();
    }
    reportElements(state, state.range(0));
}

static void BM_Load(benchmark::State &state)
{
    const qint64 n = state.range(0);
    ListCatalogue c(listOf(n));
    QString error = c.storeText();
    for (auto _ : state) {
        PMassSourceFiles files;
        QString block;
        LoadFilesListFromDB(c.cn.get(), QStringLiteral("Backups"), QStringLiteral("FilesList"), QStringLiteral("id=1"), files,
                            block, false, error);
        if (!error.isEmpty() || files.size() != listOf(n).size()) {
            state.SkipWithError(("load failed: " + error.toStdString()).c_str());
            break;
        }
        state.PauseTiming();
        FinalizeFilesList(files);
        state.ResumeTiming();
    }
    reportElements(state, n);
}

// The growth of the peak resident memory while a list is built, and while
// it is loaded, per element: one run each, from a heap given back first.
static void BM_PeakMemory(benchmark::State &state)
{
    const qint64 n = state.range(0);
    ListCatalogue c(listOf(n));
    QString error = c.storeText();
    const auto paths = treePaths(n);
    for (auto _ : state) {
        FreeMemory();
        PeakMeter building;
        PMassSourceFiles built = buildList(paths);
        state.counters["BuildPeakBytesPerElement"] = building.perElement(qint64(built.size()));
        FinalizeFilesList(built);
        FreeMemory();
        PeakMeter loading;
        PMassSourceFiles files;
        QString block;
        LoadFilesListFromDB(c.cn.get(), QStringLiteral("Backups"), QStringLiteral("FilesList"), QStringLiteral("id=1"), files,
                            block, false, error);
        state.counters["LoadPeakBytesPerElement"] = loading.perElement(qint64(files.size()));
    }
}

// The text file alone, without the catalogue.
static void BM_LoadFromDisk(benchmark::State &state)
{
    const qint64 n = state.range(0);
    ListCatalogue c(listOf(n));
    for (auto _ : state) {
        PMassSourceFiles files;
        QString block, error;
        LoadFilesListFromDisk(c.textFile, files, block, false, error);
        state.PauseTiming();
        FinalizeFilesList(files);
        state.ResumeTiming();
    }
    reportElements(state, n);
}

// One SELECT and the text inflated through one buffer used again and again,
// its output dropped: what any load must do at least.
static void BM_LoadFloor(benchmark::State &state)
{
    ListCatalogue c(listOf(state.range(0)));
    QString error = c.storeText();
    std::vector<Bytef> window(256 * 1024);
    for (auto _ : state) {
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(c.cn.get(), QStringLiteral("SELECT FilesList FROM Backups WHERE id=1"), true, qr, false, false);
        const QByteArray packed = qr->Fields(0).AsBytes();
        z_stream z{};
        inflateInit(&z);
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
        z.avail_in = uInt(packed.size());
        int rc = Z_OK;
        while (rc == Z_OK) {
            z.next_out = window.data();
            z.avail_out = uInt(window.size());
            rc = inflate(&z, Z_NO_FLUSH);
            benchmark::DoNotOptimize(window.data());
        }
        inflateEnd(&z);
        if (rc != Z_STREAM_END) {
            state.SkipWithError("inflate failed");
            break;
        }
    }
    reportElements(state, state.range(0));
}

static void BM_PathOfEveryElement(benchmark::State &state)
{
    const PMassSourceFiles &files = listOf(state.range(0));
    QString path;
    for (auto _ : state)
        for (qint64 i = 0; i < qint64(files.size()); ++i) {
            GetPathByChain(files, i, 1, path, QStringLiteral("\\"));
            benchmark::DoNotOptimize(path.data());
        }
    reportElements(state, state.range(0));
}

// Every end node of one list looked up in a second list of the same order.
static void BM_WalkTwoLists(benchmark::State &state)
{
    const PMassSourceFiles &a = listOf(state.range(0));
    const PMassSourceFiles b = a;
    const QString bs = QStringLiteral("\\");
    std::vector<QString> paths(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        GetPathByChain(a, qint64(i), 1, paths[i], bs);
    for (auto _ : state) {
        qint64 hint = -1, found = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            if (!a[i].IsEndNode)
                continue;
            const qint64 ix = FindObject_In_FilesMass(b, paths[i], a[i].IsFile, hint, bs, qint64(b.size()));
            if (ix >= 0) {
                hint = ix;
                ++found;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    reportElements(state, state.range(0));
}

static void BM_Finalize(benchmark::State &state)
{
    const PMassSourceFiles &source = listOf(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        PMassSourceFiles files = source;
        for (TSourceFile &e : files) // unshare the names, as a loaded list has them
            e.SourcePath.detach();
        state.ResumeTiming();
        FinalizeFilesList(files);
    }
    reportElements(state, state.range(0));
}

// How the list holds its elements: by value (as it does) or by owning
// pointers, each allocated on its own; filled with named elements, walked
// once and freed.
template <class List, class Make>
static void fillWalkFree(benchmark::State &state, Make make)
{
    const qint64 n = state.range(0);
    for (auto _ : state) {
        List list;
        list.reserve(size_t(n));
        for (qint64 i = 0; i < n; ++i)
            list.push_back(make(i));
        qint64 sum = 0;
        for (const auto &e : list)
            sum += pathchain_detail::entry(e).SourcePath.size();
        benchmark::DoNotOptimize(sum);
    }
    reportElements(state, n);
}

static TSourceFile namedElement(qint64 i)
{
    TSourceFile e;
    e.Parent_ix = i / 10;
    e.SourcePath = QStringLiteral("report-%1.docx").arg(i);
    return e;
}

static void BM_ElementsByValue(benchmark::State &state)
{
    fillWalkFree<PMassSourceFiles>(state, namedElement);
}

static void BM_ElementsByPointer(benchmark::State &state)
{
    fillWalkFree<std::vector<std::unique_ptr<TSourceFile>>>(
        state, [](qint64 i) { return std::make_unique<TSourceFile>(namedElement(i)); });
}

#define LIST_SIZES Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3)
BENCHMARK(BM_Build)->LIST_SIZES;
BENCHMARK(BM_WriteText)->LIST_SIZES;
BENCHMARK(BM_Store)->LIST_SIZES;
BENCHMARK(BM_StoreFloor)->LIST_SIZES;
BENCHMARK(BM_Load)->LIST_SIZES;
BENCHMARK(BM_LoadFromDisk)->LIST_SIZES;
BENCHMARK(BM_LoadFloor)->LIST_SIZES;
BENCHMARK(BM_PathOfEveryElement)->LIST_SIZES;
BENCHMARK(BM_WalkTwoLists)->LIST_SIZES;
BENCHMARK(BM_Finalize)->LIST_SIZES;
BENCHMARK(BM_PeakMemory)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ElementsByValue)->LIST_SIZES;
BENCHMARK(BM_ElementsByPointer)->LIST_SIZES;
