#include "foundation/text/DateTime.h"
#include "remote/AccessStrings.h"
#include "remote/WebDAV.h"
#include "remote/WebDAVXml.h"
#include "ProxySetting.h"
#include "support/DavServers.h"
#include "support/FtpServers.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TestCA.h"
#include "support/TestInstallation.h"
#include "support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// A UTF-8 std::string can be streamed into a gtest message and compared with a plain literal.
std::string davStr(const QString &s) { return s.toStdString(); }

// Settings for a login with a password. AuthType keeps its default here, while useStandIn sets it
// to OAuth and gives a token.
QString davAccess(quint16 port, const QString &login, const QString &password)
{
    TWebDAVAccess a;
    a.Address = QStringLiteral("127.0.0.1");
    a.Port = QString::number(port);
    a.Login = login;
    a.Password = password;
    a.Timeout = 5;
    return PackWebDAVAccess(a);
}

// A file that cannot be opened gives the same empty array as an empty file, so a test that must
// tell the two apart has to check existence as well.
QByteArray davFileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The test CA trusted through the installation; short pauses between tries.
class WebDAVClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ca_.ok()) << davStr(ca_.error());
        cert_ = ca_.serverCertificate(QStringLiteral("dav"), {QStringLiteral("other.localhost")});
        // client_ is a member and already constructed at this point, so a client that read the CA
        // path in its constructor would miss this setting.
        dir_.write(QStringLiteral("VarnokBackup.conf"), "[Settings]\nExtraCAFile=" + ca_.caFile().toUtf8() + "\n");
        // WebDAVRetrySettings() gives a reference to settings shared by the whole process. The
        // copy lets TearDown put them back, otherwise the short pauses would carry over into later
        // tests.
        saved_ = WebDAVRetrySettings();
        WebDAVRetrySettings().pauseMs = 20;
        WebDAVRetrySettings().openPauseMs = 10;
    }
    void TearDown() override { WebDAVRetrySettings() = saved_; }

    void startApache()
    {
        // A failed ASSERT leaves just this helper, not the test that called it. The password
        // contains a blank, so packing and login must both keep it intact.
        ASSERT_TRUE(apache_.start(cert_.certFile, cert_.keyFile, QStringLiteral("user"), QStringLiteral("pa ss")))
            << davStr(apache_.log());
        // Comes after the start because the settings need the port of the running server.
        client_.SetWebDAVSettings(davAccess(apache_.port(), QStringLiteral("user"), QStringLiteral("pa ss")));
    }
    // A file in the served tree, handed to the server.
    void serve(const QString &name, const QByteArray &data)
    {
        // The name may hold subfolders: mkpath makes the missing ones, so "z/s/t/c.txt" needs no
        // preparation.
        const QString path = apache_.tree() + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        f.close();
        // Done after the file is closed and for the whole tree, so that folders just made by
        // mkpath are covered along with the file.
        HandToServers(apache_.tree());
    }
    // The python stand-in with the WebDAV handlers; its base port.
    quint16 startStandIn(TestServer &server, const QStringList &extra = {})
    {
        // Picked before the start, since the same number goes into the script's arguments, into
        // the start call and back to the caller.
        const quint16 port = TestServer::FreePort();
        const QStringList args{SupportScript(QStringLiteral("https_test_server.py")), QStringLiteral("--port"),
                               QString::number(port), QStringLiteral("--cert"), cert_.certFile, QStringLiteral("--key"),
                               cert_.keyFile, QStringLiteral("--handlers"),
                               SupportScript(QStringLiteral("dav_standin_handlers.py")), QStringLiteral("--requests"),
                               server.folder() + QStringLiteral("/requests.jsonl")};
        // EXPECT and not ASSERT, because ASSERT can be used only in functions that return void.
        // The port is therefore returned even when the start failed. The extra arguments go last
        // and carry the "--fault" rules of a test.
        EXPECT_TRUE(server.start(PythonProgram(), args + extra, port, QStringLiteral("READY"))) << davStr(server.log());
        return port;
    }
    // The client set to the stand-in on port, with an OAuth token "tok123".
    void useStandIn(quint16 port)
    {
        TWebDAVAccess a;
        a.Address = QStringLiteral("127.0.0.1");
        a.Port = QString::number(port);
        a.AuthType = QStringLiteral("OAuth");
        a.Token = QStringLiteral("tok123");
        client_.SetWebDAVSettings(PackWebDAVAccess(a));
    }
    // Reads the record again at each call, so the result holds what was requested up to then. Call
    // it after the requests to be counted.
    static QList<QJsonObject> requestsOf(const TestServer &server)
    {
        return ReadJsonLines(server.folder() + QStringLiteral("/requests.jsonl"));
    }

    // The order of these members matters: installation_ is built from dir_, so dir_ must be
    // declared first and is then destroyed after it. client_ stands last and goes before the
    // server it talks to.
    TestDir dir_;
    TestInstallation installation_{dir_};
    TestCA ca_;
    TestCA::Server cert_;
    WebDAVRetries saved_;
    ApacheDavServer apache_;
    TWebDAVClient client_;
};

} // namespace

