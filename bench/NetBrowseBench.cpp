// The remote folder browser's tree on a folder of 50 000 entries (5 000
// folders, 45 000 files) on vsftpd and sshd over loopback: the client's
// listing alone next to the listing put into the tree (sorted, with icons,
// laid out by the view), and checking a folder of 50 000 nodes with the count.
//   build/bench/net_browse_bench [--benchmark_filter=...]
// Compare the "List" and "ListIntoTree" rows of a server: the tree should add
// at most half; "CheckFolder" should stay under 50 ms.
#include "foundation/diagnostics/GlobalVariables.h"
#include "remote/AccessStrings.h"
#include "remote/NetBrowseModel.h"
#include "remote/NetBrowseSession.h"
#include "remote/ui/NetFilesModel.h"
#include "support/FtpServers.h"
#include "support/SshdAccess.h"
#include "support/TempDir.h"
#include "ui/SystemImageList.h"

#include <QDir>
#include <QFile>
#include <QTreeView>
#include <atomic>
#include <benchmark/benchmark.h>

namespace {

// Times listing a served folder, listing it into a fresh model and view, and toggling a large
// folder node held in memory. The first FTP or SFTP row to run starts both servers and fills their
// folders through browseServers(); later rows reuse them. Each such row then builds a
// ConnectedBrowseClient, which connects and checks one full listing before timing starts. If that
// fails, ok stays false and the row is skipped with an error. BM_CheckFolder uses no server at
// all.
constexpr int kBrowseEntries = 50000;
constexpr int kBrowseFolders = 5000;

void makeBrowseEntries(const QString &folder)
{
    QDir().mkpath(folder);
    for (int i = 0; i < kBrowseEntries; ++i) {
        // 50000 / 5000 = 10, so every tenth index becomes a folder: 0, 10, 20 and so on. Both
        // constants must keep dividing evenly for the folder count to hold.
        if (i % (kBrowseEntries / kBrowseFolders) == 0) {
            QDir().mkpath(folder + QStringLiteral("/Folder %1").arg(i, 6, 10, QLatin1Char('0')));
            continue;
        }
        // Index 12 gives "entry 000012.doc". Multiples of ten are already folders, so .txt gets
        // only indexes ending in 5: 5,000 files against 10,000 for each other extension.
        const char *ext[] = {".txt", ".jpg", ".doc", ".zip", ".dat"};
        QFile f(folder + QStringLiteral("/entry %1").arg(i, 6, 10, QLatin1Char('0')) + QLatin1String(ext[i % 5]));
        f.open(QIODevice::WriteOnly);
    }
}

struct BrowseBenchServers {
    // Declared before the servers, so it is destroyed after them; the SSH key is made in this
    // folder.
    TestDir local;
    VsftpdServer ftp;
    SshdServer sshd;
    QString key;
    bool ftpReady = false, sftpReady = false;

    BrowseBenchServers()
    {
        GV.WorkPath = local.path() + QLatin1Char('/');
        AttachSystemImageList();
        if (ftp.start()) {
            makeBrowseEntries(ftp.tree() + QStringLiteral("/many"));
            HandToServers(ftp.tree());
            // Set only once the folder is filled and handed over, so a true flag means there is
            // something to list.
            ftpReady = true;
        } else {
            std::fprintf(stderr, "vsftpd did not start:\n%s\n", ftp.log().toLocal8Bit().constData());
        }
        key = MakeSshKey(local.path(), QStringLiteral("bench_key"), QStringLiteral("ed25519"), QString());
        // Without a key the start is not attempted, and the message below is printed in that case
        // too. The server gets the .pub file, while sftpAccess() passes the key path itself.
        if (!key.isEmpty() && sshd.start({key + QStringLiteral(".pub")})) {
            makeBrowseEntries(sshd.tree() + QStringLiteral("/many"));
            HandToServers(sshd.tree());
            sftpReady = true;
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
        a.Timeout = 60;
        return PackFTPAccess(a);
    }
    QString sftpAccess() const { return SshdKeyAccess(sshd, key, 60); }
};

BrowseBenchServers &browseServers()
{
    // Built on the first call and kept until the process exits, because the library may call a
    // benchmark function several times while choosing its iteration count. A filter that selects
    // only BM_CheckFolder never starts a server.
    static BrowseBenchServers s;
    return s;
}

// A connected client of the kind, listing the served "many" folder.
struct ConnectedBrowseClient {
    std::unique_ptr<TNetBrowseClient> client;
    std::atomic<bool> cancel{false};
    QString folder;
    bool ok = false;

