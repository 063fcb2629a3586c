/*
 * Drives the FTP client against live servers on loopback addresses, directly and through SOCKS
 * proxies, and against a scripted server that misbehaves on purpose. A test starts a server,
 * builds an access record, opens a session that applies it, and logs in before it does anything
 * else. Results are then compared from several sides: what the client returned, which commands
 * went out, what lies on disk, and what the trace log says. The trace log is found through a
 * global name, so an installation must be alive while it is read. The last test needs no server
 * and feeds reply lines straight to the parser.
 */
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/text/DateTime.h"
#include "remote/AccessStrings.h"
#include "remote/FTPListParsers.h"
#include "remote/FTPReply.h"
#include "remote/FTPSend.h"
#include "remote/RemoteClient.h"
#include "remote/SynapseFTP.h"
#include "foundation/net/SmtpMail.h"
#include "support/FtpServers.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include <sys/stat.h>
#include <utime.h>

namespace {

// Converted to std::string so that a failed comparison prints readable text.
std::string ftpStr(const QString &s) { return s.toStdString(); }

QString hostText(const QHostAddress &host) { return host.toString(); }

TFTPAccess accessFor(const QHostAddress &host, quint16 port, const QString &login, const QString &password)
{
    TFTPAccess a;
    a.Address = hostText(host);
    a.Port = QString::number(port);
    a.Login = login;
    a.Password = password;
    a.Timeout = 5;
    return a;
}

// A client configured from the access string, with every command and reply recorded.
struct FtpSession {
    // The client is declared before the list it reports into, and the destructor body closes the
    // connection while both still exist, so a command sent on closing can still be recorded.
    TFTPSend client;
    QStringList sent;
    explicit FtpSession(const TFTPAccess &access)
    {
        client.Timeout = 10000;
        SetSynapseFTPsettings(client, PackFTPAccess(access));
        // The callback holds this, so a session must stay at the address where it was built.
        // Replies are passed over: sent holds outgoing commands only, in order, which is why tests
        // may look at the neighbours of an entry.
        client.OnStatus = [this](bool response, const QString &value) {
            if (!response)
                sent << value;
        };
    }
    ~FtpSession() { SynapseFTP_CloseConnect(client); }
};

// A file that cannot be opened gives the same empty array as an empty file. Comparing with
// non-empty content therefore also proves that the file exists.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The fatal assertion needs a function returning void, and it leaves only this helper: after a
// failed open the calling test runs on, with the failure already recorded.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// An installation of its own while it lives: the trace log is its file.
struct TraceFile {
    // The installation is built from the directory, so the directory must be declared first.
    // Destruction runs the other way round and ends the installation while its directory is still
    // there.
    TestDir dir;
    TestInstallation installation{dir};
    // Opens the log anew on each call, so a test sees what has been written up to that moment. A
    // log that cannot be opened reads as empty text.
    QString text() const
    {
        QFile f(GV.TraceLogFileName);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

// Takes the first entry whose name matches exactly, including case, or returns null. The pointer
// leads into the given list and dies with it or when the list is filled again, so check and use it
// before the next listing.
const TNetRec *findEntry(const QList<TNetRec> &files, const QString &name)
{
    for (const TNetRec &rec : files)
        if (rec.Objectname == name)
            return &rec;
    return nullptr;
}

// The test parameter is the address the server listens on and the client connects to. The server
// is a fixture member and so outlives the sessions, which are locals of the test bodies.
class VsftpdTest : public ::testing::TestWithParam<const char *> {
protected:
    QHostAddress host() const { return QHostAddress(QString::fromLatin1(GetParam())); }
    void start(VsftpdOptions options = {})
    {
        options.host = host();
        // A failure here ends start() but not the test that called it; the server's log is added
        // to the message to show why.
        ASSERT_TRUE(server_.start(options)) << ftpStr(server_.log());
    }
    TFTPAccess access(const QString &password = QString()) const
    {
        // An empty password stands for the server's own, so this helper cannot be used to try
        // logging in with an empty one.
        return accessFor(host(), server_.port(), QStringLiteral("anonymous"),
                         password.isEmpty() ? server_.password() : password);
    }
    VsftpdServer server_;
};

} // namespace

// Checks both ends of a login. After the refusal the code must be 530, and the recorded PASS
// command must show asterisks in place of the password, since the same status text can reach a
// log.
TEST_P(VsftpdTest, RightAndWrongPassword)
{
    start();
    FtpSession wrong(access(QStringLiteral("wrong@example.org")));
    EXPECT_FALSE(wrong.client.Login());
    EXPECT_EQ(wrong.client.ResultCode, 530);
    EXPECT_TRUE(wrong.sent.contains(QStringLiteral("PASS ***"))) << ftpStr(wrong.sent.join('|'));
    EXPECT_FALSE(wrong.sent.join('|').contains(QStringLiteral("wrong@")));

    FtpSession right(access());
    ASSERT_TRUE(right.client.Login()) << ftpStr(GetFTPErrorString(right.client));
    EXPECT_TRUE(right.client.CanResume);
    // The hyphen after 211 marks the first line of a multi-line reply, so this shows that the
    // feature text was kept from its beginning.
    EXPECT_TRUE(right.client.MyFeat.startsWith(QStringLiteral("211-"))) << ftpStr(right.client.MyFeat);
    EXPECT_TRUE(right.client.NoOp());
}

TEST_P(VsftpdTest, TransfersListingRenameDatesAndDelete)
{
    start();
    const QString tree = server_.tree();
    TestDir local;
    // 300000 bytes plus the three of "end" make the 300003 expected in ALLO below. The distinct
    // tail makes a transfer that loses its last bytes show up in the comparison.
    const QByteArray payload = QByteArray(300000, 'x') + "end";
    const QString upload = local.write(QStringLiteral("up.bin"), payload);
    FtpSession s(access());
    TFTPSend &c = s.client;
    ASSERT_TRUE(c.Login()) << ftpStr(GetFTPErrorString(c));

    // Upload: ALLO and, as the server takes REST, "REST 0" before STOR.
    c.DirectFileName = upload;
    ASSERT_TRUE(c.StoreFile(tree + QStringLiteral("/a b.bin"), false)) << ftpStr(GetFTPErrorString(c));
    const qsizetype stor = s.sent.indexOf(QStringLiteral("STOR ") + tree + QStringLiteral("/a b.bin"));
    // The two checks below read the entries one and two places before STOR. indexOf gives -1 when
    // the command is absent, so this must be fatal to keep those indexes in range.
    ASSERT_GE(stor, 2);
    EXPECT_EQ(ftpStr(s.sent[stor - 1]), "REST 0");
    EXPECT_EQ(ftpStr(s.sent[stor - 2]), "ALLO 300003");
    EXPECT_EQ(fileBytes(tree + QStringLiteral("/a b.bin")), payload);

    ASSERT_TRUE(c.CreateDir(tree + QStringLiteral("/sub")));
    TFTPListClass listing;
    // List returns its error as text, with empty meaning success. Comparing with "" instead of
    // testing for emptiness puts the server's complaint into the failure message.
    ASSERT_EQ(ftpStr(listing.List(c, tree)), "");
    ASSERT_EQ(listing.Files.size(), 2);
    // This pointer and sub below lead into listing.Files, which is filled again near the end of
    // the test, so neither may be used after that.
    const TNetRec *file = findEntry(listing.Files, QStringLiteral("a b.bin"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->ObjectType, 2);
    EXPECT_EQ(file->Size, payload.size());
    EXPECT_EQ(ftpStr(file->Permission), "644");
    const TNetRec *sub = findEntry(listing.Files, QStringLiteral("sub"));
    ASSERT_TRUE(sub);
    // The type numbers seen in these tests are 1 for a folder, 2 for a file and 4 for a link.
    EXPECT_EQ(sub->ObjectType, 1);

    // Download into an existing file: replaced only when complete.
    const QString target = local.write(QStringLiteral("down.bin"), "old");
    c.DirectFileName = target;
    ASSERT_TRUE(c.RetrieveFile(tree + QStringLiteral("/a b.bin"), false)) << ftpStr(GetFTPErrorString(c));
    EXPECT_EQ(fileBytes(target), payload);
    // Puts the old content back, because the successful download has just replaced it. Only then
    // does the failed download below prove that an existing file is left alone.
    local.write(QStringLiteral("down.bin"), "old");
    EXPECT_FALSE(c.RetrieveFile(tree + QStringLiteral("/missing.bin"), false));
    EXPECT_EQ(fileBytes(target), QByteArray("old"));
    EXPECT_FALSE(GetFTPErrorString(c).isEmpty());
    EXPECT_TRUE(GetFTPErrorString(c).endsWith(QLatin1Char('.')));

    // Rename, size, dates, existence.
    ASSERT_TRUE(c.RenameFile(tree + QStringLiteral("/a b.bin"), tree + QStringLiteral("/sub/c.bin")));
    EXPECT_EQ(c.FileSize(tree + QStringLiteral("/sub/c.bin")), payload.size());
    // A size of -1 means that none could be had, which keeps a missing file apart from an empty
    // one of size 0.
    EXPECT_EQ(c.FileSize(tree + QStringLiteral("/sub/none")), -1);
    ::utime(QFile::encodeName(tree + QStringLiteral("/sub/c.bin")).constData(), nullptr);
    TDateTime modified = 0;
    QString error;
    GetModifiedDate(c, tree + QStringLiteral("/sub/c.bin"), modified, error);
    EXPECT_EQ(ftpStr(error), "");
    const QDateTime disk = QFileInfo(tree + QStringLiteral("/sub/c.bin")).lastModified();
    // TDateTime counts in days, so 2.0 / 86400 allows two seconds. The null pointer given to utime
    // above set the file to the present moment.
    EXPECT_NEAR(modified, FromQDateTime(disk), 2.0 / 86400);
    EXPECT_TRUE(FTPObjectExists(c, tree + QStringLiteral("/sub/c.bin"), error));
    EXPECT_FALSE(FTPObjectExists(c, tree + QStringLiteral("/sub/C.bin"), error)) << "case-sensitive server";
    EXPECT_FALSE(FTPObjectExists(c, tree + QStringLiteral("/sub/x.bin"), error));
    // Absence is an answer, not a failure: the checks above return false for missing names and
    // still leave the error empty.
    EXPECT_EQ(ftpStr(error), "");

    // An empty folder lists without error; a missing one gives the not-found text.
    ASSERT_TRUE(c.CreateDir(tree + QStringLiteral("/empty")));
    EXPECT_EQ(ftpStr(listing.List(c, tree + QStringLiteral("/empty"))), "");
    EXPECT_TRUE(listing.Files.isEmpty());
    // The path is passed with a trailing slash, while the expected text has the closing quote
    // directly after "nowhere". The message must therefore name the folder without the slash.
    const QString missing = listing.List(c, tree + QStringLiteral("/nowhere/"));
    EXPECT_TRUE(missing.contains(tree + QStringLiteral("/nowhere\""))) << ftpStr(missing);
}

// The doomed tree holds one link to a folder and one to a file, both leading to a second temporary
// directory. The links must go as entries of the tree, while the file they lead to keeps its
// content.
TEST_P(VsftpdTest, RecursiveDeleteRemovesLinksWithoutEnteringThem)
{
    start();
    const QString tree = server_.tree();
    TestDir outsideDir;
    const QString outside = outsideDir.write(QStringLiteral("keep/precious.txt"), "stay");
    writeFile(tree + QStringLiteral("/doomed/a.txt"), "a");
    writeFile(tree + QStringLiteral("/doomed/deep/b.txt"), "b");
    QFile::link(QFileInfo(outside).path(), tree + QStringLiteral("/doomed/deep/out"));
    QFile::link(outside, tree + QStringLiteral("/doomed/file-link"));
    // Done once the tree is complete, so that the files and links made above are part of what is
    // handed over.
    HandToServers(tree);

    FtpSession s(access());
    ASSERT_TRUE(s.client.Login());
    QString error;
    bool cancel = false;
    // The path ends in a slash here and has none in the second call below, so both spellings are
    // covered.
    SynapseFTPDeleteDirRecur(s.client, tree + QStringLiteral("/doomed/"), true, error, &cancel);
    EXPECT_EQ(ftpStr(error), "");
    EXPECT_FALSE(QFileInfo::exists(tree + QStringLiteral("/doomed")));
    // Checks the content and not just the existence, so an emptied file would fail too.
    EXPECT_EQ(fileBytes(outside), QByteArray("stay"));

    // A folder that is gone is no failure.
    SynapseFTPDeleteDirRecur(s.client, tree + QStringLiteral("/doomed"), true, error, &cancel);
    EXPECT_EQ(ftpStr(error), "");
}

// One folder in the middle refuses deletion. The entries beside it, a.txt and z, must still go,
// and the error must be reported at the end although the walk went on.
TEST_P(VsftpdTest, RecursiveDeleteGoesOnPastAFileItCannotDelete)
{
    if (!ServersRunAsNobody())
        GTEST_SKIP() << "needs a folder the server's account cannot change";
    start();
    const QString tree = server_.tree();
    writeFile(tree + QStringLiteral("/doomed/a.txt"), "a");
    writeFile(tree + QStringLiteral("/doomed/locked/x.txt"), "x");
    writeFile(tree + QStringLiteral("/doomed/z/z.txt"), "z");
    HandToServers(tree);
    // The server's account may not remove entries of this folder.
    ASSERT_EQ(::lchown(QFile::encodeName(tree + QStringLiteral("/doomed/locked")).constData(), 0, 0), 0);

    FtpSession s(access());
    ASSERT_TRUE(s.client.Login());
    QString error;
    // The cancel flag is optional: a null pointer means that the caller offers no way to stop the
    // walk.
    SynapseFTPDeleteDirRecur(s.client, tree + QStringLiteral("/doomed"), true, error, nullptr);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(tree + QStringLiteral("/doomed/a.txt")));
    EXPECT_FALSE(QFileInfo::exists(tree + QStringLiteral("/doomed/z")));
    EXPECT_TRUE(QFileInfo::exists(tree + QStringLiteral("/doomed/locked/x.txt")));
    // The folders above the file stay, without a try to remove them.
    EXPECT_FALSE(s.sent.contains(QStringLiteral("RMD ") + tree + QStringLiteral("/doomed/locked")));
    // QStringList::contains compares whole entries, so the RMD sent for /doomed/z does not count
    // as one for /doomed.
    EXPECT_FALSE(s.sent.contains(QStringLiteral("RMD ") + tree + QStringLiteral("/doomed")));

    // A set cancel flag stops before anything is deleted.
    bool cancel = true;
    writeFile(tree + QStringLiteral("/kept/k.txt"), "k");
    HandToServers(tree + QStringLiteral("/kept"));
    SynapseFTPDeleteDirRecur(s.client, tree + QStringLiteral("/kept"), true, error, &cancel);
    EXPECT_TRUE(QFileInfo::exists(tree + QStringLiteral("/kept/k.txt")));
}

TEST_P(VsftpdTest, ActiveModeAndAbortThenNoop)
{
    start();
    const QString tree = server_.tree();
    // At 8 MiB the file is far larger than the 512 KiB after which the transfer is aborted below,
    // so the abort falls in the middle of the data.
    writeFile(tree + QStringLiteral("/big.bin"), QByteArray(8 * 1024 * 1024, 'b'));
    HandToServers(tree);
    TFTPAccess a = access();
    a.IsPassiveMode = false;
    FtpSession s(a);
    TFTPSend &c = s.client;
    ASSERT_TRUE(c.Login());
    TFTPListClass listing;
    ASSERT_EQ(ftpStr(listing.List(c, tree)), "");
    ASSERT_EQ(listing.Files.size(), 1);
    // The address family decides the command. IPv6 needs EPRT, where 2 is the protocol number of
    // IPv6; IPv4 uses PORT with the address as four comma-separated bytes, followed by two bytes
    // for the port.
    const bool v6 = host().protocol() == QAbstractSocket::IPv6Protocol;
    EXPECT_TRUE(s.sent.join('|').contains(v6 ? QStringLiteral("EPRT |2|::1|") : QStringLiteral("PORT 127,0,0,1,")))
        << ftpStr(s.sent.join('|'));

    // Abort from the data socket's progress report, then the connection goes on.
    c.PassiveMode = true;
    TestDir local;
    c.DirectFileName = local.file(QStringLiteral("partial.bin"));
    qint64 seen = 0;
    // Sums the reported bytes whatever the reason of the report. Once 524288 is passed, each
    // further report calls Abort again, so Abort must bear being called more than once.
    c.DSock.OnStatus = [&](platform::TBlockSocket::StatusReason, qint64 bytes) {
        seen += bytes;
        if (seen > 512 * 1024)
            c.Abort();
    };
    EXPECT_FALSE(c.RetrieveFile(tree + QStringLiteral("/big.bin"), false));
    // The callback refers to seen, which is destroyed before the session because it was declared
    // later. Without this reset, closing the session could call into a variable that is gone.
    c.DSock.OnStatus = nullptr;
    // The target did not exist before, so an aborted download must leave no partial file behind.
    EXPECT_FALSE(QFileInfo::exists(local.file(QStringLiteral("partial.bin"))));
    // A late reply to the aborted transfer may still be waiting and be taken for the answer to the
    // first NOOP, so one failure is allowed. The next NOOP must succeed at once, which shows that
    // commands and replies are in step again.
    EXPECT_TRUE(c.NoOp() || c.NoOp());
    EXPECT_TRUE(c.NoOp());
}

TEST_P(VsftpdTest, PassiveAddressOfAnotherHostIsReplacedByTheControlPeer)
{
    if (host().protocol() == QAbstractSocket::IPv6Protocol)
        GTEST_SKIP() << "PASV is IPv4 only";
    VsftpdOptions options;
    options.pasvAddress = QStringLiteral("127.0.0.2"); // announced, but the data must go to the control peer
    start(options);
    // Created before the session, so that the line about the replaced address goes to this
    // installation's log.
    TraceFile trace;
    FtpSession s(access());
    ASSERT_TRUE(s.client.Login());
    EXPECT_TRUE(s.client.List(server_.tree(), false)) << ftpStr(GetFTPErrorString(s.client));
    EXPECT_EQ(ftpStr(s.client.DataIP), "127.0.0.1");
    EXPECT_EQ(ftpStr(s.client.SuccessIP), "127.0.0.1");
    EXPECT_TRUE(trace.text().contains(
        QStringLiteral("FTP: the passive data address 127.0.0.2 is not the server's; 127.0.0.1 is used instead")));
}

// Each test of the fixture runs twice, once over IPv4 and once over IPv6.
INSTANTIATE_TEST_SUITE_P(Hosts, VsftpdTest, ::testing::Values("127.0.0.1", "::1"));

namespace {
// Same pattern as the fixture above, but with a named account and other paths. This server shows
// its tree as the root, so the client says /dir/x where the disk has tree() + "/dir/x"; the tests
// above send full disk paths instead.
class PyFtpTest : public ::testing::TestWithParam<const char *> {
protected:
    QHostAddress host() const { return QHostAddress(QString::fromLatin1(GetParam())); }
    void start(PyFtpOptions options = {})
    {
        options.host = host();
        ASSERT_TRUE(server_.start(options)) << ftpStr(server_.log());
    }
    TFTPAccess access() const
    {
        return accessFor(host(), server_.port(), PyFtpServer::user(), PyFtpServer::password());
    }
    PyFtpServer server_;
};
} // namespace

TEST_P(PyFtpTest, MlsdAndAttributes)
{
    start();
    // The name holds a space and a non-ASCII letter, so splitting it at blanks or decoding it
    // wrongly would make the lookup below fail.
    writeFile(server_.tree() + QStringLiteral("/dir/f ä.txt"), "12345");
    QFile::link(server_.tree() + QStringLiteral("/dir/f ä.txt"), server_.tree() + QStringLiteral("/dir/lnk"));
    HandToServers(server_.tree());
    FtpSession s(access());
    TFTPSend &c = s.client;
    ASSERT_TRUE(c.Login()) << ftpStr(GetFTPErrorString(c));
    // FEAT is a multi-line reply: read whole, ResultString its last line.
    EXPECT_TRUE(c.MyFeat.contains(QStringLiteral("MLST")));
    // More than two line feeds means at least four lines. The next check also shows that no line
    // feed follows the last line.
    EXPECT_GT(c.MyFeat.count(QLatin1Char('\n')), 2);
    EXPECT_TRUE(c.MyFeat.endsWith(QStringLiteral("211 End FEAT."))) << ftpStr(c.MyFeat);

    TFTPListClass listing;
    ASSERT_EQ(ftpStr(listing.List(c, QStringLiteral("/dir"))), "");
    EXPECT_TRUE(s.sent.contains(QStringLiteral("MLSD /dir")));
    const TNetRec *file = findEntry(listing.Files, QStringLiteral("f ä.txt"));
    ASSERT_TRUE(file) << listing.Files.size();
    EXPECT_EQ(file->ObjectType, 2);
    EXPECT_EQ(file->Size, 5);
    EXPECT_EQ(ftpStr(file->Permission), "radfwmt"); // no UNIX.mode fact: the "perm" fact, lower case
    const TNetRec *link = findEntry(listing.Files, QStringLiteral("lnk"));
    if (link) // pyftpdlib lists a link as the file it leads to
        EXPECT_TRUE(link->ObjectType == 2 || link->ObjectType == 4);

    const TDateTime when = EncodeDateTime(2021, 3, 4, 5, 6, 7);
    // Mode and date are set in one call, which returns an error text or nothing. The mode is given
    // as octal digits in a string, so "600" must show up as 0600 on disk.
    EXPECT_EQ(ftpStr(SetAttrs_SynapseFTP(c, QStringLiteral("/dir/f ä.txt"), QStringLiteral("600"), when)), "");
    const QString onDisk = server_.tree() + QStringLiteral("/dir/f ä.txt");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(onDisk).constData(), &st), 0);
    // The mask drops the file type bits that st_mode carries beside the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    TDateTime back = 0;
    QString error;
    GetModifiedDate(c, QStringLiteral("/dir/f ä.txt"), back, error);
    EXPECT_EQ(ftpStr(error), "");
    // The value was set in whole seconds, so one second of tolerance, as a fraction of a day, is
    // enough.
    EXPECT_NEAR(back, when, 1.0 / 86400);
    EXPECT_FALSE(SetAttrs_SynapseFTP(c, QStringLiteral("/dir/none"), QStringLiteral("600"), 0).isEmpty());
}

