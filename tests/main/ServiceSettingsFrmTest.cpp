// The service settings dialog over the systemd stand-in: the account and
// start-type cases with their direct change, Svcwarden's arguments and the
// unit's drop-in; a declined elevation stores nothing; the test mail
// reaches a real mail server.
#include "support/CatalogueBuilder.h"
#include "support/FakeTranslation.h"
#include "support/QtPrinters.h"
#include "support/SystemdStandIn.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "support/TestServer.h"
#include "support/TestShots.h"

#include "catalogue/stores/Params.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/net/SmtpMail.h"
#include "foundation/service/ServiceControl.h"
#include "foundation/service/SvcwardenStart.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/CommonStrings.h"
#include "main/ServiceSettingsFrm.h"
#include "platform/ServiceManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSysInfo>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

const QString kServiceUnit = QStringLiteral("VarnokBackupSummit.service");

class ServiceSettingsFrmTest : public ::testing::Test {
protected:
    ServiceSettingsFrmTest() : bus_(dir_.file(QStringLiteral("units")))
    {
        dir_.write(QStringLiteral("units/") + kServiceUnit, SystemdStandIn::UnitFile(QStringLiteral("Varnok Backup Summit")));
        dir_.write(QStringLiteral("VarnokBackup.conf"),
                   "[Settings]\nServiceUnitFolder=" + dir_.file(QStringLiteral("units")).toUtf8() + "\n");
    }
    // The catalogue is opened and its parameters loaded before any form is made, because the forms
    // work through GV. Service names, host and user are fixed here, which makes the expected
    // argument lists predictable.
    void SetUp() override
    {
        ASSERT_TRUE(bus_.startError().isEmpty()) << qPrintable(bus_.startError());
        bus_.control(QStringLiteral("SetTransitionMs"), {50u});
        cn_ = MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        GV.cnSQLite = cn_.get();
        LoadParams(cn_.get());
        TranslateCommonStrings();
        // The copy is taken after cnSQLite was set, so it contains that pointer too. TearDown
        // therefore has to clear the pointer after restoring the copy.
        saved_ = GV;
        GV.SrvNameInternal = QStringLiteral("VarnokBackupSummit");
        GV.SrvNameDisplay = QStringLiteral("Varnok Backup Summit");
        GV.SysInfo.Domain = QSysInfo::machineHostName();
        GV.SysInfo.UserName = QStringLiteral("tester");
        SetMessageBoxHandler([this](const BoxRequest &r) {
            boxes_ << BoxKindName(r.kind) + QLatin1Char('|') + r.text;
            BoxAnswer a;
            a.result = kBoxResultOk;
            return a;
        });
        SetElevatedStarter([this](const QString &program, const QStringList &args) {
            // The program path is cut to its bare name, so the expected lists do not depend on
            // where the helper is installed. Each start adds one list: the name first, then its
            // arguments.
            started_ << QStringList{program.endsWith(QLatin1String("Svcwarden")) ? QStringLiteral("Svcwarden") : program}
                            + args;
            return starterCode_;
        });
    }
    // The handlers are removed first because they capture this. The connection object itself is
    // released later, with the members, when GV no longer refers to it.
    void TearDown() override
    {
        SetElevatedStarter(nullptr);
        SetMessageBoxHandler(nullptr);
        ClearParams();
        GV = saved_;
        GV.cnSQLite = nullptr;
    }
    // Gives the text of the drop-in that overrides the unit. The unit file proper stays as the
    // constructor wrote it, so account changes are looked for here.
    QString dropIn() const
    {
        return QString::fromUtf8(dir_.read(QStringLiteral("units/") + kServiceUnit + QStringLiteral(".d/")
                                           + QLatin1String(platform::kServiceDropInName)));
    }
    QString storedMail() const { return StoredIniValue(cn_.get(), QStringLiteral("SMTPsettingsForErrorsInService")); }
    // Adds a mail connection without authentication on the local host and returns its id, which
    // the form's connection list carries as item data. The port is a parameter because the mail
    // server reports its own port at start.
    int addSmtp(quint16 port)
    {
        return AddConnection(cn_.get(), ckSMTP,
                             QStringLiteral("FromEmail=backup@example.org#SMTPHost=127.0.0.1#SMTPPort=%1#IsSMTPAuth=0#"
                                            "SMTPLogin=#SMTPPassword=")
                                 .arg(port));
    }

    FakeTranslation russian_{QStringLiteral("ru")};
    TestDir dir_;
    TestInstallation installation_{dir_};
    SystemdStandIn bus_;
    std::unique_ptr<TSQLiteConnection> cn_;
    TGlobalVariables saved_;
    QStringList boxes_;
    QList<QStringList> started_;
    int starterCode_ = 0;
};

} // namespace

