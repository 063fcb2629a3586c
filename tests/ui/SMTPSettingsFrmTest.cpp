// The SMTP settings dialog on a real catalogue: a new connection, storing
// and reopening it, the authentication fields, the check and the test
// button's cancelled input box.
#include "support/CatalogueBuilder.h"
#include "support/FakeTranslation.h"
#include "support/QtPrinters.h"
#include "support/RecordedCalls.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "support/TestShots.h"

#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/Scramble.h"
#include "foundation/system/Launch.h"
#include "ui/SMTPSettingsFrm.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Runs TSMTPSettingsForm on a catalogue made in a temporary folder and reached through
// GV.cnSQLite. A test fills the fields and clicks OK; the form then gives a reference in
// Connection_out, which storedText() uses to read the row and a second form takes as
// Connection_in. Boxes are written to boxes_ as kind and text; input boxes are cancelled and other
// boxes get OK, so an empty list means that nothing was asked or reported.
class SMTPSettingsFrmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cn_ = MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        GV.cnSQLite = cn_.get();
        // Called with the Russian translation already in place, as the warnings are compared in
        // Russian.
        TranslateCommonStrings();
        SetMessageBoxHandler([this](const BoxRequest &r) {
            boxes_ << BoxKindName(r.kind) + QLatin1Char('|') + r.text;
            BoxAnswer a;
            a.result = r.kind == BoxKind::Input ? kBoxResultCancel : kBoxResultOk;
            return a;
        });
    }
    void TearDown() override
    {
        // The handler captures the fixture and GV.cnSQLite points into it, so both are cleared
        // before the members are destroyed.
        SetMessageBoxHandler(nullptr);
        GV.cnSQLite = nullptr;
    }
    // Reads the stored parameters of a connection by its reference and checks its type and
    // description on the way, so it fits only a connection described as "office mail".
    QString storedText(const QString &reference) const
    {
        TSQLiteQuery q(cn_.get());
        // A reference is "@", the id and ";". For "@12;" the size is 4, and mid(1, 2) leaves "12".
        q.SQL = QStringLiteral("SELECT AccessParam, DataType, Description FROM Connections WHERE id=")
                + QString::number(reference.mid(1, reference.size() - 2).toInt());
        q.Open();
        EXPECT_EQ(q.RecordCount(), 1);
        EXPECT_EQ(q.FieldByName(QStringLiteral("DataType")).AsInteger(), 9);
        EXPECT_EQ(q.FieldByName(QStringLiteral("Description")).AsString(), QStringLiteral("office mail"));
        return q.FieldByName(QStringLiteral("AccessParam")).AsString();
    }
    void show(TSMTPSettingsForm &f) const
    {
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    }

    FakeTranslation russian_{QStringLiteral("ru")};
    // The order of the members matters: installation_ is built on dir_, and since destruction runs
    // backwards, the connection is closed before the folder goes.
    TestDir dir_;
    TestInstallation installation_{dir_};
    std::unique_ptr<TSQLiteConnection> cn_;
    QStringList boxes_;
};

} // namespace

TEST_F(SMTPSettingsFrmTest, ANewConnectionIsStoredWithSixKeysAndOpensAgain)
{
    TSMTPSettingsForm f;
    show(f);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Настройки SMTP"));
    EXPECT_EQ(f.lblSMTPhost->text(), QStringLiteral("SMTP сервер"));
    EXPECT_EQ(f.edSMTPPort->text(), QStringLiteral("465"));
    EXPECT_TRUE(f.chkSMTPAuth->isChecked());
    // The top panel holds the note and stays hidden while the note is empty.
    EXPECT_FALSE(f.pnlTop->isVisible());
    EXPECT_EQ(f.edSMTPPassword->echoMode(), QLineEdit::Password);
    // Without authentication the login and password are disabled but kept.
    f.chkSMTPAuth->setChecked(false);
    EXPECT_FALSE(f.edSMTPLogin->isEnabled());
    EXPECT_FALSE(f.edSMTPPassword->isEnabled());
    EXPECT_FALSE(f.btnShowPwdSMTP->isEnabled());
    f.chkSMTPAuth->setChecked(true);
    EXPECT_TRUE(f.edSMTPPassword->isEnabled());

    // The spaces around the address, the host and the description must not reach the catalogue.
    f.edFromEmail->setText(QStringLiteral(" backup@example.org"));
    f.edSMTPHost->setText(QStringLiteral("smtp.example.org "));
    f.edSMTPPort->setText(QStringLiteral("587"));
    f.edSMTPLogin->setText(QStringLiteral("backup"));
    // The password contains "#", the sign that separates the stored keys. It is stored through
    // EncryptLightQK and has to come back whole in the second form.
    f.edSMTPPassword->setText(QStringLiteral("p4ss#word"));
    f.edDescription->setText(QStringLiteral(" office mail "));
    SaveTestShot(&f, QStringLiteral("TSMTPSettingsForm"));
    f.btnOK->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    ASSERT_TRUE(f.Connection_out.startsWith(QLatin1Char('@')));
    const QString text = storedText(f.Connection_out);
    EXPECT_EQ(text, QStringLiteral("FromEmail=backup@example.org#SMTPHost=smtp.example.org#SMTPPort=587#IsSMTPAuth=1"
                                   "#SMTPLogin=backup#SMTPPassword=")
                        + EncryptLightQK(QStringLiteral("p4ss#word")));
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(QLatin1Char('\n')).toStdString();

    TSMTPSettingsForm again;
    again.Connection_in = f.Connection_out;
    // The note is set before the form is shown, and a note that is not empty makes the top panel
    // visible.
    again.lblNote->setText(QStringLiteral("Used by 3 tasks."));
    show(again);
    EXPECT_EQ(again.edSMTPPassword->text(), QStringLiteral("p4ss#word"));
    EXPECT_EQ(again.edSMTPPort->text(), QStringLiteral("587"));
    EXPECT_EQ(again.edDescription->text(), QStringLiteral("office mail"));
    EXPECT_TRUE(again.pnlTop->isVisible());
    // Opening a stored connection does not copy its reference to the output, so a caller can tell
    // a cancelled dialog by the empty Connection_out.
    EXPECT_TRUE(again.Connection_out.isEmpty());
    SaveTestShot(&again, QStringLiteral("TSMTPSettingsForm_note"));
    again.btnCancel->click();
    EXPECT_EQ(again.result(), QDialog::Rejected);
    EXPECT_TRUE(again.Connection_out.isEmpty());
}

