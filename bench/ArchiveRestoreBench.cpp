// Restore of a full backup into a folder through the restore driver (its
// log recorded), from a plain copy, from a ZIP archive made by the zip tool
// and from a solid 7z archive made by the 7z tool, next to `cp -a` of the
// copy (and `cp -a` with `sync -f` after it), `unzip -o -q` and `7z x -y` of the archives: 10 000
// files of 1-64 KiB in 100 folders, and one file of 1 GiB. "fresh" restores
// into an empty folder, "over" over the files of the run before.
//   build/bench/archive_restore_bench [--benchmark_filter=...]
#include "catalogue/engine/SQLiteConnection.h"
#include "platform/DriveTable.h"
#include "restore/BackupContentState.h"
#include "restore/RestoreDriver.h"
#include "restore/RestoreProgress.h"
#include "support/BackupFixture.h"
#include "support/CatalogueBuilder.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

// Text-like bytes (letters and blanks) that deflate to about two thirds.
QByteArray textBytes(qint64 size, QRandomGenerator &gen)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz      \n";
    QByteArray out(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        out[i] = alphabet[gen.bounded(int(sizeof(alphabet) - 1))];
    return out;
}

// One data set and its three full backups: a plain copy, a ZIP and a 7z archive.
struct DataSet {
    TestDir dir;
    TestInstallation install{dir};
    std::unique_ptr<TSQLiteConnection> cn;
    std::unique_ptr<BackupFixture> fx;

    explicit DataSet(bool oneBigFile)
    {
        cn = MakeTestCatalogue(dir.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        fx = std::make_unique<BackupFixture>(cn.get(), dir.file(QStringLiteral("fx")));
        QRandomGenerator gen(42);
        if (oneBigFile) {
            // 1 MiB blocks of text, each with its own first bytes.
            const QByteArray block = textBytes(1 << 20, gen);
            const QString path = fx->SourceHost + QStringLiteral("/big.bin");
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            for (int i = 0; i < 1024; ++i) {
                QByteArray b = block;
                b.replace(0, 16, QByteArray::number(i).rightJustified(16, '0'));
                f.write(b);
            }
        } else {
            for (int i = 0; i < 10000; ++i)
                fx->WriteFile(QStringLiteral("folder %1/file %2.txt").arg(i % 100).arg(i),
                              textBytes(1024 + gen.bounded(63 * 1024), gen));
        }
        fx->RunBackup(1);
        fx->RunBackup(1, {1, QString(), 0});
        fx->SevenZipSwitches = {QStringLiteral("-mx=1"), QStringLiteral("-ms=on"), QStringLiteral("-mmt=4")};
        fx->RunBackup(1, {2, QString(), 0});
    }
    QString plainHost() const { return platform::ToHostPath(fx->CopyFolders[0]); }
    QString zipHost() const { return platform::ToHostPath(fx->CopyFolders[1]); }
    QString sevenZipHost() const { return platform::ToHostPath(fx->CopyFolders[2]); }
};

DataSet &dataSet(bool oneBigFile)
{
    static std::map<bool, std::unique_ptr<DataSet>> sets;
    auto &set = sets[oneBigFile];
    if (!set)
        set = std::make_unique<DataSet>(oneBigFile);
    return *set;
}

void run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
}

enum Way { DriverPlain, CpA, DriverZip, UnzipTool, DriverSevenZip, SevenZipTool, CpASync };

void restoreBench(benchmark::State &st, bool oneBigFile, Way way, bool over)
{
    DataSet &set = dataSet(oneBigFile);
    const QString out = set.dir.file(QStringLiteral("out"));
    TBackupContentState state;
    TRestoreProgress progress;
    TRestoreDriver driver(state, progress);
    QStringList log;
    const bool driven = way == DriverPlain || way == DriverZip || way == DriverSevenZip;
    if (driven) {
        state.backups_st_in = QString::number(set.fx->BackupIds[way == DriverPlain ? 0 : way == DriverZip ? 1 : 2]);
        if (!state.LoadRows(set.cn.get()).isEmpty() || !state.LoadFilesLists(set.cn.get(), {0}).isEmpty())
            qFatal("cannot load the backup");
        state.CheckedIx = {0};
        state.CountChecked();
        progress.Cancelled = &state.RestCancelled;
        driver.Log = [&log](const QString &line, bool) { log << line; };
        driver.RestoreMode = rmToFolder;
        driver.Folder = platform::FromHostPath(out);
    }
    QDir(out).removeRecursively();
    if (over)
        run(QStringLiteral("cp"), {QStringLiteral("-a"), set.plainHost() + QStringLiteral("/."), out});
    for (auto _ : st) {
        st.PauseTiming();
        if (!over) {
            QDir(out).removeRecursively();
            QDir().mkpath(out);
        }
        log.clear();
        st.ResumeTiming();
        switch (way) {
        case DriverPlain:
        case DriverZip:
        case DriverSevenZip:
            if (!driver.RestoreSelectedBackups({0}).isEmpty() || driver.TotalErrors != 0)
                qFatal("restore failed: %s", qPrintable(log.join(QLatin1Char('\n'))));
            break;
        case CpA: run(QStringLiteral("cp"), {QStringLiteral("-a"), set.plainHost() + QStringLiteral("/."), out}); break;
        case CpASync: // the copy on the disk, as the restore puts replaced files
            run(QStringLiteral("cp"), {QStringLiteral("-a"), set.plainHost() + QStringLiteral("/."), out});
            run(QStringLiteral("sync"), {QStringLiteral("-f"), out});
            break;
        case UnzipTool:
            run(QStringLiteral("unzip"), {QStringLiteral("-o"), QStringLiteral("-q"), set.zipHost(), QStringLiteral("-d"), out});
            break;
        case SevenZipTool:
            run(QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-bd"),
                                       QStringLiteral("-o") + out, set.sevenZipHost()});
            break;
        }
    }
    st.counters["log lines"] = double(log.size());
}

const struct Registration {
    Registration()
    {
        const char *ways[] = {"driver_plain", "cp_a", "driver_zip", "unzip", "driver_7z", "7z_x", "cp_a_sync"};
        for (const bool big : {false, true})
            for (const bool over : {false, true})
                for (int w = 0; w < 7; ++w) {
                    const std::string name = std::string(big ? "one_1GiB_file/" : "10000_files/") +
                                             (over ? "over/" : "fresh/") + ways[w];
                    benchmark::RegisterBenchmark(name.c_str(), restoreBench, big, Way(w), over)
                        ->Iterations(big ? 2 : 3)
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime();
                }
    }
} registration;

} // namespace