TEST_P(PyFtpTest, RefusedRestartProbeSendsNoRest)
{
    PyFtpOptions options;
    options.refuseRest1 = true;
    start(options);
    TestDir local;
    FtpSession s(access());
    TFTPSend &c = s.client;
    ASSERT_TRUE(c.Login());
    EXPECT_FALSE(c.CanResume);
    // Forgets the commands of the login, because a REST sent there to probe the server would
    // otherwise be found by the check below.
    s.sent.clear();
    c.DirectFileName = local.write(QStringLiteral("x.txt"), "hello");
    // The second argument is true here, unlike in the other transfers, yet with CanResume false no
    // REST may precede STOR and the file must arrive whole.
    ASSERT_TRUE(c.StoreFile(QStringLiteral("/x.txt"), true)) << ftpStr(GetFTPErrorString(c));
    EXPECT_FALSE(s.sent.join('|').contains(QStringLiteral("REST"))) << ftpStr(s.sent.join('|'));
    EXPECT_EQ(fileBytes(server_.tree() + QStringLiteral("/x.txt")), QByteArray("hello"));
}

TEST_P(PyFtpTest, ArgumentsWithLineBreaksAreNeverSent)
{
    start();
    FtpSession s(access());
    TFTPSend &c = s.client;
    ASSERT_TRUE(c.Login());
    s.sent.clear();
    // A line break ends an FTP command, so sending this argument unchanged would delete /a and
    // then /b. The call must fail before anything is written to the connection.
    EXPECT_FALSE(c.DeleteFile(QStringLiteral("/a\r\nDELE /b")));
    EXPECT_FALSE(c.CreateDir(QStringLiteral("/a\nb")));
    EXPECT_FALSE(c.CreateDir(QStringLiteral("/a") + QChar(0) + QStringLiteral("b")));
    EXPECT_TRUE(s.sent.isEmpty()) << ftpStr(s.sent.join('|'));
    EXPECT_TRUE(GetFTPErrorString(c).contains(QStringLiteral("line break")));
    // Nothing was sent for the refused calls, so no reply is outstanding and the connection can
    // still be used.
    EXPECT_TRUE(c.NoOp());
}

