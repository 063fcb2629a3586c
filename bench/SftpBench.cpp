// The SFTP client on sshd over loopback next to OpenSSH's sftp on the same
// server and files: a 1 GiB download and upload with default settings and
// the listing of a folder of 50 000 entries.
//   build/bench/sftp_bench [--benchmark_filter=...]
// Each case reports its rate (bytes_per_second) or time; compare the
// "ours" and "sftp" rows.
#include "BareSftpClient.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "platform/ssh/SftpClient.h"
#include "platform/ssh/SshClient.h"
#include "platform/ssh/SshKey.h"
#include "remote/AccessStrings.h"
#include "remote/SFTP.h"
#include "support/FtpServers.h"
#include "support/SshdAccess.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>

namespace {

// Measures a download, an upload and a large listing, each done by the client classes and by the
// sftp program. The first call of sftpServer() starts one server and fills its tree before the
// timed loop of that case; later cases reuse it. Client cases go through sftpOurs, tool cases
// through SftpBenchServer::sftp(), and both log in anew on each pass. The ready flag carries a
// failed setup to the cases, which then report an error instead of a time.
constexpr qint64 kSftpBigFile = qint64(1) << 30;
constexpr int kSftpListEntries = 50000;

struct SftpBenchServer {
    TestDir local;
    SshdServer sshd;
    QString key, big, listed;
    bool ready = false;

    SftpBenchServer()
    {
        GV.WorkPath = local.path() + QLatin1Char('/');
        key = MakeSshKey(local.path(), QStringLiteral("bench_key"), QStringLiteral("ed25519"), QString());
        if (key.isEmpty() || !sshd.start({key + QStringLiteral(".pub")})) {
            std::fprintf(stderr, "sshd did not start:\n%s\n", sshd.log().toLocal8Bit().constData());
            return;
        }
        big = sshd.tree() + QStringLiteral("/big.bin");
        listed = sshd.tree() + QStringLiteral("/many");
        QFile f(big);
        f.open(QIODevice::WriteOnly);
        const QByteArray block(1 << 20, 'z');
        // Blocks of 1 MiB make 2^30 / 2^20 = 1024 writes. The content is one repeated byte, so
        // figures taken with compression on would not stand for ordinary files.
        for (qint64 left = kSftpBigFile; left > 0; left -= block.size())
            f.write(block);
        f.close();
        QDir().mkpath(listed);
        for (int i = 0; i < kSftpListEntries; ++i) {
            // The number is padded to six digits, so entry 7 is "entry 000007.dat". The files stay
            // empty, as only the listing of the folder is measured.
            QFile e(listed + QStringLiteral("/entry %1.dat").arg(i, 6, 10, QLatin1Char('0')));
            e.open(QIODevice::WriteOnly);
        }
        HandToServers(sshd.tree());
        ready = true;
    }
    QString access() const { return SshdKeyAccess(sshd, key); }
    // OpenSSH's sftp running the batch commands.
    bool sftp(const QString &commands) const
    {
        QProcess p;
        // With "-b -" the commands come from standard input, and sftp stops with a non-zero exit
        // code when a get, put or ls fails. The two host options keep it from asking about the new
        // server's key and from storing it in the user's known hosts.
        p.start(QStringLiteral("sftp"), {QStringLiteral("-q"), QStringLiteral("-i"), key, QStringLiteral("-o"),
                                          QStringLiteral("StrictHostKeyChecking=no"), QStringLiteral("-o"),
                                          QStringLiteral("UserKnownHostsFile=/dev/null"), QStringLiteral("-P"),
                                          QString::number(sshd.port()), QStringLiteral("-b"), QStringLiteral("-"),
                                          SshdServer::user() + QStringLiteral("@127.0.0.1")});
        p.write(commands.toUtf8() + "\n");
        // The end of input lets sftp finish; without it the unlimited wait below could last for
        // ever.
        p.closeWriteChannel();
        return p.waitForFinished(-1) && p.exitCode() == 0;
    }
};

SftpBenchServer &sftpServer()
{
    static SftpBenchServer s;
    return s;
}

// Runs one operation of ours on a fresh connection.
template <class Op>
void sftpOurs(benchmark::State &state, Op op)
{
    SftpBenchServer &s = sftpServer();
    if (!s.ready)
        return state.SkipWithError("no server");
    for (auto _ : state) {
        const QString error = WithBareSftpClient(s.access(), op);
        // SkipWithError does not leave a ranged for loop by itself, so the return has to.
        if (!error.isEmpty())
            return state.SkipWithError(error.toLocal8Bit().constData());
    }
}

void BM_DownloadOurs(benchmark::State &state)
{
    sftpOurs(state, [](platform::SftpClient &c) {
        return c.Download(sftpServer().big, sftpServer().local.file(QStringLiteral("down.bin")));
    });
    // Two passes give 2 * 1073741824 = 2147483648 bytes, one more than a signed 32-bit int holds,
    // so the product must stay 64-bit.
    state.SetBytesProcessed(state.iterations() * kSftpBigFile);
}

void BM_DownloadSftp(benchmark::State &state)
{
    SftpBenchServer &s = sftpServer();
    for (auto _ : state)
        if (!s.ready || !s.sftp(QStringLiteral("get \"%1\" \"%2\"").arg(s.big, s.local.file(QStringLiteral("down.bin")))))
            return state.SkipWithError("sftp get");
    state.SetBytesProcessed(state.iterations() * kSftpBigFile);
}

void BM_UploadOurs(benchmark::State &state)
{
    sftpOurs(state, [](platform::SftpClient &c) {
        // The server runs on this machine, so the big file in its tree can also be read as the
        // local source.
        return c.Upload(sftpServer().big, sftpServer().sshd.tree() + QStringLiteral("/up.bin"));
    });
    state.SetBytesProcessed(state.iterations() * kSftpBigFile);
}

void BM_UploadSftp(benchmark::State &state)
{
    SftpBenchServer &s = sftpServer();
    for (auto _ : state)
        if (!s.ready || !s.sftp(QStringLiteral("put \"%1\" \"%2\"").arg(s.big, s.sshd.tree() + QStringLiteral("/up.bin"))))
            return state.SkipWithError("sftp put");
    state.SetBytesProcessed(state.iterations() * kSftpBigFile);
}

void BM_ListOurs(benchmark::State &state)
{
    sftpOurs(state, [](platform::SftpClient &c) {
        TSFTPListClass listing;
        const QString error = listing.List(c, sftpServer().listed);
        // An error from List goes back as it is. After a success, a count such as 49999 becomes an
        // error too; an empty string means success to sftpOurs.
        return error.isEmpty() && listing.Files.size() != kSftpListEntries ? QStringLiteral("short listing") : error;
    });
}

void BM_ListSftp(benchmark::State &state)
{
    SftpBenchServer &s = sftpServer();
    // QProcess collects the long listing in memory during the wait, and the exit code alone
    // decides the result.
    for (auto _ : state)
        if (!s.ready || !s.sftp(QStringLiteral("ls -l \"%1\"").arg(s.listed)))
            return state.SkipWithError("sftp ls");
}

} // namespace

BENCHMARK(BM_DownloadOurs)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_DownloadSftp)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_UploadOurs)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_UploadSftp)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ListOurs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ListSftp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
