// The services of a restore: progress and cancel, the log's colours, the
// free-space test, connecting shares and remote storage against the test
// servers.
#include "foundation/files/NetShares.h"
#include "foundation/shares/NetworkConnect.h"
#include "foundation/stored/StoredTexts.h"
#include "platform/DriveTable.h"
#include "platform/HostVolumes.h"
#include "platform/ssh/SftpClient.h"
#include "remote/AccessStrings.h"
#include "remote/FTPSend.h"
#include "remote/WebDAV.h"
#include "restore/RestoreConnect.h"
#include "restore/RestoreProgress.h"
#include "support/DavServers.h"
#include "support/FakeTranslation.h"
#include "foundation/text/CommonStrings.h"
#include "support/FtpServers.h"
#include "support/QtPrinters.h"
#include "support/SshServers.h"
#include "support/TempDir.h"
#include "support/TestCA.h"
#include "support/TestInstallation.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>
#include <limits>

namespace {

// The built-in texts without their numbers, and the common words (size units).
struct RussianTexts {
    FakeTranslation russian{QStringLiteral("ru")};
    // The russian member is built before this body runs, so the common strings are fetched with it
    // in place.
    RussianTexts() { TranslateCommonStrings(); }
};

struct GaugeRecord {
    int shown = 0;
    QList<int> percents;
    // The callbacks hold this record's address, so it must not be moved and has to live as long as
    // the progress object may call them.
    void attach(TRestoreProgress &p)
    {
        p.ShowGauge = [this] { ++shown; };
        p.SetGauge = [this](int percent) { percents << percent; };
    }
};

// Packs the fields into the one access string that ConnectRestoreFTP takes. The timeout is in
// seconds and appears in the text of a failed connection.
QString ftpAccess(quint16 port, const QString &password, int timeout)
{
    TFTPAccess a;
    a.Address = QStringLiteral("127.0.0.1");
    a.Port = QString::number(port);
    a.Login = PyFtpServer::user();
    a.Password = password;
    a.Timeout = timeout;
    return PackFTPAccess(a);
}

} // namespace