TEST_F(SMTPSettingsFrmTest, TheCheckWarnsOnceAndACancelledRecipientSendsNothing)
{
    TSMTPSettingsForm f;
    show(f);
    f.edFromEmail->setText(QStringLiteral("backup@example.org"));
    f.edSMTPHost->setText(QStringLiteral("127.0.0.1"));
    f.edSMTPPort->setText(QStringLiteral("46a"));
    f.edSMTPLogin->setText(QStringLiteral("u"));
    f.edSMTPPassword->setText(QStringLiteral("p"));
    f.btnOK->click();
    EXPECT_EQ(boxes_, QStringList({QStringLiteral("warning|Необходимо ввести целое число.")}));
    // QDialog::Rejected is 0 as well, so the result alone would not prove that the dialog stayed
    // open; the visibility check does.
    EXPECT_EQ(f.result(), 0);
    EXPECT_TRUE(f.isVisible());

    boxes_.clear();
    // The port is now a whole number, so the test button gets past the check and asks for the
    // recipient.
    f.edSMTPPort->setText(QStringLiteral("1"));
    f.btnTest->click();
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_[0].startsWith(QStringLiteral("input|"))) << boxes_[0].toStdString();
    // After the cancelled input the button has to be ready for another try.
    EXPECT_TRUE(f.btnTest->isEnabled());
}

TEST_F(SMTPSettingsFrmTest, F1OpensTheHelpPageAndEscapeStoresNothing)
{
    const QString record = dir_.file(QStringLiteral("calls"));
    // The opener is replaced by a program that records its arguments, so F1 starts no browser.
    LaunchProgramsRef().desktopOpener = RecordArgsProgram();
    // The variables are set before the key press, because the started program inherits the
    // environment of that moment.
    qputenv("VARNOK_RECORD_FILE", QFile::encodeName(record));
    qputenv("VARNOK_RECORD_ACTION", "record");
    TSMTPSettingsForm f;
    show(f);
    QTest::keyClick(&f, Qt::Key_F1);
    // The recorder runs as a process of its own, so the test waits until its call has been
    // written.
    EXPECT_EQ(WaitForRecordedCalls(record, 1),
              QList<QStringList>{{QStringLiteral("https://varnok.example/ru/smtp-settings.html")}});
    // the language part of the site's pages is a setting
    dir_.write(QStringLiteral("VarnokBackup.conf"),
               QStringLiteral("[Settings]\nCatalogueKey=\"%1\"\nSitePagesLanguage=de\n").arg(kTestKey).toUtf8());
    // The form stays open while the setting changes, which shows that the language is looked up at
    // each key press. The record keeps the earlier call, so two are expected.
    QTest::keyClick(&f, Qt::Key_F1);
    EXPECT_EQ(WaitForRecordedCalls(record, 2),
              (QList<QStringList>{{QStringLiteral("https://varnok.example/ru/smtp-settings.html")},
                                  {QStringLiteral("https://varnok.example/de/smtp-settings.html")}}));
    // An edited field makes sure that Escape drops input and does not just close an untouched
    // form.
    f.edFromEmail->setText(QStringLiteral("a@example.org"));
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_EQ(f.result(), QDialog::Rejected);
    EXPECT_TRUE(f.Connection_out.isEmpty());
    // The launch programs and the environment are shared by the whole process, so they are reset
    // here.
    LaunchProgramsRef() = {};
    qunsetenv("VARNOK_RECORD_FILE");
    qunsetenv("VARNOK_RECORD_ACTION");
}