INSTANTIATE_TEST_SUITE_P(Hosts, PyFtpTest, ::testing::Values("127.0.0.1", "::1"));

TEST(FTPThroughSocks, DanteVersionsFourAndFiveCarryControlAndData)
{
    VsftpdServer ftp;
    ASSERT_TRUE(ftp.start()) << ftpStr(ftp.log());
    // The proxy connects from another address: a data connection made
    // around it would come from a different address than the control
    // connection, which the server refuses (425).
    SocksProxy proxy;
    ASSERT_TRUE(proxy.startDante(QStringLiteral("127.0.0.3"))) << ftpStr(proxy.log());
    writeFile(ftp.tree() + QStringLiteral("/f.txt"), "via proxy");
    HandToServers(ftp.tree());
    // Both protocol versions go through the same running proxy, with a new session for each.
    for (const char *type : {"SOCKS5", "SOCKS4"}) {
        SCOPED_TRACE(type);
        TFTPAccess a = accessFor(QHostAddress::LocalHost, ftp.port(), QStringLiteral("anonymous"), ftp.password());
        a.ProxyHost = QStringLiteral("127.0.0.1");
        a.ProxyPort = QString::number(proxy.port());
        a.ProxyType = QString::fromLatin1(type);
        FtpSession s(a);
        ASSERT_TRUE(s.client.Login()) << ftpStr(GetFTPErrorString(s.client));
        EXPECT_EQ(ftpStr(s.client.Sock.RemoteIP()), "127.0.0.1");
        TFTPListClass listing;
        EXPECT_EQ(ftpStr(listing.List(s.client, ftp.tree())), "");
        EXPECT_EQ(listing.Files.size(), 1);
        // A new directory for each round, so a file fetched in the first round cannot make the
        // second one pass.
        TestDir local;
        s.client.DirectFileName = local.file(QStringLiteral("f.txt"));
        EXPECT_TRUE(s.client.RetrieveFile(ftp.tree() + QStringLiteral("/f.txt"), false)) << ftpStr(GetFTPErrorString(s.client));
        EXPECT_EQ(fileBytes(local.file(QStringLiteral("f.txt"))), QByteArray("via proxy"));
    }
}

