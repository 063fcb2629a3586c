/*
 * These tests delete backups and leftover Garbage rows whose files lie on real FTP and SFTP
 * servers, then look at the server's tree on the host and at the catalogue. A deletion goes either
 * through TDeleteBackupClass, from a row of Backups, or through DeleteGarbageFromDisk, which works
 * through the Garbage table. When the first cannot reach the server it leaves a Garbage row, and a
 * later run of the second completes the work. Files have to be handed to the server's user before
 * a deletion, which is why each test makes them through served or calls HandToServers itself.
 */
#include "DeletionFixture.h"

#include "remote/AccessStrings.h"
#include "restore/DeleteBackupClass.h"
#include "restore/GarbageWorker.h"
#include "catalogue/stores/NetPath.h"
#include "catalogue/stores/SavedConnections.h"
#include "foundation/stored/ConnectionLookup.h"
#include "foundation/text/StrUtils.h"
#include "platform/WindowMessages.h"
#include "support/FtpServers.h"
#include "support/SshServers.h"
#include "support/MessageSink.h"

namespace {

class FtpDeletionTest : public DeletionTest {
protected:
    void TearDown() override
    {
        // The lookup was installed for cn_, so it is cleared before the base class takes its own
        // state down.
        SetConnectionDataTypeLookup(nullptr);
        DeletionTest::TearDown();
    }
    void SetUp() override
    {
        DeletionTest::SetUp();
        task_ = AddTask(cn_.get(), {{"name", "Remote"}});
        ASSERT_TRUE(server_.start()) << server_.log().toStdString();
        // Remote places name a saved connection, whose kind the catalogue tells.
        InstallConnectionDataTypeLookup(cn_.get());
        // Places carry this reference in place of the login itself: a connection saved under id 7
        // gives "@7;". The access string behind it can then change without touching the places.
        reference_ = QStringLiteral("@%1;").arg(AddConnection(cn_.get(), ckFTP, access()));
    }
    // The port is read at the call, so after a restart of the server a new call gives a string for
    // the new port, while strings packed earlier still name the old one.
    QString access(const QString &password = PyFtpServer::password()) const
    {
        TFTPAccess a;
        a.Address = QStringLiteral("127.0.0.1");
        a.Port = QString::number(server_.port());
        a.Login = PyFtpServer::user();
        a.Password = password;
        a.Timeout = 5;
        return PackFTPAccess(a);
    }
    TStoragePath place(const QString &path) const
    {
        TStoragePath p;
        p.FullPath = path;
        p.TypePath = ckFTP;
        p.AccessParam = reference_;
        return p;
    }
    // As the backups list shows the place.
    QString shown(const QString &path) const { return GetNetPath(ckFTP, reference_, path, true); }
    // Reads the backup's row afresh, hands it over with the place as the list shows it, and keeps
    // the error text in error_ so that a failed expectation can print it. The tests take 1 as done
    // and 0 as not done.
    quint8 deleteBackup(int id, const QString &path)
    {
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(cn_.get(), QStringLiteral("SELECT * FROM Backups WHERE id=%1").arg(id), true, qr, true, false);
        TDeleteBackupClass d;
        const quint8 result = d.DeleteBackup(cn_.get(), *qr, shown(path), true, nullptr, true);
        error_ = d.Error;
        return result;
    }
    // A file in the server's tree, owned by the server's user.
    void served(const QString &path) const
    {
        // The whole tree is handed over again after each file, because makeFile may just have
        // added folders that the server's user must be able to empty.
        makeFile(server_.tree() + path);
        HandToServers(server_.tree());
    }

