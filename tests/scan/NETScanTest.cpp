#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/stores/SavedConnections.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/files/PathChain.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "remote/AccessStrings.h"
#include "remote/RemoteClient.h"
#include "remote/YandexDiskREST.h"
#include "platform/DriveTable.h"
#include "scan/Analyze.h"
#include "scan/LocalUtils.h"
#include "scan/NETScanClient.h"
#include "scan/NETUtils.h"
#include "support/CatalogueBuilder.h"
#include "support/DavServers.h"
#include "support/FtpServers.h"
#include "support/QtPrinters.h"
#include "support/SshServers.h"
#include "support/TempDir.h"
#include "support/TestCA.h"
#include "support/TestInstallation.h"
#include "support/TestServer.h"
#include "support/VsftpdAccess.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

namespace {

std::string netStr(const QString &s) { return s.toStdString(); }

// Creates the missing parent folders first. A failed open ends this helper only; the calling test
// goes on.
void netWrite(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A tree of top x mid x leaf folders. Every leaf holds one file, except
// every seventh, which is empty; "t0/m0" holds only empty folders, so it
// drops out with them. Also a file "note.txt" at the top.
void makeTree(const QString &root, int top, int mid, int leaf)
{
    netWrite(root + QStringLiteral("/note.txt"), "note");
    // n numbers the leaves across the whole tree and is advanced in the innermost loop header, so
    // it also counts the empty ones. filledLeaves repeats the same numbering and condition; a
    // change here must be made there too.
    int n = 0;
    for (int t = 0; t < top; ++t)
        for (int m = 0; m < mid; ++m)
            for (int l = 0; l < leaf; ++l, ++n) {
                const QString folder = root + QStringLiteral("/t%1/m%2/l%3").arg(t).arg(m).arg(l);
                // With 20 x 10 x 10, leaf t1/m0/l0 has n = 100, 100 % 7 = 2, and gets a file of
                // 100 % 50 + 1 = 1 byte; t1/m0/l5 has n = 105, divisible by 7, and stays empty.
                if (n % 7 == 0 || (t == 0 && m == 0))
                    QDir().mkpath(folder);
                else
                    netWrite(folder + QStringLiteral("/f.dat"), QByteArray(n % 50 + 1, 'x'));
            }
}

// One scan with its inputs and everything it reports. The counts start at -1, so a value the scan
// never set cannot pass for a real zero. Cancel is atomic because a test may set it from another
// thread while run() is working.
struct NetScanRun {
    QString SourceData;
    bool Gui = false;
    int Threads = 1;
    bool FollowLinks = false;
    quint8 Result = 0;
    PMassSourceFiles Files;
    QString Status, Hash;
    qint64 FilesCount = -1, TotalSize = -1, DestFilesCount = 0;
    QStringList Lines, Progress, Unlisted;
    std::atomic<bool> Cancel{false};

    quint8 run()
    {
        TScanWindow wnd;
        // Window messages are kept as "kind|text", for example "1|..." for the missing file in the
        // FTP test. They arrive only with Gui set, since otherwise no window is passed; progress
        // texts are collected in either case.
        wnd.ShowMsg = [this](int kind, int, const QString &text) { Lines << QString::number(kind) + QLatin1Char('|') + text; };
        const TScanProgress progress = [this](const QString &text) { Progress << text; };
        Result = NETScanSourceData(nullptr, SourceData, false, nullptr, QString(), QString(), QString(), Gui ? &wnd : nullptr,
                                   Files, &FilesCount, &DestFilesCount, &Cancel, Status, &TotalSize, progress, FollowLinks,
                                   Threads, Hash, nullptr, &Unlisted);
        return Result;
    }
    // "path size" of every entry in list order; end nodes marked "*".
    QStringList paths() const
    {
        // The text form makes two lists comparable in one check, order included: a file of 4 bytes
        // reads "/data/note.txt* 4", a folder "/data/t1 0". The star sits between path and size,
        // so tests can search for "/f.dat* ".
        QStringList out;
        QString p;
        for (qint64 i = 0; i < qint64(Files.size()); ++i) {
            GetPathByChain(Files, i, 1, p, QStringLiteral("/"));
            const TSourceFile &e = Files[size_t(i)];
            out << p + (e.IsEndNode ? QStringLiteral("*") : QString()) + QLatin1Char(' ') + QString::number(e.Size);
        }
        return out;
    }
    QString all() const { return (Lines + Progress + QStringList{Status}).join(QLatin1Char('\n')); }
};

TSourceData remoteFolder(const QString &path, const QString &excluded = QString())
{
    TSourceData o;
    o.FullPath = path;
    o.ObjectType = otFolder;
    o.FF.ExcludedObjects = excluded;
    return o;
}

TSourceData remoteFile(const QString &path)
{
    TSourceData o;
    o.FullPath = path;
    o.ObjectType = otFile;
    return o;
}

// A catalogue with the saved connection, the parameters loaded, short pauses.
class NetScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One millisecond between catalogue retries and short connection pauses keep the tests
        // quick; the waits for a lost server are set apart from this, through setParam.
        CatalogueRetrySettings().retryPauseMs = 1;
        cn_ = MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        // The global gets a plain pointer while cn_ keeps the ownership. It is set before
        // LoadParams and the scans, and TearDown clears it before cn_ is destroyed.
        GV.cnSQLite = cn_.get();
        InstallConnectionDataTypeLookup(cn_.get());
        LoadParams(cn_.get());
        saved_ = NetScanTimings();
        NetScanTimings().ConnectPauseMs = 10;
        NetScanTimings().ReconnectPauseMs = 50;
        NetScanTimings().IdleWorkerEndMs = 3000;
    }
    void TearDown() override
    {
        // Also removes a BeforeListing hook a test has left behind, since the hook is part of the
        // timings. Such a hook captures locals of the test body, which are gone by now, so no scan
        // may run between the end of the body and this line.
        NetScanTimings() = saved_;
        GV.cnSQLite = nullptr;
    }
    void setParam(const QString &name, const QString &value)
    {
        QString error;
        // The error comes back as text, empty on success. A failed check here ends setParam but
        // not the test that called it.
        SetParam(name, value, error);
        ASSERT_EQ(error, QString());
    }
    // Saves a new connection at each call and refers to it by id, so the scan has to find the
    // access in the catalogue instead of reading it from the source text.
    QString sourceData(int kind, const QString &access, const TMassSourceData &objects)
    {
        const int id = AddConnection(cn_.get(), kind, access);
        return PackSourceData(kind, objects, QStringLiteral("@%1;").arg(id));
    }
    // The same tree scanned with one worker and with eight: the same list and hash.
    void expectSameWithOneAndEight(const QString &source, int expectedFolders)
    {
        NetScanRun one, eight;
        one.SourceData = eight.SourceData = source;
        eight.Threads = 8;
        // A failed run stops the helper at once, as comparing two unfinished lists would only hide
        // the cause; the messages of that run are printed.
        ASSERT_EQ(one.run(), 1) << netStr(one.all());
        ASSERT_EQ(eight.run(), 1) << netStr(eight.all());
        EXPECT_EQ(one.paths(), eight.paths());
        EXPECT_EQ(one.Hash, eight.Hash);
        EXPECT_FALSE(one.Hash.isEmpty());
        EXPECT_EQ(one.FilesCount, eight.FilesCount);
        const QStringList p = one.paths();
        // Every end node is a file: the empty folders are gone.
        EXPECT_EQ(std::count_if(p.cbegin(), p.cend(), [](const QString &s) { return s.contains(QLatin1Char('*')); }),
                  expectedFolders + 1);
        EXPECT_FALSE(p.join(' ').contains(QStringLiteral("/t0/m0"))) << "a branch of empty folders is dropped";
        EXPECT_EQ(std::count_if(p.cbegin(), p.cend(), [](const QString &s) { return s.contains(QStringLiteral("/f.dat* ")); }),
                  expectedFolders);
    }
    // Starts sshd taking a fresh key: the key's file, empty when it did not start.
    QString startSshd(SshdServer &server)
    {
        // The server gets the public half and the caller the path of the private one. An empty
        // string stands for failure because a gtest ASSERT cannot be used in a function that
        // returns a value.
        const QString key = MakeSshKey(dir_.path(), QStringLiteral("k"), QStringLiteral("ed25519"), QString());
        return server.start({key + QStringLiteral(".pub")}) ? key : QString();
    }
    // The order of these members matters: installation_ is built from dir_, and destruction runs
    // backwards, so the catalogue connection goes before the folder that holds its file.
    TestDir dir_;
    TestInstallation installation_{dir_};
    std::unique_ptr<TSQLiteConnection> cn_;
    TNetScanTimings saved_;
};

