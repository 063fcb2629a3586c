// The upgrade of a 6.5 catalogue whose backups carry large files lists
// (the lists are rewritten through temporary files at 6.7 -> 6.8), beside
// the floor measured on the same file: every list inflated, deflated at
// level 9 and written back in one transaction. Sizes:
// VARNOK_BENCH_BACKUPS (1000) lists of VARNOK_BENCH_ENTRIES (20000) entries.
// Memory: PeakGrowth_MiB is how far the resident size rose above what it
// was when the timed part began (the kernel's high-water mark is reset
// there), PeakGrowthPerList that rise over the largest list's text.
#include "catalogue/schema/OldStoredForms.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/schema/Schema.h"
#include "catalogue/schema/SchemaUpgrade.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "support/CatalogueBuilder.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

namespace {

// Text that is no number reads as 0, so an unset, malformed, zero or negative variable gives the
// fallback: VARNOK_BENCH_ENTRIES=0 still means 20000 entries.
int envOr(const char *name, int fallback)
{
    const int v = qEnvironmentVariableIntValue(name);
    return v > 0 ? v : fallback;
}

// The members initialise in this order, and the later ones use dir, so dir must stay first. The
// constructor fills prepared once; the benchmarks touch only the copy that fresh() makes of it.
struct ListsCatalogue {
    TestDir dir;
    TestInstallation installation{dir};
    QString prepared = dir.file(QStringLiteral("prepared.tid"));
    QString work = dir.file(QLatin1String(kCatalogueFileName));
    qint64 largestList = 0;