TEST(FTPThroughSocks, MicrosocksWithUserAndPassword)
{
    PyFtpServer ftp;
    ASSERT_TRUE(ftp.start()) << ftpStr(ftp.log());
    SocksProxy proxy;
    ASSERT_TRUE(proxy.startMicrosocks(QStringLiteral("pu"), QStringLiteral("ppw"))) << ftpStr(proxy.log());
    // The FTP account is right in both rounds and only the proxy password differs, so the failed
    // login can come only from the proxy. That is why the error is looked up on the socket and not
    // in an FTP reply.
    for (const char *password : {"ppw", "wrong"}) {
        SCOPED_TRACE(password);
        TFTPAccess a = accessFor(QHostAddress::LocalHost, ftp.port(), PyFtpServer::user(), PyFtpServer::password());
        a.ProxyHost = QStringLiteral("127.0.0.1");
        a.ProxyPort = QString::number(proxy.port());
        a.ProxyUsername = QStringLiteral("pu");
        a.ProxyPassword = QString::fromLatin1(password);
        FtpSession s(a);
        // Wrapped in a QByteArray to compare the characters; == on two plain C strings would
        // compare their addresses.
        const bool right = QByteArray(password) == "ppw";
        ASSERT_EQ(s.client.Login(), right) << ftpStr(GetFTPErrorString(s.client));
        if (right)
            EXPECT_TRUE(s.client.List(QStringLiteral("/"), false)) << ftpStr(GetFTPErrorString(s.client));
        else
            EXPECT_TRUE(s.client.Sock.LastErrorDesc.contains(QStringLiteral("password")));
    }
}