// The number of files makeTree puts into leaves, without "note.txt". For 2 x 3 x 5 there are 30
// leaves: 0, 7, 14, 21 and 28 are empty by number, 0 to 4 belong to t0/m0, and 0 is in both
// groups, so 9 are empty and 21 filled.
int filledLeaves(int top, int mid, int leaf)
{
    int n = 0, filled = 0;
    for (int t = 0; t < top; ++t)
        for (int m = 0; m < mid; ++m)
            for (int l = 0; l < leaf; ++l, ++n)
                filled += !(n % 7 == 0 || (t == 0 && m == 0));
    return filled;
}

TSFTPAccess sshAccess(quint16 port, const QString &key)
{
    TSFTPAccess a;
    a.Address = QStringLiteral("127.0.0.1");
    a.Port = QString::number(port);
    a.Login = SshdServer::user();
    a.AuthType = saPrivateKey;
    // The access carries the text of the key, not the path of its file.
    a.PrivateKey = ReadTextFile(key);
    a.Timeout = 10;
    return a;
}

} // namespace

TEST_F(NetScan, SftpTreeIsTheSameWithOneAndEightWorkers)
{
    SshdServer server;
    const QString key = startSshd(server);
    ASSERT_FALSE(key.isEmpty()) << netStr(server.log());
    const QString root = server.tree() + QStringLiteral("/data");
    // 2000 leaves: 286 have a number divisible by 7, ten lie in t0/m0, two are both. That leaves
    // 1706 files, and 1707 end nodes with "note.txt".
    makeTree(root, 20, 10, 10);
    HandToServers(root);
    const QString source = sourceData(ckSFTP, PackSFTPAccess(sshAccess(server.port(), key)), {remoteFolder(root)});
    expectSameWithOneAndEight(source, filledLeaves(20, 10, 10));

    // The hash sees a changed permission text of any file.
    NetScanRun before, after;
    before.SourceData = after.SourceData = source;
    ASSERT_EQ(before.run(), 1);
    // Leaf t5/m5/l5 has number 555, and 555 % 7 = 2, so the file exists. Only its mode changes:
    // names and sizes stay, hence equal paths but a different hash.
    ASSERT_TRUE(QFile::setPermissions(root + QStringLiteral("/t5/m5/l5/f.dat"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    ASSERT_EQ(after.run(), 1);
    EXPECT_EQ(before.paths(), after.paths());
    EXPECT_NE(before.Hash, after.Hash);
}

TEST_F(NetScan, SftpFollowedLinksBackIntoTheWalkAreSkippedWithAWarning)
{
    // A link is refused when its target is a folder the walk is already inside, not merely one
    // seen before. "b/toa" leads to "a" from outside it and is followed, although "a" is also
    // walked by itself; "self" and "up" lead back and are skipped.
    SshdServer server;
    const QString key = startSshd(server);
    ASSERT_FALSE(key.isEmpty()) << netStr(server.log());
    const QString root = server.tree() + QStringLiteral("/data");
    netWrite(root + QStringLiteral("/a/f.txt"), "f");
    netWrite(root + QStringLiteral("/b/g.txt"), "g");
    // Two links back in "a" (without the guard: a walk that doubles at every level) and one across to it.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/a"), root + QStringLiteral("/a/self")));
    ASSERT_TRUE(QFile::link(QStringLiteral(".."), root + QStringLiteral("/a/up")));
    ASSERT_TRUE(QFile::link(QStringLiteral("../a"), root + QStringLiteral("/b/toa")));
    HandToServers(root);
    NetScanRun run;
    run.SourceData = sourceData(ckSFTP, PackSFTPAccess(sshAccess(server.port(), key)), {remoteFolder(root)});
    run.FollowLinks = true;
    run.Threads = 2;
    ASSERT_EQ(run.run(), 1) << netStr(run.all());
    const QString prefix = root + QLatin1Char('/');
    QStringList files;
    // Only end nodes are compared, cut to the path below the root, and sorted because the list
    // follows the order of the walk and not the alphabet.
    for (const QString &p : run.paths())
        if (p.contains(QLatin1Char('*')))
            files << p.mid(prefix.size());
    files.sort();
    EXPECT_EQ(files, QStringList({QStringLiteral("a/f.txt* 1"), QStringLiteral("b/g.txt* 1"),
                                  QStringLiteral("b/toa/f.txt* 1")}));
    // Four warnings for two links: "self" and "up" are met once under "a" and once more through
    // "b/toa", and each warning names the path by which the link was reached.
    for (const char *link : {"a/self", "a/up", "b/toa/self", "b/toa/up"}) {
        const QString warning = QStringLiteral("Warning: ") +
                                Format(Tr(QStringLiteral("[553]Символическая ссылка \"%s\" пропущена.")),
                                       prefix + QString::fromLatin1(link));
        EXPECT_TRUE(run.Progress.contains(warning)) << link << "\n" << netStr(run.all());
    }
}

TEST_F(NetScan, FtpEndlessNestingStopsAtTheDepthBoundWithAWarning)
{
    HostileFtpServer server; // every folder holds a folder "sub"
    ASSERT_TRUE(server.start(QStringLiteral("nested"))) << netStr(server.log());
    TFTPAccess a;
    a.Address = QStringLiteral("127.0.0.1");
    a.Port = QString::number(server.port());
    a.Login = QStringLiteral("u");
    a.Password = QStringLiteral("p");
    a.Timeout = 5;
    NetScanRun run;
    run.SourceData = sourceData(ckFTP, PackFTPAccess(a), {remoteFolder(QStringLiteral("/sub"))});
    run.Threads = 2;
    // The result code is left unchecked; what counts is that the walk ends, warns and sends the
    // expected number of LIST commands.
    run.run();
    // The root "/sub" is depth 0, so folders down to the bound are listed and the next one only
    // gets the warning. Were the bound 3, "/sub" to four times "/sub" would be listed, 4 commands,
    // and five times "/sub" would be the path in the warning.
    const QString deepest = QStringLiteral("/sub").repeated(kRemoteWalkMaxDepth + 2);
    EXPECT_TRUE(run.Progress.contains(QStringLiteral("Warning: ") + RemoteTooDeepText(deepest))) << netStr(run.all());
    EXPECT_EQ(server.commands().filter(QStringLiteral("LIST /sub")).size(), kRemoteWalkMaxDepth + 1);
}

// A server whose REALPATH echoes the path unresolved hides where its links
// lead: with two links to "." in every folder a walk following them doubles
// at every level; the links along one path are followed up to the bound.
TEST_F(NetScan, SftpLinksAlongOnePathAreFollowedUpToTheBound)
{
    // The walk cannot tell here that a link leads back, so only the count of links along a path
    // stops it. With a bound of 3 the folder is reached by paths with 0, 1, 2 and 3 links, 1 + 2 +
    // 4 + 8 = 15 times, which is (2 << 3) - 1.
    AsyncSshServer server;
    ASSERT_TRUE(server.start(QStringLiteral("u"), QStringLiteral("p"), true)) << netStr(server.log());
    const QString top = server.tree() + QStringLiteral("/top");
    netWrite(top + QStringLiteral("/ok.txt"), "ok");
    ASSERT_TRUE(QFile::link(QStringLiteral("."), top + QStringLiteral("/l1")));
    ASSERT_TRUE(QFile::link(QStringLiteral("."), top + QStringLiteral("/l2")));
    HandToServers(server.tree());
    TSFTPAccess a;
    a.Address = QStringLiteral("127.0.0.1");
    a.Port = QString::number(server.port());
    a.Login = QStringLiteral("u");
    a.Password = QStringLiteral("p");
    a.Timeout = 10;
    NetScanRun run;
    run.SourceData = sourceData(ckSFTP, PackSFTPAccess(a), {remoteFolder(QStringLiteral("/top"))});
    run.FollowLinks = true;
    run.Threads = 2;
    // Without the bound the walk goes on far past the bound's folders: it is cancelled then.
    const int bounded = (2 << kRemoteMaxLinksAlongPath) - 1;
    // Counts the folder openings the server has logged so far; read by the watching thread during
    // the scan and by the test after it.
    const auto listings = [&server] { return int(server.log().count(QStringLiteral("LISTDIR "))); };
    std::atomic<bool> done{false};
    // A stop for a walk out of control: it cancels at 12 times the bounded number of folders, four
    // times the 3 x bounded openings expected. On a normal end done ends the loop, and Cancel is
    // then set only after run() has returned.
    std::thread watch([&] {
        while (!done && listings() < 12 * bounded)
            QThread::msleep(200);
        run.Cancel = true;
    });
    run.run();
    done = true;
    // The thread uses run, server and done by reference, so it must end before they do; destroying
    // a std::thread that was not joined would end the whole program.
    watch.join();
    int files = 0;
    for (const QString &p : run.paths())
        files += p.endsWith(QStringLiteral("/ok.txt* 2"));
    // "ok.txt" shows up once for every path by which the folder was read, so this counts the
    // folders of the walk: 15 for a bound of 3.
    EXPECT_EQ(files, bounded);
    // each folder read, and each of its links opened once to tell a folder from a file
    EXPECT_EQ(listings(), 3 * bounded);
    // The first link too many: the bound is used up by "l1" links and one "l2" follows. The
    // printed output is cut to 3000 characters, as the list of warnings can be long.
    const QString past = QStringLiteral("/top") + QStringLiteral("/l1").repeated(kRemoteMaxLinksAlongPath)
                         + QStringLiteral("/l2");
    EXPECT_TRUE(run.Progress.contains(QStringLiteral("Warning: ")
                                      + Format(Tr(QStringLiteral("[553]Символическая ссылка \"%s\" пропущена.")), past)))
        << netStr(run.all().left(3000));
}

TEST_F(NetScan, FtpTreeFileRootsMasksAndReports)
{
    VsftpdServer server;
    ASSERT_TRUE(server.start()) << netStr(server.log());
    const QString root = server.tree() + QStringLiteral("/data");
    makeTree(root, 20, 10, 10);
    netWrite(server.tree() + QStringLiteral("/pick/a1/x.txt"), "a1");
    netWrite(server.tree() + QStringLiteral("/pick/a2/x.txt"), "a2");
    netWrite(server.tree() + QStringLiteral("/pick/b1/x.txt"), "b1");
    netWrite(server.tree() + QStringLiteral("/pick/a3"), "a file that matches the mask");
    HandToServers(server.tree());
    TFTPAccess a = VsftpdAnonymousAccess(server);
    const QString access = PackFTPAccess(a);
    expectSameWithOneAndEight(sourceData(ckFTP, access, {remoteFolder(root)}), filledLeaves(20, 10, 10));

    // A "*" element expands to the folders that match; a missing file root is a warning.
    NetScanRun run;
    // A window is passed because the warning for the missing file and the connection message are
    // looked up in Lines.
    run.Gui = true;
    run.Threads = 4;
    run.SourceData = sourceData(ckFTP, access,
                                {remoteFolder(server.tree() + QStringLiteral("/pick/a*")),
                                 remoteFile(root + QStringLiteral("/note.txt")), remoteFile(root + QStringLiteral("/none.txt"))});
    ASSERT_EQ(run.run(), 1) << netStr(run.all());
    // "a3" matches the mask but is a file, and "b1" does not match, so neither appears. The order
    // is part of the check: the roots come first, with the file root ahead of the expanded
    // folders, and the contents of the folders follow.
    EXPECT_EQ(run.paths(), (QStringList{root + QStringLiteral("/note.txt* 4"), server.tree() + QStringLiteral("/pick/a1 0"),
                                        server.tree() + QStringLiteral("/pick/a2 0"), server.tree() + QStringLiteral("/pick/a1/x.txt* 2"),
                                        server.tree() + QStringLiteral("/pick/a2/x.txt* 2")}));
    EXPECT_TRUE(run.Lines.contains(QStringLiteral("1|[154]Файл \"%1/none.txt\" не найден.").arg(root))) << netStr(run.all());
    EXPECT_TRUE(run.Lines.contains(QStringLiteral("0|[485]Соединение с FTP сервером успешно установлено.")));
    EXPECT_TRUE(run.Lines.last().contains(QStringLiteral("[88]СКАНИРОВАНИЕ ЗАВЕРШЕНО")));

    // A single folder is read by the first worker alone, whatever the most.
    std::mutex mu;
    std::set<std::thread::id> readers;
    // The hook runs on the thread that is about to read a folder, and eight workers are allowed,
    // so the set needs the lock. One thread id at the end means that no second worker took part.
    NetScanTimings().BeforeListing = [&](const QString &) {
        std::lock_guard lock(mu);
        readers.insert(std::this_thread::get_id());
    };
    NetScanRun single;
    single.Threads = 8;
    single.SourceData = sourceData(ckFTP, access, {remoteFolder(server.tree() + QStringLiteral("/pick/a1"))});
    ASSERT_EQ(single.run(), 1);
    EXPECT_EQ(readers.size(), 1u);
    // The hook refers to mu and readers, so it is taken off as soon as this check is over.
    NetScanTimings().BeforeListing = nullptr;

    // Existence checks of the same server.
    bool empty = false;
    QString error;
    const QString ref = QStringLiteral("@%1;").arg(AddConnection(cn_.get(), ckFTP, access));
    // Leaf l0 of t0/m0 has number 0 and holds nothing, so it exists and is empty. "t0" has only
    // folders directly in it, and that is enough to count as not empty.
    EXPECT_EQ(CheckObjectExists(root + QStringLiteral("/t0/m0/l0"), false, ckFTP, ref, true, false, empty, error), 1);
    EXPECT_TRUE(empty);
    EXPECT_EQ(CheckObjectExists(root + QStringLiteral("/t0"), false, ckFTP, ref, true, false, empty, error), 1);
    EXPECT_FALSE(empty);
    EXPECT_EQ(CheckObjectExists(root + QStringLiteral("/nothing"), false, ckFTP, ref, false, false, empty, error), 0);
    // The access is packed again with a port on which the test started no server. The result is
    // then 2, distinct from 0 for a path the server does not have, and the error names the
    // address.
    a.Port = QString::number(TestServer::FreePort());
    a.Timeout = 1;
    EXPECT_EQ(CheckObjectExists(root, false, ckFTP, PackFTPAccess(a), false, false, empty, error), 2);
    EXPECT_TRUE(error.startsWith(QStringLiteral("[658]Не удалось установить соединение с FTP сервером \"127.0.0.1\", "))) << netStr(error);
}

TEST_F(NetScan, NoServerGivesTheConnectionErrorAndResult3)
{
    TFTPAccess a;
    a.Address = QStringLiteral("127.0.0.1");
    a.Port = QString::number(TestServer::FreePort());
    a.Timeout = 1;
    NetScanRun run;
    run.Gui = true;
    run.SourceData = sourceData(ckFTP, PackFTPAccess(a), {remoteFolder(QStringLiteral("/x"))});
    EXPECT_EQ(run.run(), 3);
    // The prefix names the worker that failed, the first one, and the text repeats the timeout of
    // 1 second set above.
    EXPECT_TRUE(run.Status.startsWith(QStringLiteral("Thread[0]: [312]Не удалось установить соединение с FTP сервером \"127.0.0.1\" (в течение 1 сек) ")))
        << netStr(run.Status);
    // The list still holds the one root it was asked for, but no hash is given: an empty hash
    // marks a scan that did not complete.
    EXPECT_TRUE(run.Files.size() == 1 && run.Hash.isEmpty());
}

// The Yandex Disk stand-in over HTTPS: the one kind whose server the test
// can stop and start again on the same port while a scan runs.
class YandexScan : public NetScan {
protected:
    void SetUp() override
    {
        // The steps build on each other: the certificate comes from the authority, the port goes
        // into both the environment and the configuration file, and the variables must be set
        // before start(), because the child process inherits them at that moment.
        NetScan::SetUp();
        ASSERT_TRUE(ca_.ok()) << netStr(ca_.error());
        cert_ = ca_.serverCertificate(QStringLiteral("yd"), {QStringLiteral("other.localhost")});
        YandexRetrySettings() = {5, 5, 5};
        // Chosen once and kept, so that a server started later answers at the same endpoint the
        // configuration names.
        port_ = TestServer::FreePort();
        QDir().mkpath(tree());
        makeTree(tree() + QStringLiteral("/data"), 2, 3, 5);
        HandToServers(tree());
        qputenv("YD_STANDIN_ROOT", tree().toUtf8());
        qputenv("YD_STANDIN_LINKS", QStringLiteral("https://other.localhost:%1").arg(port_).toUtf8());
        qputenv("YD_STANDIN_TOKEN", "good-token");
        dir_.write(QStringLiteral("VarnokBackup.conf"), "[Settings]\nExtraCAFile=" + ca_.caFile().toUtf8()
                                                            + "\nYandexDiskEndpoint=127.0.0.1:" + QByteArray::number(port_) + "\n");
        ASSERT_TRUE(start(server_));
        source_ = sourceData(ckYandex, QStringLiteral("login=tester#access_token=good-token#getdate=45000"),
                             {remoteFolder(QStringLiteral("/data"))});
    }
    // Takes the server as an argument so that a test can start a second process with the same port
    // and certificate. The served folder comes from the environment, which still names the tree of
    // server_, so the second process offers the same files.
    bool start(TestServer &server)
    {
        const QStringList args{SupportScript(QStringLiteral("https_test_server.py")), QStringLiteral("--port"),
                               QString::number(port_), QStringLiteral("--cert"), cert_.certFile, QStringLiteral("--key"),
                               cert_.keyFile, QStringLiteral("--handlers"),
                               SupportScript(QStringLiteral("yandex_standin_handlers.py"))};
        return server.start(PythonProgram(), args, port_, QStringLiteral("READY"));
    }
    QString tree() const { return server_.folder() + QStringLiteral("/disk"); }
    TestCA ca_;
    TestCA::Server cert_;
    quint16 port_ = 0;
    TestServer server_;
    QString source_;
};

TEST_F(YandexScan, SameWithOneAndEightWorkers) { expectSameWithOneAndEight(source_, filledLeaves(2, 3, 5)); }

TEST_F(YandexScan, ServerGoneWithoutWaitEndsWith535)
{
    // A wait of 0 seconds: the lost link must end the scan instead of being waited out.
    setParam(QStringLiteral("nWaitSeconds_AppearDisk"), QStringLiteral("0"));
    std::atomic<int> seen{0};
    NetScanTimings().BeforeListing = [&](const QString &) {
        // The tree has 39 folders (the root, 2, 6 and 30), so the fifth listing falls inside the
        // walk. The hook runs before the folder is read, so that listing already meets a stopped
        // server.
        if (++seen == 5)
            server_.stop();
    };
    NetScanRun run;
    run.Gui = true;
    run.SourceData = source_;
    EXPECT_EQ(run.run(), 3);
    EXPECT_TRUE(run.Status.startsWith(QStringLiteral("[535]Связь с [642]Яндекс.Диск сервером была прервана."))) << netStr(run.all());
    EXPECT_TRUE(run.Hash.isEmpty());
}

TEST_F(YandexScan, ServerBackWithinTheWaitCompletesTheScan)
{
    NetScanRun baseline;
    baseline.SourceData = source_;
    // Taken before the hook is installed, so this run is undisturbed and gives the list and hash
    // the interrupted run must reach.
    ASSERT_EQ(baseline.run(), 1);

    setParam(QStringLiteral("nWaitSeconds_AppearDisk"), QStringLiteral("30"));
    TestServer again;
    std::thread restart;
    std::atomic<int> seen{0};
    NetScanTimings().BeforeListing = [&](const QString &) {
        // Atomic increments give each worker a different number, so exactly one of the four sees 5
        // and restart is assigned once. The restart runs on its own thread because the hook must
        // return for the scan to notice the loss and begin to wait; 800 ms is well within the 30
        // seconds.
        if (++seen == 5) {
            server_.stop();
            restart = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(800));
                EXPECT_TRUE(start(again)) << netStr(again.log());
            });
        }
    };
    NetScanRun run;
    run.SourceData = source_;
    run.Threads = 4;
    EXPECT_EQ(run.run(), 1) << netStr(run.all());
    // Without a fifth listing no thread was started, and join() would then throw. When one was, it
    // must end before again and seen go out of scope.
    if (restart.joinable())
        restart.join();
    // Equal lists show that the folder being read when the link broke is neither missing nor
    // entered twice.
    EXPECT_EQ(run.paths(), baseline.paths());
    EXPECT_EQ(run.Hash, baseline.Hash);
}

