// A restore's 1 GiB download over loopback, from vsftpd and from sshd: the
// bare client next to the same client connected and watched as the backup
// contents window does it (progress handlers, gauge, message processing),
// and how soon a Stop pressed mid-way ends the transfer.
//   build/bench/restore_transfer_bench [--benchmark_filter=...]
// Compare bytes_per_second of the "Bare" and "Watched" rows of a protocol;
// the "Stop" rows report stop_ms, the time from the press to the end of
// the download (the press is seen at the window's next message processing).
#include "BareSftpClient.h"
#include "BenchMedian.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "platform/ssh/SftpClient.h"
#include "platform/ssh/SshClient.h"
#include "remote/AccessStrings.h"
#include "remote/FTPSend.h"
#include "remote/SFTP.h"
#include "remote/SynapseFTP.h"
#include "restore/RestoreConnect.h"
#include "restore/RestoreProgress.h"
#include "support/FtpServers.h"
#include "support/SshdAccess.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

constexpr qint64 kRestoreBigFile = qint64(1) << 30;
constexpr qint64 kStopPressMs = 300; // into the download

void writeBigFile(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    const QByteArray block(1 << 20, 'r');
    for (qint64 left = kRestoreBigFile; left > 0; left -= block.size())
        f.write(block);
    // On disk before the first case: its writeback would slow whichever case runs first.
    f.flush();
    ::fsync(f.handle());
}

struct RestoreBenchServers {
    TestDir local;
    VsftpdServer ftp;
    SshdServer sshd;
    QString key, ftpBig, sshBig;
    bool ftpReady = false, sshReady = false;

    RestoreBenchServers()
    {
        GV.WorkPath = local.path() + QLatin1Char('/');
        if (ftp.start()) {
            ftpBig = ftp.tree() + QStringLiteral("/big.bin");
            writeBigFile(ftpBig);
            HandToServers(ftp.tree());
            ftpReady = true;
        } else {
            std::fprintf(stderr, "vsftpd did not start:\n%s\n", ftp.log().toLocal8Bit().constData());
        }
        key = MakeSshKey(local.path(), QStringLiteral("bench_key"), QStringLiteral("ed25519"), QString());
        if (!key.isEmpty() && sshd.start({key + QStringLiteral(".pub")})) {
            sshBig = sshd.tree() + QStringLiteral("/big.bin");
            writeBigFile(sshBig);
            HandToServers(sshd.tree());
            sshReady = true;
        } else {
            std::fprintf(stderr, "sshd did not start:\n%s\n", sshd.log().toLocal8Bit().constData());
        }
    }
    QString ftpAccess() const
    {
        TFTPAccess a;
        a.Address = QStringLiteral("127.0.0.1");
        a.Port = QString::number(ftp.port());
        a.Login = QStringLiteral("anonymous");
        a.Password = ftp.password();
        return PackFTPAccess(a);
    }
    QString sftpAccess() const { return SshdKeyAccess(sshd, key); }
    QString target() const { return local.file(QStringLiteral("down.bin")); }
};

RestoreBenchServers &restoreServers()
{
    static RestoreBenchServers s;
    return s;
}

// The window's side of a transfer: the gauge, message processing and the
// Stop button, pressed stopAfterMs into the download (never when negative).
struct WatchingWindow {
    bool cancelled = false;
    int gauge = 0;
    qint64 stopAfterMs = -1;
    qint64 pressedAt = -1;
    qint64 endedAt = -1; // the download returned
    QElapsedTimer clock;
    TRestoreProgress progress;

    WatchingWindow()
    {
        progress.Cancelled = &cancelled;
        progress.BytesTotal = kRestoreBigFile;
        progress.ShowGauge = [this] { gauge = 0; };
        progress.SetGauge = [this](int percent) { gauge = percent; };
        progress.ProcessMessages = [this] {
            QCoreApplication::processEvents();
            if (stopAfterMs >= 0 && pressedAt < 0 && clock.elapsed() >= stopAfterMs) {
                pressedAt = stopAfterMs; // the press happened then; it is seen now
                cancelled = true;
            }
        };
        clock.start();
    }
    void attach(TRestoreClients &clients)
    {
        clients.Cancelled = &cancelled;
        clients.ProcessMessages = progress.ProcessMessages;
        clients.Progress = &progress;
    }
    void ended() { endedAt = clock.elapsed(); }
    // From the press to the download's return.
    double stopLatencyMs() const { return pressedAt < 0 ? -1.0 : double(endedAt - pressedAt); }
};

// The bare client's download; false (the case skipped) on a failure.
bool ftpBare(benchmark::State &state)
{
    RestoreBenchServers &s = restoreServers();
    TFTPSend c;
    SetSynapseFTPsettings(c, s.ftpAccess());
    if (!c.Login()) {
        state.SkipWithError("login");
        return false;
    }
    c.DirectFile = true;
    c.DirectFileName = s.target();
    if (!c.RetrieveFile(s.ftpBig, false)) {
        state.SkipWithError(GetFTPErrorString(c).toLocal8Bit().constData());
        return false;
    }
    SynapseFTP_CloseConnect(c);
    return true;
}