TEST(RestoreProgress, PercentNeverFails)
{
    // A total of 0 or below counts as complete whatever was done, and 1 of 3 is rounded down to
    // 33. The greatest qint64 of 1 stays at 100, where a plain done * 100 would overflow.
    const struct {
        qint64 done, total;
        int percent;
    } cases[] = {{0, 0, 100},  {5, 0, 100}, {0, 100, 0}, {50, 100, 50}, {1, 3, 33}, {99, 100, 99},
                 {100, 100, 100}, {std::numeric_limits<qint64>::max(), 1, 100}, {3, -1, 100}};
    for (const auto &c : cases)
        EXPECT_EQ(TransferPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
}

TEST(RestoreProgress, GaugeShowsOnceAndCancelBreaksTheTransferOff)
{
    bool cancelled = false;
    TRestoreProgress p;
    GaugeRecord g;
    g.attach(p);
    int messages = 0;
    p.ProcessMessages = [&] { ++messages; };
    p.Cancelled = &cancelled;
    p.BytesTotal = 1000;
    TRestoreProgress::UiIntervalMs() = 0;
    // The amounts are steps, not running totals: 100 of 1000 gives 10 percent, and 150 more gives
    // 25. The gauge is shown with the first step and just moved by the second.
    EXPECT_TRUE(p.UpdateTransferProgress(tkFTP, 100));
    EXPECT_TRUE(p.UpdateTransferProgress(tkFTP, 150));
    EXPECT_EQ(g.shown, 1);
    EXPECT_EQ(g.percents, (QList<int>{10, 25}));
    EXPECT_GT(messages, 0);
    cancelled = true;
    // The flag is read through the pointer during the transfer, and false tells the caller to
    // break it off.
    EXPECT_FALSE(p.UpdateTransferProgress(tkFTP, 1));

    // Throttled: between the first and the last byte the gauge waits its turn.
    TRestoreProgress::UiIntervalMs() = 60000;
    // A new object, so its first step is shown at once. Of ten steps of 100 the first gives 10 and
    // the last 100; the eight between them fall inside the 60 seconds and are dropped.
    TRestoreProgress q;
    GaugeRecord h;
    h.attach(q);
    q.BytesTotal = 1000;
    for (int i = 0; i < 10; ++i)
        q.UpdateTransferProgress(tkSFTP, 100);
    EXPECT_EQ(h.percents, (QList<int>{10, 100}));
    // UiIntervalMs is shared by the whole process, so a change has to be put back to 40, or later
    // tests would run with it.
    TRestoreProgress::UiIntervalMs() = 40;

    // An empty copy (nothing checked) is complete; SFTP's running totals become steps.
    TRestoreProgress c;
    GaugeRecord k;
    k.attach(c);
    c.CopyProgressRoutine(0, 0);
    EXPECT_EQ(k.shown, 1);
    EXPECT_EQ(k.percents, (QList<int>{100}));
    TRestoreProgress s;
    s.BytesTotal = 300;
    // The totals 100 and then 300 become steps of 100 and 200. Added as they come, they would make
    // 400 of 300.
    TSftpProgressAdapter adapter(s);
    adapter(100, 300);
    adapter(300, 300);
    EXPECT_EQ(s.BytesCurrent, 300);
}

TEST(RestoreLog, ColourOfALine)
{
    // "Error:" decides even behind a leading "Warning:". Leading spaces do not hide "Info:", and a
    // line with none of these words gets -1, as does an empty one.
    const struct {
        const char *line;
        int colour;
    } cases[] = {{"Error: no such file", kRestoreLogErrorColour},
                 {"Warning: skipped. Error: denied", kRestoreLogErrorColour},
                 {"Warning: skipped", kRestoreLogNoteColour},
                 {"  Info: 3 files", kRestoreLogNoteColour},
                 {"Restored: a.txt", -1},
                 {"", -1}};
    for (const auto &c : cases)
        EXPECT_EQ(RestoreLogColour(QString::fromUtf8(c.line)), c.colour) << c.line;
}

TEST(RestoreFreeSpace, MeasuresTheFileSystemThatWillHoldThePath)
{
    TestDir dir;
    TestInstallation install(dir);
    RussianTexts texts;
    const TestDir shmDir(QStringLiteral("/dev/shm")); // a file system of its own, for free-space figures
    const QString shm = shmDir.path();
    const QString shmProgram = platform::FromHostPath(shm);
    ASSERT_FALSE(shmProgram.isEmpty());
    // A folder not made yet below a mounted volume: that volume's figures, not the drive root's.
    const QString target = shmProgram + QStringLiteral("\\new\\deeper");
    // Neither "new" nor "deeper" exists, so the probe climbs to the nearest folder that does and
    // can be measured.
    EXPECT_EQ(FreeSpaceProbePath(target), shmProgram);
    qint64 free = platform::FreeDiskBytes(shm);
    ASSERT_GT(free, 0);
    EXPECT_NE(free, platform::FreeDiskBytes(QStringLiteral("/"))); // another file system

    // Equal passes, one byte more fails with both sentences; the tmpfs may
    // change meanwhile, so the pair is tried again then.
    bool checked = false;
    // The readings before and after must agree, or the attempt is thrown away. If five attempts in
    // a row are disturbed, checked stays false and the test fails instead of passing unproved.
    for (int attempt = 0; attempt < 5 && !checked; ++attempt) {
        free = platform::FreeDiskBytes(shm);
        // The second argument chooses the text: 1 speaks of the place the data is restored to, 2
        // of the temporary folder. The last one is the cancelled state, which silences the
        // message.
        const QString equal = CheckRestoreFreeSpace(target, 1, free, false);
        const QString more = CheckRestoreFreeSpace(target, 2, free + 1, false);
        if (platform::FreeDiskBytes(shm) != free)
            continue;
        checked = true;
        EXPECT_EQ(equal, "");
        EXPECT_TRUE(more.startsWith(QStringLiteral("Not enough free disk space in the temporary folder \"") + target
                                    + QStringLiteral("\". Сейчас свободно: ")))
            << more.toStdString();
        EXPECT_TRUE(more.contains(QStringLiteral(", а требуется: ")));
    }
    EXPECT_TRUE(checked);
    // Four times the free space is far beyond what small changes meanwhile could make up, so no
    // second reading is needed.
    EXPECT_TRUE(CheckRestoreFreeSpace(target, 1, free * 4, false)
                    .startsWith(QStringLiteral("Not enough free disk space to restore data to \"")));
    EXPECT_EQ(CheckRestoreFreeSpace(target, 1, free * 4, true), ""); // a cancel says nothing
    EXPECT_EQ(CheckRestoreFreeSpace(QStringLiteral("Q:\\nowhere"), 1, free * 4, false), ""); // unreadable passes
}

TEST(RestoreFreeSpace, ShareTargetsMeasureTheShare)
{
    TestDir dir;
    TestInstallation install(dir);
    RussianTexts texts;
    const TestDir shmDir(QStringLiteral("/dev/shm")); // a file system of its own, for free-space figures
    const QString shm = shmDir.path();
    // The form is share=host folder|login|password, so the folder on /dev/shm answers as
    // \\srv\docs to the login that place carries.
    qputenv("VARNOK_CONNECTABLE_SHARES", QStringLiteral("\\\\srv\\docs=%1|alice|pw").arg(shm).toUtf8());
    const TStoragePath place{QStringLiteral("\\\\srv\\docs\\copies"), ckLocal, PackAccessParam("alice", "pw"), 0};
    bool cancelled = false;
    QStringList log;
    auto logLine = [&log](const QString &line) { log << line; };
    EXPECT_EQ(ConnectRestoreShare(place, &cancelled, {}, logLine), "");
    // One line announces the attempt and one follows its success, naming the path; the password
    // may stand in neither.
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("Получение доступа")));
    EXPECT_TRUE(log[1].contains(QStringLiteral("\\\\srv\\docs\\copies")));
    EXPECT_FALSE(log.join(' ').contains(QStringLiteral("pw")));

    // "not" and "made" do not exist, and the climb ends at the share's root, which is the part
    // that can be measured.
    EXPECT_EQ(FreeSpaceProbePath(QStringLiteral("\\\\srv\\docs\\not\\made")), "\\\\srv\\docs");
    const qint64 free = GetFreeDiskSize(QStringLiteral("\\\\srv\\docs"));
    EXPECT_GT(free, 0);
    EXPECT_NE(CheckRestoreFreeSpace(QStringLiteral("\\\\srv\\docs\\not\\made"), 1, free * 4, false), "");

    // A place without an access parameter is left to the system: no log line.
    log.clear();
    EXPECT_EQ(ConnectRestoreShare({QStringLiteral("\\\\srv\\pub\\x"), ckLocal, QString(), 0}, &cancelled, {}, logLine), "");
    EXPECT_EQ(log, QStringList());
    // A wrong password: the connector's error; a cancel ends the wait at once.
    QString error;
    // The share is still connected from the first call. It is let go here so that the wrong
    // password is really tried.
    WNetDisconnect(QStringLiteral("srv"), QStringLiteral("docs"), error);
    TStoragePath wrong = place;
    wrong.AccessParam = PackAccessParam("alice", "nope");
    log.clear();
    EXPECT_NE(ConnectRestoreShare(wrong, &cancelled, {}, logLine), "");
    EXPECT_EQ(log.size(), 1);
    cancelled = true;
    EXPECT_EQ(ConnectRestoreShare(place, &cancelled, {}, logLine), "Подключение к сетевой папке отменено.");
    QThread::msleep(200);
    // No event loop runs in this test, so objects left to deleteLater are destroyed by this call
    // and not by themselves.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    WNetDisconnect(QStringLiteral("srv"), QStringLiteral("docs"), error);
    qunsetenv("VARNOK_CONNECTABLE_SHARES");
}

