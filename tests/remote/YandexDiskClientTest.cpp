/*
 * These tests drive TYDClient against a local HTTPS server, a Python script over a temporary
 * folder, and compare the client's results with the files in that folder and with the server's
 * request log. A fixture test calls startStandIn first: it makes the folder, starts the server,
 * writes the configuration that names the CA and the endpoint, and gives client_ its token. After
 * that, put adds files to the served tree, while requests and countOf read the log back, so that
 * the number of tries can be checked as well as the outcome. Faults are queued on the server's
 * command line and used up request by request. The retry pauses are shared state outside the
 * fixture, shortened in SetUp and restored in TearDown.
 */
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/Translate.h"
#include "remote/YandexDiskREST.h"
#include "ProxySetting.h"
#include "support/DisplayLanguage.h"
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

#include <functional>

#include <gtest/gtest.h>

namespace {

std::string ydStr(const QString &s) { return s.toStdString(); }

// The stand-in over a temporary tree as the REST endpoint; the test CA
// trusted through the installation; short pauses.
class YandexDiskClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ca_.ok()) << ydStr(ca_.error());
        // other.localhost is named in the certificate because startStandIn has the server hand out
        // transfer links on that host, while the endpoint itself is 127.0.0.1.
        cert_ = ca_.serverCertificate(QStringLiteral("yd"), {QStringLiteral("other.localhost")});
        // YandexRetrySettings gives a reference to settings that outlive the test, so the old
        // values must be copied before the next line overwrites them.
        saved_ = YandexRetrySettings();
        YandexRetrySettings() = {5, 5, 5};
    }
    void TearDown() override { YandexRetrySettings() = saved_; }

    void startStandIn(const QStringList &extra = {})
    {
        QDir().mkpath(tree());
        const quint16 port = TestServer::FreePort();
        qputenv("YD_STANDIN_ROOT", tree().toUtf8());
        // Same port but another host name than the endpoint, which lets a test tell API requests
        // from link transfers: the proxy test expects one CONNECT for each host.
        qputenv("YD_STANDIN_LINKS", QStringLiteral("https://other.localhost:%1").arg(port).toUtf8());
        qputenv("YD_STANDIN_TOKEN", "good-token");
        const QStringList args{SupportScript(QStringLiteral("https_test_server.py")), QStringLiteral("--port"),
                               QString::number(port), QStringLiteral("--cert"), cert_.certFile, QStringLiteral("--key"),
                               cert_.keyFile, QStringLiteral("--handlers"),
                               SupportScript(QStringLiteral("yandex_standin_handlers.py")), QStringLiteral("--requests"),
                               server_.folder() + QStringLiteral("/requests.jsonl")};
        ASSERT_TRUE(server_.start(PythonProgram(), args + extra, port, QStringLiteral("READY"))) << ydStr(server_.log());
        // Written only now because the endpoint line needs the port chosen above. The CA line is
        // what lets the client accept the test certificate.
        dir_.write(QStringLiteral("VarnokBackup.conf"), "[Settings]\nExtraCAFile=" + ca_.caFile().toUtf8() +
                                                            "\nYandexDiskEndpoint=127.0.0.1:" + QByteArray::number(port) + "\n");
        // The settings are key=value pairs joined by "#". The token must equal YD_STANDIN_TOKEN,
        // or the requests are answered with 401, which the stale-token tests use on purpose.
        client_.SetYandexSettings(QStringLiteral("login=tester#access_token=good-token#getdate=45000"));
    }
    QString tree() const { return server_.folder() + QStringLiteral("/disk"); }
    QList<QJsonObject> requests() const { return ReadJsonLines(server_.folder() + QStringLiteral("/requests.jsonl")); }
    // Reads the whole log again on each call and compares the full path, so "/v1/disk/resources"
    // does not count "/v1/disk/resources/upload". The query is a separate field and plays no part.
    // Tests usually take a count before and after an operation and check the difference.
    int countOf(const QString &path) const
    {
        int n = 0;
        for (const QJsonObject &r : requests())
            n += r[QLatin1String("path")].toString() == path;
        return n;
    }
    // The name may contain folders, which are created as needed; empty data still creates the
    // file. HandToServers comes last so that it covers the new file and folders too.
    void put(const QString &name, const QByteArray &data)
    {
        const QString path = tree() + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        f.close();
        HandToServers(tree());
    }

    // The order of declaration matters: installation_ is built from dir_, and client_ comes last,
    // so it is destroyed before the server and the installation it works with.
    TestDir dir_;
    TestInstallation installation_{dir_};
    TestCA ca_;
    TestCA::Server cert_;
    YandexRetries saved_;
    TestServer server_;
    TYDClient client_;
};

