// The error report window against a real HTTPS server and a real catalogue:
// questions, the post, a refused report sent again, the repair on close; and
// the about box.
#include "support/BrowserRecorder.h"
#include "support/CatalogueBuilder.h"
#include "support/DisplayLanguage.h"
#include "support/QtPrinters.h"
#include "support/RecordedCalls.h"
#include "support/TempDir.h"
#include "support/TestCA.h"
#include "support/TestInstallation.h"
#include "support/TestServer.h"
#include "support/TestShots.h"

#include "catalogue/stores/Params.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/net/HttpForms.h"
#include "foundation/system/Launch.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/Scramble.h"
#include "main/AboutFrm.h"
#include "main/ErrorFrm.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Tests the error report window against a local HTTPS server and the about box against a recorded
// browser. SetUp picks the port first, because the configuration file has to name the update
// server and the test authority's certificate before a form reads them. A test then starts the
// server with scripted replies, puts the fault into the global CriticalError, and drives the form
// by its buttons. Results are read from the recorded boxes, the request file, the trace log and
// the catalogue. TearDown resets the globals, as they would otherwise carry over into the next
// test.
class ErrorFrmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ca_.ok()) << ca_.error().toStdString();
        cert_ = ca_.serverCertificate(QStringLiteral("web"));
        port_ = TestServer::FreePort();
        dir_.write(QStringLiteral("VarnokBackup.conf"),
                   QStringLiteral("[Settings]\nCatalogueKey=\"%1\"\nExtraCAFile=%2\nUpdateServer=https://127.0.0.1:%3\n")
                       .arg(kTestKey, ca_.caFile())
                       .arg(port_)
                       .toUtf8());
        // Shortens the wait between attempts to post, which would otherwise slow the tests.
        HttpPostRetrySettings().pauseMs = 10;
        SetMessageBoxHandler([this](const BoxRequest &r) {
            boxes_ << BoxKindName(r.kind) + QLatin1Char('|') + r.text;
            // Questions are answered with Yes, so a missing description or address never stops the
            // sending; other boxes get OK.
            return BoxAnswer{r.kind == BoxKind::Question ? kBoxResultYes : kBoxResultOk};
        });
        CriticalError = {};
    }
    void TearDown() override
    {
        SetMessageBoxHandler(nullptr);
        HttpPostRetrySettings() = {};
        CriticalError = {};
        ClearParams();
    }
    // The server answers the reports with the replies in turn (the last one repeats).
    void startServer(const QByteArrayList &replies)
    {
        const QString handlers = web_.folder() + QStringLiteral("/handlers.py");
        QFile f(handlers);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The replies are Python bytes literals such as b'0'. Requests are counted from 1 and the
        // index is capped at the last reply: with two replies the first request gets index 0, the
        // second and any later one index 1. Other paths get None.
        f.write("REPLIES = [" + replies.join(", ") + "]\n"
                "def handle(request):\n"
                "    if request.path != '/bug_report.php':\n        return None\n"
                "    return (200, {'Content-Type': 'text/plain'}, REPLIES[min(request.count, len(REPLIES)) - 1])\n");
        f.close();
        ShareWithServers(handlers);
        ASSERT_TRUE(web_.start(PythonProgram(),
                               {SupportScript(QStringLiteral("https_test_server.py")), QStringLiteral("--port"),
                                QString::number(port_), QStringLiteral("--cert"), cert_.certFile, QStringLiteral("--key"),
                                cert_.keyFile, QStringLiteral("--handlers"), handlers, QStringLiteral("--requests"),
                                requests()},
                               port_, QStringLiteral("READY")))
            << web_.log().toStdString();
    }
    // The server writes each request here as one JSON line, which lets a test inspect what was
    // really sent.
    QString requests() const { return web_.folder() + QStringLiteral("/requests.jsonl"); }
    QString catalogue() const { return dir_.file(QStringLiteral("VarnokBackup.tid")); }

    TestDir dir_;
    TestInstallation installation_{dir_};
    TestCA ca_;
    TestCA::Server cert_;
    TestServer web_;
    quint16 port_ = 0;
    QStringList boxes_;
};

} // namespace