    PyFtpServer server_;
    QString reference_;
    int task_ = 0;
    QString error_;
};

TEST_F(FtpDeletionTest, FolderAndVolumesGoAndTheEmptyParentToo)
{
    served(QStringLiteral("/backups/full/a.txt"));
    served(QStringLiteral("/backups/full/sub/b.txt"));
    served(QStringLiteral("/zips/set.zip"));
    served(QStringLiteral("/zips/set.z01"));
    served(QStringLiteral("/zips/keep.txt"));
    // This folder is the only thing in /backups, so once it is deleted the parent is empty and has
    // to go as well.
    const int folder = AddBackup(cn_.get(), task_, {{"StoragePaths", places({place(QStringLiteral("/backups/full"))})},
                                                    {"FilesCount", 2}});
    // The place names set.zip alone; the count of 2 is what brings set.z01 into the deletion. The
    // neighbour keep.txt is in no set and keeps /zips from becoming empty.
    const int zip = AddBackup(cn_.get(), task_, {{"StoragePaths", places({place(QStringLiteral("/zips/set.zip"))})},
                                                 {"IsArchive", 1}, {"VolumeCount", 2}});

    ASSERT_EQ(deleteBackup(folder, QStringLiteral("/backups/full")), 1) << error_.toStdString();
    EXPECT_FALSE(QFileInfo::exists(server_.tree() + QStringLiteral("/backups")));
    EXPECT_EQ(deleteBackup(zip, QStringLiteral("/zips/set.zip")), 1) << error_.toStdString();
    EXPECT_EQ(QDir(server_.tree() + QStringLiteral("/zips")).entryList(QDir::Files), QStringList({"keep.txt"}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Garbage")), 0);
}

TEST_F(FtpDeletionTest, StoppedServerKeepsTheRowUntilTheWorkerFinishesIt)
{
    const int id = AddBackup(cn_.get(), task_, {{"StoragePaths", places({place(QStringLiteral("/b/full"))})},
                                                {"FilesCount", 1}});
    const QString savedShown = shown(QStringLiteral("/b/full"));
    server_.stop();
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn_.get(), QStringLiteral("SELECT * FROM Backups WHERE id=%1").arg(id), true, qr, true, false);
    TDeleteBackupClass d;
    // With the server stopped the result is 0 and the work moves to a Garbage row. The error text
    // is checked for the password because it is meant to be shown.
    EXPECT_EQ(d.DeleteBackup(cn_.get(), *qr, savedShown, true, nullptr, true), 0);
    EXPECT_TRUE(d.Error.startsWith(QStringLiteral("Error: "))) << d.Error.toStdString();
    EXPECT_FALSE(d.Error.contains(PyFtpServer::password()));
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Garbage")), 1);

    // Back again (on another port): the worker deletes the folder and the row.
    ASSERT_TRUE(server_.start());
    served(QStringLiteral("/b/full/x.txt"));
    // The Garbage row holds the reference and not a packed login. That is what lets the worker
    // reach the server on its new port after the saved connection is updated below.
    EXPECT_EQ(cli(QStringLiteral("SELECT AccessParam FROM Garbage")), reference_);
    // There is no WHERE clause, so each saved connection gets the new access string.
    RunSQLite(cn_.get(), QStringLiteral("UPDATE Connections SET AccessParam=") + InQuote(access()), true, false);
    std::atomic<bool> cancel{false};
    DeleteGarbageFromDisk(cn_.get(), QString(), nullptr, cancel);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Garbage")), 0);
    EXPECT_FALSE(QFileInfo::exists(server_.tree() + QStringLiteral("/b/full")));
}

TEST_F(FtpDeletionTest, RefusingHostIsTriedOncePerRun)
{
    served(QStringLiteral("/g/one.txt"));
    // The wrong password is packed straight into both rows, so they share one identical access
    // string and the worker can tell that the second row leads to the host that has just refused.
    const QString refused = access(QStringLiteral("wrong"));
    for (const char *path : {"/g/one.txt", "/g/two.txt"})
        AddGarbage(cn_.get(), {{"TypePath", 2}, {"ObjectType", 2}, {"fullpath", QString::fromLatin1(path)},
                               {"AccessParam", refused}, {"Attempts", 1}});
    MessageSink window;
    QStringList errors;
    // GarbageLastError is read while the message is being handled, so each processed row adds the
    // error that belongs to it.
    window.onMessage = [&errors](const MessageSink::Message &m) {
        if (m.msg == MESS_Garbage_Processed)
            errors << GarbageLastError();
    };
    std::atomic<bool> cancel{false};
    DeleteGarbageFromDisk(cn_.get(), QStringLiteral("all"), &window, cancel);
    const QString shortText = QStringLiteral("Не удалось установить соединение с FTP сервером \"127.0.0.1\"");
    // Both rows report an error, but only the first has details after the comma, from a real
    // attempt to log in. The second has the bare text, as the host was not asked again.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].startsWith(shortText + QStringLiteral(", "))) << errors[0].toStdString();
    EXPECT_EQ(errors[1], shortText);
    EXPECT_FALSE(errors[0].contains(QStringLiteral("wrong")));
    EXPECT_TRUE(QFileInfo::exists(server_.tree() + QStringLiteral("/g/one.txt")));
    // Each row began with one attempt and gains one, also the row whose host was not contacted: 2
    // + 2 = 4.
    EXPECT_EQ(count(QStringLiteral("SELECT SUM(Attempts) FROM Garbage")), 4);
}

TEST_F(DeletionTest, SftpLeftoversGoLinkByLinkAndVolumeByVolume)
{
    AsyncSshServer server;
    ASSERT_TRUE(server.start(QStringLiteral("tester"), QStringLiteral("pa#ss"))) << server.log().toStdString();
    const QString tree = server.tree();
    makeFile(tree + QStringLiteral("/old/full/a.txt"));
    makeFile(tree + QStringLiteral("/old/full/sub/b.txt"));
    makeFile(tree + QStringLiteral("/keep/k.txt"));
    // The link inside the doomed folder points to /keep. Deleting has to remove the link itself;
    // following it would take k.txt along, which is checked at the end.
    ASSERT_TRUE(QFile::link(tree + QStringLiteral("/keep"), tree + QStringLiteral("/old/full/link")));
    // The set has a gap: there is no set.z02. Deletion goes from set.zip to set.z01 and ends at
    // the missing volume, so set.z03 is expected to stay.
    for (const char *name : {"set.zip", "set.z01", "set.z03"})
        makeFile(tree + QStringLiteral("/arch/") + QLatin1String(name));
    HandToServers(tree);
    TSFTPAccess a;
    a.Address = QStringLiteral("127.0.0.1");
    a.Port = QString::number(server.port());
    a.Login = QStringLiteral("tester");
    a.Password = QStringLiteral("pa#ss");
    const QString access = PackSFTPAccess(a);
    const int folder = AddGarbage(cn_.get(), {{"TypePath", 3}, {"ObjectType", 1}, {"fullpath", QStringLiteral("/old/full/")},
                                              {"AccessParam", access}, {"Attempts", 1}});
    const int file = AddGarbage(cn_.get(), {{"TypePath", 3}, {"ObjectType", 2}, {"fullpath", QStringLiteral("/arch/set.zip")},
                                            {"AccessParam", access}, {"Attempts", 1}});
    // This row names the server's root, which also contains the two other leftovers. Deleting it
    // would make the checks on /keep and set.z03 fail.
    const int root = AddGarbage(cn_.get(), {{"TypePath", 3}, {"ObjectType", 1}, {"fullpath", QStringLiteral("/")},
                                            {"AccessParam", access}, {"Attempts", 1}});
    std::atomic<bool> cancel{false};
    DeleteGarbageFromDisk(cn_.get(), QStringLiteral("all"), nullptr, cancel);

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Garbage WHERE id IN (%1,%2)").arg(folder).arg(file)), 0);
    EXPECT_FALSE(QFileInfo::exists(tree + QStringLiteral("/old/full")));
    EXPECT_TRUE(QFileInfo::exists(tree + QStringLiteral("/keep/k.txt")));
    EXPECT_EQ(QDir(tree + QStringLiteral("/arch")).entryList(QDir::Files), QStringList({"set.z03"}));
    // The whole storage is never deleted: the row stays with an attempt more.
    EXPECT_EQ(count(QStringLiteral("SELECT Attempts FROM Garbage WHERE id=%1").arg(root)), 2);
    EXPECT_TRUE(QFileInfo::exists(tree + QStringLiteral("/keep")));
}

} // namespace
