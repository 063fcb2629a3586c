// The error report: its texts, the questions, the close decision and the
// post to "/bug_report.php" of a real HTTPS server.
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/net/ErrorReport.h"
#include "foundation/net/HttpForms.h"
#include "foundation/text/Scramble.h"
#include "support/TempDir.h"
#include "support/TestCA.h"
#include "support/TestInstallation.h"
#include "support/TestServer.h"

#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

// Covers the helpers that need no server: the masking of the message, the layout of the report
// text, the decision whether the catalogue is touched, and the two result texts.
TEST(ErrorReport, TextsFieldsAndTheCloseDecision)
{
    // Two changes meet in one message: the NUL becomes the visible characters "#0", and the value
    // after "password=" becomes "***". The text after the NUL has to survive, so a helper that
    // stopped at the first NUL would fail here.
    EXPECT_EQ(ErrorReportMessage(QStringLiteral("bad") + QChar(u'\0') + QStringLiteral("x password=abc")),
              QStringLiteral("bad#0x password=***"));
    // With a situation given, the report opens with its title and a colon, a rule of 38 dashes and
    // the user's words, then two empty lines. The other three parts follow with one empty line
    // between them.
    const QString withSituation = ErrorReportText(QStringLiteral("Situation"), QStringLiteral("clicked run"),
                                                  QStringLiteral("error"), QStringLiteral("hidden"), QStringLiteral("stack"));
    EXPECT_EQ(withSituation, QStringLiteral("Situation:\r\n") + QString(38, u'-')
                                 + QStringLiteral("\r\nclicked run\r\n\r\n\r\nerror\r\n\r\nhidden\r\n\r\nstack"));
    // A situation of spaces only counts as none: title and dashes are dropped too, and the report
    // begins directly with the error text.
    EXPECT_EQ(ErrorReportText(QStringLiteral("Situation"), QStringLiteral("  "), QStringLiteral("e"), QStringLiteral("h"),
                              QStringLiteral("s")),
              QStringLiteral("e\r\n\r\nh\r\n\r\ns"));

    const QString malformed = QStringLiteral("database disk image is malformed");
    struct Case {
        QString reply, email, message;
        bool touch;
    };
    // An address counts only after the reply "1", as rows two and four show. The malformed
    // database text counts even when the reply is empty, that is, when no answer arrived at all.
    const QList<Case> cases = {
        {QStringLiteral("1"), QString(), QStringLiteral("other"), false},
        {QStringLiteral("1"), QStringLiteral(" a@b.c "), QStringLiteral("other"), true},
        {QStringLiteral("1"), QString(), malformed, true},
        {QStringLiteral("0"), QStringLiteral("a@b.c"), QStringLiteral("other"), false},
        {QString(), QString(), malformed, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ErrorReportTouchesCatalogue(c.reply, c.email, c.message), c.touch)
            << c.reply.toStdString() << "/" << c.email.toStdString() << "/" << c.message.toStdString();

    // Without an error text the message ends with its plain sentence. With one, the text is
    // trimmed first, so " timed out " appears as "Error: timed out" followed by a line break.
    EXPECT_TRUE(ErrorReportFailedText(QString(), QString()).endsWith(QStringLiteral("сообщение.")));
    EXPECT_TRUE(ErrorReportFailedText(QStringLiteral(" timed out "), QString()).contains(QStringLiteral(" Error: timed out\r\n")));
    EXPECT_FALSE(ErrorReportSentText(false).contains(QStringLiteral("\r\n")));
    EXPECT_TRUE(ErrorReportSentText(true).contains(QStringLiteral("\r\n")));
}

// Builds one form, posts it twice to a live server and then inspects the second request as the
// server recorded it, so the checks cover what a resend really carries.
TEST(ErrorReport, ThePostCarriesTheFieldsInOrderAndAResendWorks)
{
    TestDir dir;
    TestInstallation installation(dir);
    TestCA ca;
    ASSERT_TRUE(ca.ok()) << ca.error().toStdString();
    const TestCA::Server cert = ca.serverCertificate(QStringLiteral("web"));
    TestServer web;
    // The port has to be known before the configuration is written, because UpdateServer contains
    // it; the server is started on the same number afterwards.
    const quint16 port = TestServer::FreePort();
    dir.write(QStringLiteral("VarnokBackup.conf"), "[Settings]\nExtraCAFile=" + ca.caFile().toUtf8()
                                                       + "\nUpdateServer=https://127.0.0.1:" + QByteArray::number(port)
                                                       + "\n");
    // The first report is refused ("0"), the second accepted.
    const QString handlers = web.folder() + QStringLiteral("/handlers.py");
    {
        // The block closes the file at its end, so the handler script is completely on disk before
        // the server is started with it.
        QFile f(handlers);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Both answers have HTTP status 200. A refusal therefore shows only in the reply text,
        // which is why the first post below expects an empty error together with the reply "0".
        f.write("def handle(request):\n"
                "    if request.path != '/bug_report.php':\n        return None\n"
                "    return (200, {'Content-Type': 'text/plain'}, b'0' if request.count == 1 else b'1')\n");
    }
    ShareWithServers(handlers);
    const QString requests = web.folder() + QStringLiteral("/requests.jsonl");
    ASSERT_TRUE(web.start(PythonProgram(),
                          {SupportScript(QStringLiteral("https_test_server.py")), QStringLiteral("--port"),
                           QString::number(port), QStringLiteral("--cert"), cert.certFile, QStringLiteral("--key"),
                           cert.keyFile, QStringLiteral("--handlers"), handlers, QStringLiteral("--requests"), requests},
                          port, QStringLiteral("READY")))
        << web.log().toStdString();

    // These values end up in the AppNameVer field as "QKSmt 7.12" and are set before the form is
    // built.
    GV.ShortAbbr = QStringLiteral("QKSmt");
    GV.Major = 7;
    GV.Minor = 12;
    // The log contains a password with further text behind it; the value must not turn up anywhere
    // in the posted body.
    dir.write(QStringLiteral("trace.log"), "line 1\r\nSMTPPassword=s3cr3tvalue#x=1\r\n");
    ErrorReportFiles files;
    files.traceLog = dir.file(QStringLiteral("trace.log"));
    // Five logs, for the days 3 to 7, become ServiceLogFile1 to ServiceLogFile5 in the order of
    // this list.
    for (int day = 3; day <= 7; ++day)
        files.serviceLogs << dir.write(QStringLiteral("BackupService_2026-01-0%1.log").arg(day), "day " + QByteArray::number(day));
    TMultiPartForm form;
    BuildErrorReportForm(form, QStringLiteral("boom") + QChar(u'\0'), QStringLiteral("report password=abc"), files);

    QString error, reply;
    PostErrorReport(form, QString(), error, reply);
    EXPECT_EQ(error, QString());
    EXPECT_EQ(reply, QStringLiteral("0"));
    PostErrorReport(form, QString(), error, reply);
    EXPECT_EQ(reply, QStringLiteral("1"));

    const QList<QJsonObject> seen = ReadJsonLines(requests);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1][QLatin1String("path")].toString(), QStringLiteral("/bug_report.php"));
    const QString body = seen[1][QLatin1String("body")].toString();
    QStringList fields;
    // Only a name directly after "form-data; " matches, so the filename of an attached log is not
    // collected. The matches come in body order, which lets the list below check the order of the
    // fields as well as their names.
    const QRegularExpression name(QStringLiteral("form-data; name=\"([^\"]*)\""));
    for (auto it = name.globalMatch(body); it.hasNext();)
        fields << it.next().captured(1);
    EXPECT_EQ(fields, QStringList({QStringLiteral("errmessage"), QStringLiteral("debug_info"),
                                   QStringLiteral("TraceLogFile"), QStringLiteral("ServiceLogFile1"),
                                   QStringLiteral("ServiceLogFile2"), QStringLiteral("ServiceLogFile3"),
                                   QStringLiteral("ServiceLogFile4"), QStringLiteral("ServiceLogFile5"),
                                   QStringLiteral("AppNameVer"), QStringLiteral("EmptyField")}));
    // The empty line before the value and the line break after it pin the whole content of the
    // part, not just a piece of it.
    EXPECT_TRUE(body.contains(QStringLiteral("\r\n\r\nboom#0\r\n")));
    EXPECT_TRUE(body.contains(QStringLiteral("\r\n\r\nQKSmt 7.12\r\n")));
    // The expected text is encoded from the already masked report, so masking has to come before
    // the encoding; the other way round the password would travel inside the encoded field.
    EXPECT_TRUE(body.contains(EncryptLightQK(QStringLiteral("report password=***"))));
    EXPECT_FALSE(body.contains(QStringLiteral("s3cr3tvalue")));
    EXPECT_LT(body.indexOf(QStringLiteral("day 3")), body.indexOf(QStringLiteral("day 7")));
}