// A file that cannot be opened gives the same empty array as an empty file, so a comparison proves
// something only when the expected content is not empty.
QByteArray ydFileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(YandexDiskNames, PathsInFormEncodingAndTheVvvRule)
{
    // "disk:" is put before the path, then everything is encoded: the colon becomes %3A, each
    // slash %2F, the blank "+", a literal plus %2B, "#" %23, and the Cyrillic letter its two UTF-8
    // bytes %D0%96. Parentheses and "!" stay as they are.
    EXPECT_EQ(YandexPathParam(QStringLiteral("/a b/Ж#1+(x)!.txt")), QStringLiteral("disk%3A%2Fa+b%2F%D0%96%231%2B(x)!.txt"));
    // Only archives above a certain size change their suffix: 5120 bytes keeps ".zip", 10241 is
    // already enough for ".RAR", whose case does not matter. Just the last suffix is replaced, so
    // "a.tar.gz" becomes "a.tar.vvv", and a dot in a folder name, as in "/d.zip/noext", is not
    // taken for a suffix.
    const struct {
        const char *path;
        qint64 size;
        const char *name;
    } cases[] = {
        {"/d/a.zip", 20480, "/d/a.vvv"},   {"/d/a.zip", 5120, "/d/a.zip"}, {"/d/a.txt", 20480, "/d/a.txt"},
        {"/d/a.tar.gz", 20480, "/d/a.tar.vvv"}, {"/d/A.RAR", 10241, "/d/A.vvv"}, {"/d.zip/noext", 20480, "/d.zip/noext"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(YandexUploadName(QString::fromUtf8(c.path), c.size), QString::fromUtf8(c.name)) << c.path;
}

// The steps build on each other: ForceFolder makes /Docs/n1, the uploads fill it, the rename works
// on one of them, and Delete then removes the folder with its contents. Moving a step changes what
// the later ones find.
TEST_F(YandexDiskClientTest, EveryOperationAgainstTheStandIn)
{
    startStandIn();
    // The blank and the "#" in the name would break a URL if they were not encoded, so this file
    // also tests the encoding in the listing, the existence check and the download.
    put(QStringLiteral("Docs/a b#1.txt"), "hello");
    put(QStringLiteral("Docs/Sub/x"), "");

    EXPECT_EQ(client_.IsAccessibleYD(), QString());
    QString login, error;
    EXPECT_EQ(client_.GetLoginByToken(login), QString());
    EXPECT_EQ(login, QStringLiteral("tester"));
    // The 9LL makes this a 64-bit product; 9663676416 does not fit into 32 bits.
    EXPECT_EQ(client_.GetFreeDiskSpaceYD(error), 9LL * 1024 * 1024 * 1024);

    int code = 0;
    ASSERT_EQ(client_.List(QStringLiteral("/Docs"), code), QString());
    // The entries arrive in client_.Files, while the return value carries only the error text. The
    // size check is fatal so that the indexing below cannot run past the end.
    ASSERT_EQ(client_.Files.size(), 2);
    EXPECT_EQ(client_.Files[0].Objectname, QStringLiteral("Sub"));
    EXPECT_EQ(client_.Files[0].ObjectType, 1);
    EXPECT_EQ(client_.Files[1].Objectname, QStringLiteral("a b#1.txt"));
    EXPECT_EQ(client_.Files[1].Size, 5);
    // "modified" in local time: the file's own time.
    const TDateTime mtime = FromQDateTime(QFileInfo(tree() + QStringLiteral("/Docs/a b#1.txt")).lastModified());
    // A TDateTime counts days, so 2.0 / 86400 allows a difference of two seconds.
    EXPECT_NEAR(client_.Files[1].Modified_date, mtime, 2.0 / 86400);

    qint64 size = 0;
    TDateTime date = 0;
    EXPECT_EQ(client_.GetFileProperties(QStringLiteral("/Docs/Sub"), size, date, code), QString());
    // A folder has no size of its own and is reported as -1.
    EXPECT_EQ(size, -1);
    EXPECT_TRUE(client_.YDObjectExists(QStringLiteral("/Docs/a b#1.txt"), error));
    // An object that is absent is an answer, not a failure: the result is false and error stays
    // empty. A refused request also gives its text through error, so callers have to look at both.
    EXPECT_FALSE(client_.YDObjectExists(QStringLiteral("/Docs/none"), error));
    EXPECT_EQ(error, QString());

    // CreateFolder reports an existing folder as a 409 conflict, whereas ForceFolder below accepts
    // the existing /Docs, creates both missing levels and copes with the trailing slash.
    EXPECT_EQ(client_.CreateFolder(QStringLiteral("/Docs"), code), QStringLiteral("HTTP/1.1 409 Conflict"));
    EXPECT_EQ(code, 409);
    EXPECT_EQ(client_.ForceFolder(QStringLiteral("/Docs/n1/n2/"), code), QString());
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(QFileInfo(tree() + QStringLiteral("/Docs/n1/n2")).isDir());

    // Uploads: a large ".zip" goes up as ".vvv" and is moved; a small one under its name.
    const QString big = dir_.write(QStringLiteral("big.zip"), QByteArray(20 * 1024, 'z'));
    const QString small = dir_.write(QStringLiteral("small.zip"), QByteArray(5 * 1024, 's'));
    ASSERT_EQ(client_.UploadYD(big, QStringLiteral("/Docs/n1/big.zip"), nullptr, 2), QString());
    ASSERT_EQ(client_.UploadYD(small, QStringLiteral("/Docs/n1/small.zip"), nullptr, 2), QString());
    EXPECT_EQ(ydFileBytes(tree() + QStringLiteral("/Docs/n1/big.zip")), ydFileBytes(big));
    EXPECT_FALSE(QFile::exists(tree() + QStringLiteral("/Docs/n1/big.vvv")));
    EXPECT_EQ(ydFileBytes(tree() + QStringLiteral("/Docs/n1/small.zip")), ydFileBytes(small));
    // The finished tree would look the same if the big file had been sent under its real name, so
    // only the log can show that the upload link was requested for "big.vvv".
    bool askedVvv = false;
    for (const QJsonObject &r : requests()) {
        if (r[QLatin1String("path")].toString().startsWith(QLatin1String("/link/"))) {
            // Transfers go to the host named in the link, which is not the API endpoint, so the
            // token must not be sent along.
            EXPECT_FALSE(r[QLatin1String("headers")].toObject().contains(QLatin1String("Authorization")));
        }
        if (r[QLatin1String("path")].toString() == QLatin1String("/v1/disk/resources/upload"))
            askedVvv |= r[QLatin1String("query")].toString().contains(QLatin1String("big.vvv"));
    }
    EXPECT_TRUE(askedVvv);

    // Download, over an earlier file; a failed one leaves that file as it was.
    const QString back = dir_.write(QStringLiteral("back.txt"), "old");
    ASSERT_EQ(client_.DownloadYD(QStringLiteral("/Docs/a b#1.txt"), back, nullptr, 2), QString());
    EXPECT_EQ(ydFileBytes(back), QByteArray("hello"));
    const QString missing = client_.DownloadYD(QStringLiteral("/Docs/none"), back, nullptr, 2);
    EXPECT_TRUE(missing.startsWith(QStringLiteral("Unable to get link \"href\" to download the file \"/Docs/none\"., ResponseCode: 404")))
        << ydStr(missing);
    EXPECT_EQ(ydFileBytes(back), QByteArray("hello"));

    EXPECT_EQ(client_.RenameFile(QStringLiteral("/Docs/n1/small.zip"), QStringLiteral("/Docs/n1/s2.zip")), QString());
    EXPECT_EQ(client_.Delete(QStringLiteral("/Docs/n1"), true, code), QString());
    EXPECT_EQ(code, 204);
    // The folder is already gone, so the second Delete gets 404. One more request on this path
    // shows that a 404 is final and not tried again.
    const int before = countOf(QStringLiteral("/v1/disk/resources"));
    EXPECT_EQ(client_.Delete(QStringLiteral("/Docs/n1"), true, code), QStringLiteral("HTTP/1.1 404 Not Found"));
    EXPECT_EQ(code, 404);
    EXPECT_EQ(countOf(QStringLiteral("/v1/disk/resources")), before + 1);
    // The stand-in deletes nothing outside its disk, nor the disk itself.
    const QString beside = QFileInfo(tree()).path() + QStringLiteral("/beside/keep.txt");
    QDir().mkpath(QFileInfo(beside).path());
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    ASSERT_TRUE(QFile(beside).open(QIODevice::WriteOnly));
    HandToServers(QFileInfo(beside).path()); // the stand-in's user could delete it
    // The tree is the "disk" folder inside the server's folder, so "/../beside" names its
    // neighbour, the second path climbs to the same place from within /Docs, and "/" is the disk
    // itself.
    for (const QString &path : {QStringLiteral("/../beside"), QStringLiteral("/Docs/../../beside/keep.txt"), QStringLiteral("/")}) {
        client_.Delete(path, true, code);
        EXPECT_EQ(code, 403) << path.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(beside));
    EXPECT_TRUE(QFileInfo::exists(tree() + QStringLiteral("/Docs")));

    client_.SaveListingToFile(QStringLiteral("/Docs"));
    // The dump begins with the folder's path and an empty line, both with CRLF, followed by the
    // JSON reply.
    EXPECT_TRUE(ydFileBytes(ListingDumpPath()).startsWith("/Docs\r\n\r\n{"));
}

TEST_F(YandexDiskClientTest, RefusalsRetriesAndAdvice)
{
    // Each request takes the next fault from its path's list. The first free-space call uses up
    // three of four, and the second call meets the last one and then succeeds. Likewise the first
    // upload takes three link faults, leaving one for the first of the two tries for /locked.txt,
    // so that its second try gets the real refusal.
    startStandIn({QStringLiteral("--fault"), QStringLiteral("/v1/disk/=fail,drop,fail,fail"), QStringLiteral("--fault"),
                  QStringLiteral("/v1/disk/resources/upload=fail,fail,fail,fail")});
    put(QStringLiteral("f.txt"), "x");
    // Free space: three tries, then the last failure's text.
    QString error;
    EXPECT_EQ(client_.GetFreeDiskSpaceYD(error), -1);
    EXPECT_TRUE(error.startsWith(QStringLiteral("GetFreeDiskSpaceYD, ResponseCode: 500"))) << ydStr(error);
    EXPECT_EQ(countOf(QStringLiteral("/v1/disk/")), 3);
    EXPECT_EQ(client_.GetFreeDiskSpaceYD(error), 9LL * 1024 * 1024 * 1024); // the fourth fault, then an answer

    // The upload link: MaxAttempts tries; 423 gives the advice to close the file.
    const QString local = dir_.write(QStringLiteral("u.txt"), "abc");
    const QString refused = client_.UploadYD(local, QStringLiteral("/u.txt"), nullptr, 3);
    EXPECT_TRUE(refused.contains(QLatin1String("ResponseCode: 500"))) << ydStr(refused);
    EXPECT_EQ(countOf(QStringLiteral("/v1/disk/resources/upload")), 3);
    const QString locked = client_.UploadYD(local, QStringLiteral("/locked.txt"), nullptr, 2);
    EXPECT_TRUE(locked.endsWith(Tr(QStringLiteral("[500]Если данный файл открыт с Яндекс.Диска в браузере или на другом устройстве, "
                                                  "закройте его и повторите попытку."))))
        << ydStr(locked);

    // A token that is no longer valid: the renewal advice, one request.
    client_.SetYandexSettings(QStringLiteral("login=tester#access_token=stale#getdate=45000"));
    int code = 0;
    const int before = requests().size();
    const QString stale = client_.List(QStringLiteral("/"), code);
    EXPECT_EQ(code, 401);
    EXPECT_EQ(stale, AddTipToRefreshToken(4, QStringLiteral("HTTP/1.1 401 Unauthorized")));
    EXPECT_EQ(requests().size(), before + 1);
    // The token's value is the word "stale", so this shows that the error text does not repeat the
    // token.
    EXPECT_FALSE(stale.contains(QLatin1String("stale")));
}

TEST_F(YandexDiskClientTest, StaleTokenGivesTheAdviceInEveryOperationAfterOneRequest)
{
    startStandIn();
    put(QStringLiteral("f.txt"), "x");
    client_.SetYandexSettings(QStringLiteral("login=tester#access_token=stale#getdate=45000"));
    const QString local = dir_.write(QStringLiteral("u.zip"), QByteArray(20 * 1024, 'u'));
    // Adding the tip to an empty text gives the advice alone, which can then be compared with the
    // end of each operation's own message.
    const QString advice = AddTipToRefreshToken(4, QString());
    QString login, error;
    qint64 size = 0;
    TDateTime date = 0;
    int code = 0;
    // The lambdas bring two ways of reporting to one form: most operations return their error
    // text, while GetFreeDiskSpaceYD and YDObjectExists give it through error. They capture by
    // reference and share the variables above.
    const QList<std::pair<const char *, std::function<QString()>>> operations = {
        {"GetLoginByToken", [&] { return client_.GetLoginByToken(login); }},
        {"GetFreeDiskSpaceYD", [&] { client_.GetFreeDiskSpaceYD(error); return error; }},
        {"GetFileProperties", [&] { return client_.GetFileProperties(QStringLiteral("/f.txt"), size, date, code); }},
        {"YDObjectExists", [&] { client_.YDObjectExists(QStringLiteral("/f.txt"), error); return error; }},
        {"CreateFolder", [&] { return client_.CreateFolder(QStringLiteral("/n"), code); }},
        {"ForceFolder", [&] { return client_.ForceFolder(QStringLiteral("/n"), code); }},
        {"Delete", [&] { return client_.Delete(QStringLiteral("/f.txt"), true, code); }},
        {"RenameFile", [&] { return client_.RenameFile(QStringLiteral("/f.txt"), QStringLiteral("/g.txt")); }},
        {"DownloadYD", [&] { return client_.DownloadYD(QStringLiteral("/f.txt"), dir_.file(QStringLiteral("d")), nullptr, 3); }},
        {"UploadYD", [&] { return client_.UploadYD(local, QStringLiteral("/u.zip"), nullptr, 3); }},
    };
    for (const auto &[name, operation] : operations) {
        // The log grows over the whole loop, so each operation is measured by its own difference.
        // Even the upload and the download, which are allowed three tries and would need several
        // requests to finish, must stop after the first.
        const qsizetype before = requests().size();
        const QString text = operation();
        EXPECT_TRUE(text.contains(QLatin1String("401")) && text.endsWith(advice)) << name << ": " << ydStr(text);
        EXPECT_EQ(requests().size(), before + 1) << name; // 401 is not tried again
    }
    // Delete and RenameFile both aimed at this file, so its presence shows that the refused
    // requests changed nothing.
    EXPECT_TRUE(QFile::exists(tree() + QStringLiteral("/f.txt")));
}

TEST_F(YandexDiskClientTest, HugeFilesAreRefusedAtOnceAndAFailedVvvRenameIsAnError)
{
    startStandIn({QStringLiteral("--fault"), QStringLiteral("/v1/disk/resources/move=fail")});
    // This test puts no file into the tree, so the folder is handed over directly for the server
    // to write the upload into.
    HandToServers(tree());
    // The expected message below contains translated words and formatted sizes, so both the
    // language and the formats are fixed.
    DisplayLanguage english(QStringLiteral("en"));
    FixedFormats formats;
    // A refused link: 50 GiB or more is not tried again (sparse files).
    for (const qint64 size : {kYandexMaxUploadSize, kYandexMaxUploadSize - 1}) {
        const QString huge = dir_.file(QStringLiteral("huge.zip"));
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(size));
        f.close();
        const int before = countOf(QStringLiteral("/v1/disk/resources/upload"));
        const QString text = client_.UploadYD(huge, QStringLiteral("/locked/huge.zip"), nullptr, 3);
        // This checks the exact boundary. At the limit, the refused link is asked for once and the
        // text names the size; one byte below it, the refusal counts as passing, and all three
        // tries are made before the 423 is reported.
        if (size >= kYandexMaxUploadSize) {
            EXPECT_EQ(text, QStringLiteral("The file is larger than Yandex Disk accepts for an upload. "
                                           "File size: 50 GB, limit: 50 GB"));
            EXPECT_EQ(countOf(QStringLiteral("/v1/disk/resources/upload")), before + 1);
        } else {
            EXPECT_TRUE(text.contains(QLatin1String("423"))) << ydStr(text);
            EXPECT_EQ(countOf(QStringLiteral("/v1/disk/resources/upload")), before + 3);
        }
    }

    // The upload under ".vvv" succeeds, its move to the real name fails once (one try).
    const QString local = dir_.write(QStringLiteral("r.zip"), QByteArray(20 * 1024, 'r'));
    const QString text = client_.UploadYD(local, QStringLiteral("/r.zip"), nullptr, 3);
    EXPECT_TRUE(text.startsWith(QStringLiteral("YandexDiskREST.RenameFile \"/r.vvv\" to \"/r.zip\", ResponseCode: 500, ")))
        << ydStr(text);
    // The fault list holds a single failure, so a second move would have succeeded. One request,
    // with r.vvv still in place and no r.zip, shows that the rename is not repeated and that the
    // uploaded data stays under the interim name.
    EXPECT_EQ(countOf(QStringLiteral("/v1/disk/resources/move")), 1);
    EXPECT_TRUE(QFile::exists(tree() + QStringLiteral("/r.vvv")));
    EXPECT_FALSE(QFile::exists(tree() + QStringLiteral("/r.zip")));
}

TEST_F(YandexDiskClientTest, RequestsAndLinkTransfersGoThroughTheProxySetting)
{
    TestServer proxy;
    ASSERT_TRUE(StartHttpProxy(proxy, QStringLiteral("px"), QStringLiteral("px-pass"))) << ydStr(proxy.log());
    startStandIn();
    put(QStringLiteral("f.txt"), "through");
    // The fixture's client_ is not set up for this proxy, so a second client is used, and it needs
    // its own settings string with the token.
    TYDClient proxied = ClientBehindProxy<TYDClient>(proxy, QStringLiteral("px"), QStringLiteral("px-pass"));
    proxied.SetYandexSettings(QStringLiteral("login=tester#access_token=good-token#getdate=45000"));
    const QString back = dir_.file(QStringLiteral("back.txt"));
    EXPECT_EQ(proxied.DownloadYD(QStringLiteral("/f.txt"), back, nullptr, 1), QString());
    EXPECT_EQ(ydFileBytes(back), QByteArray("through"));
    QStringList targets;
    for (const QJsonObject &r : HttpProxyRequests(proxy)) {
        targets << r[QLatin1String("method")].toString() + QLatin1Char(' ') + r[QLatin1String("target")].toString();
        // Each logged request must already carry accepted credentials; together with the exact
        // list below, this rules out an extra round without them.
        EXPECT_TRUE(r[QLatin1String("authorized")].toBool());
    }
    const QString port = QString::number(server_.port());
    // HTTPS passes a proxy as a CONNECT tunnel, so the proxy sees just host and port. The order
    // follows the download: first the endpoint, to get the link, then the host named in that link.
    EXPECT_EQ(targets, (QStringList{QStringLiteral("CONNECT 127.0.0.1:") + port,
                                    QStringLiteral("CONNECT other.localhost:") + port}));
}

TEST_F(YandexDiskClientTest, HostileNamesSizesAndBodies)
{
    startStandIn();
    int code = 0;
    // Names that would leave the folder are dropped; the rest stays.
    ASSERT_EQ(ydStr(client_.List(QStringLiteral("/hostile-names"), code)), "");
    ASSERT_EQ(client_.Files.size(), 1);
    EXPECT_EQ(ydStr(client_.Files[0].Objectname), "ok.txt");

    // A size outside 0..2^63-1 refuses the listing, naming the field.
    for (const char *folder : {"/hostile-size-huge", "/hostile-size-negative"}) {
        const QString error = client_.List(QString::fromLatin1(folder), code);
        EXPECT_TRUE(error.contains(QStringLiteral("Node \"size\"")) && error.contains(QStringLiteral("0..2^63-1")))
            << folder << ": " << ydStr(error);
        // The earlier listing left one entry in Files, so an empty list shows that a refused
        // listing does not keep old results.
        EXPECT_TRUE(client_.Files.isEmpty()) << folder;
    }

    // A body that is no JSON is quoted short, on one line.
    const QString bodyError = client_.List(QStringLiteral("/hostile-body"), code);
    EXPECT_TRUE(bodyError.startsWith(QStringLiteral("LIST: JSON parse error, ReturnText=<<<"))) << ydStr(bodyError.left(80));
    EXPECT_LT(bodyError.size(), 400);

    // An absurd total space is an error, not a free space.
    put(QStringLiteral(".hostile-space"), "x");
    QString error;
    // -1 marks a failure, as it does after the failed tries in RefusalsRetriesAndAdvice, so a
    // caller can tell it from a disk with no space left.
    EXPECT_EQ(client_.GetFreeDiskSpaceYD(error), -1);
    EXPECT_TRUE(error.contains(QStringLiteral("\"total_space\""))) << ydStr(error);
}
