/*
 * Runs the check of backup places against live servers and compares the row marks, message boxes
 * and counts it leaves. One set of servers is started for the suite and shared by its tests, while
 * the catalogue and the settings file come from the base fixture. A test puts files into a
 * server's tree, hands the tree over, saves a connection, adds backups whose places name it and
 * then starts the check. Retry settings, stop flag and connection lookup are process-wide, so
 * SetUp sets them before each test, and TearDown restores the retries and clears the lookup.
 */
#include "DeletionFixture.h"
#include "PlacesServers.h"

#include "mainlists/BackupsList.h"
#include "foundation/stored/ConnectionLookup.h"
#include "remote/WebDAV.h"
#include "remote/YandexDiskREST.h"
#include "restore/BackupPlacesCheckRun.h"
#include "restore/StoragePlaceCheck.h"
#include "scan/NETUtils.h"
#include "support/BackupsPageRecorder.h"
#include "support/BoxRecorder.h"
#include "support/ConnectableShare.h"
#include "catalogue/stores/SavedConnections.h"

namespace {

// Checks of backup places against real servers: FTP (vsftpd), SFTP (sshd),
// WebDAV (apache), Yandex Disk (its stand-in), a share of the connector
// table and the test drives.
class BackupPlacesServersTest : public DeletionTest {
protected:
    static void SetUpTestSuite() { servers_ = new PlacesServers; }
    static void TearDownTestSuite()
    {
        delete servers_;
        servers_ = nullptr;
    }
    void SetUp() override
    {
        DeletionTest::SetUp();
        // Servers that did not start end the test here with their own message, instead of showing
        // up later as places that cannot be reached.
        ASSERT_TRUE(servers_->failure.isEmpty()) << servers_->failure.toStdString();
        QFile conf(dir_.file(QStringLiteral("VarnokBackup.conf")));
        ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
        // The settings are read whole and written back with two more keys, so what the base
        // fixture put there stays in force.
        const QByteArray settings = conf.readAll() + "ExtraCAFile=" + servers_->ca.caFile().toUtf8()
                                    + "\nYandexDiskEndpoint=127.0.0.1:" + QByteArray::number(servers_->yandexPort) + "\n";
        conf.close();
        dir_.write(QStringLiteral("VarnokBackup.conf"), settings);
        savedDav_ = WebDAVRetrySettings();
        // The old retry values are kept first; the short pause keeps a retried request from
        // slowing the test.
        WebDAVRetrySettings().pauseMs = 1;
        savedYandex_ = YandexRetrySettings();
        YandexRetrySettings() = {1, 1, 1};
        // A flag left true would stop the run before its first place.
        BackupCheckStopFlag() = false;
        InstallConnectionDataTypeLookup(cn_.get());
    }
    void TearDown() override
    {
        // The lookup was installed with this test's raw catalogue pointer, so it is cleared before
        // the base fixture takes its own things down.
        SetConnectionDataTypeLookup(nullptr);
        WebDAVRetrySettings() = savedDav_;
        YandexRetrySettings() = savedYandex_;
        DeletionTest::TearDown();
    }
    // Saves the connection and returns the reference that a place carries instead of the login
    // itself: connection 3 gives "@3;".
    QString saved(int kind, const QString &access) const
    {
        return QStringLiteral("@%1;").arg(AddConnection(cn_.get(), kind, access));
    }
    // Counts over the whole server log. The server outlives a single test, so a caller must
    // compare the counts before and after its own action.
    static int sshLogins() { return int(servers_->sshd.log().count(QStringLiteral("Accepted publickey"))); }
    TTask task(int id) const
    {
        TTask t;
        t.id = id;
        t.name = QStringLiteral("Remote");
        t.BackupType = 1;
        return t;
    }
    // Gives one sign per place in list order: the first place of a backup is its top node, the
    // others are its children.
    static QString rowsState(const TBackupsModel &list)
    {
        QString state;
        for (TVTNode *node = list.GetFirst(); node; node = list.GetNext(node))
            state += TBackupsModel::BackupNode(node)->backup.IsAccessible ? QLatin1Char('+') : QLatin1Char('-');
        return state;
    }