TEST(RestoreConnect, LoopEndsAtItsLimitOrOnACancel)
{
    // A plain 5 is taken as it stands. "5s" is not a number and the last string has no Timeout, so
    // both fall back to 15 seconds.
    EXPECT_EQ(ConnectLimitSeconds(QStringLiteral("FTPAddress=h#Timeout=5")), 5);
    EXPECT_EQ(ConnectLimitSeconds(QStringLiteral("FTPAddress=h#Timeout=5s")), 15);
    EXPECT_EQ(ConnectLimitSeconds(QStringLiteral("FTPAddress=h")), 15);

    bool cancelled = false;
    int attempts = 0;
    QElapsedTimer t;
    t.start();
    // The first attempt answers false and the second true, so the loop has to try again by itself,
    // well before its 5 seconds are up.
    EXPECT_TRUE(RunConnectLoop(5, [&] { return ++attempts == 2; }, &cancelled, {}));
    EXPECT_EQ(attempts, 2);
    EXPECT_LT(t.elapsed(), 1500);

    // Stop pressed during the waits: seen within a tenth of a second.
    qint64 cancelAt = -1;
    t.restart();
    // The attempt cannot succeed and the limit is 15 seconds, so an early end can come just from
    // the flag.
    EXPECT_FALSE(RunConnectLoop(
        15, [] { return false; }, &cancelled,
        [&] {
            // The test for a negative cancelAt keeps later calls from overwriting the moment of
            // the cancel, from which the delay is measured below.
            if (cancelAt < 0 && t.elapsed() >= 300) {
                cancelled = true;
                cancelAt = t.elapsed();
            }
        }));
    EXPECT_LT(t.elapsed() - cancelAt, 100);
}