TEST_F(NetScan, WebDAVTreeIsTheSameWithOneAndEightWorkers)
{
    TestCA ca;
    ASSERT_TRUE(ca.ok()) << netStr(ca.error());
    const TestCA::Server cert = ca.serverCertificate(QStringLiteral("dav"));
    // The test authority is added through the configuration file, so that the server's certificate
    // can be verified.
    dir_.write(QStringLiteral("VarnokBackup.conf"), "[Settings]\nExtraCAFile=" + ca.caFile().toUtf8() + "\n");
    ApacheDavServer server;
    ASSERT_TRUE(server.start(cert.certFile, cert.keyFile, QStringLiteral("user"), QStringLiteral("pa ss"))) << netStr(server.log());
    // Files are written under the server's folder, but the source names "/data": paths here are
    // relative to the served root, unlike the full paths used with sshd and vsftpd. Of the 200
    // leaves 163 are filled.
    makeTree(server.tree() + QStringLiteral("/data"), 4, 5, 10);
    HandToServers(server.tree());
    TWebDAVAccess a;
    a.Address = QStringLiteral("127.0.0.1");
    a.Port = QString::number(server.port());
    a.Login = QStringLiteral("user");
    a.Password = QStringLiteral("pa ss");
    a.Timeout = 5;
    expectSameWithOneAndEight(sourceData(ckWebDAV, PackWebDAVAccess(a), {remoteFolder(QStringLiteral("/data"))}),
                              filledLeaves(4, 5, 10));
}