TEST_F(ErrorFrmTest, ARefusedReportIsSentAgainAndMalformedRunsVacuumOnClose)
{
    // The connection is dropped at once; just the file is needed, for the form to open when it
    // closes.
    MakeTestCatalogue(catalogue(), CatalogueShape::Current).reset();
    dir_.write(QStringLiteral("trace.log"), "[17.12.2026 10:00:00.000]  started\r\n");
    // Seven daily logs, two more than a report carries, so the choice of files can be checked.
    for (int day = 1; day <= 7; ++day)
        dir_.write(QStringLiteral("BackupService/logs/BackupService_2026-01-0%1.log").arg(day),
                   "service day " + QByteArray::number(day));
    startServer({"b'0'", "b'1'"});
    // The trailing NUL checks that control characters are made readable in the report: it must
    // arrive as "#0".
    CriticalError.ErrMessage = QStringLiteral("database disk image is malformed") + QChar(u'\0');
    CriticalError.StackInfo = QStringLiteral("stack line 1\nstack line 2");

    TErrorForm f;
    f.memError->setPlainText(QStringLiteral("Error text"));
    f.Init();
    // The form is not shown yet, so isVisibleTo asks whether the button would be visible along
    // with its parent.
    EXPECT_TRUE(f.btnHTTPproxySettings->isVisibleTo(&f));
    EXPECT_TRUE(f.chkRestartProgram->isChecked());
    // Init has already written the stack text to this file, before anything is sent.
    QFile stack(dir_.file(QStringLiteral("LastStackInfo.txt")));
    ASSERT_TRUE(stack.open(QIODevice::ReadOnly));
    EXPECT_EQ(stack.readAll(), QByteArray("stack line 1\nstack line 2"));
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    SaveTestShot(&f, QStringLiteral("TErrorForm"));

    f.btnSend->click();
    // Two questions for the empty fields, then an error, because the server's first reply is 0.
    ASSERT_EQ(boxes_.size(), 3) << boxes_.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes_[0].startsWith(QStringLiteral("question|"))); // no situation
    EXPECT_TRUE(boxes_[1].startsWith(QStringLiteral("question|"))); // no address
    EXPECT_TRUE(boxes_[2].startsWith(QStringLiteral("error|"))) << boxes_[2].toStdString();
    EXPECT_TRUE(f.isVisible());
    // A refused report leaves the dialog open with no result and the button enabled, so the user
    // can try again.
    EXPECT_EQ(f.result(), 0);
    EXPECT_TRUE(f.btnSend->isEnabled());

    boxes_.clear();
    f.memSituation->setPlainText(QStringLiteral("Opened the settings"));
    f.edEmail->setText(QStringLiteral("user@example.org"));
    f.btnSend->click();
    // Both fields are filled in, so no question comes, and the reply 1 brings a single information
    // box.
    ASSERT_EQ(boxes_.size(), 1) << boxes_.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes_[0].startsWith(QStringLiteral("info|"))) << boxes_[0].toStdString();
    EXPECT_EQ(ErrorReportReply(), QStringLiteral("1"));
    EXPECT_EQ(f.result(), QDialog::Accepted);

    const QList<QJsonObject> seen = ReadJsonLines(requests());
    // One request per click. The second is examined, as it carries the completed fields.
    ASSERT_EQ(seen.size(), 2);
    const QString body = seen[1][QLatin1String("body")].toString();
    QStringList fields, files;
    // The file name group is optional, since plain fields have none; it is collected for the
    // service logs alone.
    const QRegularExpression part(QStringLiteral("form-data; name=\"([^\"]*)\"(?:; filename=\"([^\"]*)\")?"));
    for (auto it = part.globalMatch(body); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        fields << m.captured(1);
        if (m.captured(1).startsWith(QLatin1String("ServiceLogFile")))
            files << m.captured(2);
    }
    EXPECT_EQ(fields, QStringList({QStringLiteral("errmessage"), QStringLiteral("debug_info"), QStringLiteral("TraceLogFile"),
                                   QStringLiteral("ServiceLogFile1"), QStringLiteral("ServiceLogFile2"),
                                   QStringLiteral("ServiceLogFile3"), QStringLiteral("ServiceLogFile4"),
                                   QStringLiteral("ServiceLogFile5"), QStringLiteral("AppNameVer"),
                                   QStringLiteral("EmptyField")}));
    // Of days 1 to 7 the newest five are sent, oldest first, which makes 03 the first and 07 the
    // last.
    EXPECT_EQ(files.first(), QStringLiteral("BackupService_2026-01-03.log"));
    EXPECT_EQ(files.last(), QStringLiteral("BackupService_2026-01-07.log"));
    EXPECT_TRUE(body.contains(QStringLiteral("malformed#0")));

    // Closing repaired the catalogue and stored the address.
    const QString trace = QString::fromUtf8(dir_.read(QStringLiteral("trace.log")));
    EXPECT_TRUE(trace.contains(QStringLiteral("VACUUM Database (reason: malformed) ...")));
    EXPECT_TRUE(trace.contains(QStringLiteral("VACUUM Database - OK")));
    auto cn = OpenTestCatalogue(catalogue());
    TSQLiteQuery q(cn.get());
    q.SQL = QStringLiteral("SELECT value FROM Ini WHERE name='ContactEmail'");
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.Fields(0).AsString(), QStringLiteral("user@example.org"));
    // The connection used for the repair must not stay behind in the global.
    EXPECT_EQ(GV.cnSQLite, nullptr);
}