// Hostile servers (the stand-in of tests/support): what a server says never
// takes the client outside its folder, its host or its bounds.
namespace {
struct HostileFtp {
    // Members are destroyed in reverse order: the session closes while the server still runs, and
    // the trace installation goes last. Keep this order when adding members.
    TraceFile trace;
    HostileFtpServer server;
    std::unique_ptr<FtpSession> session;
    // The mode picks the server's behaviour and extra passes it further arguments. The port is
    // known only after the server has started, so the session is made here and stays null if the
    // start fails.
    bool start(const QString &mode, const QStringList &extra = {})
    {
        if (!server.start(mode, extra))
            return false;
        session = std::make_unique<FtpSession>(
            accessFor(QHostAddress::LocalHost, server.port(), QStringLiteral("u"), QStringLiteral("p")));
        return true;
    }
    // Dereferences the session without a check, so it may be called only after start() has
    // returned true.
    TFTPSend &client() { return session->client; }
};
} // namespace

TEST(HostileFtp, ListedNamesWithPathPartsNeverLeaveTheFolderOfARecursiveDelete)
{
    HostileFtp h;
    ASSERT_TRUE(h.start(QStringLiteral("listing"))) << ftpStr(h.server.log());
    ASSERT_TRUE(h.client().Login()) << ftpStr(GetFTPErrorString(h.client()));
    QString error;
    SynapseFTPDeleteDirRecur(h.client(), QStringLiteral("/backup/old"), true, error, nullptr);
    EXPECT_EQ(ftpStr(error), "");
    // Taken from the server's side: these are the commands that arrived, whatever the client
    // reported about itself.
    const QStringList commands = h.server.commands();
    EXPECT_TRUE(commands.contains(QStringLiteral("DELE /backup/old/ok.txt"))) << ftpStr(commands.join('|'));
    EXPECT_TRUE(commands.contains(QStringLiteral("RMD /backup/old")));
    // A single LIST means that no listed name led the walk into another folder, and the next check
    // finds no ".." in any command.
    EXPECT_EQ(commands.filter(QStringLiteral("LIST")).size(), 1) << ftpStr(commands.join('|'));
    EXPECT_TRUE(commands.filter(QStringLiteral("..")).isEmpty()) << ftpStr(commands.join('|'));
    EXPECT_TRUE(h.trace.text().contains(QStringLiteral("Listing entry dropped, its name holds \"/\" or NUL: ../escape.txt")));
}