void BM_FtpBare(benchmark::State &state)
{
    RestoreBenchServers &s = restoreServers();
    if (!s.ftpReady)
        return state.SkipWithError("no vsftpd");
    for (auto _ : state)
        if (!ftpBare(state))
            return;
    state.SetBytesProcessed(state.iterations() * kRestoreBigFile);
}

// Returns the download's success; the window's figures stay in window.
bool ftpWatched(benchmark::State &state, WatchingWindow &window)
{
    RestoreBenchServers &s = restoreServers();
    TRestoreClients clients;
    window.attach(clients);
    const QString error = clients.ConnectRestoreFTP(s.ftpAccess());
    if (!error.isEmpty()) {
        state.SkipWithError(error.toLocal8Bit().constData());
        return false;
    }
    clients.FTPClient->DirectFile = true;
    clients.FTPClient->DirectFileName = s.target();
    window.clock.restart();
    const bool done = clients.FTPClient->RetrieveFile(s.ftpBig, false);
    window.ended();
    return done;
}

void BM_FtpWatched(benchmark::State &state)
{
    if (!restoreServers().ftpReady)
        return state.SkipWithError("no vsftpd");
    for (auto _ : state) {
        WatchingWindow window;
        if (!ftpWatched(state, window))
            return state.SkipWithError("download");
    }
    state.SetBytesProcessed(state.iterations() * kRestoreBigFile);
}

// The bare and the watched download in turns, five rounds: the medians
// and their ratio.
void BM_FtpPaired(benchmark::State &state)
{
    RestoreBenchServers &s = restoreServers();
    if (!s.ftpReady)
        return state.SkipWithError("no vsftpd");
    std::vector<double> bare, watched;
    const auto watchedDownload = [&state] {
        WatchingWindow window;
        return ftpWatched(state, window);
    };
    for (auto _ : state)
        if (!RunInTurns(5, [&state] { return ftpBare(state); }, watchedDownload, bare, watched))
            return state.SkipWithError("download");
    state.counters["bare_ms"] = BenchMedian(bare);
    state.counters["watched_ms"] = BenchMedian(watched);
    state.counters["ratio"] = BenchMedian(watched) / BenchMedian(bare);
}

void BM_FtpStop(benchmark::State &state)
{
    if (!restoreServers().ftpReady)
        return state.SkipWithError("no vsftpd");
    double worst = 0;
    for (auto _ : state) {
        WatchingWindow window;
        window.stopAfterMs = kStopPressMs;
        if (ftpWatched(state, window))
            return state.SkipWithError("finished before the stop");
        worst = std::max(worst, window.stopLatencyMs());
    }
    state.counters["stop_ms"] = worst;
}

void BM_SftpBare(benchmark::State &state)
{
    RestoreBenchServers &s = restoreServers();
    if (!s.sshReady)
        return state.SkipWithError("no sshd");
    for (auto _ : state) {
        const QString error = WithBareSftpClient(
            s.sftpAccess(), [&s](platform::SftpClient &sftp) { return sftp.Download(s.sshBig, s.target()); });
        if (!error.isEmpty())
            return state.SkipWithError(error.toLocal8Bit().constData());
    }
    state.SetBytesProcessed(state.iterations() * kRestoreBigFile);
}

// The download's error text; the window's figures stay in window.
QString sftpWatched(WatchingWindow &window)
{
    RestoreBenchServers &s = restoreServers();
    TRestoreClients clients;
    window.attach(clients);
    const QString error = clients.ConnectRestoreSFTP(s.sftpAccess());
    if (!error.isEmpty())
        return error;
    TSftpProgressAdapter adapter(window.progress);
    window.clock.restart();
    const QString result = clients.SFTPClient->Download(s.sshBig, s.target(), std::ref(adapter));
    window.ended();
    return result;
}

void BM_SftpWatched(benchmark::State &state)
{
    if (!restoreServers().sshReady)
        return state.SkipWithError("no sshd");
    for (auto _ : state) {
        WatchingWindow window;
        const QString error = sftpWatched(window);
        if (!error.isEmpty())
            return state.SkipWithError(error.toLocal8Bit().constData());
    }
    state.SetBytesProcessed(state.iterations() * kRestoreBigFile);
}

void BM_SftpStop(benchmark::State &state)
{
    if (!restoreServers().sshReady)
        return state.SkipWithError("no sshd");
    double worst = 0;
    for (auto _ : state) {
        WatchingWindow window;
        window.stopAfterMs = kStopPressMs;
        if (sftpWatched(window).isEmpty())
            return state.SkipWithError("finished before the stop");
        worst = std::max(worst, window.stopLatencyMs());
    }
    state.counters["stop_ms"] = worst;
}

} // namespace

BENCHMARK(BM_FtpBare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FtpWatched)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FtpPaired)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FtpStop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SftpBare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SftpWatched)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SftpStop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