TEST_F(ErrorFrmTest, AnAcceptedAnonymousReportLeavesTheCatalogueAlone)
{
    startServer({"b'1'"});
    // This message does not speak of a malformed database, so closing has no reason to repair
    // anything.
    CriticalError.ErrMessage = QStringLiteral("Access violation");
    TErrorForm f;
    // Settings handed in by the caller hide the proxy button, which the test above found visible
    // without them.
    f.HTTPproxySettings_in = QStringLiteral("IsProxy=0");
    f.Init();
    EXPECT_FALSE(f.btnHTTPproxySettings->isVisibleTo(&f));
    f.memSituation->setPlainText(QStringLiteral("Started a task"));
    f.show();
    f.btnSend->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    // No catalogue was opened (opening would have created the file).
    EXPECT_FALSE(QFile::exists(catalogue()));

    boxes_.clear();
    // A form closed without sending also ends as Accepted and creates no catalogue either.
    TErrorForm closed;
    closed.show();
    closed.btnCancel->click();
    EXPECT_EQ(closed.result(), QDialog::Accepted);
    EXPECT_FALSE(QFile::exists(catalogue()));
}

TEST(AboutFrm, ShowsTheProgramAndOpensItsAddresses)
{
    TestDir dir;
    TestInstallation installation(dir);
    const QString record = dir.file(QStringLiteral("calls"));
    // Takes the place of the browser and writes each opened address to the record file.
    BrowserRecorder browser(record);
    {
        DisplayLanguage english(QStringLiteral("en"));
        GV.AppNameVer = QStringLiteral("Varnok Backup Summit 7.12");
        GV.DateVer = QStringLiteral("07.12.2025");
        TAboutForm f;
        f.Init();
        EXPECT_EQ(f.windowTitle(), QStringLiteral("About..."));
        // The title comes from the global set above, not from a text fixed in the form.
        EXPECT_EQ(f.lblTitle->text(), GV.AppNameVer);
        EXPECT_TRUE(f.lblDateVer->text().startsWith(QStringLiteral("Release date: ")));
        EXPECT_TRUE(f.lblDateVer->text().contains(QStringLiteral("2025"))) << f.lblDateVer->text().toStdString();
        EXPECT_TRUE(f.lblDateBuild->text().startsWith(QStringLiteral("Build date: ")));
        EXPECT_FALSE(f.ImgLogo->pixmap().isNull());
        EXPECT_EQ(f.lblCorpLink->text(), QStringLiteral("https://varnok.example/en/"));
        EXPECT_EQ(f.lblMail->text(), QStringLiteral("support@varnok.example"));
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        SaveTestShot(&f, QStringLiteral("TAboutForm"));
        QTest::mouseClick(f.lblCorpLink, Qt::LeftButton);
        QTest::mouseClick(f.lblMail, Qt::LeftButton);
        QTest::keyClick(&f, Qt::Key_F1);
        // The opened addresses are recorded outside this process flow, so the test waits until all
        // three have arrived.
        const QList<QStringList> calls = WaitForRecordedCalls(record, 3);
        ASSERT_EQ(calls.size(), 3);
        EXPECT_EQ(calls[0], QStringList{QStringLiteral("https://varnok.example/en/")});
        // The mail label opens the support page with program and system versions in the query; the
        // spaces of the name are sent as %20.
        EXPECT_TRUE(calls[1].value(0).startsWith(QStringLiteral("https://varnok.example/support.php?email=")));
        EXPECT_TRUE(calls[1].value(0).contains(QStringLiteral("&softver=Varnok%20Backup%20Summit%207.12&winver=")))
            << calls[1].value(0).toStdString();
        EXPECT_EQ(calls[2], QStringList{QStringLiteral("https://varnok.example/en/backup-help-smt.html")});
        QTest::keyClick(&f, Qt::Key_Escape);
        EXPECT_FALSE(f.isVisible());
    }
    // A date that cannot be read is returned unchanged instead of leaving the label empty.
    EXPECT_EQ(AboutReleaseDate(QStringLiteral("bad")), QStringLiteral("bad"));
}

