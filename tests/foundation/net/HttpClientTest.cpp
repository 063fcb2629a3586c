/*
 * Runs the HTTP client and its form posting helpers against live servers on the loopback and
 * checks both ends: the error and reply the caller receives, and the requests each server
 * recorded. The fixture first prepares a certificate, a configuration that names its authority,
 * and a short retry pause. A test then starts its servers through startWeb, whose "--fault"
 * arguments script what happens on chosen paths, and sends requests with one client object. An
 * empty error string stands for success.
 */
#include "foundation/net/HttpClient.h"
#include "foundation/net/HttpForms.h"
#include "foundation/text/QKError.h"
#include "support/TempDir.h"
#include "support/TestCA.h"
#include "support/TestInstallation.h"
#include "support/TestServer.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// HTTPS (or plain HTTP) test servers and a proxy, with the test CA trusted
// through the installation's ExtraCAFile.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test continues without
        // its certificate.
        ASSERT_TRUE(ca_.ok()) << ca_.error().toStdString();
        cert_ = ca_.serverCertificate(QStringLiteral("web"));
        dir_.write(QStringLiteral("VarnokBackup.conf"), "[Settings]\nExtraCAFile=" + ca_.caFile().toUtf8() + "\n");
        // The function returns a reference to settings that outlive the test. The old values are
        // kept here and put back in TearDown, otherwise the short pause would carry over into
        // later tests.
        saved_ = HttpPostRetrySettings();
        HttpPostRetrySettings().pauseMs = 150;
    }
    void TearDown() override { HttpPostRetrySettings() = saved_; }

    // Starts a server; returns its base address ("https://127.0.0.1:port").
    QString startWeb(TestServer &server, bool tls, const QStringList &extra = {})
    {
        // The same port goes to the server's arguments, to the wait for its start and into the
        // returned address.
        const quint16 port = TestServer::FreePort();
        QStringList args{SupportScript(QStringLiteral("https_test_server.py")), QStringLiteral("--port"),
                         QString::number(port), QStringLiteral("--requests"), requestsOf(server)};
        // The certificate is read from cert_ at the moment of the call, so a test can replace
        // cert_ first and get a server with a different identity.
        if (tls)
            args << QStringLiteral("--cert") << cert_.certFile << QStringLiteral("--key") << cert_.keyFile;
        // ASSERT macros work only in functions that return void, so a failed start is recorded
        // here and the address is returned all the same.
        EXPECT_TRUE(server.start(PythonProgram(), args + extra, port, QStringLiteral("READY"))) << server.log().toStdString();
        return QStringLiteral("%1://127.0.0.1:%2").arg(tls ? QStringLiteral("https") : QStringLiteral("http")).arg(port);
    }
    // The record lies in the folder of the server it belongs to, which lets tests with two servers
    // count their requests separately.
    static QString requestsOf(const TestServer &server) { return server.folder() + QStringLiteral("/requests.jsonl"); }
    static QList<QJsonObject> requests(const TestServer &server) { return ReadJsonLines(requestsOf(server)); }

    TestDir dir_;
    // Constructed from dir_, so it has to be declared after it: members are initialised in the
    // order of declaration.
    TestInstallation installation_{dir_};
    TestCA ca_;
    TestCA::Server cert_;
    HttpPostRetries saved_;
};

} // namespace

TEST_F(HttpClientTest, PostRetriesWithPausesUntilAnAttemptSucceeds)
{
    TestServer web;
    // The list scripts the first two requests to this path as failures; the third gets the normal
    // echo.
    const QString base = startWeb(web, true, {QStringLiteral("--fault"), QStringLiteral("/post=fail,fail")});
    THttpClient client;
    QString error, reply;
    QElapsedTimer timer;
    timer.start();
    IdHTTP_Post(client, {QStringLiteral("name=Иван & Co"), QStringLiteral("mail=a@b.org")}, base + QStringLiteral("/post"),
                error, reply, 3);
    // Three attempts have two pauses between them, so at least 2 * 150 = 300 ms must pass with the
    // pause set in SetUp.
    EXPECT_GE(timer.elapsed(), 2 * 150);
    EXPECT_EQ(error, QString());
    // Values are percent-encoded as UTF-8: "И" becomes %D0%98, a space %20 and not "+", and the
    // "&" inside the name %26. The first "=" of a field and the "&" joining two fields stay as
    // they are.
    EXPECT_EQ(reply, QStringLiteral("echo POST /post\nname=%D0%98%D0%B2%D0%B0%D0%BD%20%26%20Co&mail=a%40b.org"));
    const QList<QJsonObject> seen = requests(web);
    ASSERT_EQ(seen.size(), 3);
    // Index 2 is the third attempt, so this also shows that a repeated post still declares its
    // form type.
    EXPECT_EQ(seen[2][QLatin1String("headers")].toObject()[QLatin1String("Content-Type")].toString(),
              QStringLiteral("application/x-www-form-urlencoded"));

    // One try: one attempt, and its error is the status line.
    TestServer failing;
    const QString base2 = startWeb(failing, true, {QStringLiteral("--fault"), QStringLiteral("/post=fail,fail")});
    // The limit of one try leaves the second scripted failure unused. The body of the failed
    // answer still reaches the caller in reply, next to the status line in error.
    IdHTTP_Post(client, {QStringLiteral("a=1")}, base2 + QStringLiteral("/post"), error, reply, 1);
    EXPECT_EQ(error, QStringLiteral("HTTP/1.1 500 Internal Server Error"));
    EXPECT_EQ(reply, QStringLiteral("scripted failure\n"));
    EXPECT_EQ(requests(failing).size(), 1);
}