// Four passes share one service and one catalogue, each starting from what the previous one left:
// system account to named account, automatic to manual start, a refused change with a declined and
// then an accepted elevation, and back to the system account. Their order cannot be changed
// freely, and started_ is cleared where a pass needs to count from zero.
TEST_F(ServiceSettingsFrmTest, AccountAndStartTypeCases)
{
    const QString owner = ServiceAccountOwning(dir_.path());
    const QString host = QSysInfo::machineHostName();
    {
        // The system account to a user typed without a domain, started automatically:
        // the manager changes it, Svcwarden gives the log-on right.
        TServiceSettingsForm f;
        ASSERT_TRUE(f.Init());
        EXPECT_TRUE(f.rbLocalSystem->isChecked());
        EXPECT_FALSE(f.edUserName->isEnabled());
        // The list index is the start type minus 2: index 0 gives 2 (automatic), index 1 gives 3
        // (manual) and index 2 gives 4.
        EXPECT_EQ(f.cbStartType->currentIndex(), 1);
        EXPECT_FALSE(f.edPassword->isVisibleTo(&f));
        EXPECT_FALSE(f.btnServices->isVisibleTo(&f));
        EXPECT_EQ(f.edSubject->text(), QStringLiteral("Ошибка в службе Varnok Backup Summit"));
        EXPECT_FALSE(f.edSubject->isEnabled());
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        SaveTestShot(&f, QStringLiteral("TServiceSettingsForm"));
        f.rbCustomAccount->click();
        f.edUserName->setText(owner);
        f.cbStartType->setCurrentIndex(0);
        f.btnOKClick();
        EXPECT_EQ(f.result(), QDialog::Accepted);
        ASSERT_EQ(started_.size(), 1);
        // The name was typed without a domain, so the helper receives it with the host name in
        // front, while the drop-in below keeps the bare name.
        EXPECT_EQ(started_[0], (QStringList{"Svcwarden", "-config", "-username=" + host + "\\" + owner, "-password=",
                                            "-servicestartuptype=2", "-RunFromQK"}));
        EXPECT_TRUE(dropIn().contains(QStringLiteral("User=") + owner)) << dropIn().toStdString();
        // The e-mail box was left unticked, so OK stores an empty value for the mail settings.
        EXPECT_EQ(storedMail(), QString());
    }
    started_.clear();
    {
        // The named account kept, only the start type to manual: no Svcwarden.
        TServiceSettingsForm f;
        ASSERT_TRUE(f.Init());
        EXPECT_TRUE(f.rbCustomAccount->isChecked());
        EXPECT_EQ(f.edUserName->text(), owner);
        // This 2 is the automatic start chosen in the pass before, read back through the manager
        // by a new form.
        EXPECT_EQ(f.Snapshot().startType, 2);
        EXPECT_FALSE(f.lblLocalSystemAttention->isVisibleTo(&f));
        f.cbStartType->setCurrentIndex(1);
        f.btnOKClick();
        EXPECT_EQ(f.result(), QDialog::Accepted);
        EXPECT_TRUE(started_.isEmpty());
        QString display, account;
        int startType = 0;
        // The state is asked from the service and not from the form, which proves that the change
        // arrived. The account must survive a change that concerns the start type alone.
        GetServiceState(QString(), GV.SrvNameInternal, display, startType, account);
        EXPECT_EQ(startType, 3);
        EXPECT_EQ(account, owner);
    }
    {
        // Refused by the manager: Svcwarden gets the change; the user declines
        // the elevation, so nothing is stored and the dialog stays open.
        bus_.control(QStringLiteral("SetRefuseExceptSvcwarden"), {true});
        // No mail is sent in this pass, so the port merely completes the connection record.
        const int smtp = addSmtp(25);
        TServiceSettingsForm f;
        ASSERT_TRUE(f.Init());
        f.chkSendErrorsFromService->click();
        f.edToEmail->setText(QStringLiteral("admin@example.org"));
        f.cbConnections_SMTP->setCurrentIndex(f.cbConnections_SMTP->findData(smtp));
        f.cbStartType->setCurrentIndex(2);
        // A running task does not block the change; it is reported to the helper by the extra
        // -isTaskExecuting argument.
        f.TaskExecuting_in = true;
        // The starter returns this non-zero code for the declined elevation. The form must take it
        // as a quiet refusal: result 0, no message box and no stored mail settings.
        starterCode_ = 1223;
        f.btnOKClick();
        EXPECT_EQ(f.result(), 0);
        ASSERT_EQ(started_.size(), 1);
        // The account was not touched, so its name and password go out empty and the start type
        // alone carries a value: index 2 becomes 4.
        EXPECT_EQ(started_[0], (QStringList{"Svcwarden", "-config", "-username=", "-password=", "-servicestartuptype=4",
                                            "-RunFromQK", "-isTaskExecuting"}));
        EXPECT_EQ(storedMail(), QString());
        EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(QLatin1Char('\n')).toStdString();
        // Accepted this time: the e-mail part is stored.
        starterCode_ = 0;
        // The same form is confirmed again without re-entering anything, so its fields must have
        // survived the refusal. The manager still refuses, and the change goes through the helper
        // with code 0.
        f.btnOKClick();
        EXPECT_EQ(f.result(), QDialog::Accepted);
        // The settings are one string with # between the fields, and the connection is stored as a
        // reference: an @ followed by its id.
        EXPECT_EQ(storedMail(), QStringLiteral("NeedSendErrorsFromService=1#Subject=Ошибка в службе Varnok Backup Summit"
                                               "#ToEmail=admin@example.org#ConnectionId=@%1;")
                                    .arg(smtp));
        // The next pass expects the manager to accept a direct change, so the refusal must be
        // lifted here.
        bus_.control(QStringLiteral("SetRefuseExceptSvcwarden"), {false});
    }
    started_.clear();
    {
        // Back to the system account: no Svcwarden.
        TServiceSettingsForm f;
        ASSERT_TRUE(f.Init());
        // The tick comes from the mail settings stored in the previous pass, which shows that they
        // are read back.
        EXPECT_TRUE(f.chkSendErrorsFromService->isChecked());
        f.rbLocalSystem->click();
        f.btnOKClick();
        EXPECT_EQ(f.result(), QDialog::Accepted);
        EXPECT_TRUE(started_.isEmpty());
        // An empty User= line clears the named account. The line end in the pattern matters, since
        // "User=" alone would also match a line with a name.
        EXPECT_TRUE(dropIn().contains(QStringLiteral("User=\n"))) << dropIn().toStdString();
    }
}