TEST_F(ErrorFrmTest, TheProxyButtonReadsTheSettingsAndACancelledOneLendsItsConnectionToTheClose)
{
    {
        // Closed at the end of this scope, before the form opens a connection of its own.
        auto cn = MakeTestCatalogue(catalogue(), CatalogueShape::Current);
        // The catalogue holds the proxy settings encrypted, while the form must hand them out as
        // plain text.
        SetIniParams(cn.get(), {{QStringLiteral("HTTPproxySettings"),
                                 EncryptLightQK(QStringLiteral("IsProxy=1#ProxyServer=proxy.test#ProxyPort=3128"))}});
    }
    bool accept = true;
    int shown = 0;
    // Stands in for the proxy dialog and returns the answer set in accept, so one replacement
    // serves both the accepted and the cancelled case.
    SetProxySettingsDialog([&](QWidget *) {
        ++shown;
        EXPECT_NE(GV.cnSQLite, nullptr); // the dialog works on the report's connection
        return accept;
    });
    CriticalError.ErrMessage = QStringLiteral("database disk image is malformed");
    {
        TErrorForm f;
        f.Init();
        f.btnHTTPproxySettings->click();
        EXPECT_EQ(f.HTTPproxySettings_in, QStringLiteral("IsProxy=1#ProxyServer=proxy.test#ProxyPort=3128"));
        // After an accepted dialog the settings have been read and the connection is given back.
        EXPECT_EQ(GV.cnSQLite, nullptr);

        accept = false;
        f.btnHTTPproxySettings->click();
        // After a cancelled dialog the connection stays in the global, and closing the form uses
        // it for the repair and then clears it.
        TSQLiteConnection *lent = GV.cnSQLite;
        EXPECT_NE(lent, nullptr);
        f.btnCancel->click();
        EXPECT_EQ(GV.cnSQLite, nullptr);
    }
    EXPECT_EQ(shown, 2);
    const QString trace = QString::fromUtf8(dir_.read(QStringLiteral("trace.log")));
    // Exactly one repair: the closing does it once, and opening the dialog twice adds none.
    EXPECT_EQ(trace.count(QStringLiteral("VACUUM Database - OK")), 1);
    // The replacement refers to local variables of this test, so it is removed before they go out
    // of scope.
    SetProxySettingsDialog(nullptr);
}
