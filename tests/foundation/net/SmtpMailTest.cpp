/*
 * Tests sending mail, from the choice of encryption and the splitting of recipients to complete
 * deliveries to a local SMTP server. Tests with a server share a fixture: startServer launches one
 * in a given mode, send() delivers a fixed message to it, and the result is read from
 * SendMail_LastError, the server's log and the stored message files. Accepted messages are parsed
 * by Python's email package, so the format is judged by a second implementation. Server, port and
 * mail folder belong to the server started last.
 */
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/net/MailMessage.h"
#include "foundation/net/SmtpMail.h"
#include "support/TempDir.h"
#include "support/TestCA.h"
#include "support/TestInstallation.h"
#include "support/TestServer.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(SmtpMail, TlsChoiceByTypePortAndLogin)
{
    // Only AUTO looks at the port: 465 means TLS from the first byte, while the type "TLS" on 465
    // still uses STARTTLS. A login turns "if offered" into "required", so that sending fails
    // rather than continues in clear text.
    struct Row {
        const char *type;
        int port;
        bool auth;
        MailTls expected;
    } rows[] = {
        {"AUTO", 25, false, MailTls::None},
        {"AUTO", 25, true, MailTls::StartTlsRequired}, // a login never goes in clear
        {"AUTO", 465, false, MailTls::Implicit},
        {"AUTO", 465, true, MailTls::Implicit},
        {"AUTO", 587, false, MailTls::StartTlsIfOffered},
        {"AUTO", 587, true, MailTls::StartTlsRequired},
        {"SSL", 587, true, MailTls::Implicit},
        {"SSL", 25, false, MailTls::Implicit},
        {"TLS", 25, false, MailTls::StartTlsIfOffered},
        {"TLS", 465, true, MailTls::StartTlsRequired},
        {"", 25, false, MailTls::None},
        {"auto", 465, false, MailTls::None}, // the types are exact words
    };
    for (const Row &r : rows)
        EXPECT_EQ(ChooseMailTls(QLatin1String(r.type), r.port, r.auth), r.expected) << r.type << " " << r.port;
}

TEST(SmtpMail, RecipientsSplitAtCommaAndSemicolon)
{
    EXPECT_EQ(SplitMailRecipients(QStringLiteral(" a@x.org, b@y.org;c@z.org ")),
              QStringList({QStringLiteral("a@x.org"), QStringLiteral("b@y.org"), QStringLiteral("c@z.org")}));
    // Pieces that are empty after trimming are dropped, so doubled or trailing separators do not
    // produce empty recipients.
    EXPECT_EQ(SplitMailRecipients(QStringLiteral("a@x.org;;, ")), QStringList({QStringLiteral("a@x.org")}));
    EXPECT_TRUE(SplitMailRecipients(QStringLiteral(" ; , ")).isEmpty());
    // An empty result means the address may be used; otherwise the result is the complaint.
    EXPECT_TRUE(CheckHeaderAddress(QStringLiteral("a@x.org")).isEmpty());
    // A line break inside an address would begin a new header line, as the added "Bcc:" shows, and
    // angle brackets would interfere with those put around the address.
    for (const char *bad : {"a@x.org\r\nBcc: c@evil.org", "<a@x.org>", "a@x.org\n"})
        EXPECT_FALSE(CheckHeaderAddress(QLatin1String(bad)).isEmpty()) << bad;
}