// A synchronisation whose destination is an SFTP folder, with versions kept
// and deletions: the destination is scanned remotely and matched.
TEST_F(NetScan, SyncAnalysisAgainstAnSftpDestination)
{
    SshdServer server;
    const QString key = startSshd(server);
    ASSERT_FALSE(key.isEmpty()) << netStr(server.log());
    const QString dst = server.tree() + QStringLiteral("/dst");
    // Each file stands for one case: equal on both sides, changed with older versions beside it,
    // without a counterpart in the source, a version whose main file is gone, and an empty folder.
    netWrite(dst + QStringLiteral("/src/same.txt"), "same");
    netWrite(dst + QStringLiteral("/src/report.txt"), "report");
    netWrite(dst + QStringLiteral("/src/report (v001).txt"), "1");
    netWrite(dst + QStringLiteral("/src/report (v004).txt"), "4");
    netWrite(dst + QStringLiteral("/src/extra.txt"), "x");
    netWrite(dst + QStringLiteral("/src/orphan (v002).txt"), "o");
    QDir().mkpath(dst + QStringLiteral("/src/Empty"));
    HandToServers(server.tree());

    TestDir local;
    local.write(QStringLiteral("src/same.txt"), "same");
    local.write(QStringLiteral("src/report.txt"), "report-new");
    local.write(QStringLiteral("src/new.txt"), "n");
    TSourceData o;
    o.FullPath = platform::FromHostPath(local.path()) + QStringLiteral("\\src");
    o.ObjectType = otFolder;
    o.DestPathLevel = 1;
    // This local hides the fixture's sourceData function for the rest of the test, so the
    // destination's connection is added directly further down.
    const QString sourceData = PackSourceData(ckLocal, {o}, QString());
    PMassSourceFiles files;
    {
        QString acl, status, hash = QStringLiteral("NeedCalcHash"), inaccessible;
        qint64 count = 0, destCount = 0, size = 0;
        std::atomic<bool> cancel{false};
        // The source is scanned first; AnalyzeData_Sync then matches this same list against the
        // destination and writes the decision into each entry's NeedAction.
        ASSERT_EQ(ScanSourceData(nullptr, sourceData, false, false, nullptr, QString(), QString(), QString(), QString(), nullptr,
                                 files, acl, &count, &destCount, &cancel, status, &size, {}, false, false, hash, inaccessible,
                                 nullptr),
                  1);
    }
    TStoragePath dest;
    dest.FullPath = dst;
    dest.TypePath = ckSFTP;
    dest.AccessParam = QStringLiteral("@%1;").arg(AddConnection(cn_.get(), ckSFTP, PackSFTPAccess(sshAccess(server.port(), key))));
    QString status;
    std::atomic<bool> cancel{false};
    qint64 destCount = 0;
    QStringList progress;
    const QString extraFile = dir_.file(QStringLiteral("extra.txt"));
    // Four workers may read the destination. Texts from the progress callback are kept only to
    // explain a failure.
    ASSERT_TRUE(AnalyzeData_Sync(nullptr, QString(), sourceData, false, files, QString(),
                                 QStringLiteral(R"({"Replace":{"Kind":2},"Delete":1})"), nullptr, status, dest, &cancel,
                                 [&](const QString &t) { progress << t; }, false, false, 4, QString(), QString(), extraFile,
                                 false, &destCount))
        << netStr(status + progress.join('\n'));
    QMap<QString, int> actions;
    for (const TSourceFile &e : files)
        if (e.IsEndNode)
            actions[e.SourcePath] = e.NeedAction;
    // "same.txt" needs nothing, "report.txt" differs from the copy at the destination, and
    // "new.txt" is missing there.
    EXPECT_EQ(actions, (QMap<QString, int>{{QStringLiteral("same.txt"), 0}, {QStringLiteral("report.txt"), 2}, {QStringLiteral("new.txt"), 1}}));
    for (const TSourceFile &e : files)
        if (e.SourcePath == QLatin1String("report.txt"))
            EXPECT_EQ(e.VerNum, 5);
    // VerNum above is the highest existing version plus one: v001 and v004 give 5, and the gap at
    // 2 is not filled.
    EXPECT_EQ(destCount, 3);
    QFile f(extraFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.value(0), QStringLiteral("[702]Лишние файлы в конечной папке (будут удалены), [178]объектов: 3"));
    // The numbered versions of "report.txt" are not listed, as their main file is still in the
    // source; "orphan (v002).txt" has none and is listed like any extra file. The leading "1: "
    // marks the folder and "2: " a file.
    EXPECT_EQ(lines.mid(2, 3), (QStringList{QStringLiteral("1: ") + dst + QStringLiteral("/src/Empty"),
                                            QStringLiteral("2: ") + dst + QStringLiteral("/src/extra.txt"),
                                            QStringLiteral("2: ") + dst + QStringLiteral("/src/orphan (v002).txt")}));
}

