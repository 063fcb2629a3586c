#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/QKError.h"
#include "platform/ssh/SftpClient.h"
#include "platform/ssh/SshClient.h"
#include "platform/ssh/SshKey.h"
#include "remote/AccessStrings.h"
#include "remote/SFTP.h"
#include "support/FtpServers.h"
#include "support/SshServers.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string sftpStr(const QString &s) { return s.toStdString(); }

void sftpWriteFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray sftpReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const TNetRec *sftpFind(const QList<TNetRec> &files, const QString &name)
{
    for (const TNetRec &rec : files)
        if (rec.Objectname == name)
            return &rec;
    return nullptr;
}

TSFTPAccess keyAccess(quint16 port, const QString &keyText, const QString &passPhrase)
{
    TSFTPAccess a;
    a.Address = QStringLiteral("127.0.0.1");
    a.Port = QString::number(port);
    a.Login = SshdServer::user();
    a.AuthType = saPrivateKey;
    a.PrivateKey = keyText;
    a.PrivateKeyPassword = passPhrase;
    a.Timeout = 10;
    return a;
}

TSFTPAccess passwordAccess(quint16 port, const QString &login, const QString &password)
{
    TSFTPAccess a;
    a.Address = QStringLiteral("127.0.0.1");
    a.Port = QString::number(port);
    a.Login = login;
    a.Password = password;
    return a;
}

// The four objects a caller prepares, configured from an access string.
struct SftpSession {
    platform::SshClient ssh;
    platform::SftpClient sftp{ssh};
    platform::KeyStore keys;
    TMyClass handler;
    explicit SftpSession(const QString &access)
    {
        handler.Attach(ssh);
        SetSFTPsettings(ssh, sftp, keys, access);
    }
    QString open()
    {
        QString error = ssh.Connect();
        return error.isEmpty() ? sftp.Initialize() : error;
    }
    ~SftpSession() { SFTP_CloseConnect(ssh, sftp); }
};

QStringList knownHostsLines()
{
    QStringList lines = QString::fromUtf8(sftpReadFile(KnownHostsFile())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines;
}

class SshdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        keyDir_ = dir_.path();
        ed25519_ = MakeSshKey(keyDir_, QStringLiteral("ed"), QStringLiteral("ed25519"), QStringLiteral("ed pass"));
        rsaPem_ = MakeSshKey(keyDir_, QStringLiteral("rsa"), QStringLiteral("rsa"), QStringLiteral("rsa pass"),
                             QStringLiteral("PEM"));
        ecdsa_ = MakeSshKey(keyDir_, QStringLiteral("ec"), QStringLiteral("ecdsa"), QString());
        ASSERT_FALSE(ed25519_.isEmpty() || rsaPem_.isEmpty() || ecdsa_.isEmpty());
        ASSERT_TRUE(server_.start({ed25519_ + QStringLiteral(".pub"), rsaPem_ + QStringLiteral(".pub"),
                                   ecdsa_ + QStringLiteral(".pub")}))
            << sftpStr(server_.log());
    }
    QString access(const QString &key, const QString &pass, int blockKB = 128)
    {
        TSFTPAccess a = keyAccess(server_.port(), ReadTextFile(key), pass);
        a.BlockSize = blockKB;
        return PackSFTPAccess(a);
    }
    TestDir dir_;
    TestInstallation installation_{dir_};
    QString keyDir_, ed25519_, rsaPem_, ecdsa_;
    SshdServer server_;
};

} // namespace