namespace {

const QString kMailUser = QStringLiteral("mailer");
// Serves both as the password the test server expects and as the default of send(), and is later
// searched for in error texts and the trace.
const QString kMailPassword = QStringLiteral("Pa55-w0rd!");

// One mail server for a test: a test CA's certificate, trusted through the
// installation's ExtraCAFile; accepted messages land in the server's folder.
class SmtpMailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ca_.ok()) << ca_.error().toStdString();
        cert_ = ca_.serverCertificate(QStringLiteral("smtp"));
        // Checked again because issuing the server certificate can fail after the authority itself
        // was created.
        ASSERT_TRUE(ca_.ok()) << ca_.error().toStdString();
        dir_.write(QStringLiteral("VarnokBackup.conf"), "[Settings]\nExtraCAFile=" + ca_.caFile().toUtf8() + "\n");
        // The timeouts are shared settings reached by reference; they are saved here and restored
        // in TearDown.
        saved_ = SmtpTimeoutSettings();
        SmtpTimeoutSettings() = {5000, 5};
    }
    void TearDown() override
    {
        SmtpTimeoutSettings() = saved_;
        // Removes the reader that the trace test installs. TearDown also runs after a failed
        // assertion, so diagnostic mode does not stay on for later tests.
        SetDiagnosticModeReader(nullptr);
    }

    // Starts a server and directs send() and delivered() to it. Port 0 picks a free one. The
    // result is returned and not asserted here, so that the caller can stop its test and print the
    // log.
    bool startServer(const QString &mode, const QStringList &extra = {}, quint16 port = 0, bool lowPort = false)
    {
        port_ = port ? port : TestServer::FreePort();
        // A fresh mail folder for each server, writable by the server's user.
        maildir_ = server_.folder() + QStringLiteral("/mail") + QString::number(++servers_);
        QDir().mkpath(maildir_);
        ::chmod(QFile::encodeName(maildir_).constData(), 0777);
        QStringList args{SupportScript(QStringLiteral("smtp_test_server.py")), QStringLiteral("--port"),
                         QString::number(port_), QStringLiteral("--mode"), mode, QStringLiteral("--cert"),
                         cert_.certFile, QStringLiteral("--key"), cert_.keyFile, QStringLiteral("--maildir"),
                         maildir_};
        return server_.start(PythonProgram(), args + extra, port_, QStringLiteral("READY"), QHostAddress::LocalHost,
                             lowPort);
    }
    QStringList withLogin() const
    {
        return {QStringLiteral("--user"), kMailUser, QStringLiteral("--password"), kMailPassword};
    }
    // Sends the fixed message to the server at port_. The default recipients mix both separators,
    // and the body combines Cyrillic, an "=" and a long line, which a transfer encoding has to
    // escape or wrap.
    bool send(const QString &type, bool auth, const QString &password = kMailPassword,
              const QString &recipients = QStringLiteral("one@example.org, two@example.org;three@example.org"),
              const QStringList &attachments = {})
    {
        return SendMail_Indy(QStringLiteral("127.0.0.1"), port_, QStringLiteral("Отдел копий"),
                             QStringLiteral("backup@example.org"), QStringLiteral("Тест: копия готова"), recipients,
                             QStringLiteral("Первая строка = ok\r\nline two with a long tail ") + QString(80, QLatin1Char('x')),
                             type, auth, kMailUser, password, attachments);
    }
    // Counts the messages of the current server only, since each start gets its own numbered
    // folder.
    int delivered() const
    {
        return int(QDir(maildir_).entryList({QStringLiteral("*.eml")}).size());
    }
    // The first delivered message as python's email package reads it.
    QJsonObject parsedMessage() const
    {
        // The first part is the message text and the rest are attachments. Decoding these as
        // latin-1 maps each byte to one character, so binary content passes through JSON
        // unchanged.
        const char *script = R"PY(
import email, email.policy, json, sys
msg = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)
parts = list(msg.iter_parts())
out = {"from": str(msg["From"]), "to": [a.addr_spec for a in msg["To"].addresses], "subject": str(msg["Subject"]),
       "type": msg.get_content_type(), "date": bool(msg["Date"].datetime),
       "text": parts[0].get_content(), "text_cte": parts[0]["Content-Transfer-Encoding"],
       "attachments": [[p.get_filename(), p.get_content_type(), p.get_payload(decode=True).decode('latin-1')] for p in parts[1:]]}
print(json.dumps(out))
)PY";
        QProcess py;
        py.start(PythonProgram(), {QStringLiteral("-c"), QString::fromUtf8(script), maildir_ + QStringLiteral("/1.eml")});
        py.waitForFinished(30000);
        // If Python fails or prints no valid JSON the object is empty, and the comparisons in the
        // test then fail.
        return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
    }

    TestDir dir_;
    // Built from dir_, which therefore has to be declared before it.
    TestInstallation installation_{dir_};
    TestCA ca_;
    TestCA::Server cert_;
    TestServer server_;
    quint16 port_ = 0;
    QString maildir_;
    int servers_ = 0;
    SmtpTimeouts saved_;
};

} // namespace