// A lost link to an FTP or SSH server (the server stopped, its sessions
// with it): with a wait the scan waits for the server to come back, reads
// the folder again and ends with the same list; with the wait at 0 it ends
// with the lost-link error.
class RestartedServerScan : public NetScan, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        // The base comes first, because sourceData needs the open catalogue. NetScan already
        // derives from ::testing::Test, so the class adds WithParamInterface rather than
        // TestWithParam, which would bring in a second Test base.
        NetScan::SetUp();
        if (GetParam() == ckFTP) {
            ASSERT_TRUE(ftp_.start()) << netStr(ftp_.log());
            tree_ = ftp_.tree();
            access_ = PackFTPAccess(VsftpdAnonymousAccess(ftp_));
        } else {
            const QString key = MakeSshKey(dir_.path(), QStringLiteral("k"), QStringLiteral("ed25519"), QString());
            ASSERT_TRUE(ssh_.start({key + QStringLiteral(".pub")})) << netStr(ssh_.log());
            tree_ = ssh_.tree();
            access_ = PackSFTPAccess(sshAccess(ssh_.port(), key));
        }
        makeTree(tree_ + QStringLiteral("/data"), 2, 3, 5);
        HandToServers(tree_);
        // The access, with its port, is fixed here, so a restarted server has to answer on the
        // same port for the scan to find it.
        source_ = sourceData(GetParam(), access_, {remoteFolder(tree_ + QStringLiteral("/data"))});
    }
    void stopServer() { GetParam() == ckFTP ? ftp_.stop() : ssh_.stop(); }
    bool restartServer() { return GetParam() == ckFTP ? ftp_.restart() : ssh_.restart(); }
    QString serverLog() const { return GetParam() == ckFTP ? ftp_.log() : ssh_.log(); }

    // Both servers exist in every instance, but SetUp starts only the one chosen by the parameter,
    // and the helpers above act on that one.
    VsftpdServer ftp_;
    SshdServer ssh_;
    QString tree_, access_, source_;
};