TEST_F(HttpClientTest, FailuresCarryTheirTexts)
{
    TestServer web;
    const QString base = startWeb(web, false,
                                  {QStringLiteral("--fault"), QStringLiteral("/gone=404"), QStringLiteral("--fault"),
                                   QStringLiteral("/drop=drop"), QStringLiteral("--fault"), QStringLiteral("/junk=garbage")});
    THttpClient client;
    THttpResponse response;
    EXPECT_EQ(client.Get(base + QStringLiteral("/gone"), response), QStringLiteral("HTTP/1.1 404 Not Found"));
    EXPECT_EQ(response.StatusCode, 404);
    // Socket failures are reported with Winsock numbers: 10053 for a connection that was cut,
    // 10061 below for one that was refused. Only the start of the text is compared.
    EXPECT_TRUE(client.Get(base + QStringLiteral("/drop"), response).startsWith(QStringLiteral("Socket Error # 10053 ")));
    EXPECT_FALSE(client.Get(base + QStringLiteral("/junk"), response).isEmpty());
    // The same client object works normally again after three failed requests.
    EXPECT_EQ(client.Get(base + QStringLiteral("/fine"), response), QString());
    // A free port without a listener makes the system refuse the connection.
    const QString closed = QStringLiteral("http://127.0.0.1:%1/").arg(TestServer::FreePort());
    EXPECT_TRUE(client.Get(closed, response).startsWith(QStringLiteral("Socket Error # 10061 "))) << client.Get(closed, response).toStdString();

    // A certificate the client does not trust.
    TestCA stranger;
    // The configuration still names only the authority of ca_, while the server started next
    // presents a certificate issued by another one.
    cert_ = stranger.serverCertificate(QStringLiteral("foreign"));
    TestServer foreign;
    const QString foreignBase = startWeb(foreign, true);
    const QString error = client.Get(foreignBase + QStringLiteral("/"), response);
    EXPECT_TRUE(error.contains(QLatin1String("certificate"))) << error.toStdString();
}

