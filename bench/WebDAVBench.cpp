// The WebDAV client on apache over loopback next to curl on the same server
// and files: a 1 GiB download and upload, and PROPFIND of a folder of
// 10 000 entries (ours parses the reply too).
//   build/bench/webdav_bench [--benchmark_filter=...]
// Compare the "Ours" and "Curl" rows.
#include "remote/AccessStrings.h"
#include "remote/WebDAV.h"
#include "support/DavServers.h"
#include "support/FtpServers.h"
#include "support/TempDir.h"
#include "support/TestCA.h"
#include "support/TestInstallation.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>

namespace {

// 64-bit on purpose: three rounds make 3221225472 bytes, more than a 32-bit int holds.
constexpr qint64 kDavBigFile = qint64(1) << 30;
constexpr int kDavListEntries = 10000;
const QString kDavLogin = QStringLiteral("bench");
const QString kDavPassword = QStringLiteral("bench-pass");

// Apache with its test files, set up once for all benchmarks here. local comes first because
// installation is built on it, and ready turns true only when the server runs and the files are
// written.
struct DavBenchServer {
    TestDir local;
    TestInstallation installation{local};
    TestCA ca;
    ApacheDavServer dav;
    bool ready = false;

    DavBenchServer()
    {
        const TestCA::Server cert = ca.serverCertificate(QStringLiteral("bench"));
        // Our client learns of the test authority through this settings file; curl is given the
        // same file with --cacert.
        local.write(QStringLiteral("VarnokBackup.conf"), "[Settings]\nExtraCAFile=" + ca.caFile().toUtf8() + "\n");
        // ready stays false on this path, so each benchmark skips itself instead of measuring
        // failed requests.
        if (!dav.start(cert.certFile, cert.keyFile, kDavLogin, kDavPassword)) {
            std::fprintf(stderr, "apache did not start:\n%s\n", dav.log().toLocal8Bit().constData());
            return;
        }
        QFile f(dav.tree() + QStringLiteral("/big.bin"));
        f.open(QIODevice::WriteOnly);
        const QByteArray block(1 << 20, 'z');
        // 1024 blocks of 1 MiB; the size is a multiple of the block, so the file ends exactly at
        // kDavBigFile.
        for (qint64 left = kDavBigFile; left > 0; left -= block.size())
            f.write(block);
        f.close();
        QDir().mkpath(dav.tree() + QStringLiteral("/many"));
        for (int i = 0; i < kDavListEntries; ++i) {
            // Six digits with leading zeros: entry 42 is "entry 000042.dat". The space has to be
            // escaped in the URLs of the listing. Opening the file is enough to create it empty.
            QFile e(dav.tree() + QStringLiteral("/many/entry %1.dat").arg(i, 6, 10, QLatin1Char('0')));
            e.open(QIODevice::WriteOnly);
        }
        HandToServers(dav.tree());
        ready = true;
        // The server's first listing of the folder is slower than the next
        // ones: one untimed listing, so that both clients meet a warm server.
        runCurl({QStringLiteral("-X"), QStringLiteral("PROPFIND"), QStringLiteral("-H"), QStringLiteral("Depth: 1"),
                 QStringLiteral("-o"), QStringLiteral("/dev/null"), url(QStringLiteral("/many/"))});
    }
    // Puts the options that every call shares before the caller's own. There is no time limit, as
    // a 1 GiB transfer may take long; a curl that cannot be started gives false.
    bool runCurl(const QStringList &args) const
    {
        QProcess curl;
        curl.start(QStringLiteral("curl"), QStringList{QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("--cacert"),
                                                       ca.caFile(), QStringLiteral("--user"),
                                                       kDavLogin + QLatin1Char(':') + kDavPassword} +
                                               args);
        return curl.waitForFinished(-1) && curl.exitCode() == 0;
    }
    QString url(const QString &path) const { return QStringLiteral("https://127.0.0.1:%1%2").arg(dav.port()).arg(path); }
    void configure(TWebDAVClient &client) const
    {
        TWebDAVAccess a;
        a.Address = QStringLiteral("127.0.0.1");
        a.Port = QString::number(dav.port());
        a.Login = kDavLogin;
        a.Password = kDavPassword;
        a.Timeout = 60;
        client.SetWebDAVSettings(PackWebDAVAccess(a));
    }
};

// The first benchmark that runs pays for starting the server and writing the files, outside its
// timed loop; the later ones reuse both.
DavBenchServer &davServer()
{
    static DavBenchServer s;
    return s;
}

bool runDavCurl(const QStringList &args) { return davServer().runCurl(args); }

// A macro because its return must leave the benchmark itself. It expects a variable called state
// and brings its own semicolon.
#define DAV_READY(s)                                                                                                   \
    if (!(s).ready)                                                                                                    \
        return state.SkipWithError("no server");

void BM_DavDownloadOurs(benchmark::State &state)
{
    DavBenchServer &s = davServer();
    DAV_READY(s)
    TWebDAVClient c;
    // The client is created and configured before the loop, so only the transfers are timed.
    s.configure(c);
    for (auto _ : state)
        if (const QString e = c.DownloadWebDAV(QStringLiteral("/big.bin"), s.local.file(QStringLiteral("down.bin")), nullptr, 1);
            !e.isEmpty())
            return state.SkipWithError(e.toLocal8Bit().constData());
    state.SetBytesProcessed(state.iterations() * kDavBigFile);
}

// Each round starts a new curl process, so its start is part of the time, unlike in the row of our
// client.
void BM_DavDownloadCurl(benchmark::State &state)
{
    DavBenchServer &s = davServer();
    DAV_READY(s)
    for (auto _ : state)
        if (!runDavCurl({QStringLiteral("-o"), s.local.file(QStringLiteral("curl.bin")), s.url(QStringLiteral("/big.bin"))}))
            return state.SkipWithError("curl");
    state.SetBytesProcessed(state.iterations() * kDavBigFile);
}

void BM_DavUploadOurs(benchmark::State &state)
{
    DavBenchServer &s = davServer();
    DAV_READY(s)
    TWebDAVClient c;
    s.configure(c);
    // The source is the served file itself, which spares a second file of 1 GiB. The two clients
    // upload to different names, so neither replaces the other's result.
    for (auto _ : state)
        if (const QString e = c.UploadWebDAV(s.dav.tree() + QStringLiteral("/big.bin"), QStringLiteral("/up-ours.bin"), nullptr, 1);
            !e.isEmpty())
            return state.SkipWithError(e.toLocal8Bit().constData());
    state.SetBytesProcessed(state.iterations() * kDavBigFile);
}

void BM_DavUploadCurl(benchmark::State &state)
{
    DavBenchServer &s = davServer();
    DAV_READY(s)
    for (auto _ : state)
        if (!runDavCurl({QStringLiteral("-T"), s.dav.tree() + QStringLiteral("/big.bin"), s.url(QStringLiteral("/up-curl.bin"))}))
            return state.SkipWithError("curl");
    state.SetBytesProcessed(state.iterations() * kDavBigFile);
}

void BM_DavListOurs(benchmark::State &state)
{
    DavBenchServer &s = davServer();
    DAV_READY(s)
    TWebDAVClient c;
    s.configure(c);
    for (auto _ : state) {
        int code = 0;
        // A PROPFIND of depth 1 also reports the folder itself, so the exact count shows that
        // Files leaves it out. It also shows that List starts Files anew, since entries left from
        // an earlier round would exceed the count.
        if (!c.List(QStringLiteral("/many/"), code).isEmpty() || c.Files.size() != kDavListEntries)
            return state.SkipWithError("list");
    }
}

// The reply is thrown away unparsed, so this row shows the server and the transfer alone.
void BM_DavListCurl(benchmark::State &state)
{
    DavBenchServer &s = davServer();
    DAV_READY(s)
    for (auto _ : state)
        if (!runDavCurl({QStringLiteral("-X"), QStringLiteral("PROPFIND"), QStringLiteral("-H"), QStringLiteral("Depth: 1"),
                         QStringLiteral("-o"), QStringLiteral("/dev/null"), s.url(QStringLiteral("/many/"))}))
            return state.SkipWithError("curl");
}

} // namespace

// Real time is needed for a fair comparison: curl works in a child process, whose processor time
// is not in the benchmark's own. The fixed count keeps the number of 1 GiB transfers small.
BENCHMARK(BM_DavDownloadOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DavDownloadCurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DavUploadOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DavUploadCurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Listings are far shorter than the transfers, so they get more rounds.
BENCHMARK(BM_DavListOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_DavListCurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