TEST_P(RestartedServerScan, ServerBackWithinTheWaitCompletesTheScan)
{
    NetScanRun baseline;
    baseline.SourceData = source_;
    ASSERT_EQ(baseline.run(), 1) << netStr(baseline.all());

    setParam(QStringLiteral("nWaitSeconds_AppearDisk"), QStringLiteral("60"));
    std::thread restart;
    std::atomic<int> seen{0};
    std::atomic<bool> restarted{false};
    // The fifth listing of the 39 stops the server before its folder is read. The restart runs on
    // its own thread so that this worker can go on, meet the lost link and wait for up to 60
    // seconds.
    NetScanTimings().BeforeListing = [&](const QString &) {
        if (++seen == 5) {
            stopServer();
            restart = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(800));
                restarted = restartServer();
            });
        }
    };
    NetScanRun run;
    run.SourceData = source_;
    run.Threads = 2;
    EXPECT_EQ(run.run(), 1) << netStr(run.all());
    if (restart.joinable())
        restart.join();
    // The hook refers to locals of this test, so it is removed while they still exist.
    NetScanTimings().BeforeListing = nullptr;
    // Read after the join, so the value is final. It separates a server that failed to come back
    // from a scan that failed to recover.
    EXPECT_TRUE(restarted) << netStr(serverLog());
    EXPECT_EQ(run.paths(), baseline.paths());
    EXPECT_EQ(run.Hash, baseline.Hash);
    // The equal list alone would not prove that the link was ever lost; the line in the trace
    // shows that a reconnection took place.
    EXPECT_TRUE(QString::fromUtf8(dir_.read(QStringLiteral("trace.log"))).contains(QStringLiteral("Соединение восстановлено.")));
}