    explicit ConnectedBrowseClient(int kind)
    {
        BrowseBenchServers &s = browseServers();
        // Leaves client null and ok false when the server for this kind is not ready, so callers
        // must test ok before using client.
        if (kind == ckFTP ? !s.ftpReady : !s.sftpReady)
            return;
        client = MakeNetBrowseClient(kind);
        client->Cancel = &cancel;
        client->Log = [](const QString &, bool) {};
        folder = (kind == ckFTP ? s.ftp.tree() : s.sshd.tree()) + QStringLiteral("/many");
        QString first;
        QList<TNetRec> files;
        // The count check turns a short listing into a failure, so a row cannot look fast by
        // listing less than the whole folder.
        ok = NetBrowseConnectAndList(*client, kind == ckFTP ? s.ftpAccess() : s.sftpAccess(), folder, first, files) &&
             files.size() == kBrowseEntries;
        if (!ok)
            std::fprintf(stderr, "listing gave %d entries\n", int(files.size()));
    }
};

void BM_List(benchmark::State &state, int kind)
{
    ConnectedBrowseClient c(kind);
    if (!c.ok)
        return state.SkipWithError("no server");
    QList<TNetRec> files;
    // List returns an empty text on success; anything else ends the row as an error.
    for (auto _ : state)
        if (!c.client->List(c.folder, files).isEmpty())
            return state.SkipWithError("list");
    state.counters["entries"] = double(files.size());
}

void BM_ListIntoTree(benchmark::State &state, int kind)
{
    ConnectedBrowseClient c(kind);
    if (!c.ok)
        return state.SkipWithError("no server");
    QList<TNetRec> files;
    for (auto _ : state) {
        if (!c.client->List(c.folder, files).isEmpty())
            return state.SkipWithError("list");
        // A new model and view for each pass, so no pass starts with a filled tree. Their
        // destruction at the end of the body is timed as well. The view is declared last and so
        // goes first, while its model still exists.
        TNetFilesModel model;
        QTreeView view;
        // Lets the view assume one height for all rows instead of asking for each of the 50,000.
        view.setUniformRowHeights(true);
        view.setModel(&model);
        const QModelIndex root = model.SetRoot(c.folder, otFolder);
        model.Fill(root, files, true);
        // Must come before the scroll: rows under a collapsed root would not be laid out.
        view.expand(root);
        view.scrollToBottom(); // lays the rows out
    }
    state.counters["entries"] = double(files.size());
}

void BM_CheckFolder(benchmark::State &state)
{
    TNetFilesModel model;
    QTreeView view;
    view.setModel(&model);
    const QModelIndex root = model.SetRoot(QStringLiteral("/"), otFolder);
    model.Fill(root, {TNetRec{QStringLiteral("many"), otFolder}}, true);
    // Valid only after the Fill above, which gives the root its single child, "many", at row 0.
    const QModelIndex many = model.index(0, 0, root);
    QList<TNetRec> files;
    for (int i = 0; i < kBrowseEntries; ++i)
        files.append(TNetRec{QStringLiteral("entry %1.dat").arg(i), quint8(i % 10 ? otFile : otFolder)});
    model.Fill(many, files, true);
    view.expand(root);
    view.expand(many);
    // Nodes inside checked first, so checking the folder has them to uncheck.
    for (int row = 0; row < kBrowseEntries; row += 2)
        model.Toggle(model.index(row, 0, many));
    for (auto _ : state) {
        model.Toggle(many); // checks the folder, unchecking what is inside
        benchmark::DoNotOptimize(NetBrowseCountText(model.Tree().CheckedCount(), QStringLiteral("OK")));
        state.PauseTiming();
        // Untimed reset: this toggle unchecks the folder, and the loop checks the 25,000 even rows
        // again. Without it the next pass would time an uncheck instead of a check.
        model.Toggle(many);
        for (int row = 0; row < kBrowseEntries; row += 2)
            model.Toggle(model.index(row, 0, many));
        state.ResumeTiming();
    }
}

// Wall time is used because the client spends part of a listing waiting for a server in another
// process, which its own CPU time would not show.
BENCHMARK_CAPTURE(BM_List, ftp, int(ckFTP))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ListIntoTree, ftp, int(ckFTP))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_List, sftp, int(ckSFTP))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ListIntoTree, sftp, int(ckSFTP))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