// Each name has a character with a meaning of its own in a URL: "#" starts a fragment and "%" an
// escape. They must be encoded in the request and decoded from the reply to match the names on
// disk.
TEST_F(WebDAVClientTest, ListsNamesWithBlanksHashPercentAndCyrillicFromApache)
{
    startApache();
    serve(QStringLiteral("a b/x #1.txt"), "12345");
    serve(QStringLiteral("a b/100%.txt"), "1");
    serve(QStringLiteral("a b/Папка/Файл.txt"), "");
    int code = 0;
    ASSERT_EQ(client_.List(QStringLiteral("/a b/"), code), QString());
    // 207 Multi-Status is the normal success code of a WebDAV listing, not 200.
    EXPECT_EQ(code, 207);
    // A map sorts by name, so the comparison below does not depend on the order in which the
    // server lists the folder.
    QMap<QString, TNetRec> byName;
    for (const TNetRec &rec : client_.Files)
        byName[rec.Objectname] = rec;
    ASSERT_EQ(byName.keys(), (QStringList{QStringLiteral("100%.txt"), QStringLiteral("x #1.txt"), QStringLiteral("Папка")}));
    // Type 2 marks a file and type 1 a folder, as the two entries show.
    EXPECT_EQ(byName[QStringLiteral("x #1.txt")].ObjectType, 2);
    EXPECT_EQ(byName[QStringLiteral("x #1.txt")].Size, 5);
    // A loose bound, since the time of writing is not recorded here. It fails if the date is left
    // at zero.
    EXPECT_GT(byName[QStringLiteral("x #1.txt")].Modified_date, 40000);
    EXPECT_EQ(byName[QStringLiteral("Папка")].ObjectType, 1);
    EXPECT_EQ(byName[QStringLiteral("Папка")].Size, 0);
    EXPECT_TRUE(client_.OriginalListingFiles.contains("multistatus"));

    client_.SaveListingToFile(QStringLiteral("/a b/"));
    const QByteArray dump = davFileBytes(ListingDumpPath());
    EXPECT_TRUE(dump.startsWith("/a b/\r\n\r\n<?xml")) << dump.left(40).constData();

    // Properties and existence, files and folders, through the encoded path.
    qint64 size = 0;
    TDateTime date = 0;
    EXPECT_EQ(client_.GetFileProperties(QStringLiteral("/a b/Папка/Файл.txt"), size, date, code), QString());
    EXPECT_EQ(size, 0);
    EXPECT_EQ(client_.GetFileSize(QStringLiteral("/a b/100%.txt"), size), QString());
    EXPECT_EQ(size, 1);
    // A folder has size -1 here, although List gave the same folder Size 0. That keeps it apart
    // from the empty file above, whose size is a real 0.
    EXPECT_EQ(client_.GetFileProperties(QStringLiteral("/a b/Папка"), size, date, code), QString());
    EXPECT_EQ(size, -1);
    QString error;
    EXPECT_TRUE(client_.WebDAVObjectExists(QStringLiteral("/a b/x #1.txt"), error));
    // Absence is false with an empty error, so a caller can tell a missing object from a request
    // that failed.
    EXPECT_FALSE(client_.WebDAVObjectExists(QStringLiteral("/a b/x "), error));
    EXPECT_EQ(error, QString());
    // The name stops at no "#": "x " is not there, "x #1.txt" is.
    EXPECT_FALSE(client_.WebDAVObjectExists(QStringLiteral("/a b/x"), error));

    // Listing a missing folder tells the code.
    EXPECT_TRUE(client_.List(QStringLiteral("/none/"), code).startsWith(QStringLiteral("WebDAVClient.List, ResponseCode: 404")));
}

