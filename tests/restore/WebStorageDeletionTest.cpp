/*
 * Deletes backups and queued leftovers from running web storages, then checks both the server's
 * directory tree and the catalogue tables. The tests are parameterized by storage kind: SetUp
 * starts the matching server, adds a task and saves one connection, and the deletion code is given
 * only an "@id;" reference to it. Test files are written straight into tree(), removed through
 * deleteBackup or the garbage worker, and looked for again in the same tree. A server can be
 * stopped and started in mid-test, because startServer rewrites the configuration file and the
 * stored access string for the new port. The retry settings belong to the whole process, so they
 * are changed in SetUp and put back in TearDown.
 */
#include "DeletionFixture.h"

#include "catalogue/stores/NetPath.h"
#include "foundation/stored/ConnectionLookup.h"
#include "foundation/text/StrUtils.h"
#include "remote/AccessStrings.h"
#include "remote/WebDAV.h"
#include "remote/YandexDiskREST.h"
#include "restore/GarbageWorker.h"
#include "support/DavServers.h"
#include "support/FtpServers.h"
#include "catalogue/stores/SavedConnections.h"

namespace {

const QString kWebLogin = QStringLiteral("user");
// The space checks that the password survives packing and login unchanged; the stopped-server test
// also searches the error text for it.
const QString kWebPassword = QStringLiteral("pa ss");

// Backups and leftovers on the storages spoken to over HTTPS: Yandex Disk
// (its stand-in), WebDAV and Cloud Mail (both on apache). The place names a
// saved connection, as the task editor stores it.
class WebStorageDeletionTest : public DeletionTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        DeletionTest::SetUp();
        ASSERT_TRUE(ca_.ok()) << ca_.error().toStdString();
        cert_ = ca_.serverCertificate(QStringLiteral("web"), {QStringLiteral("other.localhost")});
        QFile conf(dir_.file(QStringLiteral("VarnokBackup.conf")));
        ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
        // The base text stays in memory because startServer builds the file from it again on a
        // restart. Appending to the file itself would leave the old port's endpoint line in place.
        settings_ = conf.readAll() + "ExtraCAFile=" + ca_.caFile().toUtf8() + "\n";
        savedDav_ = WebDAVRetrySettings();
        WebDAVRetrySettings().pauseMs = 1;
        WebDAVRetrySettings().openPauseMs = 1;
        savedYandex_ = YandexRetrySettings();
        YandexRetrySettings() = {1, 1, 1};
        task_ = AddTask(cn_.get(), {{"name", "Remote"}});
        InstallConnectionDataTypeLookup(cn_.get());
        // reference_ is still empty here, so startServer skips its UPDATE. The connection can be
        // added only afterwards, because access() packs the port that apache received when it
        // started.
        ASSERT_NO_FATAL_FAILURE(startServer());
        reference_ = QStringLiteral("@%1;").arg(AddConnection(cn_.get(), kind(), access()));
    }
    void TearDown() override
    {
        SetConnectionDataTypeLookup(nullptr);
        WebDAVRetrySettings() = savedDav_;
        YandexRetrySettings() = savedYandex_;
        DeletionTest::TearDown();
    }
    int kind() const { return GetParam(); }
    QString tree() const { return kind() == ckYandex ? yandex_.folder() + QStringLiteral("/disk") : apache_.tree(); }
    // Starts (or starts again, on another port) the kind's server and
    // points the saved connection or the installation at it.
    void startServer()
    {
        QByteArray settings = settings_;
        if (kind() == ckYandex) {
            quint16 port = 0;
            ASSERT_TRUE(StartYandexStandIn(yandex_, cert_, tree(), port)) << yandex_.log().toStdString();
            // The Yandex access string carries no address, so a new port reaches the client
            // through the configuration file. For apache the port travels inside access() instead.
            settings += "YandexDiskEndpoint=127.0.0.1:" + QByteArray::number(port) + "\n";
        } else {
            ASSERT_TRUE(apache_.start(cert_.certFile, cert_.keyFile, kWebLogin, kWebPassword)) << apache_.log().toStdString();
        }
        dir_.write(QStringLiteral("VarnokBackup.conf"), settings);
        // Rewrites every saved connection, which suits a fixture that adds just one. Places and
        // garbage rows keep the same "@id;" reference and so follow the server to its new port.
        if (!reference_.isEmpty())
            RunSQLite(cn_.get(), QStringLiteral("UPDATE Connections SET AccessParam=") + InQuote(access()), true, false);
    }
    void stopServer() { kind() == ckYandex ? yandex_.stop() : apache_.stop(); }
    QString access() const
    {
        if (kind() == ckYandex)
            return PackYandexAccess({QStringLiteral("tester"), QStringLiteral("good-token"), 45000});
        TWebDAVAccess a;
        a.Address = QStringLiteral("127.0.0.1");
        a.Port = QString::number(apache_.port());
        a.Login = kWebLogin;
        a.Password = kWebPassword;
        a.Timeout = 5;
        return PackWebDAVAccess(a);
    }
    TStoragePath place(const QString &path) const
    {
        TStoragePath p;
        p.FullPath = path;
        p.TypePath = kind();
        p.AccessParam = reference_;
        return p;
    }
    // Returns what DeleteBackup returns, 1 for success and 0 for failure in these tests, and
    // leaves its message in error_ for the assertions.
    quint8 deleteBackup(int id, const QString &path)
    {
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(cn_.get(), QStringLiteral("SELECT * FROM Backups WHERE id=%1").arg(id), true, qr, true, false);
        TDeleteBackupClass d;
        const quint8 result = d.DeleteBackup(cn_.get(), *qr, GetNetPath(kind(), reference_, path, true), true, nullptr, true);
        error_ = d.Error;
        return result;
    }
    void served(const QString &path) const
    {
        makeFile(tree() + path);
        HandToServers(tree());
    }
    QStringList filesIn(const QString &folder) const { return QDir(tree() + folder).entryList(QDir::Files); }
    void runWorker()
    {
        // The flag is never set, so the worker is not cancelled and the call covers one complete
        // pass over the queue.
        std::atomic<bool> cancel{false};
        DeleteGarbageFromDisk(cn_.get(), QStringLiteral("all"), nullptr, cancel);
    }

    TestCA ca_;
    TestCA::Server cert_;
    QByteArray settings_;
    WebDAVRetries savedDav_;
    YandexRetries savedYandex_;
    ApacheDavServer apache_;
    TestServer yandex_;
    QString reference_;
    int task_ = 0;
    QString error_;
};

