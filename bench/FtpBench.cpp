// The FTP client on vsftpd over loopback next to curl on the same server and
// files: a 1 GiB download and upload, LIST of a folder of 100 000 entries
// (ours parses it too), and a download under a 10 MB/s limit.
//   build/bench/ftp_bench [--benchmark_filter=...]
// Each case reports its rate (bytes_per_second) or time; compare the
// "ours" and "curl" rows; BM_ListPaired runs the two in turns and gives
// the medians of five rounds, BM_ListFreshPaired the same with a session
// of its own for each listing.
#include "BenchMedian.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "remote/AccessStrings.h"
#include "remote/FTPListParsers.h"
#include "remote/FTPSend.h"
#include "remote/RemoteClient.h"
#include "remote/SynapseFTP.h"
#include "support/FtpServers.h"
#include "support/TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 kBigFile = qint64(1) << 30;
constexpr int kListEntries = 100000;
constexpr qint64 kLimitedFile = 50 * 1000 * 1000;
constexpr int kLimitKBs = 10 * 1000 * 1000 / 1024; // 10 MB/s in the access string's KB/s

struct BenchServer {
    VsftpdServer ftp;
    TestDir local;
    QString big, listed, limited;
    bool ready = false;

    BenchServer()
    {
        if (!ftp.start()) {
            std::fprintf(stderr, "vsftpd did not start:\n%s\n", ftp.log().toLocal8Bit().constData());
            return;
        }
        big = ftp.tree() + QStringLiteral("/big.bin");
        limited = ftp.tree() + QStringLiteral("/limited.bin");
        listed = ftp.tree() + QStringLiteral("/many");
        makeFile(big, kBigFile);
        makeFile(limited, kLimitedFile);
        QDir().mkpath(listed);
        for (int i = 0; i < kListEntries; ++i) {
            QFile f(listed + QStringLiteral("/entry %1.dat").arg(i, 6, 10, QLatin1Char('0')));
            f.open(QIODevice::WriteOnly);
        }
        HandToServers(ftp.tree());
        ready = true;
    }
    static void makeFile(const QString &path, qint64 size)
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, 'z');
        for (qint64 left = size; left > 0; left -= block.size())
            f.write(block.constData(), std::min<qint64>(left, block.size()));
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("ftp://127.0.0.1:%1/%2").arg(QString::number(ftp.port()), QStringLiteral("%2F") + path.mid(1));
    }
    TFTPAccess access(std::optional<int> limit = std::nullopt) const
    {
        TFTPAccess a;
        a.Address = QStringLiteral("127.0.0.1");
        a.Port = QString::number(ftp.port());
        a.Login = QStringLiteral("anonymous");
        a.Password = ftp.password();
        a.BandWidth = limit;
        return a;
    }
};

BenchServer &server()
{
    static BenchServer s;
    return s;
}

bool runCurl(const QStringList &args)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"), QStringList{QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("--user"),
                                                   QStringLiteral("anonymous:") + server().ftp.password()} +
                                           args);
    return curl.waitForFinished(-1) && curl.exitCode() == 0;
}

// With transferOnly the logon is left out of the time (for the rate limit).
void downloadOurs(benchmark::State &state, const QString &path, qint64 size, std::optional<int> limit,
                  bool transferOnly = false)
{
    BenchServer &s = server();
    if (!s.ready)
        return state.SkipWithError("no server");
    for (auto _ : state) {
        if (transferOnly)
            state.PauseTiming();
        TFTPSend c;
        SetSynapseFTPsettings(c, PackFTPAccess(s.access(limit)));
        if (!c.Login())
            return state.SkipWithError("login");
        if (transferOnly)
            state.ResumeTiming();
        c.DirectFileName = s.local.file(QStringLiteral("down.bin"));
        if (!c.RetrieveFile(path, false))
            return state.SkipWithError(GetFTPErrorString(c).toLocal8Bit().constData());
        SynapseFTP_CloseConnect(c);
    }
    state.SetBytesProcessed(state.iterations() * size);
}

void BM_DownloadOurs(benchmark::State &state) { downloadOurs(state, server().big, kBigFile, std::nullopt); }

void BM_DownloadCurl(benchmark::State &state)
{
    BenchServer &s = server();
    if (!s.ready)
        return state.SkipWithError("no server");
    for (auto _ : state)
        if (!runCurl({QStringLiteral("-o"), s.local.file(QStringLiteral("curl.bin")), s.url(s.big)}))
            return state.SkipWithError("curl");
    state.SetBytesProcessed(state.iterations() * kBigFile);
}

void BM_UploadOurs(benchmark::State &state)
{
    BenchServer &s = server();
    if (!s.ready)
        return state.SkipWithError("no server");
    for (auto _ : state) {
        TFTPSend c;
        SetSynapseFTPsettings(c, PackFTPAccess(s.access()));
        if (!c.Login())
            return state.SkipWithError("login");
        c.DirectFileName = s.big;
        if (!c.StoreFile(s.ftp.tree() + QStringLiteral("/up-ours.bin"), false))
            return state.SkipWithError(GetFTPErrorString(c).toLocal8Bit().constData());
        SynapseFTP_CloseConnect(c);
    }
    state.SetBytesProcessed(state.iterations() * kBigFile);
}