TEST(RestoreConnect, FTPConnectsRefusesAndStopsATransfer)
{
    TestDir dir;
    TestInstallation install(dir);
    RussianTexts texts;
    PyFtpServer server;
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    // 8 MiB leave room for many progress events, so a stop at 30 percent falls inside the transfer
    // and not at its end.
    QByteArray big(8 * 1024 * 1024, 'z');
    QFile f(server.tree() + QStringLiteral("/big.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(big) == big.size());
    f.close();
    HandToServers(server.tree());

    bool cancelled = false;
    TRestoreProgress progress;
    progress.Cancelled = &cancelled;
    // Declared after cancelled and progress, whose addresses it is given, so it is destroyed
    // before them.
    TRestoreClients clients;
    clients.Cancelled = &cancelled;
    clients.Progress = &progress;
    ASSERT_EQ(clients.ConnectRestoreFTP(ftpAccess(server.port(), PyFtpServer::password(), 5)), "");

    // Stop half-way: the data connection is broken off from its progress event.
    progress.BytesTotal = big.size();
    progress.SetGauge = [&](int percent) {
        if (percent >= 30)
            cancelled = true;
    };
    TRestoreProgress::UiIntervalMs() = 0;
    clients.FTPClient->DirectFile = true;
    clients.FTPClient->DirectFileName = dir.file(QStringLiteral("big.bin"));
    EXPECT_FALSE(clients.FTPClient->RetrieveFile(QStringLiteral("/big.bin"), false));
    EXPECT_LT(progress.BytesCurrent, big.size());
    TRestoreProgress::UiIntervalMs() = 40;
    clients.Free();
    EXPECT_EQ(clients.FTPClient, nullptr);

    // A wrong password: the [312] text names FTP, the address and the limit; never the password.
    cancelled = false;
    // The flag had to be cleared first, or this attempt would end as cancelled and not at its
    // limit of 1 second.
    const QString wrong = clients.ConnectRestoreFTP(ftpAccess(server.port(), QStringLiteral("Wr0ngPass"), 1));
    EXPECT_TRUE(wrong.startsWith(QStringLiteral("Не удалось установить соединение с FTP сервером 127.0.0.1 (в течение 1 сек)")))
        << wrong.toStdString();
    EXPECT_FALSE(wrong.contains(QStringLiteral("Wr0ngPass")));

    // A closed port with "Timeout"=2 gives up after about 2 seconds.
    const quint16 closed = TestServer::FreePort();
    QElapsedTimer t;
    t.start();
    const QString refused = clients.ConnectRestoreFTP(ftpAccess(closed, PyFtpServer::password(), 2));
    EXPECT_TRUE(refused.contains(QStringLiteral("(в течение 2 сек)"))) << refused.toStdString();
    // The lower bound shows that a refused connection is tried again until the limit and does not
    // fail at the first refusal; the upper one shows that the limit of 2 seconds is kept.
    EXPECT_GE(t.elapsed(), 1400);
    EXPECT_LT(t.elapsed(), 4000);
}

TEST(RestoreConnect, SFTPConnectsRefusesAndStopsATransfer)
{
    TestDir dir;
    TestInstallation install(dir);
    RussianTexts texts;
    AsyncSshServer server;
    ASSERT_TRUE(server.start(QStringLiteral("tester"), QStringLiteral("pw"))) << server.log().toStdString();
    const QByteArray big(8 * 1024 * 1024, 's');
    // The file object closes at the end of each round, so both files are fully on disk before the
    // tree is handed over.
    for (const auto &[name, data] : {std::pair{"/big.bin", big}, std::pair{"/small.txt", QByteArray("small")}}) {
        QFile f(server.tree() + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(data) == data.size());
    }
    HandToServers(server.tree());
    TSFTPAccess a;
    a.Address = QStringLiteral("127.0.0.1");
    a.Port = QString::number(server.port());
    a.Login = QStringLiteral("tester");
    a.Password = QStringLiteral("pw");
    a.Timeout = 3;
    bool cancelled = false;
    TRestoreClients clients;
    clients.Cancelled = &cancelled;
    ASSERT_EQ(clients.ConnectRestoreSFTP(PackSFTPAccess(a)), "");
    EXPECT_TRUE(clients.SFTPClient->Active());

    // Stop part-way: the progress answers false, no partial file is left,
    // and the replies still on their way do not disturb the next transfer.
    TRestoreProgress progress;
    progress.Cancelled = &cancelled;
    progress.BytesTotal = big.size();
    progress.SetGauge = [&](int percent) {
        if (percent >= 30)
            cancelled = true;
    };
    TRestoreProgress::UiIntervalMs() = 0;
    TSftpProgressAdapter adapter(progress);
    const QString target = dir.file(QStringLiteral("big.bin"));
    // std::ref passes this very adapter and not a copy, so the running totals it has seen stay in
    // one object.
    EXPECT_NE(clients.SFTPClient->Download(QStringLiteral("/big.bin"), target, std::ref(adapter)), "");
    TRestoreProgress::UiIntervalMs() = 40;
    EXPECT_GT(progress.BytesCurrent, 0);
    EXPECT_LT(progress.BytesCurrent, big.size());
    EXPECT_FALSE(QFile::exists(target));
    // The same connection is used on after the stop. With the flag cleared, the small file must
    // arrive whole and not mixed with late data of the big one.
    cancelled = false;
    EXPECT_EQ(clients.SFTPClient->Download(QStringLiteral("/small.txt"), dir.file(QStringLiteral("copy.txt"))), "");
    EXPECT_EQ(dir.read(QStringLiteral("copy.txt")), "small");
    clients.Free();
    EXPECT_EQ(clients.SFTPClient, nullptr);

    a.Password = QStringLiteral("Wr0ngPass");
    a.Timeout = 1;
    const QString error = clients.ConnectRestoreSFTP(PackSFTPAccess(a));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось установить соединение с SSH сервером 127.0.0.1 (в течение 1 сек) ")))
        << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("Wr0ngPass")));
}

