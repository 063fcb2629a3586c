// Restore of a full backup into a folder through the restore driver (its
// log recorded), from a plain copy, from a ZIP archive made by the zip tool
// and from a solid 7z archive made by the 7z tool, next to `cp -a` of the
// copy (and `cp -a` with `sync -f` after it), `unzip -o -q` and `7z x -y` of the archives: 10 000
// files of 1-64 KiB in 100 folders, and one file of 1 GiB. "fresh" restores
// into an empty folder, "over" over the files of the run before.
// "paired_plain" runs the plain copy's restore and its peer in turns and
// reports the medians of five rounds (ours_ms, peer_ms, ratio).
//   build/bench/archive_restore_bench [--benchmark_filter=...]
#include "BenchMedian.h"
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
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <map>
#include <sys/resource.h>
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
    }
    // The archives are made when a case first needs them (the plain copy's
    // cases do not wait for them).
    void makeArchives()
    {
        if (fx->BackupIds.size() > 1)
            return;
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

// One restore of a data set by one way, into out ("over": over the files
// that are there; else into an empty folder).
class Restorer {
public:
    Restorer(bool oneBigFile, Way way, bool over) : set_(dataSet(oneBigFile)), way_(way), over_(over)
    {
        out_ = set_.dir.file(QStringLiteral("out"));
        if (way == DriverZip || way == UnzipTool || way == DriverSevenZip || way == SevenZipTool)
            set_.makeArchives();
        if (driven()) {
            state_.backups_st_in =
                QString::number(set_.fx->BackupIds[way == DriverPlain ? 0 : way == DriverZip ? 1 : 2]);
            if (!state_.LoadRows(set_.cn.get()).isEmpty() || !state_.LoadFilesLists(set_.cn.get(), {0}).isEmpty())
                qFatal("cannot load the backup");
            state_.CheckedIx = {0};
            state_.CountChecked();
            progress_.Cancelled = &state_.RestCancelled;
            driver_.Log = [this](const QString &line, bool) { log_ << line; };
            driver_.RestoreMode = rmToFolder;
            driver_.Folder = platform::FromHostPath(out_);
        }
    }
    // Before the first run: an "over" case starts from a full folder.
    void start()
    {
        QDir(out_).removeRecursively();
        if (over_)
            run(QStringLiteral("cp"), {QStringLiteral("-a"), set_.plainHost() + QStringLiteral("/."), out_});
    }
    // Not timed: empties the folder of a fresh case.
    void prepare()
    {
        if (!over_) {
            QDir(out_).removeRecursively();
            QDir().mkpath(out_);
        }
        log_.clear();
    }
    void restore()
    {
        switch (way_) {
        case DriverPlain:
        case DriverZip:
        case DriverSevenZip:
            if (!driver_.RestoreSelectedBackups({0}).isEmpty() || driver_.TotalErrors != 0)
                qFatal("restore failed: %s", qPrintable(log_.join(QLatin1Char('\n'))));
            break;
        case CpA: copy(); break;
        case CpASync: // the copy on the disk, as the restore puts replaced files
            copy();
            run(QStringLiteral("sync"), {QStringLiteral("-f"), out_});
            break;
        case UnzipTool:
            run(QStringLiteral("unzip"), {QStringLiteral("-o"), QStringLiteral("-q"), set_.zipHost(), QStringLiteral("-d"), out_});
            break;
        case SevenZipTool:
            run(QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-bd"),
                                       QStringLiteral("-o") + out_, set_.sevenZipHost()});
            break;
        }
    }
    qsizetype logLines() const { return log_.size(); }

private:
    bool driven() const { return way_ == DriverPlain || way_ == DriverZip || way_ == DriverSevenZip; }
    void copy() { run(QStringLiteral("cp"), {QStringLiteral("-a"), set_.plainHost() + QStringLiteral("/."), out_}); }

    DataSet &set_;
    Way way_;
    bool over_;
    QString out_;
    TBackupContentState state_;
    TRestoreProgress progress_;
    TRestoreDriver driver_{state_, progress_};
    QStringList log_;
};

void restoreBench(benchmark::State &st, bool oneBigFile, Way way, bool over)
{
    Restorer r(oneBigFile, way, over);
    r.start();
    for (auto _ : st) {
        st.PauseTiming();
        r.prepare();
        st.ResumeTiming();
        r.restore();
    }
    st.counters["log lines"] = double(r.logLines());
}

double cpuMs(int who)
{
    rusage u {};
    ::getrusage(who, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The plain copy's restore and its peer (`cp -a`, with `sync -f` over
// existing files) in turns, five rounds: medians of wall and CPU time
// (the peer's CPU is that of its child processes) and their ratio.
void pairedBench(benchmark::State &st, bool oneBigFile, bool over)
{
    Restorer ours(oneBigFile, DriverPlain, over);
    Restorer peer(oneBigFile, over ? CpASync : CpA, over);
    ours.start();
    std::vector<double> oursMs, peerMs, oursCpu, peerCpu;
    for (auto _ : st) {
        for (int round = 0; round < 5; ++round) {
            for (Restorer *r : {&ours, &peer}) {
                r->prepare();
                const bool isOurs = r == &ours;
                const double cpu0 = cpuMs(isOurs ? RUSAGE_SELF : RUSAGE_CHILDREN);
                QElapsedTimer clock;
                clock.start();
                r->restore();
                (isOurs ? oursMs : peerMs).push_back(double(clock.nsecsElapsed()) / 1e6);
                (isOurs ? oursCpu : peerCpu).push_back(cpuMs(isOurs ? RUSAGE_SELF : RUSAGE_CHILDREN) - cpu0);
            }
        }
    }
    st.counters["ours_ms"] = BenchMedian(oursMs);
    st.counters["peer_ms"] = BenchMedian(peerMs);
    st.counters["ratio"] = BenchMedian(oursMs) / BenchMedian(peerMs);
    st.counters["ours_cpu_ms"] = BenchMedian(oursCpu);
    st.counters["peer_cpu_ms"] = BenchMedian(peerCpu);
}

const struct Registration {
    Registration()
    {
        const char *ways[] = {"driver_plain", "cp_a", "driver_zip", "unzip", "driver_7z", "7z_x", "cp_a_sync"};
        for (const bool big : {false, true})
            for (const bool over : {false, true}) {
                const std::string prefix = std::string(big ? "one_1GiB_file/" : "10000_files/") + (over ? "over/" : "fresh/");
                for (int w = 0; w < 7; ++w) {
                    benchmark::RegisterBenchmark((prefix + ways[w]).c_str(), restoreBench, big, Way(w), over)
                        ->Iterations(big ? 2 : 3)
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime();
                }
                benchmark::RegisterBenchmark((prefix + "paired_plain").c_str(), pairedBench, big, over)
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
    }
} registration;

} // namespace