TEST(SFTPSettings, FallbacksBuffersAndBlockSizes)
{
    TestDir dir;
    TestInstallation installation(dir);
    SftpSession bare(QStringLiteral("SFTPAddress=example.org#AuthType=1#SFTPpassword="));
    EXPECT_EQ(bare.ssh.Port, 22);
    EXPECT_EQ(bare.ssh.TimeoutSeconds, 15);
    EXPECT_EQ(bare.sftp.ReadBlockSize, 128 * 1024);
    EXPECT_EQ(bare.sftp.WriteBlockSize, 128 * 1024);
    EXPECT_EQ(bare.ssh.SocketReceiveBuffer, 64 * 1024);
    EXPECT_EQ(bare.ssh.SocketSendBuffer, 640 * 1024);
    EXPECT_FALSE(bare.sftp.UseUnicode);
    EXPECT_EQ(bare.ssh.Authentication, platform::SshClient::AuthPassword);

    SftpSession set(QStringLiteral("SFTPAddress=h#SFTPport=2222#Timeout=7#AuthType=1#CodePage=UTF8#BlockSize=256#"
                                   "SocketBufferSize=256"));
    EXPECT_EQ(set.ssh.Port, 2222);
    EXPECT_EQ(set.ssh.TimeoutSeconds, 7);
    EXPECT_EQ(set.sftp.ReadBlockSize, 256 * 1024);
    EXPECT_EQ(set.ssh.SocketReceiveBuffer, 256 * 1024);
    EXPECT_EQ(set.ssh.SocketSendBuffer, 256 * 1024);
    EXPECT_TRUE(set.sftp.UseUnicode);

    // Any AuthType but "1" is a key login, also without a key: no key in the store then.
    SftpSession noKey(QStringLiteral("SFTPAddress=h#AuthType=#PrivateKey="));
    EXPECT_EQ(noKey.ssh.Authentication, platform::SshClient::AuthPublicKey);
    EXPECT_EQ(noKey.keys.Count(), 0);
    EXPECT_TRUE(noKey.ssh.PrivateKeyName.isEmpty());
}

TEST(SFTPSettings, PermissionsAndKeyImportErrors)
{
    EXPECT_EQ(Convert_SFTPPermissionToDec(0100754), QStringLiteral("754"));
    EXPECT_EQ(Convert_DecToSFTPPermission(QStringLiteral("640")), 0640u);
    EXPECT_THROW(Convert_DecToSFTPPermission(QStringLiteral("6a0")), QKError);
    EXPECT_THROW(Convert_DecToSFTPPermission(QStringLiteral("64")), QKError);

    platform::SshKey key;
    QString error;
    ApplyPrivateKey(key, QStringLiteral("PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\n"), QString(), error,
                    true);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Key.Import error: "))) << sftpStr(error);
    EXPECT_TRUE(error.contains(QStringLiteral("OpenSSH"))) << sftpStr(error);
    EXPECT_EQ(key.Name, kPrivateKeyClientName);
    ApplyPrivateKey(key, QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\ngarbage\n"), QString(), error, false);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Key.Import error: ")));
    EXPECT_FALSE(key.IsValid());
}

TEST_F(SshdTest, KeyLoginsAndAWrongPassPhrase)
{
    struct Case {
        QString key, pass;
    } cases[] = {{ed25519_, QStringLiteral("ed pass")}, {rsaPem_, QStringLiteral("rsa pass")}, {ecdsa_, QString()}};
    for (const Case &c : cases) {
        SftpSession s(access(c.key, c.pass));
        EXPECT_EQ(s.keys.Count(), 1);
        EXPECT_EQ(sftpStr(s.open()), "") << sftpStr(c.key) << sftpStr(server_.log());
        EXPECT_TRUE(s.sftp.Active());
        // Verify: the key survives being stored scrambled and a store takes it.
        platform::SshKey key;
        QString error;
        ApplyPrivateKey(key, ReadTextFile(c.key), c.pass, error, true);
        EXPECT_EQ(sftpStr(error), "");
    }

    SftpSession wrong(access(ed25519_, QStringLiteral("not the pass")));
    EXPECT_EQ(wrong.keys.Count(), 0);
    const QString error = wrong.open();
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(wrong.ssh.Connected());
    const QString trace = QString::fromUtf8(sftpReadFile(GV.TraceLogFileName));
    EXPECT_TRUE(trace.contains(QStringLiteral("SFTP: ApplyPrivateKey error: Key.Import error: "))) << sftpStr(trace);
    EXPECT_FALSE(trace.contains(QStringLiteral("not the pass")));
    EXPECT_FALSE(trace.contains(QStringLiteral("PRIVATE KEY")));
}