TEST_P(WebStorageDeletionTest, FolderAndArchiveVolumesGoFromTheServer)
{
    // Cyrillic letters, spaces and '#' must be escaped in a request address. A bare '#' would
    // start the fragment and cut the path off after "Docs копия ".
    const QString folder = QStringLiteral("/backups/Docs копия #1/full");
    served(folder + QStringLiteral("/a.txt"));
    served(folder + QStringLiteral("/sub/b 2.txt"));
    for (const char *name : {"/zips/set.zip", "/zips/set.z01", "/zips/keep.txt"})
        served(QString::fromLatin1(name));
    const int full = AddBackup(cn_.get(), task_, {{"StoragePaths", places({place(folder)})}, {"FilesCount", 2}});
    const int zip = AddBackup(cn_.get(), task_, {{"StoragePaths", places({place(QStringLiteral("/zips/set.zip"))})},
                                                 {"IsArchive", 1}, {"VolumeCount", 2}});

    ASSERT_EQ(deleteBackup(full, folder), 1) << error_.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tree() + folder));
    EXPECT_TRUE(QFileInfo::exists(tree() + QStringLiteral("/backups")));
    EXPECT_EQ(deleteBackup(zip, QStringLiteral("/zips/set.zip")), 1) << error_.toStdString();
    // VolumeCount 2 stands for set.zip and set.z01. The unrelated file in the same folder must
    // survive.
    EXPECT_EQ(filesIn(QStringLiteral("/zips")), QStringList({"keep.txt"}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Garbage")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Backups")), 0);
}

TEST_P(WebStorageDeletionTest, StoppedServerKeepsTheRowsUntilTheWorkerFinishesThem)
{
    const int id = AddBackup(cn_.get(), task_, {{"StoragePaths", places({place(QStringLiteral("/b/full"))})},
                                                {"FilesCount", 1}});
    AddGarbage(cn_.get(), {{"TypePath", kind()}, {"ObjectType", otFile}, {"fullpath", QStringLiteral("/arch/set.zip")},
                           {"AccessParam", reference_}, {"Attempts", 1}});
    stopServer();
    // The deletion fails, yet the backup row goes and a garbage row takes over the folder. With
    // the archive queued above, that makes the two rows counted below.
    EXPECT_EQ(deleteBackup(id, QStringLiteral("/b/full")), 0);
    EXPECT_TRUE(error_.startsWith(QStringLiteral("Error: "))) << error_.toStdString();
    EXPECT_FALSE(error_.contains(kWebPassword) || error_.contains(QStringLiteral("good-token"))) << error_.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Backups")), 0);
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Garbage")), 2);
    // The sum is read first, so the test does not depend on how many attempts the new row starts
    // with. Two failed rows add one each, hence attempts + 2.
    const int attempts = count(QStringLiteral("SELECT SUM(Attempts) FROM Garbage"));
    runWorker();
    EXPECT_EQ(count(QStringLiteral("SELECT SUM(Attempts) FROM Garbage")), attempts + 2);

    // Back again: the worker deletes the folder, the archive with its
    // numbered volumes up to the first gap, and both rows.
    ASSERT_NO_FATAL_FAILURE(startServer());
    served(QStringLiteral("/b/full/x.txt"));
    // There is no set.z02: the worker removes set.zip and set.z01, finds the gap and leaves
    // set.z03 behind.
    for (const char *name : {"/arch/set.zip", "/arch/set.z01", "/arch/set.z03"})
        served(QString::fromLatin1(name));
    runWorker();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Garbage")), 0);
    EXPECT_FALSE(QFileInfo::exists(tree() + QStringLiteral("/b/full")));
    EXPECT_EQ(filesIn(QStringLiteral("/arch")), QStringList({"set.z03"}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, WebStorageDeletionTest, ::testing::Values(int(ckYandex), int(ckWebDAV), int(ckCloudMail)),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return info.param == ckYandex ? "YandexDisk" : info.param == ckWebDAV ? "WebDAV" : "CloudMail";
                         });

} // namespace