TEST(HostileFtp, RecursiveDeleteOfEndlessNestingStopsAtTheDepthBound)
{
    HostileFtp h;
    ASSERT_TRUE(h.start(QStringLiteral("nested"))) << ftpStr(h.server.log());
    ASSERT_TRUE(h.client().Login());
    QString error;
    SynapseFTPDeleteDirRecur(h.client(), QStringLiteral("/top"), true, error, nullptr);
    EXPECT_TRUE(error.contains(QString::number(kRemoteWalkMaxDepth))) << ftpStr(error);
    const QStringList commands = h.server.commands();
    // The start folder is listed as level 0, and then one folder for each level up to the bound.
    // With a bound of 3 that would be /top and three folders below it, so four listings.
    EXPECT_EQ(commands.filter(QStringLiteral("LIST ")).size(), kRemoteWalkMaxDepth + 1);
    EXPECT_TRUE(commands.filter(QStringLiteral("RMD")).isEmpty()) << "folders above a failure stay";
}

TEST(HostileFtp, EndlessRepliesFailTheCommandWithinBounds)
{
    // The time-out is 60 s while the login must fail within 30 s, so passing proves that the size
    // bound ended the reply and not the clock.
    struct Case {
        const char *mode;
        int timeoutMs;
        const char *error;
    } cases[] = {{"endless-line", 60000, "Reply refused: a line longer than 8192 bytes"},
                 {"endless-reply", 60000, "Reply refused: more than 2000 lines or 1048576 bytes"}};
    for (const Case &c : cases) {
        HostileFtp h;
        ASSERT_TRUE(h.start(QString::fromLatin1(c.mode))) << ftpStr(h.server.log());
        h.client().Timeout = c.timeoutMs;
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_FALSE(h.client().Login()) << c.mode;
        EXPECT_LT(elapsed.elapsed(), 30000) << c.mode;
        // No complete reply was ever taken in, so no code may be left standing.
        EXPECT_EQ(h.client().ResultCode, 0) << c.mode;
        EXPECT_TRUE(GetFTPErrorString(h.client()).contains(QString::fromLatin1(c.error)))
            << c.mode << ": " << ftpStr(GetFTPErrorString(h.client()));
        // The error must describe the flood without quoting it.
        EXPECT_LT(GetFTPErrorString(h.client()).size(), 1000) << c.mode;
    }
}