// The steps build on each other: the folders made first take the upload, the renamed file is the
// one deleted later, and the log at the end is read for the order of the requests.
TEST_F(WebDAVClientTest, TransfersFoldersRenameAndDeleteAgainstApache)
{
    startApache();
    // 3 MiB + 17 is 3145745 bytes, an odd number, so a transfer in blocks of an even size has to
    // end with a short one. Random bytes include zeros and line ends, which would expose handling
    // as text.
    QByteArray data(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (char &c : data)
        c = char(QRandomGenerator::global()->bounded(256));
    const QString local = dir_.write(QStringLiteral("up.bin"), data);

    int code = 0;
    EXPECT_EQ(client_.ForceFolder(QStringLiteral("/n1/н 2/"), code), QString());
    // 27 is the length of the expected prefix. The rest of the message is left out and the code
    // checked by itself: 405 is the answer to creating a folder that exists, which ForceFolder
    // accepts and CreateFolder reports.
    EXPECT_EQ(client_.CreateFolder(QStringLiteral("/n1"), code).left(27), QStringLiteral("CreateFolder, ResponseCode:"));
    EXPECT_EQ(code, 405);
    EXPECT_EQ(client_.ForceFolder(QStringLiteral("/n1/н 2"), code), QString()); // over 405s
    // The root exists already, yet this reports 201 and no error, unlike the 405 for /n1 above.
    EXPECT_EQ(client_.CreateFolder(QStringLiteral("/"), code), QString());
    EXPECT_EQ(code, 201);

    qint64 lastWritten = 0;
    // The count is a running total and not the size of a piece, which is why the last value must
    // equal the size of the file. The last argument of the upload is the number of tries.
    const TProgressEvent progress = [&](QObject *, TWorkMode mode, qint64 count) {
        EXPECT_EQ(mode, wmWrite);
        lastWritten = count;
    };
    ASSERT_EQ(client_.UploadWebDAV(local, QStringLiteral("/n1/н 2/f #1.bin"), progress, 2), QString());
    EXPECT_EQ(lastWritten, data.size());
    EXPECT_EQ(davFileBytes(apache_.tree() + QStringLiteral("/n1/н 2/f #1.bin")), data);

    const QString back = dir_.file(QStringLiteral("back.bin"));
    ASSERT_EQ(client_.DownloadWebDAV(QStringLiteral("/n1/н 2/f #1.bin"), back, nullptr, 2), QString());
    EXPECT_EQ(davFileBytes(back), data);

    EXPECT_EQ(client_.RenameFile(QStringLiteral("/n1/н 2/f #1.bin"), QStringLiteral("/n1/g%.bin")), QString());
    EXPECT_TRUE(QFile::exists(apache_.tree() + QStringLiteral("/n1/g%.bin")));

    // A failed download leaves the earlier file as it was.
    const QByteArray before = davFileBytes(back);
    const QString failed = client_.DownloadWebDAV(QStringLiteral("/missing.bin"), back, nullptr, 2);
    EXPECT_TRUE(failed.startsWith(QStringLiteral("DownloadWebDAV, ResponseCode: 404"))) << davStr(failed);
    EXPECT_EQ(davFileBytes(back), before);

    // A refused date comes back as an error, not as success.
    EXPECT_FALSE(client_.SetModifiedDate(QStringLiteral("/n1/g%.bin"), EncodeDateTime(2020, 1, 2, 3, 4, 5)).isEmpty());

    // Deleting: a missing object is success; Cloud Mail first writes zero bytes.
    EXPECT_EQ(client_.Delete(QStringLiteral("/nothing"), false, true, code), QString());
    EXPECT_EQ(code, 404);
    EXPECT_EQ(client_.Delete(QStringLiteral("/n1/g%.bin"), true, true, code), QString());
    EXPECT_EQ(code, 204);
    EXPECT_EQ(client_.Delete(QStringLiteral("/n1"), false, false, code), QString());
    EXPECT_FALSE(QFileInfo::exists(apache_.tree() + QStringLiteral("/n1")));
    // The log is read after the last delete, whose line is passed here and must also be the final
    // entry.
    const QStringList log = apache_.accessLog(QStringLiteral("DELETE /n1 204"));
    // 204 rather than 201 shows that the PUT overwrote an existing file. Its DELETE must be the
    // very next line, and value() gives an empty string instead of failing if there is none.
    const qsizetype zeroPut = log.indexOf(QStringLiteral("PUT /n1/g%.bin 204"));
    ASSERT_GE(zeroPut, 0) << davStr(log.join(QLatin1Char('\n')));
    EXPECT_EQ(log.value(zeroPut + 1), QStringLiteral("DELETE /n1/g%.bin 204"));
    EXPECT_EQ(log.last(), QStringLiteral("DELETE /n1 204"));
    // Exactly one line, so the 404 was taken as final and not tried again.
    EXPECT_EQ(log.count(QStringLiteral("DELETE /nothing 404")), 1);

    // Apache has no quota: its 404 propstat is an error.
    QString error;
    // -1 stands for an unknown amount. The failure sits in the status of a property inside the
    // reply, so the code of the whole reply would not reveal it.
    EXPECT_EQ(client_.GetFreeDiskSpaceWebDAV(error), -1);
    EXPECT_EQ(error, QStringLiteral("Value of the node \"d:status\" = HTTP/1.1 404 Not Found (not \"200 OK\")"));
}

TEST_F(WebDAVClientTest, CloudMailZeroesEveryFileOfAFolderTree)
{
    startApache();
    serve(QStringLiteral("z/a #1.txt"), "abc");
    serve(QStringLiteral("z/s/b.txt"), "defg");
    serve(QStringLiteral("z/s/t/c.txt"), "h");
    // Cancelled before it starts: no request.
    EXPECT_EQ(client_.ZeroingFolder_CloudMail(QStringLiteral("/z/"), true), QString());
    EXPECT_EQ(davFileBytes(apache_.tree() + QStringLiteral("/z/a #1.txt")), QByteArray("abc"));

    EXPECT_EQ(client_.ZeroingFolder_CloudMail(QStringLiteral("/z/"), false), QString());
    // Existence is checked along with the size, because a file deleted instead of emptied must
    // fail here.
    for (const char *name : {"z/a #1.txt", "z/s/b.txt", "z/s/t/c.txt"}) {
        const QFileInfo file(apache_.tree() + QLatin1Char('/') + QString::fromUtf8(name));
        EXPECT_TRUE(file.exists() && file.size() == 0) << name;
    }
    const QStringList log = apache_.accessLog(QStringLiteral("PUT /z/s/t/c.txt 204"));
    // The folders z, s and t are listed once each and hold one file each, which makes 3 and 3. The
    // cancelled call is in the same log, so a request from it would raise the counts.
    EXPECT_EQ(log.filter(QStringLiteral("PROPFIND")).size(), 3) << davStr(log.join(QLatin1Char('\n')));
    EXPECT_EQ(log.filter(QStringLiteral("PUT")).size(), 3);

    // A missing folder has nothing to zero; another listing failure is the error.
    EXPECT_EQ(client_.ZeroingFolder_CloudMail(QStringLiteral("/none"), false), QString());
    // A client of its own, so that client_ keeps the right password. The listing's error text is
    // passed on unchanged, with the List prefix.
    TWebDAVClient wrong;
    wrong.SetWebDAVSettings(davAccess(apache_.port(), QStringLiteral("user"), QStringLiteral("bad")));
    EXPECT_TRUE(wrong.ZeroingFolder_CloudMail(QStringLiteral("/z"), false)
                    .startsWith(QStringLiteral("WebDAVClient.List, ResponseCode: 401")));
}

TEST_F(WebDAVClientTest, RequestsGoThroughTheProxySetting)
{
    startApache();
    serve(QStringLiteral("p/f.txt"), "via proxy");
    TestServer proxy;
    ASSERT_TRUE(StartHttpProxy(proxy, QStringLiteral("px"), QStringLiteral("px-pass"))) << davStr(proxy.log());
    TWebDAVClient proxied = ClientBehindProxy<TWebDAVClient>(proxy, QStringLiteral("px"), QStringLiteral("px-pass"));
    proxied.SetWebDAVSettings(davAccess(apache_.port(), QStringLiteral("user"), QStringLiteral("pa ss")));
    int code = 0;
    ASSERT_EQ(proxied.List(QStringLiteral("/p/"), code), QString());
    ASSERT_EQ(proxied.Files.size(), 1);
    const QString back = dir_.file(QStringLiteral("back.txt"));
    EXPECT_EQ(proxied.DownloadWebDAV(QStringLiteral("/p/f.txt"), back, nullptr, 1), QString());
    EXPECT_EQ(davFileBytes(back), QByteArray("via proxy"));
    EXPECT_EQ(proxied.IsAccessibleWebDAV(), QString());
    const QList<QJsonObject> seen = HttpProxyRequests(proxy);
    // Three calls were made, List, DownloadWebDAV and IsAccessibleWebDAV, and the proxy saw one
    // entry for each. HTTPS passes a proxy through a tunnel, so the target is a host and port and
    // not a URL.
    ASSERT_EQ(seen.size(), 3);
    for (const QJsonObject &r : seen) {
        EXPECT_EQ(r[QLatin1String("target")].toString(), QStringLiteral("127.0.0.1:%1").arg(apache_.port()));
        EXPECT_TRUE(r[QLatin1String("authorized")].toBool());
    }
}

TEST_F(WebDAVClientTest, WrongPasswordUnknownCAAndCancelledTransfer)
{
    startApache();
    EXPECT_EQ(client_.IsAccessibleWebDAV(), QString());
    TWebDAVClient wrong;
    wrong.SetWebDAVSettings(davAccess(apache_.port(), QStringLiteral("user"), QStringLiteral("bad")));
    int code = 0;
    const QString refused = wrong.List(QStringLiteral("/"), code);
    EXPECT_EQ(code, 401);
    EXPECT_TRUE(refused.startsWith(QStringLiteral("WebDAVClient.List, ResponseCode: 401"))) << davStr(refused);
    // The password must not leak into the error text.
    EXPECT_FALSE(refused.contains(QLatin1String("bad")));

    // An event that raises stops the transfer.
    const QString local = dir_.write(QStringLiteral("big.bin"), QByteArray(8 * 1024 * 1024, 'x'));
    // A count of 0 is let through, so the exception comes when bytes are already moving. The
    // client has to catch it and return an error text, as an exception that escaped would end the
    // test.
    const TProgressEvent stop = [](QObject *, TWorkMode, qint64 count) {
        if (count > 0)
            throw std::runtime_error("cancelled");
    };
    const QString cancelled = client_.UploadWebDAV(local, QStringLiteral("/big.bin"), stop, 1);
    EXPECT_TRUE(cancelled.endsWith(QStringLiteral("ErrorText=Operation aborted."))) << davStr(cancelled);

    // A server whose certificate comes from another CA.
    TestCA stranger;
    const TestCA::Server foreign = stranger.serverCertificate(QStringLiteral("foreign"));
    ApacheDavServer other;
    ASSERT_TRUE(other.start(foreign.certFile, foreign.keyFile, QStringLiteral("user"), QStringLiteral("pa ss")));
    TWebDAVClient untrusting;
    untrusting.SetWebDAVSettings(davAccess(other.port(), QStringLiteral("user"), QStringLiteral("pa ss")));
    EXPECT_TRUE(untrusting.IsAccessibleWebDAV().contains(QLatin1String("certificate")));
    EXPECT_TRUE(untrusting.List(QStringLiteral("/"), code).contains(QLatin1String("certificate")));
}

TEST_F(WebDAVClientTest, StandInRepliesQuotaFullServerAndRedirects)
{
    // The second server starts first, because its port is part of the redirect rule given to the
    // first one.
    TestServer web, elsewhere;
    const quint16 otherPort = startStandIn(elsewhere);
    const quint16 port = startStandIn(
        web, {QStringLiteral("--fault"), QStringLiteral("/moved/=redirect:https://other.localhost:%1/d/").arg(otherPort),
              QStringLiteral("--fault"), QStringLiteral("/flaky.bin=fail,fail")});
    useStandIn(port);
    EXPECT_EQ(client_.AccessString, QStringLiteral("OAuth tok123"));

    // "d:" replies with display names; the folder itself is not listed.
    int code = 0;
    ASSERT_EQ(client_.List(QStringLiteral("/d/"), code), QString());
    ASSERT_EQ(client_.Files.size(), 2);
    EXPECT_EQ(client_.Files[0].Objectname, QStringLiteral("Sub"));
    EXPECT_EQ(client_.Files[1].Objectname, QStringLiteral("f.txt"));
    EXPECT_EQ(client_.Files[1].Modified_date, EncodeDateTime(2021, 3, 2, 4, 5, 6));
    QString error;
    EXPECT_EQ(client_.GetFreeDiskSpaceWebDAV(error), 12345);
    EXPECT_EQ(error, QString());

    // 507 is not retried; a failure of another kind is, up to the tries.
    const QString local = dir_.write(QStringLiteral("u.bin"), "abc");
    EXPECT_TRUE(client_.UploadWebDAV(local, QStringLiteral("/full/u.bin"), nullptr, 3)
                    .startsWith(QStringLiteral("UploadWebDAV, ResponseCode: 507")));
    // The rule "fail,fail" spoils the first two requests, so the third and last try succeeds. With
    // 2 tries this upload would fail.
    EXPECT_EQ(client_.UploadWebDAV(local, QStringLiteral("/flaky.bin"), nullptr, 3), QString());
    int fullPuts = 0, flakyPuts = 0;
    for (const QJsonObject &r : requestsOf(web)) {
        // A comparison adds 1 when true and 0 when false. /full/u.bin also had 3 tries but must be
        // seen once.
        fullPuts += r[QLatin1String("path")].toString() == QLatin1String("/full/u.bin");
        flakyPuts += r[QLatin1String("path")].toString() == QLatin1String("/flaky.bin");
        EXPECT_EQ(r[QLatin1String("headers")].toObject()[QLatin1String("Authorization")].toString(),
                  QStringLiteral("OAuth tok123"));
    }
    EXPECT_EQ(fullPuts, 1);
    EXPECT_EQ(flakyPuts, 3);

    // A redirect to another host is followed without the Authorization header.
    ASSERT_EQ(client_.List(QStringLiteral("/moved/"), code), QString());
    // These are the two entries that /d/ gave above, now fetched from the second server.
    EXPECT_EQ(client_.Files.size(), 2);
    const QList<QJsonObject> there = requestsOf(elsewhere);
    ASSERT_EQ(there.size(), 1);
    EXPECT_FALSE(there[0][QLatin1String("headers")].toObject().contains(QLatin1String("Authorization")));
}

// Replies of a server that cannot be relied on must end in an error or a shorter listing. The
// error texts are compared whole, so a change in their wording shows up here.
TEST_F(WebDAVClientTest, HostileListingsNestingSizesAndNames)
{
    TestServer web;
    const quint16 port = startStandIn(web);
    useStandIn(port);
    int code = 0;
    // A million nested kept elements: refused as incorrect XML, no crash.
    EXPECT_EQ(davStr(client_.List(QStringLiteral("/deep/"), code)),
              "TWebDAVClient.List imcorrect XML document. WebDAVFolder=/deep/");
    // A negative size refuses the listing, naming the field.
    EXPECT_EQ(davStr(client_.List(QStringLiteral("/negative/"), code)),
              "Node \"d:getcontentlength\" is not a size in 0..2^63-1");
    // Display names with "/" or ".." parts are dropped.
    ASSERT_EQ(davStr(client_.List(QStringLiteral("/names/"), code)), "");
    ASSERT_EQ(client_.Files.size(), 1);
    EXPECT_EQ(davStr(client_.Files[0].Objectname), "ok.txt");
}

// Covers both ways in which nesting could exhaust the stack: reading a deep document, and
// destroying a deep tree built without the reader.
TEST(WebDAVXml, DeepNestingIsRefusedAndADeepTreeIsFreedWithoutRecursion)
{
    const QByteArray open = "<D:multistatus xmlns:D=\"DAV:\">";
    const auto nested = [&open](int depth) {
        return open + QByteArray("<D:prop>").repeated(depth) + QByteArray("</D:prop>").repeated(depth) +
               "</D:multistatus>";
    };
    TDavNode root;
    // The enclosing multistatus counts as a level. kDavMaxDepth - 1 nested elements therefore
    // reach the limit exactly and pass, and one more is refused.
    EXPECT_TRUE(ParseDavXml(nested(int(kDavMaxDepth) - 1), root));
    EXPECT_FALSE(ParseDavXml(nested(int(kDavMaxDepth)), root));
    EXPECT_FALSE(ParseDavXml(nested(1000000), root));

    // A chain far deeper than any stack, one part shared with a copy that outlives it.
    TDavNode copy;
    {
        TDavNode top;
        TDavNode *node = &top;
        // The loop holds a pointer to the newest node and hangs the next one under it, so building
        // needs no recursion either. The result is 1000000 levels below top.
        for (int i = 0; i < 1000000; ++i) {
            node->children.append(TDavNode());
            node = &node->children.last();
        }
        node = &top;
        for (int i = 0; i <= 500000; ++i)
            node = &node->children.first();
        // The loop before this took 500001 steps down. At the end of the block top is destroyed,
        // and freeing must leave alone the lower part that copy still holds.
        copy = *node;
    }
    int depth = 0;
    for (const TDavNode *node = &copy; !node->children.isEmpty(); node = &node->children.first())
        ++depth;
    // 1000000 levels less the 500001 stepped over leaves 499999 below the copy, so none was lost
    // when top went away.
    EXPECT_EQ(depth, 1000000 - 500001);
}

TEST(WebDAVDates, ReadAndWrittenAsTheyStand)
{
    // The clock time is written as given, with no shift for the local time zone, and without the
    // "GMT" that the reader accepts at the end.
    EXPECT_EQ(DateTimeToRFC1123(EncodeDateTime(2021, 6, 9, 10, 18, 14)), QStringLiteral("Wed, 09 Jun 2021 10:18:14"));
    EXPECT_EQ(RFC1123ToDateTime(QStringLiteral("Wed, 09 Jun 2021 10:18:14 GMT")), EncodeDateTime(2021, 6, 9, 10, 18, 14));
    // A date that cannot be read becomes the current time, so a caller cannot see the failure from
    // the value. "31 Feb" has the right form but is no real day. The tolerance is one minute as a
    // fraction of a day.
    for (const char *bad : {"", "Wed, 09 Jux 2021 10:18:14 GMT", "Wed, 31 Feb 2021 10:18:14 GMT", "garbage"}) {
        const TDateTime now = NowDT();
        EXPECT_NEAR(RFC1123ToDateTime(QString::fromLatin1(bad)), now, 1.0 / 24 / 60) << bad;
    }
}

TEST(WebDAVXml, ReadAsTheBytesArriveWhateverTheirPieces)
{
    // The sample mixes what a reader may stumble over: a byte order mark, two prefixes for the
    // same "DAV:" namespace, and elements inside a foreign one and inside lockdiscovery, whose
    // href must not be taken for that of the response.
    const QByteArray xml = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<D:multistatus xmlns:D=\"DAV:\" xmlns:x=\"urn:x\">\n"
                           "<D:response xmlns:lp1=\"DAV:\"><D:href>/a%20b/</D:href><x:other><D:href>no</D:href></x:other>"
                           "<D:propstat><D:prop><lp1:getlastmodified> Tue, 02 Mar 2021 04:05:06 GMT </lp1:getlastmodified>"
                           "<D:displayname>&#x416; &amp; <![CDATA[<1>]]></D:displayname><D:lockdiscovery><D:href>x</D:href>"
                           "</D:lockdiscovery></D:prop></D:propstat></D:response>\n<!-- a comment -->"
                           "</D:multistatus>\n";
    // Pieces of 1 byte split every tag, reference and CDATA mark, pieces of 5 cut at shifting
    // places, and the whole document in one piece is the plain case. The tree must be the same
    // each time.
    for (const qsizetype piece : {qsizetype(1), qsizetype(5), xml.size()}) {
        TDavXmlReader reader;
        for (qsizetype at = 0; at < xml.size(); at += piece)
            reader.addData(xml.constData() + at, std::min(piece, xml.size() - at));
        TDavNode root;
        ASSERT_TRUE(reader.finish(root)) << piece;
        ASSERT_EQ(root.children.size(), 1);
        const TDavNode &response = root.children[0];
        // The reader leaves "%20" as it is. Undoing the URL encoding is not its task.
        EXPECT_EQ(response.childText(u"href"), QStringLiteral("/a%20b/")) << piece;
        ASSERT_EQ(response.children.size(), 2) << piece; // the foreign element is passed over
        const TDavNode *prop = response.child(u"propstat")->child(u"prop");
        // The blanks around the date in the sample are gone.
        EXPECT_EQ(prop->childText(u"getlastmodified"), QStringLiteral("Tue, 02 Mar 2021 04:05:06 GMT"));
        // One value is put together from a numeric reference, a named one and a CDATA section,
        // whose "<1>" must stay text.
        EXPECT_EQ(prop->childText(u"displayname"), QStringLiteral("Ж & <1>"));
        // The two are the date and the display name. The lockdiscovery element is passed over with
        // everything in it.
        EXPECT_EQ(prop->children.size(), 2) << piece;
    }
    // Cut short, not XML, an unknown reference or prefix, a document type
    // (whose entities are never expanded), or empty: no tree.
    TDavNode root;
    // Tags that do not match and a second root element are refused too, since an XML document has
    // properly closed elements and a single root.
    for (const QByteArray &bad :
         {xml.left(xml.size() / 2), QByteArray("<a><b></a>"), QByteArray("not xml"), QByteArray("<D:a xmlns:D=\"DAV:\"><D:href>&x;</D:href></D:a>"),
          QByteArray("<D:a><D:b/></D:a>"), QByteArray("<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"), QByteArray("<a/><b/>"),
          QByteArray()})
        EXPECT_FALSE(ParseDavXml(bad, root)) << bad.constData();
}

TEST_F(WebDAVClientTest, EndlessListingAndDownloadEndAtTheirBounds)
{
    TestServer web;
    const quint16 port = startStandIn(web);
    useStandIn(port);
    // This limit is shared like the retry settings, but TearDown does not restore it. The checks
    // until it is put back use EXPECT, which does not leave the test early.
    const qint64 savedLimit = WebDAVListingLimit();
    WebDAVListingLimit() = 1024 * 1024;
    int code = 0;
    const QString server = QStringLiteral("127.0.0.1:%1").arg(port);
    // The 207 is still reported because the status arrives before the body that grows too large.
    // 1048576 is the limit of 1024 * 1024 set above.
    EXPECT_EQ(davStr(client_.List(QStringLiteral("/endless/"), code)),
              davStr(QStringLiteral("WebDAVClient.List, ResponseCode: 207, ErrorText=The reply of %1 is larger than "
                                    "1048576 bytes.")
                         .arg(server)));
    WebDAVListingLimit() = savedLimit;

    // The download stops past the size the server's properties gave; no part of it stays.
    const QString local = dir_.file(QStringLiteral("big.bin"));
    // The bound of 5 bytes comes from the properties the server reports for the file. In the
    // second call the fifth argument, 1000, takes its place.
    const QString error = client_.DownloadWebDAV(QStringLiteral("/big.bin"), local, nullptr, 3);
    EXPECT_TRUE(error.startsWith(QStringLiteral("DownloadWebDAV, ")) && error.contains(QStringLiteral("The reply of %1 is larger than 5 bytes.").arg(server)))
        << davStr(error);
    // ... and past the size the caller knows.
    EXPECT_TRUE(client_.DownloadWebDAV(QStringLiteral("/big.bin"), local, nullptr, 3, 1000)
                    .contains(QStringLiteral("is larger than 1000 bytes.")));
    // The pattern also finds a partial file kept under the same name with a suffix.
    EXPECT_EQ(QDir(dir_.path()).entryList({QStringLiteral("big.bin*")}, QDir::Files | QDir::Hidden), QStringList());
    int listings = 0, gets = 0;
    for (const QJsonObject &r : requestsOf(web)) {
        listings += r[QLatin1String("path")].toString() == QLatin1String("/endless/");
        gets += r[QLatin1String("method")].toString() == QLatin1String("GET");
    }
    EXPECT_EQ(listings, 1); // a reply past its bound is not asked for again
    // Two downloads with 3 tries each made one GET apiece, so passing the bound ends the tries.
    EXPECT_EQ(gets, 2);
}

// A 307 redirect asks for the same method and body again, so following it to another server would
// hand over the file's bytes or repeat a change there.
TEST_F(WebDAVClientTest, RedirectsToAnotherServerAreRefusedForRequestsThatSendOrChange)
{
    TestServer web, elsewhere;
    const quint16 otherPort = startStandIn(elsewhere);
    const QString foreign = QStringLiteral("https://other.localhost:%1/taken").arg(otherPort);
    QStringList faults;
    for (const char *path : {"/put.bin", "/mkcol", "/move.bin", "/delete.bin"})
        faults << QStringLiteral("--fault") << QLatin1String(path) + QStringLiteral("=redirect307:") + foreign;
    // Another port or scheme of the same host is another server too; a path of this one is followed.
    faults << QStringLiteral("--fault") << QStringLiteral("/port.bin=redirect307:https://127.0.0.1:%1/taken").arg(otherPort)
           << QStringLiteral("--fault") << QStringLiteral("/same.bin=redirect307:/moved/same.bin");
    const quint16 port = startStandIn(web, faults);
    useStandIn(port);
    const QString local = dir_.write(QStringLiteral("u.bin"), "backup bytes");
    const QString refused = QStringLiteral("Redirect to another server refused: ");
    int code = 0;
    // The calls run while this array is filled, in the order written, so the requests are finished
    // before the loop looks at the results.
    const struct {
        const char *what;
        QString error;
        QString location;
    } cases[] = {
        {"PUT", client_.UploadWebDAV(local, QStringLiteral("/put.bin"), nullptr, 3), foreign},
        {"MKCOL", client_.CreateFolder(QStringLiteral("/mkcol"), code), foreign},
        {"MOVE", client_.RenameFile(QStringLiteral("/move.bin"), QStringLiteral("/moved.bin")), foreign},
        {"DELETE", client_.Delete(QStringLiteral("/delete.bin"), false, true, code), foreign},
        {"PUT to another port", client_.UploadWebDAV(local, QStringLiteral("/port.bin"), nullptr, 3),
         QStringLiteral("https://127.0.0.1:%1/taken").arg(otherPort)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.error.contains(refused + c.location)) << davStr(c.error);
    }
    // The error texts alone would not prove that nothing was sent. The other server's own record
    // does, as it must not show even one request.
    EXPECT_TRUE(requestsOf(elsewhere).isEmpty());

    // The location here is a bare path, which resolves to the same scheme, host and port, so the
    // upload may follow it.
    EXPECT_EQ(client_.UploadWebDAV(local, QStringLiteral("/same.bin"), nullptr, 3), QString());
    QStringList puts;
    for (const QJsonObject &r : requestsOf(web))
        if (r[QLatin1String("method")].toString() == QLatin1String("PUT"))
            puts << r[QLatin1String("path")].toString() + QLatin1Char(' ') + r[QLatin1String("body")].toString();
    // Each refused request was asked once; the same server's redirect got the bytes.
    EXPECT_EQ(puts, (QStringList{QStringLiteral("/put.bin backup bytes"), QStringLiteral("/port.bin backup bytes"),
                                 QStringLiteral("/same.bin backup bytes"), QStringLiteral("/moved/same.bin backup bytes")}));
}

TEST_F(WebDAVClientTest, ListingsKeepOnlyEntriesDirectlyInTheFolderOnceEach)
{
    TestServer web;
    useStandIn(startStandIn(web));
    int code = 0;
    ASSERT_EQ(davStr(client_.List(QStringLiteral("/strays/"), code)), "");
    // Names go into a list and not a map, so an entry listed twice would show up as a difference.
    QStringList names;
    for (const TNetRec &f : client_.Files)
        names << f.Objectname;
    EXPECT_EQ(names, (QStringList{QStringLiteral("ok.txt"), QStringLiteral("abs.txt")}));
}