// Sends a test message with a bad and then a good recipient list, and reads the delivered file.
// The server has to start first, because it supplies the port for the connection record and the
// folder in which the mail appears.
TEST_F(ServiceSettingsFrmTest, TheTestMailReachesTheServer)
{
    TestServer server;
    quint16 port = 0;
    QString maildir;
    ASSERT_TRUE(StartSmtpTestServer(server, QStringLiteral("plain"), {}, port, maildir)) << server.log().toStdString();
    const int smtp = addSmtp(port);
    TServiceSettingsForm f;
    ASSERT_TRUE(f.Init());
    f.chkSendErrorsFromService->click();
    EXPECT_TRUE(f.edSubject->isEnabled());
    // Checked before the test picks a connection from the list.
    EXPECT_FALSE(f.btnConnectionSMTPEdit->isEnabled());
    // A recipient without "@" is refused before anything is sent.
    f.edToEmail->setText(QStringLiteral("admin@example.org; admin"));
    f.cbConnections_SMTP->setCurrentIndex(f.cbConnections_SMTP->findData(smtp));
    f.btnTestNotifyClick();
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_[0].startsWith(QStringLiteral("warning|Неверно указана строка получателей"))) << boxes_[0].toStdString();
    boxes_.clear();
    f.edToEmail->setText(QStringLiteral("admin@example.org, ops@example.org"));
    // The # would clash with the field separator of the stored settings, so the form turns it into
    // a blank. With the blank already there, "Errors #2" becomes "Errors  2" with two blanks, both
    // in the field and in the delivered subject.
    f.edSubject->setText(QStringLiteral("Errors #2"));
    f.btnTestNotifyClick();
    ASSERT_EQ(boxes_.size(), 1) << SendMail_LastError.toStdString();
    EXPECT_TRUE(boxes_[0].startsWith(QStringLiteral("info|Тестовое сообщение было отправлено получателю: "
                                                    "admin@example.org, ops@example.org")))
        << boxes_[0].toStdString();
    EXPECT_EQ(f.edSubject->text(), QStringLiteral("Errors  2"));
    // The server is a separate party and may write the file after the form has reported success,
    // so the test allows it up to five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(maildir + QStringLiteral("/1.eml")); }, 5000));
    const QByteArray mail = [&] {
        QFile file(maildir + QStringLiteral("/1.eml"));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    EXPECT_TRUE(mail.contains("Subject: Errors  2")) << mail.left(400).toStdString();
    // Sending must leave the form usable: the button is enabled again and the progress label is
    // hidden.
    EXPECT_TRUE(f.btnTestNotify->isEnabled());
    EXPECT_FALSE(f.lblSendingTest->isVisibleTo(&f));
}