// What hostile servers do is told as it happened: a foreign host at the
// active-mode data port, a greeting trickling past the time-out, a mail
// server refusing the sender with a flood of lines.
TEST(HostileServers, TextsSayWhatHappened)
{
    struct Case {
        const char *what;
        // Each function sets up its own server and returns the final error text. If the set-up
        // fails it returns a text of its own with the server's log, which then fails the
        // comparison and shows the cause; a fatal assertion cannot be used in a function that
        // returns a value.
        std::function<QString()> error;
        QString expected;
    };
    const QList<Case> cases = {
        {"foreign data peer",
         [] {
             HostileFtp h;
             if (!h.start(QStringLiteral("port-other")) || !h.client().Login())
                 return QStringLiteral("no session: ") + h.server.log();
             h.client().PassiveMode = false;
             h.client().Timeout = 1500;
             // The result is not looked at, since the error text read next is what counts.
             h.client().List(QStringLiteral("/d"), false);
             return GetFTPErrorString(h.client());
         },
         QStringLiteral("The data connection from 127.0.0.2 was refused: only 127.0.0.1 may connect")},
        {"trickling greeting",
         [] {
             HostileFtp h;
             if (!h.start(QStringLiteral("drip")))
                 return QStringLiteral("no server: ") + h.server.log();
             // 1500 ms is the origin of the "1.5 s" in the expected text, so the two must be
             // changed together.
             h.client().Timeout = 1500;
             h.client().Login();
             return GetFTPErrorString(h.client());
         },
         QStringLiteral("No complete reply within 1.5 s")},
        {"flood of refusal lines",
         [] {
             TestDir dir;
             TestInstallation installation(dir);
             TestServer server;
             quint16 port = 0;
             QString maildir;
             if (!StartSmtpTestServer(server, QStringLiteral("plain"), {QStringLiteral("--reply"), QStringLiteral("MAIL=flood:200000")},
                                      port, maildir))
                 return QStringLiteral("no server: ") + server.log();
             SendMail_Indy(QStringLiteral("127.0.0.1"), port, QStringLiteral("Backup"), QStringLiteral("backup@example.org"),
                           QStringLiteral("Subject"), QStringLiteral("one@example.org"), QStringLiteral("Body"), QString(),
                           false, QString(), QString(), {});
             return SendMail_LastError;
         },
         QStringLiteral("5.7.1 Refused 5.7.1 Refused ... Error code: 550, Enhanced code: 5.7.1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString error = c.error();
        EXPECT_TRUE(error.contains(c.expected)) << ftpStr(error.left(2000));
        EXPECT_LT(error.size(), 2000);
        // A general time-out or disconnect message would hide the real cause, so neither wording
        // may appear.
        EXPECT_FALSE(error.contains(QLatin1String("timed out")) || error.contains(QLatin1String("Gracefully")))
            << ftpStr(error.left(2000));
    }
}

TEST(HostileFtp, PassiveAnswersNamingAnotherHostOrABadPort)
{
    {
        // Each half has its own block, so the first server and its trace installation are gone
        // before the second are made.
        HostileFtp h;
        ASSERT_TRUE(h.start(QStringLiteral("pasv-other"))) << ftpStr(h.server.log());
        ASSERT_TRUE(h.client().Login());
        EXPECT_TRUE(h.client().List(QStringLiteral("/d"), false)) << ftpStr(GetFTPErrorString(h.client()));
        EXPECT_EQ(ftpStr(h.client().DataIP), "127.0.0.1");
        EXPECT_EQ(h.client().FtpList.Lines.size(), 1);
        EXPECT_TRUE(h.trace.text().contains(QStringLiteral("FTP: the passive data address 127.0.0.2 is not the server's")));
    }
    {
        HostileFtp h;
        ASSERT_TRUE(h.start(QStringLiteral("pasv-port"))) << ftpStr(h.server.log());
        ASSERT_TRUE(h.client().Login());
        EXPECT_FALSE(h.client().List(QStringLiteral("/d"), false));
        EXPECT_TRUE(GetFTPErrorString(h.client()).contains(QStringLiteral("PASV reply refused")))
            << ftpStr(GetFTPErrorString(h.client()));
        // The bad port must be noticed when the PASV reply is read, before LIST goes out. Had LIST
        // been sent, its reply would be outstanding and the NOOP below could read that one
        // instead.
        EXPECT_FALSE(h.server.commands().contains(QStringLiteral("LIST /d"))) << "no transfer is asked for";
        EXPECT_TRUE(h.client().NoOp());
    }
}

TEST(HostileFtp, ListingOverTheLimitIsRefusedNotHeld)
{
    const qint64 saved = FTPListingLimit();
    // The function returns a reference, so the assignment changes the limit itself. 1 MiB is set
    // against the 4194304 bytes the server is asked to send, four times as much.
    FTPListingLimit() = 1024 * 1024;
    HostileFtp h;
    ASSERT_TRUE(h.start(QStringLiteral("big-listing"), {QStringLiteral("--listing-bytes"), QStringLiteral("4194304")}))
        << ftpStr(h.server.log());
    ASSERT_TRUE(h.client().Login());
    TFTPListClass listing;
    const QString error = listing.List(h.client(), QStringLiteral("/d"));
    FTPListingLimit() = saved;
    EXPECT_TRUE(error.contains(QStringLiteral("Listing refused: larger than 1048576 bytes"))) << ftpStr(error);
    EXPECT_TRUE(listing.Files.isEmpty());
    // The part received before the refusal must be released too, not merely left out of the
    // result.
    EXPECT_TRUE(h.client().DataStream.buffer().isEmpty());
    EXPECT_TRUE(h.client().NoOp());
}

TEST(HostileFtp, ListingInPiecesGivesTheEntriesOfTheWholeListing)
{
    // Pieces end inside a CR LF, a UTF-8 sequence and a line; the last line has no line end.
    // A name that is not UTF-8 in the last piece makes the whole listing read again in the ANSI code page.
    const QByteArray first = "total 3\r", second = "\n-rw-r--r-- 1 u g 5 Jan 02  2020 first.txt\r\n"
                                                   "lrwxrwxrwx 1 u g 9 Jan 02  2020 ln -> first.txt\r\n"
                                                   "-rw-r--r-- 1 u g 6 Jan 02  2020 f\xC3",
                     third = "\xA9.txt\r\n-rw-r--r--";
    // In the second round E9 is followed by a dot, which is not valid UTF-8, so the fault shows
    // only after the earlier pieces have been received.
    for (const QByteArray last : {QByteArray(" 1 u g 7 Jan 02  2020 last.txt"), QByteArray(" 1 u g 7 Jan 02  2020 caf\xE9.txt")}) {
        SCOPED_TRACE(last.toStdString());
        const QByteArrayList pieces = {first, second, third, last};
        QStringList extra;
        // Sent as hex digits, so that line breaks and half letters pass through the command line
        // unchanged.
        for (const QByteArray &piece : pieces)
            extra << QStringLiteral("--piece") << QString::fromLatin1(piece.toHex());
        HostileFtp h;
        ASSERT_TRUE(h.start(QStringLiteral("pieces"), extra)) << ftpStr(h.server.log());
        ASSERT_TRUE(h.client().Login());
        TFTPListClass listing;
        ASSERT_EQ(ftpStr(listing.List(h.client(), QStringLiteral("/d"))), "");
        const QStringList lines = DecodeListingLines(pieces.join());
        EXPECT_EQ(h.client().FtpList.Lines, lines);
        // The reference result: the joined bytes are decoded and parsed in one go, and a function
        // that says yes to any path stands in for asking the server about the link.
        const QList<TNetRec> whole =
            ParseUnixListing(lines, NowDT(), QStringLiteral("/d"), [](const QString &) { return true; });
        // Four entries come from five lines, because "total 3" describes none. Both sizes must be
        // checked before the loop, which indexes the two lists together.
        ASSERT_EQ(listing.Files.size(), 4);
        ASSERT_EQ(whole.size(), 4);
        for (qsizetype i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(ftpStr(listing.Files[i].Objectname), ftpStr(whole[i].Objectname));
            EXPECT_EQ(listing.Files[i].ObjectType, whole[i].ObjectType);
            EXPECT_EQ(listing.Files[i].Size, whole[i].Size);
            EXPECT_EQ(ftpStr(listing.Files[i].OriginalLine), ftpStr(whole[i].OriginalLine));
        }
        EXPECT_EQ(listing.Files[1].ObjectType, 4); // the link was probed once the listing was all there
        // Exactly one SIZE, for the link and with its full path; the plain files need no probe.
        EXPECT_EQ(h.server.commands().filter(QStringLiteral("SIZE")), QStringList{QStringLiteral("SIZE /d/ln")});
        // Only in the UTF-8 round is this name fixed. In the other round its two bytes are read in
        // the ANSI code page, and the comparison with the whole listing covers that.
        if (last.endsWith("last.txt"))
            EXPECT_EQ(ftpStr(listing.Files[2].Objectname), "f\xC3\xA9.txt");
    }
}

// Feeds lines one at a time, as they would arrive. "-12" and " 12" would pass as numbers in a
// lenient conversion but are not three digits, so such lines neither end a reply nor give a code;
// a hyphen after the code, as in "211-a", keeps the reply open until "211 end".
TEST(FTPReply, TheCodeIsExactlyThreeDigits)
{
    struct Case {
        QStringList lines;
        bool complete;
        int code;
    } cases[] = {{{QStringLiteral("220 ready")}, true, 220},
                 {{QStringLiteral("-12 x"), QStringLiteral("220 ok")}, true, 220},
                 {{QStringLiteral("-12 x"), QStringLiteral("-12 y")}, false, 0},
                 {{QStringLiteral("2a0 x"), QStringLiteral(" 12 y")}, false, 0},
                 {{QStringLiteral("211-a"), QStringLiteral("211-b"), QStringLiteral("211 end")}, true, 211}};
    for (const Case &c : cases) {
        TFTPReplyCollector reply;
        bool complete = false;
        // Only the answer for the last line is kept, so a case states whether the reply is
        // complete once all its lines are in.
        for (const QString &line : c.lines)
            complete = reply.Add(line);
        EXPECT_EQ(complete, c.complete) << ftpStr(c.lines.join('|'));
        EXPECT_EQ(reply.Code(), c.code) << ftpStr(c.lines.join('|'));
    }
}