    static inline PlacesServers *servers_ = nullptr;
    WebDAVRetries savedDav_;
    YandexRetries savedYandex_;
};

// Covers nine places in two backups. The place with the refused login comes first, which shows
// that a failed connection does not end the run for the places after it.
TEST_F(BackupPlacesServersTest, EveryKindInOneRunAfterAFailingPlace)
{
    const QString sshTree = servers_->sshd.tree();
    makeFile(sshTree + QStringLiteral("/b/full/a.txt"));
    makeFile(sshTree + QStringLiteral("/zips/x.zip.d/v.zip"));
    makeFile(sshTree + QStringLiteral("/zips/x.zip.d/v.z01"));
    // The hand-over follows the last file made in the tree, so that it covers all of them.
    HandToServers(sshTree);
    makeFile(servers_->apache.tree() + QStringLiteral("/full/a.txt"));
    makeFile(servers_->apache.tree() + QStringLiteral("/zips/x.zip.d/v.zip"));
    makeFile(servers_->apache.tree() + QStringLiteral("/zips/x.zip.d/v.z01"));
    HandToServers(servers_->apache.tree());
    makeFile(servers_->yandexDisk() + QStringLiteral("/zips/x.zip.d/v.zip")); // its second volume is missing
    HandToServers(servers_->yandexDisk());
    makeFile(dir_.file(QStringLiteral("share/full/a.txt")));
    makeFile(host(QStringLiteral("D:\\full\\a.txt")));
    ConnectableShare share(QStringLiteral("filesrv"), QStringLiteral("docs"), dir_.file(QStringLiteral("share")),
                           QStringLiteral("anna"), QStringLiteral("s#cret"));

    // The text "wrong@" is looked for again in the error box, which must not show it.
    const QString wrongFtp = saved(ckFTP, servers_->ftpAccess(QStringLiteral("wrong@example.org")));
    const QString sftp = saved(ckSFTP, SshdKeyAccess(servers_->sshd, servers_->sshKey, 10));
    const QString dav = saved(ckWebDAV, servers_->davAccess());
    const QString yandex = saved(ckYandex, PackYandexAccess({QStringLiteral("tester"), QStringLiteral("good-token"), 45000}));
    const int taskId = AddTask(cn_.get(), {{"name", "Remote"}});
    AddBackup(cn_.get(), taskId,
              {{"dtCreate", 45000},
               {"StoragePaths",
                places({remote(ckFTP, QStringLiteral("/pub/full"), wrongFtp), remote(ckSFTP, sshTree + QStringLiteral("/b/full"), sftp),
                        remote(ckWebDAV, QStringLiteral("/full"), dav), remote(ckYandex, QStringLiteral("/full"), yandex),
                        remote(ckLocal, QStringLiteral("\\\\filesrv\\docs\\full"), PackAccessParam(QStringLiteral("anna"), QStringLiteral("s#cret"))),
                        local(QStringLiteral("D:\\full"))})}});
    // With two volumes, v.zip also needs v.z01 beside it. The folder x.zip.d has ".zip" in its
    // name too, so replacing the first match in the path would look in the wrong folder.
    AddBackup(cn_.get(), taskId,
              {{"dtCreate", 45001}, {"IsArchive", 1}, {"VolumeCount", 2},
               {"StoragePaths", places({remote(ckSFTP, sshTree + QStringLiteral("/zips/x.zip.d/v.zip"), sftp),
                                        remote(ckWebDAV, QStringLiteral("/zips/x.zip.d/v.zip"), dav),
                                        remote(ckYandex, QStringLiteral("/zips/x.zip.d/v.zip"), yandex)})}});

    TBackupsModel list;
    BackupsPageRecorder page;
    const TTask t = task(taskId);
    // The 1 is no row count, as this task has two backups with nine places.
    ASSERT_EQ(RequeryBackups(list, t, 0, page), 1);
    const int loginsBefore = sshLogins();
    BoxRecorder boxes;
    // The expected marks split into "+++-++" for the plain copy (FTP, SFTP, WebDAV, Yandex, share,
    // local) and "++-" for the archive (SFTP, WebDAV, Yandex). The plus of the FTP place is just
    // its old state.
    CheckBackupLocations(list, t, page, {});

    // The refused FTP place keeps its row; the others are tested: the Yandex
    // folder is not there and its archive lacks the second volume. Both SFTP
    // places share one SSH login at the server.
    EXPECT_EQ(rowsState(list), QStringLiteral("+++-++++-")) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(sshLogins() - loginsBefore, 1) << servers_->sshd.log().toStdString();
    EXPECT_EQ(page.checkPage, QStringLiteral("JvCheckBackupPage1"));
    // One box reports the failed login and one closes the run; the size is asserted before the
    // boxes are indexed.
    ASSERT_EQ(boxes.boxes.size(), 2) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Error);
    EXPECT_FALSE(boxes.boxes[0].text.isEmpty());
    EXPECT_FALSE(boxes.boxes[0].text.contains(QStringLiteral("wrong@")));
    // With a failure the closing text says only that the check is done.
    EXPECT_EQ(boxes.boxes[1].kind, BoxKind::Info);
    EXPECT_EQ(boxes.boxes[1].text, QStringLiteral("Проверка резервных копий для задания \"Remote\" завершена."));