TEST(RestoreConnect, WebDAVConnectsAndAStopEndsItsLoop)
{
    TestDir dir;
    TestInstallation install(dir);
    RussianTexts texts;
    TestCA ca;
    ASSERT_TRUE(ca.ok()) << ca.error().toStdString();
    const TestCA::Server cert = ca.serverCertificate(QStringLiteral("dav"), {});
    // Names the test's own CA as an extra one. It is written before the first connection, so that
    // the server's certificate can be verified.
    dir.write(QStringLiteral("VarnokBackup.conf"), "[Settings]\nExtraCAFile=" + ca.caFile().toUtf8() + "\n");
    ApacheDavServer apache;
    ASSERT_TRUE(apache.start(cert.certFile, cert.keyFile, QStringLiteral("user"), QStringLiteral("pa ss")))
        << apache.log().toStdString();
    TWebDAVAccess a;
    a.Address = QStringLiteral("127.0.0.1");
    a.Port = QString::number(apache.port());
    a.Login = QStringLiteral("user");
    a.Password = QStringLiteral("pa ss");
    a.Timeout = 5;
    bool cancelled = false;
    TRestoreClients clients;
    clients.Cancelled = &cancelled;
    EXPECT_EQ(clients.ConnectRestoreWebDAV(PackWebDAVAccess(a)), "");

    // Stop during a download: the request is broken off and no file is left.
    const QByteArray big(6 * 1024 * 1024, 'w');
    QFile f(apache.tree() + QStringLiteral("/big.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(big) == big.size());
    f.close();
    HandToServers(apache.tree());
    TRestoreProgress progress;
    progress.Cancelled = &cancelled;
    progress.BytesTotal = big.size();
    progress.SetGauge = [&](int percent) {
        if (percent >= 20)
            cancelled = true;
    };
    TRestoreProgress::UiIntervalMs() = 0;
    const QString target = dir.file(QStringLiteral("big.bin"));
    // HttpWorkProgress feeds the bytes read into progress; once its gauge has set the flag, the
    // download ends with an error text.
    EXPECT_NE(clients.WebDAVClient->DownloadWebDAV(QStringLiteral("/big.bin"), target,
                                                   HttpWorkProgress(progress, tkWebDAV, wmRead), 1),
              "");
    TRestoreProgress::UiIntervalMs() = 40;
    EXPECT_LT(progress.BytesCurrent, big.size());
    EXPECT_FALSE(QFile::exists(target));
    cancelled = false;

    // No server listens on this port, so the attempts fail until ProcessMessages sets the flag
    // after 300 ms. An end within 1.5 seconds, far below the limit of 5, shows that the stop
    // caused it.
    a.Port = QString::number(TestServer::FreePort());
    QElapsedTimer t;
    t.start();
    clients.ProcessMessages = [&] {
        if (t.elapsed() > 300)
            cancelled = true;
    };
    EXPECT_EQ(clients.ConnectRestoreWebDAV(PackWebDAVAccess(a)), "Хост \"127.0.0.1\" недоступен.");
    EXPECT_LT(t.elapsed(), 1500);
}

TEST(RestoreConnect, YandexDiskConnectsThroughTheStandIn)
{
    TestDir dir;
    TestInstallation install(dir);
    RussianTexts texts;
    TestCA ca;
    ASSERT_TRUE(ca.ok()) << ca.error().toStdString();
    const TestCA::Server cert = ca.serverCertificate(QStringLiteral("yd"), {});
    YandexStandIn server;
    ASSERT_TRUE(server.start(cert.certFile, cert.keyFile, QStringLiteral("good-token"))) << server.log().toStdString();
    const quint16 port = server.port();
    // Besides the CA, the endpoint is pointed at the local server, so the requests do not go to
    // the real service.
    dir.write(QStringLiteral("VarnokBackup.conf"), "[Settings]\nExtraCAFile=" + ca.caFile().toUtf8() +
                                                       "\nYandexDiskEndpoint=127.0.0.1:" + QByteArray::number(port) +
                                                       "\n");
    bool cancelled = false;
    TRestoreClients clients;
    clients.Cancelled = &cancelled;
    EXPECT_EQ(clients.ConnectRestoreYandexDisk(QStringLiteral("login=tester#access_token=good-token")), "");

    // The disk gone: every attempt fails; Stop ends the wait with the [1106] text.
    server.stop();
    QElapsedTimer t;
    t.start();
    // Plays the stop button: called while the connection is awaited, it sets the flag after 300
    // ms. The result is then the text of an unreachable disk, not one about a cancel.
    clients.ProcessMessages = [&] {
        if (t.elapsed() > 300)
            cancelled = true;
    };
    EXPECT_EQ(clients.ConnectRestoreYandexDisk(QStringLiteral("login=tester#access_token=good-token")),
              "Диск \"Яндекс.Диск\" недоступен.");
    EXPECT_LT(t.elapsed(), 3000);
    // Environment values outlast the test, so they are taken away for the tests that follow.
    qunsetenv("YD_STANDIN_ROOT");
    qunsetenv("YD_STANDIN_TOKEN");
}