TEST_P(RestartedServerScan, ServerGoneWithoutWaitEndsWithTheLostLink)
{
    setParam(QStringLiteral("nWaitSeconds_AppearDisk"), QStringLiteral("0"));
    std::atomic<int> seen{0};
    NetScanTimings().BeforeListing = [&](const QString &) {
        if (++seen == 5)
            stopServer();
    };
    NetScanRun run;
    run.Gui = true;
    run.SourceData = source_;
    EXPECT_EQ(run.run(), 3);
    NetScanTimings().BeforeListing = nullptr;
    // Uses contains, not startsWith as the Yandex test does, so text may stand before the message.
    // NetKindWord supplies the word for the server under test.
    EXPECT_TRUE(run.Status.contains(QStringLiteral("[535]Связь с %1 сервером была прервана.").arg(NetKindWord(GetParam()))))
        << netStr(run.all());
    EXPECT_TRUE(run.Hash.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Servers, RestartedServerScan, ::testing::Values(int(ckFTP), int(ckSFTP)),
                         [](const ::testing::TestParamInfo<int> &info) {
                             // gtest builds the instance name from this and accepts only letters,
                             // digits and underscores; each name must also be unique within the
                             // suite.
                             return std::string(info.param == ckFTP ? "vsftpd" : "sshd");
                         });