TEST_F(SmtpMailTest, EachModeDeliversAMessageThatParses)
{
    struct Mode {
        const char *server;
        const char *type;
        bool auth;
    } modes[] = {{"plain", "", false}, {"starttls", "TLS", true}, {"implicit", "SSL", true}};
    // The name contains a space and parentheses, and the content ends in the bytes 0x01 and 0xff.
    // The explicit length of 11 is the 9 characters of the line plus these two bytes.
    const QString attachment = dir_.write(QStringLiteral("report (1).log"), QByteArray("log line\n\x01\xff", 11));
    for (const Mode &m : modes) {
        SCOPED_TRACE(m.server);
        ASSERT_TRUE(startServer(QLatin1String(m.server), m.auth ? withLogin() : QStringList())) << server_.log().toStdString();
        ASSERT_TRUE(send(QLatin1String(m.type), m.auth, kMailPassword,
                         QStringLiteral("one@example.org, two@example.org;three@example.org"), {attachment}))
            << SendMail_LastError.toStdString() << server_.log().toStdString();
        EXPECT_TRUE(SendMail_LastError.isEmpty());
        // Exactly one file, although the message goes to three recipients.
        ASSERT_EQ(delivered(), 1);
        const QJsonObject msg = parsedMessage();
        EXPECT_EQ(msg[QLatin1String("from")].toString(), QStringLiteral("Отдел копий <backup@example.org>"));
        EXPECT_EQ(msg[QLatin1String("subject")].toString(), QStringLiteral("Тест: копия готова"));
        EXPECT_EQ(msg[QLatin1String("to")].toArray().toVariantList(),
                  QVariantList({QStringLiteral("one@example.org"), QStringLiteral("two@example.org"),
                                QStringLiteral("three@example.org")}));
        EXPECT_EQ(msg[QLatin1String("type")].toString(), QStringLiteral("multipart/mixed"));
        EXPECT_TRUE(msg[QLatin1String("date")].toBool());
        EXPECT_EQ(msg[QLatin1String("text_cte")].toString(), QStringLiteral("quoted-printable"));
        // The body was sent with CRLF and comes back from the parser with a single LF. The 80 "x"
        // have to be joined again without a break left over from line wrapping.
        EXPECT_EQ(msg[QLatin1String("text")].toString().toStdString(),
                  (QStringLiteral("Первая строка = ok\nline two with a long tail ") + QString(80, QLatin1Char('x'))).toStdString());
        const QJsonArray parts = msg[QLatin1String("attachments")].toArray();
        ASSERT_EQ(parts.size(), 1);
        EXPECT_EQ(parts[0].toArray()[0].toString(), QStringLiteral("report (1).log"));
        EXPECT_EQ(parts[0].toArray()[1].toString(), QStringLiteral("application/octet-stream"));
        EXPECT_EQ(parts[0].toArray()[2].toString(), QString::fromLatin1("log line\n\x01\xff", 11));
    }
}

TEST_F(SmtpMailTest, AutoOnTheMailPortsPicksImplicitTlsAndStartTls)
{
    // AUTO decides by the real port number, so this test needs 465 and 587 themselves and cannot
    // use a free port.
    for (const auto &[port, mode] : {std::pair<quint16, const char *>{465, "implicit"}, {587, "starttls"}}) {
        SCOPED_TRACE(port);
        {
            // The probe lives only in this block. Its destructor releases the port, which has to
            // happen before the server can bind it.
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, port)) {
                std::printf("127.0.0.1:%u cannot be bound here (%s): AUTO on it not tried\n", unsigned(port),
                            probe.errorString().toLocal8Bit().constData());
                // A port that is taken or not permitted on this machine skips its case with a note
                // instead of failing the test.
                continue;
            }
        }
        ASSERT_TRUE(startServer(QLatin1String(mode), withLogin(), port, true)) << server_.log().toStdString();
        EXPECT_TRUE(send(QStringLiteral("AUTO"), true)) << SendMail_LastError.toStdString();
        EXPECT_EQ(delivered(), 1);
        server_.stop();
    }
}

