// The check of every backup place of a task: 2 000 backups with a local
// folder and an SFTP folder each (sshd on loopback), next to the same 4 000
// bare existence tests (stat of the local folders; SFTP stat of the remote
// ones on one session).
//   build/bench/backup_check_bench
// Compare the two rows' times; ssh_logins counts the logins sshd accepted
// during the check run.
#include "BareSftpClient.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/stores/SavedConnections.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/stored/StoredTexts.h"
#include "restore/StoragePlaceCheck.h"
#include "support/CatalogueBuilder.h"
#include "support/FtpServers.h"
#include "support/SshdAccess.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <benchmark/benchmark.h>
#include <sys/stat.h>

namespace {

// Builds one catalogue task whose backups each have two storage places, then times two ways of
// finding out whether those places exist. Both benchmarks fetch the same lazily built setup before
// their loops, so its cost stays out of the timings. The bare one goes through the host paths kept
// in the setup, while the check run starts from the task number and reads the places from the
// catalogue. Each confirms that all 4000 places were found, so a run that tested less cannot pass
// as a fast one.
constexpr int kCheckBackups = 2000;

// Members are destroyed in reverse order, so the server and the catalogue connection go before the
// folder that holds their files.
struct CheckBenchSetup {
    TestDir dir;
    std::unique_ptr<TestInstallation> installation;
    std::unique_ptr<TSQLiteConnection> cn;
    SshdServer sshd;
    QString key, access;
    QStringList localHost, remote;
    int task = 0;
    // Set only at the end of the constructor; an early return leaves it false and both benchmarks
    // skip.
    bool ready = false;

    CheckBenchSetup()
    {
        installation = std::make_unique<TestInstallation>(dir);
        key = MakeSshKey(dir.path(), QStringLiteral("bench_key"), QStringLiteral("ed25519"), QString());
        if (key.isEmpty() || !sshd.start({key + QStringLiteral(".pub")})) {
            std::fprintf(stderr, "sshd did not start:\n%s\n", sshd.log().toLocal8Bit().constData());
            return;
        }
        access = SshdKeyAccess(sshd, key);
        cn = MakeTestCatalogue(dir.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        GV.cnSQLite = cn.get();
        InstallConnectionDataTypeLookup(cn.get());
        // Places name the saved connection, as the task editor stores them.
        const QString reference = QStringLiteral("@%1;").arg(AddConnection(cn.get(), ckSFTP, access));
        task = AddTask(cn.get(), {{"name", "Bench"}});
        // One transaction around all the inserts spares a commit for each of the 2000 backups.
        RunSQLite(cn.get(), QStringLiteral("BEGIN"), true, false);
        for (int i = 0; i < kCheckBackups; ++i) {
            const QString local = dir.file(QStringLiteral("local/b%1").arg(i));
            const QString sftp = sshd.tree() + QStringLiteral("/b%1").arg(i);
            QDir().mkpath(local);
            QDir().mkpath(sftp);
            localHost << local;
            remote << sftp;
            TStoragePath l, r;
            // The catalogue gets the drive form of the path, so /tmp/x/local/b7 is stored as
            // C:\tmp\x\local\b7, while localHost keeps the host form for stat. The copy is needed
            // because replace changes its string in place.
            l.FullPath = QStringLiteral("C:") + QString(local).replace(QLatin1Char('/'), QLatin1Char('\\'));
            r.FullPath = sftp;
            r.TypePath = ckSFTP;
            r.AccessParam = reference;
            QString text;
            PackStoragePaths({l, r}, -1, text);
            // Adding i gives every backup its own creation date, 45000 to 46999.
            AddBackup(cn.get(), task, {{"StoragePaths", text}, {"dtCreate", 45000 + i}});
        }
        RunSQLite(cn.get(), QStringLiteral("COMMIT"), true, false);
        HandToServers(sshd.tree());
        ready = true;
    }
};

CheckBenchSetup &checkSetup()
{
    static CheckBenchSetup setup;
    return setup;
}

// The baseline logs in anew in each iteration, so connecting and closing are part of its time.
void BM_BareExistenceTests(benchmark::State &state)
{
    CheckBenchSetup &s = checkSetup();
    if (!s.ready)
        return state.SkipWithError("no server");
    for (auto _ : state) {
        int present = 0;
        for (const QString &path : s.localHost) {
            struct stat st {};
            // Adds 1 only for a directory; a plain file under that name does not count.
            present += ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        const QString error = WithBareSftpClient(s.access, [&](platform::SftpClient &sftp) {
            for (const QString &path : s.remote) {
                platform::SftpAttributes attrs;
                // Stat returns an error text, so an empty one means the remote folder is there.
                present += sftp.Stat(path, attrs).isEmpty();
            }
            return QString();
        });
        if (!error.isEmpty() || present != 2 * kCheckBackups)
            state.SkipWithError("not every place was there");
    }
}

void BM_CheckRun(benchmark::State &state)
{
    CheckBenchSetup &s = checkSetup();
    if (!s.ready)
        return state.SkipWithError("no server");
    int logins = 0;
    for (auto _ : state) {
        // The log also holds logins from earlier iterations and from the other benchmark, so only
        // the growth from here counts.
        const qsizetype before = s.sshd.log().count(QStringLiteral("Accepted publickey"));
        // A new checker per iteration, closed before the pause, keeps its closing inside the
        // measured time.
        TStoragePlaceChecker checker;
        const TBackupCheckOutcome out = CheckTaskBackupPlaces(s.cn.get(), s.task, checker);
        checker.Close();
        state.PauseTiming();
        if (out.tested != 2 * kCheckBackups || out.inaccessible != 0) {
            const QString why = QStringLiteral("tested %1, missing %2: ").arg(out.tested).arg(out.inaccessible) + out.errorText;
            state.SkipWithError(why.toLocal8Bit().constData());
            break;
        }
        // sshd writes its log line a moment after the login.
        for (int i = 0; i < 100 && s.sshd.log().count(QStringLiteral("Accepted publickey")) == before; ++i)
            QThread::msleep(10);
        // The wait ends at the first new line or after 100 sleeps of 10 ms, about one second; with
        // no new line the result is 0.
        logins = int(s.sshd.log().count(QStringLiteral("Accepted publickey")) - before);
        state.ResumeTiming();
    }
    // Overwritten in each iteration, so this reports the last one, not a sum.
    state.counters["ssh_logins"] = logins;
}

} // namespace

BENCHMARK(BM_BareExistenceTests)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CheckRun)->Unit(benchmark::kMillisecond)->Iterations(5);