// Walks one client through four proxy settings in turn: the right login, a wrong password, the
// proxy switched off and an unreadable port. Each SetHTTPparams call has to replace what the
// previous one set.
TEST_F(HttpClientTest, PostsGoThroughTheProxyWithItsLogin)
{
    TestServer web, proxy;
    const QString base = startWeb(web, true);
    ASSERT_TRUE(StartHttpProxy(proxy, QStringLiteral("px"), QStringLiteral("px-secret"))) << proxy.log().toStdString();
    const QString settings = HttpProxySettingsFor(proxy, QStringLiteral("px"), QStringLiteral("px-secret"));
    THttpClient client;
    SetHTTPparams(client, settings);
    QString error, reply;
    TMultiPartForm form;
    form.AddFormField(QStringLiteral("comment"), QStringLiteral("Всё хорошо"));
    form.AddFile(QStringLiteral("log"), QStringLiteral("trace.log"), QByteArray("line 1\n"));
    IdHTTP_Post_IdMultiPartForm(client, form, base + QStringLiteral("/bug_report.php"), error, reply, 1);
    EXPECT_EQ(error, QString());
    // The server echoes the multipart body, so the reply shows the field name, the Cyrillic value
    // in readable form and the file name as they arrived.
    EXPECT_TRUE(reply.contains(QStringLiteral("name=\"comment\"")) && reply.contains(QStringLiteral("Всё хорошо"))
                && reply.contains(QStringLiteral("filename=\"trace.log\"")))
        << reply.toStdString();
    QList<QJsonObject> seen = HttpProxyRequests(proxy);
    ASSERT_EQ(seen.size(), 1);
    // For an https address the proxy sees only the CONNECT that opens the tunnel; the post itself
    // runs encrypted inside it.
    EXPECT_EQ(seen[0][QLatin1String("method")].toString(), QStringLiteral("CONNECT"));
    EXPECT_TRUE(seen[0][QLatin1String("authorized")].toBool());

    // A wrong proxy password is refused by the proxy.
    SetHTTPparams(client, QString(settings).replace(QLatin1String("px-secret"), QLatin1String("nope")));
    IdHTTP_Post(client, {QStringLiteral("a=1")}, base + QStringLiteral("/post"), error, reply, 1);
    // 407 is the status for a refused proxy login. The error must carry it without repeating the
    // password that was tried.
    EXPECT_TRUE(error.contains(QLatin1String("407"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QLatin1String("nope")));

    // "IsProxy" other than "1": no proxy although a server is set.
    SetHTTPparams(client, QString(settings).replace(QLatin1String("IsProxy=1"), QLatin1String("IsProxy=0")));
    EXPECT_TRUE(client.ProxyParams.Server.isEmpty());
    IdHTTP_Post(client, {QStringLiteral("a=1")}, base + QStringLiteral("/post"), error, reply, 1);
    EXPECT_EQ(error, QString());
    // The proxy has recorded two requests, the form post and the refused login. The direct post in
    // between added none.
    EXPECT_EQ(HttpProxyRequests(proxy).size(), 2);

    // A port that is no number: the conversion error names the setting, not the password.
    try {
        // Without the exception the next line is reached and records a failure. The exception has
        // to come out of SetHTTPparams itself, before any request is made.
        SetHTTPparams(client, QString(settings).replace(QStringLiteral("ProxyPort=%1").arg(proxy.port()), QLatin1String("ProxyPort=80a")));
        ADD_FAILURE() << "no conversion error";
    } catch (const EConversionFailed &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("ProxyPort"))) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(QLatin1String("px-secret")));
    }
}

TEST_F(HttpClientTest, RedirectsKeepCredentialsHomeAndStayOnHttps)
{
    TestServer first, second;
    // This server starts first because its address is needed for the redirect scripted into the
    // other one.
    const QString secondBase = startWeb(second, false);
    const QString firstBase = startWeb(first, false,
                                       {QStringLiteral("--fault"), QStringLiteral("/away=redirect:") + secondBase + QStringLiteral("/landed")});
    THttpClient client;
    // Credentials are set in two forms, as a ready header and as user name with password, and
    // either could produce an Authorization header at the target.
    client.RequestHeaders.append(qMakePair(QByteArray("Authorization"), QByteArray("OAuth token-123")));
    client.Username = QStringLiteral("user");
    client.Password = QStringLiteral("pw");
    THttpResponse response;
    EXPECT_EQ(client.Get(firstBase + QStringLiteral("/away"), response), QString());
    EXPECT_EQ(response.Body, QByteArray("echo GET /landed\n"));
    const QList<QJsonObject> there = requests(second);
    ASSERT_EQ(there.size(), 1);
    EXPECT_FALSE(there[0][QLatin1String("headers")].toObject().contains(QLatin1String("Authorization")));
    EXPECT_TRUE(requests(first)[0][QLatin1String("headers")].toObject().contains(QLatin1String("Authorization")));

    // From https a redirect to http is not followed.
    TestServer secure;
    const QString secureBase = startWeb(secure, true, {QStringLiteral("--fault"), QStringLiteral("/down=redirect:") + secondBase + QStringLiteral("/plain")});
    client.RequestHeaders.clear();
    EXPECT_FALSE(client.Get(secureBase + QStringLiteral("/down"), response).isEmpty());
    // The count is still the one from the first redirect, so the plain server was not contacted at
    // all.
    EXPECT_EQ(requests(second).size(), 1);
}

TEST_F(HttpClientTest, TheWindowThreadKeepsServingEventsWhileAPostRuns)
{
    TestServer web;
    // The answer is held back for 700 ms and the timer is due after 100 ms. The post is called on
    // this same thread, so the timer can fire before it returns only if waiting for the answer
    // processes events.
    const QString base = startWeb(web, false, {QStringLiteral("--fault"), QStringLiteral("/slow=delay:700")});
    bool timerFired = false;
    QTimer::singleShot(100, [&] { timerFired = true; });
    THttpClient client;
    QString error, reply;
    IdHTTP_Post(client, {QStringLiteral("a=1")}, base + QStringLiteral("/slow"), error, reply, 1);
    EXPECT_EQ(error, QString());
    EXPECT_TRUE(timerFired);
}