void BM_UploadCurl(benchmark::State &state)
{
    BenchServer &s = server();
    if (!s.ready)
        return state.SkipWithError("no server");
    for (auto _ : state)
        if (!runCurl({QStringLiteral("-T"), s.big, s.url(s.ftp.tree() + QStringLiteral("/up-curl.bin"))}))
            return state.SkipWithError("curl");
    state.SetBytesProcessed(state.iterations() * kBigFile);
}

bool listOurs(TFTPSend &c)
{
    TFTPListClass listing;
    return listing.List(c, server().listed).isEmpty() && listing.Files.size() == kListEntries;
}

// A client logged on to the bench server; false (the case skipped) when it is not.
bool loggedIn(benchmark::State &state, TFTPSend &c)
{
    BenchServer &s = server();
    if (!s.ready) {
        state.SkipWithError("no server");
        return false;
    }
    SetSynapseFTPsettings(c, PackFTPAccess(s.access()));
    if (!c.Login()) {
        state.SkipWithError("login");
        return false;
    }
    return true;
}

bool listCurl()
{
    return runCurl({QStringLiteral("-o"), QStringLiteral("/dev/null"), server().url(server().listed + QLatin1Char('/'))});
}

void BM_ListOurs(benchmark::State &state)
{
    TFTPSend c;
    if (!loggedIn(state, c))
        return;
    for (auto _ : state)
        if (!listOurs(c))
            return state.SkipWithError("list");
    SynapseFTP_CloseConnect(c);
}

void BM_ListCurl(benchmark::State &state)
{
    if (!server().ready)
        return state.SkipWithError("no server");
    for (auto _ : state)
        if (!listCurl())
            return state.SkipWithError("curl");
}

// The listing by ours and by curl in turns, five rounds after one untimed
// round of each (the session's and the program's first listing cost more
// than the ones after): the medians and their ratio.
void BM_ListPaired(benchmark::State &state)
{
    TFTPSend c;
    if (!loggedIn(state, c))
        return;
    std::vector<double> ours, curl;
    for (auto _ : state)
        if (!listOurs(c) || !listCurl() || !RunInTurns(5, [&c] { return listOurs(c); }, listCurl, ours, curl))
            return state.SkipWithError("list");
    SynapseFTP_CloseConnect(c);
    state.counters["ours_ms"] = BenchMedian(ours);
    state.counters["curl_ms"] = BenchMedian(curl);
    state.counters["ratio"] = BenchMedian(ours) / BenchMedian(curl);
}

// A session of each for every listing (log on, list, log off: what curl
// does), nine rounds in turns after one untimed round of each (the server's
// time varies by a quarter from listing to listing): the medians and ratio.
void BM_ListFreshPaired(benchmark::State &state)
{
    if (!server().ready)
        return state.SkipWithError("no server");
    const auto session = [&state] {
        TFTPSend c;
        const bool ok = loggedIn(state, c) && listOurs(c);
        SynapseFTP_CloseConnect(c);
        return ok;
    };
    std::vector<double> ours, curl;
    for (auto _ : state)
        if (!session() || !listCurl() || !RunInTurns(9, session, listCurl, ours, curl))
            return state.SkipWithError("list");
    state.counters["ours_ms"] = BenchMedian(ours);
    state.counters["curl_ms"] = BenchMedian(curl);
    state.counters["ratio"] = BenchMedian(ours) / BenchMedian(curl);
}

// The listing of BM_ListOurs read and parsed from memory, in the pieces a
// transfer brings: what ours adds to the transfer once the last piece is in.
void BM_ListingParse(benchmark::State &state)
{
    QByteArray text;
    for (int i = 0; i < kListEntries; ++i)
        text += QStringLiteral("-rw-r--r--    1 1000     1000            0 Dec 18 06:00 entry %1.dat\r\n")
                    .arg(i, 6, 10, QLatin1Char('0'))
                    .toLatin1();
    constexpr qsizetype kPiece = 256 * 1024;
    for (auto _ : state) {
        FTPListingParser parser(QString(), NowDT(), QStringLiteral("/many"));
        QStringList lines;
        FTPListingLineReader reader([&lines, &parser](const QString &line) {
            lines << line;
            parser.Add(line);
        });
        for (qsizetype at = 0; at < text.size(); at += kPiece)
            reader.Read(text.constData() + at, std::min(kPiece, text.size() - at));
        reader.Finish();
        const bool unlistable = parser.HasUnlistable();
        QList<TNetRec> files = parser.Finish(FTPLinkProbe());
        if (unlistable)
            DropDotEntries(files);
        if (files.size() != kListEntries)
            return state.SkipWithError("parse");
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

// The rate under a 10 MB/s limit: bytes_per_second should be within 5% of 10 MB/s.
void BM_DownloadLimited10MBs(benchmark::State &state)
{
    downloadOurs(state, server().limited, kLimitedFile, kLimitKBs, true);
    state.counters["limit_bytes_per_second"] = double(kLimitKBs) * 1024;
}

} // namespace

BENCHMARK(BM_DownloadOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DownloadCurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UploadOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UploadCurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ListOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ListCurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ListingParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListPaired)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ListFreshPaired)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DownloadLimited10MBs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