    ListsCatalogue()
    {
        auto cn = MakeCatalogueAtVersion(prepared, QStringLiteral("6.5"));
        SetIniParams(cn.get(), {{QStringLiteral("TempFolder"), dir.file(QStringLiteral("tmp"))}});
        const int task = AddTask(cn.get(), {{"SourceData", "SourceData_Type=1\r\nAccessParam=\r\n"}});
        const int entries = envOr("VARNOK_BENCH_ENTRIES", 20000);
        QByteArray text = "#TotalCountElem=" + QByteArray::number(entries) + "#\r\n";
        // An entry is 13 lines: "x", "1" and eleven paths. Entry 100, for instance, lies in
        // folder3 (100 % 97) and names file100.0 to file100.10.
        for (int e = 0; e < entries; ++e) {
            text += "x\r\n1\r\n";
            for (int k = 0; k < 11; ++k)
                text += "D:\\data\\folder" + QByteArray::number(e % 97) + "\\file" + QByteArray::number(e) + "." +
                        QByteArray::number(k) + "\r\n";
        }
        largestList = text.size();
        // Compressed once, as every backup row stores this same blob; largestList is therefore the
        // size of each list, not just of the largest.
        const QByteArray blob = DeflateZlib(text, 9);
        // One transaction for all rows; without it SQLite would commit each insert separately, and
        // preparing the catalogue would take far longer.
        cn->StartTransaction();
        for (int b = envOr("VARNOK_BENCH_BACKUPS", 1000); b > 0; --b) {
            TSQLiteQuery qr(cn.get());
            qr.SQL = QStringLiteral("INSERT INTO Backups (task_id, StoragePaths, ThisBackupType, FilesCount, DataSize, "
                                    "IsArchive, dtCreate, FailedCount, isCuttedInfo, SourceData, FilesList) VALUES "
                                    "(%1, 'fullpath=D:\\c' || char(13,10) || 'TypePath=1' || char(13,10) || 'accessParam=', 1, 0, '0', 0, 45000, 0, 0, 'x', :F_DATA)")
                         .arg(task);
            // The blob is bound as a parameter, while the task id is put into the SQL text by
            // arg().
            qr.SetParam(QStringLiteral("F_DATA"), blob);
            qr.Execute();
        }
        cn->Commit();
    }
    // QFile::copy does not overwrite, so the previous work file has to go first. The caller owns
    // the connection and drops it before the next call.
    std::unique_ptr<TSQLiteConnection> fresh()
    {
        QFile::remove(work);
        QFile::copy(prepared, work);
        return OpenTestCatalogue(work);
    }
};

// Built at the first call and shared by both benchmarks, which call it ahead of their timed loops.
ListsCatalogue &lists()
{
    static ListsCatalogue c;
    return c;
}

// A value in kB of /proc/self/status ("VmRSS", "VmHWM"); -1 when unknown.
qint64 statusKiB(const QByteArray &key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmRSS:   1234 kB" loses its key and colon, is trimmed to "1234 kB" and gives
    // 1234.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The resident size now, with the high-water mark brought down to it.
qint64 resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // On Linux, writing 5 here resets the peak resident size. If the file cannot be opened, the
    // old peak stays, and the growth reported later is measured against that.
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
    return statusKiB("VmRSS");
}

// Call it right after the loop, since VmHWM is read now. A rise of 40960 KiB becomes 40 MiB, and
// with a list of 20 MiB PeakGrowthPerList is 2. On Linux ru_maxrss is in KiB too, hence the single
// division.
void report(benchmark::State &state, qint64 rssBeforeKiB)
{
    const double list = double(lists().largestList);
    const double growth = double(statusKiB("VmHWM") - rssBeforeKiB) * 1024;
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    state.counters["PeakRSS_MiB"] = double(r.ru_maxrss) / 1024;
    state.counters["PeakGrowth_MiB"] = growth / (1024 * 1024);
    state.counters["LargestList_MiB"] = list / (1024 * 1024);
    state.counters["PeakGrowthPerList"] = growth / list;
}

void BM_UpgradeFrom65(benchmark::State &state)
{
    ListsCatalogue &c = lists();
    UpgradeSettingsRef().VacuumRestrictMB_max = 0; // the compaction is measured elsewhere
    qint64 rssBefore = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto cn = c.fresh();
        ClearParams();
        LoadParams(cn.get());
        // A borrowed pointer: it is set back to null at the end of the round, before cn is
        // destroyed, so that the global never points to a closed connection.
        GV.cnSQLite = cn.get();
        // Taken last in the untimed part, so that the memory of opening the catalogue and loading
        // the parameters belongs to the base and not to the growth.
        rssBefore = resetPeak();
        state.ResumeTiming();
        const QString error = UpdateSQLite_IfNeeded(cn.get(), c.work, false);
        // Control goes on after an error, so the global pointer is still reset below.
        if (!error.isEmpty())
            state.SkipWithError(error.toStdString().c_str());
        GV.cnSQLite = nullptr;
    }
    report(state, rssBefore);
}
// With a single iteration rssBefore belongs to the round that is reported. Real time counts the
// waits for the disk as well.
BENCHMARK(BM_UpgradeFrom65)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_FloorInflateDeflateWrite(benchmark::State &state)
{
    ListsCatalogue &c = lists();
    qint64 rssBefore = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto cn = c.fresh();
        rssBefore = resetPeak();
        state.ResumeTiming();
        QList<qint64> ids;
        std::unique_ptr<TSQLiteQuery> qr;
        // The ids are collected before the rewrite because the loop below reuses qr for the list
        // of each row.
        RunSQLite(cn.get(), QStringLiteral("SELECT id FROM Backups ORDER BY id"), true, qr, true, false);
        for (qr->First(); !qr->Eof(); qr->Next())
            ids << qr->Fields(0).AsLargeInt();
        cn->StartTransaction();
        for (const qint64 id : ids) {
            RunSQLite(cn.get(), QStringLiteral("SELECT FilesList FROM Backups WHERE id=%1").arg(id), true, qr, true, false);
            // Declared inside the loop, so one inflated list is held at a time and the floor's
            // memory does not grow with the number of backups.
            QByteArray text;
            InflateZlibStream(qr->Fields(0).AsBytes(), &text);
            TSQLiteQuery w(cn.get());
            w.SQL = QStringLiteral("UPDATE Backups SET FilesList=:F_DATA WHERE id=%1").arg(id);
            w.SetParam(QStringLiteral("F_DATA"), DeflateZlib(text, 9));
            w.Execute();
        }
        cn->Commit();
    }
    report(state, rssBefore);
}
BENCHMARK(BM_FloorInflateDeflateWrite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