TEST_F(SmtpMailTest, FailuresGiveTheirTexts)
{
    const QString failed = QStringLiteral("[588]Не удалось отправить сообщение.");
    // One way for a delivery to fail. All pieces in expected must occur in SendMail_LastError,
    // whatever stands between them.
    struct Case {
        const char *what;
        const char *mode;
        QStringList serverArgs;
        QString password;
        QStringList expected;
    } cases[] = {
        {"wrong password", "starttls", withLogin(), QStringLiteral("wrong"), {failed, QStringLiteral("Error code: 535, Enhanced code: 5.7.8")}},
        {"recipient refused", "starttls", withLogin() + QStringList{"--reply", "RCPT=550 5.1.1 No such user"}, kMailPassword,
         {failed, QStringLiteral("No such user Error code: 550, Enhanced code: 5.1.1")}},
        {"421 after the data", "starttls", withLogin() + QStringList{"--reply", "DATA=421 4.3.0 Try later"}, kMailPassword,
         {failed, QStringLiteral("Try later Error code: 421, Enhanced code: 4.3.0")}},
        {"closed before accepting", "starttls", withLogin() + QStringList{"--reply", "DATA=close"}, kMailPassword,
         {failed, QStringLiteral("Closed Gracefully"), QStringLiteral("code: 354")}},
        {"no STARTTLS under a login", "plain", withLogin(), kMailPassword,
         {failed, QStringLiteral("[9142]"), QStringLiteral("\"127.0.0.1\"")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(startServer(QLatin1String(c.mode), c.serverArgs)) << server_.log().toStdString();
        // AUTO with a login demands STARTTLS here, so the last case fails at a server that does
        // not offer it instead of sending the password in clear text.
        EXPECT_FALSE(send(QStringLiteral("AUTO"), true, c.password));
        // For the closed connection the text still carries code 354, the go-ahead for the message
        // data and so the last answer before the connection ended.
        for (const QString &part : c.expected)
            EXPECT_TRUE(SendMail_LastError.contains(part)) << SendMail_LastError.toStdString() << " lacks " << part.toStdString();
        EXPECT_FALSE(SendMail_LastError.contains(kMailPassword));
        // Even the cases that get as far as the message data leave no stored message behind.
        EXPECT_EQ(delivered(), 0);
        server_.stop();
    }
    // The server without STARTTLS never saw a login.
    EXPECT_FALSE(server_.log().contains(QLatin1String("auth ")));
}

TEST_F(SmtpMailTest, ConnectionFailuresNameTheHost)
{
    // A closed port.
    port_ = TestServer::FreePort();
    // Nothing listens on port_, so the connection is refused. The text has to name the host and
    // carry the socket error 10061.
    EXPECT_FALSE(send(QStringLiteral("AUTO"), false));
    EXPECT_TRUE(SendMail_LastError.startsWith(
        QStringLiteral("[845]Не удалось установить соединение с почтовым сервером \"127.0.0.1\". Socket Error # 10061 ")))
        << SendMail_LastError.toStdString();

    // A certificate of an authority nobody trusts.
    TestCA stranger;
    const TestCA::Server foreign = stranger.serverCertificate(QStringLiteral("foreign"));
    // startServer reads cert_ when called, so the server presents the foreign certificate while
    // the configuration still names only the authority of ca_.
    cert_ = foreign;
    ASSERT_TRUE(startServer(QStringLiteral("implicit"), withLogin())) << server_.log().toStdString();
    EXPECT_FALSE(send(QStringLiteral("SSL"), true));
    // A failed TLS handshake is reported with the same number as a failed connection; the word
    // "certificate" tells the two apart.
    EXPECT_TRUE(SendMail_LastError.startsWith(QStringLiteral("[845]"))) << SendMail_LastError.toStdString();
    EXPECT_TRUE(SendMail_LastError.contains(QLatin1String("certificate"))) << SendMail_LastError.toStdString();
    // The handshake fails before the login step, so the server must not have seen any user name or
    // password.
    EXPECT_FALSE(server_.log().contains(QLatin1String("auth ")));
}

TEST_F(SmtpMailTest, BadAddressesAreRefusedBeforeConnecting)
{
    // A server is running although nothing should reach it: its log can then show that no MAIL
    // command was sent.
    ASSERT_TRUE(startServer(QStringLiteral("plain"))) << server_.log().toStdString();
    // " ; " splits into no recipients at all, which has its own error number, separate from the
    // malformed address below.
    EXPECT_FALSE(send(QString(), false, QString(), QStringLiteral(" ; ")));
    EXPECT_TRUE(SendMail_LastError.contains(QLatin1String("[9140]"))) << SendMail_LastError.toStdString();
    EXPECT_FALSE(send(QString(), false, QString(), QStringLiteral("a@example.org\r\nBcc: b@example.org")));
    EXPECT_TRUE(SendMail_LastError.contains(QLatin1String("[9141]"))) << SendMail_LastError.toStdString();
    // The refused address contains a line break, and the error text must not pass it on, or it
    // would spill over into a second line.
    EXPECT_FALSE(SendMail_LastError.contains(QLatin1Char('\n')));
    EXPECT_FALSE(server_.log().contains(QLatin1String("MAIL")));
}

TEST_F(SmtpMailTest, DiagnosticTraceShowsTheDialogueButNoSecret)
{
    // Has to be set before the first send, as the dialogue is written to the trace while the
    // message goes out.
    SetDiagnosticModeReader([] { return true; });
    ASSERT_TRUE(startServer(QStringLiteral("starttls"), withLogin())) << server_.log().toStdString();
    ASSERT_TRUE(send(QStringLiteral("TLS"), true)) << SendMail_LastError.toStdString();
    // A second delivery with a wrong password adds a rejected login to the trace, so the search
    // for secrets below covers success and failure.
    ASSERT_TRUE(send(QStringLiteral("TLS"), true, QStringLiteral("wrong-Secret"))  == false);
    const QString trace = QString::fromUtf8(dir_.read(QStringLiteral("trace.log")));
    for (const QString &line : {QStringLiteral("DiagnosticMode: SendMail_Indy - begin"),
                                QStringLiteral("EncryptionType=TLS"), QStringLiteral("IdSMTP.SupportsTLS=1"),
                                QStringLiteral("DiagnosticMode: IdSMTPStatus=C: AUTH LOGIN"),
                                QStringLiteral("AsslSocket.version=772"),
                                QStringLiteral("IdSMTP.CmdResultDetails=250 2.0.0 Message accepted, code: 250"),
                                QStringLiteral("DiagnosticMode: SendMail_Indy - end")})
        EXPECT_TRUE(trace.contains(line)) << line.toStdString();
    // AUTH LOGIN transmits the password in Base64, which anyone can decode. The encoded form must
    // therefore be missing from the trace just like the plain one.
    for (const QString &secret : {kMailPassword, QString::fromLatin1(kMailPassword.toUtf8().toBase64()),
                                  QStringLiteral("wrong-Secret"), QString::fromLatin1(QByteArray("wrong-Secret").toBase64())})
        EXPECT_FALSE(trace.contains(secret)) << secret.toStdString();
}

TEST(SmtpMail, HintsFollowTheErrorText)
{
    const QString savedName = GV.SysInfo.CompName;
    // The hint quotes the computer name, so the global gets a Cyrillic one for this test and its
    // old value back at the end.
    GV.SysInfo.CompName = QStringLiteral("ПК-1");
    QString ehlo = QStringLiteral("[588]x. EHLO rejected Error code: 501, Enhanced code: ");
    // The hint is appended to the same string, directly after the unfinished "Enhanced code: ".
    AppendSendMailHints(ehlo);
    EXPECT_TRUE(ehlo.endsWith(QStringLiteral(", Enhanced code: , Probably, the name of your PC \"ПК-1\" contains cyrillic "
                                             "symbols. Please rename your PC in Latin symbols, and reboot.")))
        << ehlo.toStdString();
    QString google = QStringLiteral("[588]x. 5.7.8 Username and Password not accepted. google.com Error code: 535");
    AppendSendMailHints(google);
    EXPECT_TRUE(google.contains(QStringLiteral("Error code: 535\r\n\r\n[515]"))) << google.toStdString();
    // Has the same code 535 as the text before. Without "google" in it no hint applies, and the
    // text must stay exactly as it was.
    QString other = QStringLiteral("[588]x. Password not accepted Error code: 535"); // no "google"
    AppendSendMailHints(other);
    EXPECT_EQ(other, QStringLiteral("[588]x. Password not accepted Error code: 535"));
    GV.SysInfo.CompName = savedName;
}

TEST(SmtpMail, HeaderTextsStayOnOneLine)
{
    const QByteArray plain = EncodeHeaderText(QStringLiteral("Report\r\nBcc: victim@example.org"), QLatin1Char('B'),
                                              QStringLiteral("UTF-8"));
    // The carriage return and the line feed each become a space, hence the two spaces. "Bcc:"
    // stays as harmless words within the header, and pure ASCII text is not wrapped in an encoded
    // word.
    EXPECT_EQ(plain, QByteArray("Report  Bcc: victim@example.org"));
    // Forty Cyrillic letters take 80 bytes in UTF-8; with the line feed and "X" that makes 82
    // bytes or 112 Base64 characters. One encoded word may have at most 75 characters in all, so
    // the text has to be split over several.
    const QByteArray words = EncodeHeaderText(QString(40, QChar(0x0416)) + QStringLiteral("\nX"), QLatin1Char('B'),
                                              QStringLiteral("UTF-8"));
    for (const QByteArray &word : words.split('\n')) {
        const QByteArray w = word.trimmed();
        EXPECT_TRUE(w.startsWith("=?UTF-8?B?") && w.endsWith("?=") && w.size() <= 75) << w.constData();
        // The prefix "=?UTF-8?B?" has 10 characters and the end "?=" has 2, so mid(10, size - 12)
        // is the Base64 part alone. It is decoded because a line feed hidden inside would not show
        // in the encoded text.
        EXPECT_FALSE(QByteArray::fromBase64(w.mid(10, w.size() - 12)).contains('\n'));
    }
}
