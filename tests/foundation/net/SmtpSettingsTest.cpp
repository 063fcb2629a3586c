// The SMTP connection text, the check of its fields, the autofill of the
// known mail service and the test message through a real mail server.
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/net/SmtpMail.h"
#include "foundation/net/SmtpSettings.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/KeyValue.h"
#include "support/TempDir.h"
#include "support/TestCA.h"
#include "support/TestInstallation.h"
#include "support/TestServer.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The rows with an empty field look for these words in the message, which shows that the check
// names a field by the label its caller passes in.
const SmtpLabels kLabels{QStringLiteral("Sender"), QStringLiteral("Server"), QStringLiteral("Port"),
                         QStringLiteral("User"), QStringLiteral("Password")};

// Each text field is padded with blanks, so the one base serves both the trimming check and the
// packing check. The flag auth is left at its default, and the row that expects an error for an
// empty login relies on that default being on.
SmtpFields goodFields()
{
    SmtpFields f;
    f.fromEmail = QStringLiteral("  backup@example.org ");
    f.host = QStringLiteral(" smtp.example.org ");
    f.port = QStringLiteral(" 587 ");
    f.login = QStringLiteral(" user ");
    f.password = QStringLiteral(" pw ");
    return f;
}

} // namespace

TEST(SmtpSettings, TheTextHoldsSixKeysInOrderAndNoPlainPassword)
{
    SmtpFields f = goodFields();
    f.auth = false;
    f.password = QStringLiteral("s3cret");
    const QString text = PackSMTPSettings(f);
    QStringList keys;
    // A pair ends at '#', and its key is the part before the first '=', so "IsSMTPAuth=0" gives
    // "IsSMTPAuth". A value holding '=' would not disturb the list, but one holding '#' would add
    // a key to it.
    for (const QString &pair : text.split(QLatin1Char('#')))
        keys << pair.section(QLatin1Char('='), 0, 0);
    EXPECT_EQ(keys, QStringList({QStringLiteral("FromEmail"), QStringLiteral("SMTPHost"), QStringLiteral("SMTPPort"),
                                 QStringLiteral("IsSMTPAuth"), QStringLiteral("SMTPLogin"), QStringLiteral("SMTPPassword")}));
    // Only the plain form must be absent. The password has to come back from the same text below,
    // so it is stored in a form that can be reversed.
    EXPECT_FALSE(text.contains(QStringLiteral("s3cret")));
    EXPECT_EQ(GetVal(text, QStringLiteral("IsSMTPAuth")), QStringLiteral("0"));
    // Without authentication the login and password are still kept.
    const SmtpFields back = UnpackSMTPSettings(text);
    EXPECT_EQ(back.password, QStringLiteral("s3cret"));
    // The login still has its blanks here (" user "), so packing and unpacking leave a value as it
    // is; trimming belongs to CheckSMTPFields.
    EXPECT_EQ(back.login, f.login);
    EXPECT_FALSE(back.auth);
    // An empty password keeps its key with nothing after '=', so the text holds the same six keys
    // whatever is filled in.
    f.password.clear();
    EXPECT_TRUE(PackSMTPSettings(f).endsWith(QStringLiteral("#SMTPPassword=")));
}

TEST(SmtpSettings, TheCheckNamesTheFirstBadFieldAndTrimsWhatItChecked)
{
    TestDir dir;
    TestInstallation installation(dir);
    TranslateCommonStrings();
    // A row gives one edit of the good fields, the field the check must report, and a fragment of
    // its message. Every string contains an empty fragment, so the rows that expect None test the
    // field and the trimming, not the message.
    struct Case {
        std::function<void(SmtpFields &)> change;
        SmtpField field;
        QString message;
    };
    // Most rows spoil a single field, so the reported field can only come from that edit. The
    // login "a#IsSMTPAuth=0" must be refused because '#' separates the pairs of the packed text,
    // where it would read as a second IsSMTPAuth key. The last row shows that login and password
    // may be empty once auth is off.
    const QList<Case> cases = {
        {[](SmtpFields &) {}, SmtpField::None, QString()},
        {[](SmtpFields &f) { f.fromEmail = QStringLiteral("  "); }, SmtpField::FromEmail, QStringLiteral("Sender")},
        {[](SmtpFields &f) { f.fromEmail = QStringLiteral("no-at-sign"); }, SmtpField::FromEmail, QStringLiteral("e-mail")},
        {[](SmtpFields &f) { f.fromEmail = QStringLiteral("Support@Varnok.example"); }, SmtpField::FromEmail,
         QStringLiteral("Varnok")},
        {[](SmtpFields &f) { f.host.clear(); }, SmtpField::Host, QStringLiteral("Server")},
        {[](SmtpFields &f) { f.host = QStringLiteral("bad host!"); }, SmtpField::Host, QStringLiteral("сервера")},
        {[](SmtpFields &f) { f.port.clear(); }, SmtpField::Port, QStringLiteral("Port")},
        {[](SmtpFields &f) { f.port = QStringLiteral("46a"); }, SmtpField::Port, QStringLiteral("целое")},
        {[](SmtpFields &f) { f.login.clear(); }, SmtpField::Login, QStringLiteral("User")},
        {[](SmtpFields &f) { f.login = QStringLiteral("a#IsSMTPAuth=0"); }, SmtpField::Login, QStringLiteral("a#IsSMTPAuth=0")},
        {[](SmtpFields &f) { f.password = QStringLiteral("  "); }, SmtpField::Password, QStringLiteral("Password")},
        {[](SmtpFields &f) { f.auth = false; f.login.clear(); f.password.clear(); }, SmtpField::None, QString()},
    };
    for (int i = 0; i < cases.size(); ++i) {
        // Fresh fields for each row, because both the edit and the check change them in place.
        SmtpFields f = goodFields();
        cases[i].change(f);
        const SmtpCheck c = CheckSMTPFields(f, kLabels);
        EXPECT_EQ(c.field, cases[i].field) << "case " << i;
        EXPECT_TRUE(c.message.contains(cases[i].message)) << "case " << i << ": " << c.message.toStdString();
        // Trimmed values are written back into the caller's fields: " 587 " has become "587".
        if (c.field == SmtpField::None) {
            EXPECT_EQ(f.fromEmail, QStringLiteral("backup@example.org"));
            EXPECT_EQ(f.port, QStringLiteral("587"));
        }
    }
}

