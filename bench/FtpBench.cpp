// The FTP client on vsftpd over loopback next to curl on the same server and
// files: a 1 GiB download and upload, LIST of a folder of 100 000 entries
// (ours parses it too), and a download under a 10 MB/s limit.
//   build/bench/ftp_bench [--benchmark_filter=...]
// Each case reports its rate (bytes_per_second) or time; the transfers'
// "ours" and "curl" rows each log on for every run. The listings are
// compared in pairs that do the same work, in turns, with their medians:
// BM_ListFreshPaired with a session of its own for each listing on both
// sides, BM_ListOpenPaired with both on a session already open.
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

// curl listing the folder `times` times in one process: one session, kept
// open from listing to listing.
bool listCurl(int times = 1)
{
    QStringList args;
    for (int i = 0; i < times; ++i)
        args << QStringLiteral("-o") << QStringLiteral("/dev/null") << server().url(server().listed + QLatin1Char('/'));
    return runCurl(args);
}

// A session of each for every listing (log on, list, log off: what curl
// does), nine rounds in turns after one untimed round of each (the server's
// time varies by a quarter from listing to listing): the medians and ratio.
// curl's process start (a run that only prints its version) is measured
// as well and taken off its side, which ours does not pay.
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
    const auto curlStart = [] {
        QProcess curl;
        curl.setStandardOutputFile(QProcess::nullDevice());
        curl.start(QStringLiteral("curl"), {QStringLiteral("--version")});
        return curl.waitForFinished(-1) && curl.exitCode() == 0;
    };
    std::vector<double> ours, curl, start;
    for (auto _ : state) {
        if (!session() || !listCurl() || !RunInTurns(9, session, [] { return listCurl(); }, ours, curl))
            return state.SkipWithError("list");
        for (int round = 0; round < 9; ++round) {
            start.push_back(TimedMs(curlStart));
            if (start.back() < 0)
                return state.SkipWithError("curl");
        }
    }
    state.counters["ours_ms"] = BenchMedian(ours);
    state.counters["curl_ms"] = BenchMedian(curl);
    state.counters["curl_start_ms"] = BenchMedian(start);
    state.counters["ratio"] = BenchMedian(ours) / (BenchMedian(curl) - BenchMedian(start));
}

// Both on a session already open, five rounds in turns after one untimed
// round of each: ours lists kOpenListings times on one session; curl's
// share of a listing on its open session is what kOpenListings more
// listings add to one process that lists once (its start, connection and
// log-on cancel out), divided by their number. The medians per listing.
void BM_ListOpenPaired(benchmark::State &state)
{
    constexpr int kOpenListings = 4;
    TFTPSend c;
    if (!loggedIn(state, c))
        return;
    const auto oursOpen = [&c] {
        for (int i = 0; i < kOpenListings; ++i)
            if (!listOurs(c))
                return false;
        return true;
    };
    std::vector<double> ours, curl;
    for (auto _ : state) {
        if (!listOurs(c) || !listCurl())
            return state.SkipWithError("list");
        for (int round = 0; round < 5; ++round) {
            const double open = TimedMs(oursOpen), once = TimedMs([] { return listCurl(); }),
                         more = TimedMs([] { return listCurl(1 + kOpenListings); });
            if (open < 0 || once < 0 || more < 0)
                return state.SkipWithError("list");
            ours.push_back(open / kOpenListings);
            curl.push_back((more - once) / kOpenListings);
        }
    }
    SynapseFTP_CloseConnect(c);
    state.counters["ours_ms"] = BenchMedian(ours);
    state.counters["curl_ms"] = BenchMedian(curl);
    state.counters["ratio"] = BenchMedian(ours) / BenchMedian(curl);
}

// The listing of the paired cases read and parsed from memory, in the pieces a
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
BENCHMARK(BM_ListingParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListFreshPaired)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ListOpenPaired)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DownloadLimited10MBs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