TEST_F(SshdTest, ListingLinksExistsAttributesAndRename)
{
    const QString tree = server_.tree();
    sftpWriteFile(tree + QStringLiteral("/dir/sub/in.txt"), "inner");
    sftpWriteFile(tree + QStringLiteral("/dir/File.txt"), "12345");
    ASSERT_EQ(::symlink("sub", QFile::encodeName(tree + QStringLiteral("/dir/to_sub")).constData()), 0);
    ASSERT_EQ(::symlink("File.txt", QFile::encodeName(tree + QStringLiteral("/dir/to_file")).constData()), 0);
    HandToServers(tree);

    SftpSession s(access(ecdsa_, QString()));
    ASSERT_EQ(sftpStr(s.open()), "");
    TSFTPListClass listing;
    ASSERT_EQ(sftpStr(listing.List(s.sftp, tree + QStringLiteral("/dir"))), "");
    ASSERT_EQ(listing.Files.size(), 4);
    const TNetRec *file = sftpFind(listing.Files, QStringLiteral("File.txt"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->ObjectType, 2);
    EXPECT_EQ(file->Size, 5);
    EXPECT_TRUE(file->OriginalLine.contains(QStringLiteral("File.txt")));
    const QDateTime mtime = QFileInfo(tree + QStringLiteral("/dir/File.txt")).lastModified();
    EXPECT_NEAR(file->Modified_date, FromQDateTime(mtime), 1.5 / 86400);
    EXPECT_EQ(sftpFind(listing.Files, QStringLiteral("sub"))->ObjectType, 1);
    EXPECT_EQ(sftpFind(listing.Files, QStringLiteral("to_sub"))->ObjectType, 3);
    EXPECT_EQ(sftpFind(listing.Files, QStringLiteral("to_file"))->ObjectType, 4);
    EXPECT_EQ(sftpFind(listing.Files, QStringLiteral("to_file"))->Size, 0);

    listing.SaveListingToFile(tree + QStringLiteral("/dir"));
    EXPECT_TRUE(QString::fromUtf8(sftpReadFile(GV.WorkPath + QStringLiteral("task_dir.txt")))
                    .startsWith(tree + QStringLiteral("/dir\r\n\r\n")));

    const QString missing = listing.List(s.sftp, tree + QStringLiteral("/nothing"));
    EXPECT_TRUE(missing.startsWith(QStringLiteral("OpenDirectory: (") + tree + QStringLiteral("/nothing), ")))
        << sftpStr(missing);

    QString error;
    EXPECT_TRUE(SFTPObjectExists(s.sftp, tree + QStringLiteral("/dir/File.txt"), error));
    EXPECT_TRUE(SFTPObjectExists(s.sftp, tree + QStringLiteral("/dir/sub/"), error));
    // The case differs and the server tells case apart: no such object.
    EXPECT_FALSE(SFTPObjectExists(s.sftp, tree + QStringLiteral("/dir/file.txt"), error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(SFTPObjectExists(s.sftp, tree + QStringLiteral("/gone/x"), error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("SFTPObjectExists.List: "))) << sftpStr(error);
    EXPECT_EQ(sftpStr(SFTPDirectoryExists(s.sftp, tree + QStringLiteral("/dir/"))), "");
    EXPECT_FALSE(SFTPDirectoryExists(s.sftp, tree + QStringLiteral("/dir/File.txt")).isEmpty());

    const TDateTime when = EncodeDateTime(2021, 3, 4, 5, 6, 7);
    EXPECT_EQ(sftpStr(SetAttrs_SFTP(s.sftp, tree + QStringLiteral("/dir/File.txt"), QStringLiteral("640"), when)), "");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(tree + QStringLiteral("/dir/File.txt")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(qint64(st.st_mtime), ToQDateTime(when).toSecsSinceEpoch());
    EXPECT_FALSE(SetAttrs_SFTP(s.sftp, tree + QStringLiteral("/dir/File.txt"), QStringLiteral("x40"), 0).isEmpty());

    EXPECT_EQ(sftpStr(s.sftp.Rename(tree + QStringLiteral("/dir/File.txt"), tree + QStringLiteral("/dir/R.txt"))), "");
    EXPECT_EQ(sftpReadFile(tree + QStringLiteral("/dir/R.txt")), "12345");
    EXPECT_EQ(sftpStr(s.sftp.MakeDirectory(tree + QStringLiteral("/dir/new"))), "");
    EXPECT_TRUE(QFileInfo(tree + QStringLiteral("/dir/new")).isDir());
}

TEST_F(SshdTest, TransfersAreByteIdenticalAtEveryBlockSize)
{
    const QString tree = server_.tree();
    QByteArray data(1300 * 1024 + 17, Qt::Uninitialized);
    QRandomGenerator gen(7);
    gen.fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
    const QString local = dir_.write(QStringLiteral("up.bin"), data);
    for (const int kb : kSFTPBlockSizes) {
        SftpSession s(access(ecdsa_, QString(), kb));
        ASSERT_EQ(sftpStr(s.open()), "");
        const QString remote = tree + QStringLiteral("/up_%1.bin").arg(kb);
        qint64 lastDone = 0;
        EXPECT_EQ(sftpStr(s.sftp.Upload(local, remote, [&](qint64 done, qint64) { return (lastDone = done), true; })),
                  "")
            << kb;
        EXPECT_EQ(lastDone, data.size());
        EXPECT_TRUE(sftpReadFile(remote) == data) << kb;
        const QString back = dir_.file(QStringLiteral("down_%1.bin").arg(kb));
        EXPECT_EQ(sftpStr(s.sftp.Download(remote, back)), "") << kb;
        EXPECT_TRUE(sftpReadFile(back) == data) << kb;
    }

    // A failed or stopped download leaves the earlier file as it was.
    SftpSession s(access(ecdsa_, QString()));
    ASSERT_EQ(sftpStr(s.open()), "");
    const QString earlier = dir_.write(QStringLiteral("earlier.bin"), "earlier");
    EXPECT_FALSE(s.sftp.Download(tree + QStringLiteral("/missing.bin"), earlier).isEmpty());
    EXPECT_FALSE(s.sftp.Download(tree + QStringLiteral("/up_128.bin"), earlier, [](qint64, qint64) { return false; })
                     .isEmpty());
    EXPECT_EQ(sftpReadFile(earlier), "earlier");
    EXPECT_EQ(QDir(dir_.path()).entryList({QStringLiteral("earlier*")}, QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(SshdTest, RecursiveDeleteRemovesLinksKeepsFailuresAndFoldersAbove)
{
    const QString tree = server_.tree();
    const QString outside = dir_.path() + QStringLiteral("/outside");
    sftpWriteFile(outside + QStringLiteral("/precious.txt"), "keep");
    sftpWriteFile(tree + QStringLiteral("/doomed/a.txt"), "a");
    sftpWriteFile(tree + QStringLiteral("/doomed/sub/b.txt"), "b");
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                        QFile::encodeName(tree + QStringLiteral("/doomed/sub/out")).constData()),
              0);
    const bool canLock = ServersRunAsNobody();
    if (canLock)
        sftpWriteFile(tree + QStringLiteral("/doomed/locked/x.txt"), "x");
    HandToServers(tree);
    ShareWithServers(outside);
    if (canLock) { // the server's account may not remove entries of this folder
        ASSERT_EQ(::lchown(QFile::encodeName(tree + QStringLiteral("/doomed/locked")).constData(), 0, 0), 0);
    }

    SftpSession s(access(ecdsa_, QString()));
    ASSERT_EQ(sftpStr(s.open()), "");
    QString error;
    SFTPDeleteDirRecur(s.sftp, tree + QStringLiteral("/doomed"), true, error, nullptr);
    EXPECT_EQ(sftpReadFile(outside + QStringLiteral("/precious.txt")), "keep");
    EXPECT_FALSE(QFileInfo::exists(tree + QStringLiteral("/doomed/a.txt")));
    EXPECT_FALSE(QFileInfo::exists(tree + QStringLiteral("/doomed/sub")));
    if (canLock) {
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(tree + QStringLiteral("/doomed/locked/x.txt")));
        EXPECT_TRUE(QFileInfo::exists(tree + QStringLiteral("/doomed")));
    } else {
        EXPECT_EQ(sftpStr(error), "");
        EXPECT_FALSE(QFileInfo::exists(tree + QStringLiteral("/doomed")));
    }
    // A folder that is not there needs no deleting; a set cancel flag deletes nothing.
    SFTPDeleteDirRecur(s.sftp, tree + QStringLiteral("/never"), true, error, nullptr);
    EXPECT_EQ(sftpStr(error), "");
    sftpWriteFile(tree + QStringLiteral("/kept/k.txt"), "k");
    HandToServers(tree + QStringLiteral("/kept"));
    bool cancel = true;
    SFTPDeleteDirRecur(s.sftp, tree + QStringLiteral("/kept"), true, error, &cancel);
    EXPECT_TRUE(QFileInfo::exists(tree + QStringLiteral("/kept/k.txt")));
}

TEST_F(SshdTest, HostKeyRecordedThenAChangedKeyIsRefusedBeforeLogin)
{
    {
        SftpSession s(access(ecdsa_, QString()));
        ASSERT_EQ(sftpStr(s.open()), "");
    }
    QStringList lines = knownHostsLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[127.0.0.1]:%1 ssh-ed25519 ").arg(server_.port())));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(KnownHostsFile()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    {
        SftpSession again(access(ecdsa_, QString()));
        ASSERT_EQ(sftpStr(again.open()), "");
    }
    EXPECT_EQ(knownHostsLines(), lines);
    EXPECT_TRUE(server_.log().contains(QStringLiteral("Accepted publickey"))) << sftpStr(server_.log());

    ASSERT_TRUE(server_.restartWithNewHostKey()) << sftpStr(server_.log());
    SftpSession s(access(ecdsa_, QString()));
    const QString error = s.open();
    EXPECT_TRUE(error.contains(QStringLiteral("has changed"))) << sftpStr(error);
    EXPECT_TRUE(error.contains(QStringLiteral("SHA256:")));
    EXPECT_TRUE(error.contains(KnownHostsFile()));
    EXPECT_TRUE(error.contains(QString::number(server_.port())));
    EXPECT_FALSE(s.ssh.Connected());
    EXPECT_EQ(knownHostsLines(), lines);
    // No key was offered to the server.
    EXPECT_FALSE(server_.log().contains(QStringLiteral("publickey"))) << sftpStr(server_.log());
}

// A server that adds a host key of another type (one the client would pick
// first) still shows the recorded key: the client asks for its type first.
// A server whose key of the recorded type is gone is still refused.
TEST_F(SshdTest, AnAddedHostKeyTypeLeavesTheRecordedKeyInUse)
{
    SshdServer rsaHost;
    ASSERT_TRUE(rsaHost.start({ecdsa_ + QStringLiteral(".pub")}, QStringLiteral("rsa"))) << sftpStr(rsaHost.log());
    const QString rsaAccess = PackSFTPAccess(keyAccess(rsaHost.port(), ReadTextFile(ecdsa_), QString()));
    {
        SftpSession s(rsaAccess);
        ASSERT_EQ(sftpStr(s.open()), "");
    }
    const QStringList lines = knownHostsLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[127.0.0.1]:%1 ssh-rsa ").arg(rsaHost.port()))) << sftpStr(lines[0]);

    ASSERT_TRUE(rsaHost.restartWithAddedHostKey(QStringLiteral("ed25519"))) << sftpStr(rsaHost.log());
    {
        SftpSession s(rsaAccess);
        EXPECT_EQ(sftpStr(s.open()), "");
    }
    EXPECT_EQ(knownHostsLines(), lines);

    ASSERT_TRUE(rsaHost.restartWithNewHostKey(QStringLiteral("ed25519"))) << sftpStr(rsaHost.log());
    SftpSession s(rsaAccess);
    EXPECT_TRUE(s.open().contains(QStringLiteral("has changed")));
    EXPECT_EQ(knownHostsLines(), lines);
}

TEST_F(SshdTest, ConcurrentFirstConnectionsLeaveOneWellFormedStore)
{
    AsyncSshServer other;
    ASSERT_TRUE(other.start(QStringLiteral("u"), QStringLiteral("p"))) << sftpStr(other.log());
    TSFTPAccess password;
    password.Address = QStringLiteral("127.0.0.1");
    password.Port = QString::number(other.port());
    password.Login = QStringLiteral("u");
    password.Password = QStringLiteral("p");
    const QString accesses[] = {access(ecdsa_, QString()), PackSFTPAccess(password)};
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            SftpSession s(accesses[i % 2]);
            if (!s.open().isEmpty())
                ++failures;
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    const QStringList lines = knownHostsLines();
    ASSERT_EQ(lines.size(), 2) << sftpStr(lines.join(QLatin1Char('\n')));
    for (const QString &line : lines)
        EXPECT_EQ(line.split(QLatin1Char(' ')).size(), 3) << sftpStr(line);
}

TEST(AsyncSshPasswords, RightAndWrongPassword)
{
    TestDir dir;
    TestInstallation installation(dir);
    AsyncSshServer server;
    ASSERT_TRUE(server.start(QStringLiteral("tester"), QStringLiteral("s3cret=x"))) << sftpStr(server.log());
    sftpWriteFile(server.tree() + QStringLiteral("/hello.txt"), "hi");
    HandToServers(server.tree());
    TSFTPAccess a = passwordAccess(server.port(), QStringLiteral("tester"), QStringLiteral("wrong"));
    {
        SftpSession s(PackSFTPAccess(a));
        const QString error = s.open();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(error.contains(QStringLiteral("wrong")));
    }
    a.Password = QStringLiteral("s3cret=x");
    SftpSession s(PackSFTPAccess(a));
    ASSERT_EQ(sftpStr(s.open()), "");
    TSFTPListClass listing;
    EXPECT_EQ(sftpStr(listing.List(s.sftp, QStringLiteral("/"))), "");
    ASSERT_TRUE(sftpFind(listing.Files, QStringLiteral("hello.txt")));
}

// Names are taken by their length: one holding NUL is dropped, never cut
// short to another file's name (which a recursive delete would then
// remove); a size past 2^63-1 refuses the listing, naming the field.
TEST(AsyncSshPasswords, CraftedNamesAndSizesOfAListing)
{
    TestDir dir;
    TestInstallation installation(dir);
    AsyncSshServer server;
    ASSERT_TRUE(server.start(QStringLiteral("tester"), QStringLiteral("pw"), true)) << sftpStr(server.log());
    sftpWriteFile(server.tree() + QStringLiteral("/crafted/nul"), "other");
    sftpWriteFile(server.tree() + QStringLiteral("/crafted/ok.txt"), "1");
    QDir().mkpath(server.tree() + QStringLiteral("/huge"));
    HandToServers(server.tree());
    SftpSession s(PackSFTPAccess(passwordAccess(server.port(), QStringLiteral("tester"), QStringLiteral("pw"))));
    ASSERT_EQ(sftpStr(s.open()), "");
    TSFTPListClass listing;
    ASSERT_EQ(sftpStr(listing.List(s.sftp, QStringLiteral("/crafted"))), "");
    QStringList names;
    for (const TNetRec &rec : listing.Files)
        names << rec.Objectname + QLatin1Char(' ') + QString::number(rec.Size);
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("nul 5"), QStringLiteral("ok.txt 1")}));

    EXPECT_EQ(sftpStr(listing.List(s.sftp, QStringLiteral("/huge"))),
              "Attribute \"size\" of \"big\" is not a size in 0..2^63-1");
    EXPECT_TRUE(listing.Files.isEmpty());
    // The session still serves after both.
    ASSERT_EQ(sftpStr(listing.List(s.sftp, QStringLiteral("/"))), "");
    EXPECT_TRUE(sftpFind(listing.Files, QStringLiteral("crafted")));
}