TEST(SmtpSettings, TheKnownMailServiceFillsItsHostOnlyIntoAnEmptyHost)
{
    TestDir dir;
    TestInstallation installation(dir);
    // The file names only the domains, separated by ';', and the host. The port 465 and the
    // switched-on authentication expected below are therefore not set by this file.
    dir.write(QStringLiteral("VarnokBackup.conf"),
              "[Settings]\nKnownMailDomains=\"mail.test;inbox.test\"\nKnownMailSMTPHost=smtp.mail.test\n");
    SmtpFields f;
    // The leading blank and the capitals must not stop the match with inbox.test, yet the login
    // taken from the part before '@' keeps its capitals: "Ivan.P".
    f.fromEmail = QStringLiteral(" Ivan.P@Inbox.Test");
    f.host.clear();
    // Port 25 and auth off are set on purpose, to show that a match overwrites both and does not
    // only fill gaps.
    f.port = QStringLiteral("25");
    f.auth = false;
    ASSERT_TRUE(AutofillKnownMailService(f));
    EXPECT_EQ(f.host, QStringLiteral("smtp.mail.test"));
    EXPECT_EQ(f.port, QStringLiteral("465"));
    EXPECT_TRUE(f.auth);
    EXPECT_EQ(f.login, QStringLiteral("Ivan.P"));

    // The address still matches, so a host that is already filled in is the only reason left for
    // the refusal.
    f.host = QStringLiteral("own.host");
    EXPECT_FALSE(AutofillKnownMailService(f));
    SmtpFields other;
    other.fromEmail = QStringLiteral("a@elsewhere.test");
    // Cleared so that the unknown domain alone decides the result.
    other.host.clear();
    EXPECT_FALSE(AutofillKnownMailService(other));
    EXPECT_TRUE(other.host.isEmpty());
}

TEST(SmtpSettings, TheTestMessageReachesTheServerOverStartTlsWithLogin)
{
    TestDir dir;
    TestInstallation installation(dir);
    TestCA ca;
    ASSERT_TRUE(ca.ok()) << ca.error().toStdString();
    const TestCA::Server cert = ca.serverCertificate(QStringLiteral("smtp"));
    // The server's certificate is issued by a CA made for this test, so the client has to be told
    // of that CA through the settings before it connects.
    dir.write(QStringLiteral("VarnokBackup.conf"), "[Settings]\nExtraCAFile=" + ca.caFile().toUtf8() + "\n");
    // The timeouts are shared state handed out by reference. The old values are kept here and put
    // back by the last statement, so that later tests do not run with the short ones.
    const SmtpTimeouts saved = SmtpTimeoutSettings();
    SmtpTimeoutSettings() = {5000, 5};
    GV.AppName = QStringLiteral("Varnok Backup Summit");

    TestServer server;
    quint16 port = 0;
    QString maildir;
    // Fills in port and maildir, which everything below depends on, hence ASSERT and not EXPECT.
    ASSERT_TRUE(StartSmtpTestServer(server, QStringLiteral("starttls"),
                                    {QStringLiteral("--cert"), cert.certFile, QStringLiteral("--key"), cert.keyFile,
                                     QStringLiteral("--user"), QStringLiteral("mailer"), QStringLiteral("--password"),
                                     QStringLiteral("m41l-pw")},
                                    port, maildir))
        << server.log().toStdString();
    SmtpFields f;
    f.fromEmail = QStringLiteral("backup@example.org");
    f.host = QStringLiteral("127.0.0.1");
    f.port = QString::number(port);
    f.login = QStringLiteral("mailer");
    f.password = QStringLiteral("m41l-pw");
    // An empty result means success; otherwise it is the error text. The settings go in packed, so
    // this also covers reading the password back out of the text before login.
    EXPECT_EQ(SendSMTPTest(PackSMTPSettings(f), QStringLiteral("admin@example.org"), SMTPTestBody()), QString());
    EXPECT_EQ(QDir(maildir).entryList({QStringLiteral("*.eml")}).size(), 1);
    QFile mail(maildir + QStringLiteral("/1.eml"));
    ASSERT_TRUE(mail.open(QIODevice::ReadOnly));
    const QByteArray eml = mail.readAll();
    EXPECT_TRUE(eml.contains("admin@example.org"));

    // Nothing but the password differs from the send that worked, so the error must come from the
    // login.
    f.password = QStringLiteral("wrong");
    EXPECT_FALSE(SendSMTPTest(PackSMTPSettings(f), QStringLiteral("admin@example.org"), SMTPTestBody()).isEmpty());
    SmtpTimeoutSettings() = saved;
}