    // Every place but the refused one was tested (an untested row keeps its look).
    TStoragePlaceChecker checker;
    // The same run without the list gives the plain numbers: nine places less the refused one are
    // 8 tested, and the two Yandex places are the 2 inaccessible.
    const TBackupCheckOutcome out = CheckTaskBackupPlaces(cn_.get(), taskId, checker);
    EXPECT_EQ(out.tested, 8) << out.errorText.toStdString();
    EXPECT_EQ(out.inaccessible, 2);
    // A place whose folder on the way is gone is missing, not untested.
    QString error;
    EXPECT_EQ(checker.CheckStoragePlace(remote(ckSFTP, sshTree + QStringLiteral("/gone/full"), sftp), 0, 1, error), prMissing)
        << error.toStdString();

    // A task whose only place cannot be logged into: the error, nothing more.
    const int lone = AddTask(cn_.get(), {{"name", "Lone"}});
    AddBackup(cn_.get(), lone, {{"StoragePaths", places({remote(ckFTP, QStringLiteral("/pub/full"), wrongFtp)})}});
    ASSERT_EQ(RequeryBackups(list, task(lone), 0, page), 1);
    // Emptied so that the next count covers the second check alone.
    boxes.boxes.clear();
    CheckBackupLocations(list, task(lone), page, {});
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(rowsState(list), QStringLiteral("+"));
    // Page 1 came up above because places were missing; an untested place does not count as
    // missing, so this run ends on page 0.
    EXPECT_EQ(page.checkPage, QStringLiteral("JvCheckBackupPage0"));
}

// The preview's look runs with a cancel flag its clients watch (an SSH
// connection is then made step by step); unset, it finds what is there.
TEST_F(BackupPlacesServersTest, LookWithACancelFlagReachesTheServers)
{
    const QString sshTree = servers_->sshd.tree();
    makeFile(sshTree + QStringLiteral("/look/a.txt"));
    HandToServers(sshTree);
    makeFile(servers_->apache.tree() + QStringLiteral("/look/a.txt"));
    HandToServers(servers_->apache.tree());
    const struct {
        const char *name;
        int kind;
        QString path, access;
    } cases[] = {{"SFTP", ckSFTP, sshTree + QStringLiteral("/look/"), saved(ckSFTP, SshdKeyAccess(servers_->sshd, servers_->sshKey, 10))},
                 {"WebDAV", ckWebDAV, QStringLiteral("/look/"), saved(ckWebDAV, servers_->davAccess())}};
    const std::atomic<bool> cancel{false};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as true, so the later false proves that the look itself has set it.
        bool isEmpty = true;
        QString error;
        EXPECT_EQ(TObjectExistsCheck(c.path, false, c.kind, c.access, true, false).Run(isEmpty, error, &cancel), 1)
            << error.toStdString();
        EXPECT_FALSE(isEmpty);
        EXPECT_EQ(error, QString());
    }
}

} // namespace
