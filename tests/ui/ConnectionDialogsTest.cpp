// The table of connection dialogs: the SMTP dialog is there from the start
// and stores its row; another kind's opener is put in and taken out again.
#include "support/CatalogueBuilder.h"
#include "support/FakeTranslation.h"
#include "support/ModalDriver.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include "catalogue/engine/SQLiteConnection.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/CommonStrings.h"
#include "ui/ConnectionDialogs.h"
#include "ui/SMTPSettingsFrm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Gives each test its own catalogue in a temporary directory. The order of the members matters:
// installation_ is built from dir_, and as members are destroyed in reverse, the connection goes
// before the directory that holds its file.
class ConnectionDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cn_ = MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        // The global is a plain pointer to a connection that the fixture owns through cn_; the
        // dialogs are not handed a connection, so it is set before any of them opens.
        GV.cnSQLite = cn_.get();
        // russian_ is a member and so already built when SetUp runs; the common strings are filled
        // with that translation in place.
        TranslateCommonStrings();
    }
    // Runs before the members are destroyed, so the global is cleared while the connection still
    // exists and does not dangle between tests.
    void TearDown() override { GV.cnSQLite = nullptr; }

    FakeTranslation russian_{QStringLiteral("ru")};
    TestDir dir_;
    TestInstallation installation_{dir_};
    std::unique_ptr<TSQLiteConnection> cn_;
};

} // namespace

TEST_F(ConnectionDialogsTest, TheSmtpDialogGetsReferenceAndNoteAndGivesTheStoredRow)
{
    ASSERT_TRUE(HasConnectionDialog(ckSMTP));
    WhenModalShown<TSMTPSettingsForm>([](TSMTPSettingsForm *f) {
        // An empty reference in the call stands for a new connection, so the form starts without
        // one; the note is passed on to its label.
        EXPECT_TRUE(f->Connection_in.isEmpty());
        EXPECT_EQ(f->lblNote->text(), QStringLiteral("used by two tasks"));
        f->edFromEmail->setText(QStringLiteral("backup@example.org"));
        f->edSMTPHost->setText(QStringLiteral("smtp.example.org"));
        f->edSMTPLogin->setText(QStringLiteral("backup"));
        f->edSMTPPassword->setText(QStringLiteral("secret"));
        f->btnOK->click();
    });
    const std::optional<QString> stored =
        OpenConnectionDialog({ckSMTP, QString(), QStringLiteral("used by two tasks"), nullptr});
    ASSERT_TRUE(stored.has_value());
    // The result is a reference to the stored row, not the settings themselves: it starts with "@"
    // and ends with ";", as "@7;" does in the other test.
    EXPECT_TRUE(stored->startsWith(QLatin1Char('@')) && stored->endsWith(QLatin1Char(';'))) << stored->toStdString();

    // The reference from the first run goes back in. The host can only appear in this new form if
    // it was stored and read again.
    WhenModalShown<TSMTPSettingsForm>([&stored](TSMTPSettingsForm *f) {
        EXPECT_EQ(f->Connection_in, *stored);
        EXPECT_EQ(f->edSMTPHost->text(), QStringLiteral("smtp.example.org"));
        f->btnCancel->click();
    });
    // Cancel gives no value, which a caller can tell from a reference, even for a connection that
    // already exists.
    EXPECT_FALSE(OpenConnectionDialog({ckSMTP, *stored, QString(), nullptr}).has_value());
}

TEST_F(ConnectionDialogsTest, AKindIsOpenedOnlyWhileItsOpenerIsRegistered)
{
    // Without an opener the call returns at once with no value and no dialog, so no modal handler
    // is set up here.
    EXPECT_FALSE(OpenConnectionDialog({ckFTP, QString(), QString(), nullptr}).has_value());
    ConnectionDialogCall seen;
    // Registering returns the opener that was there before. It is kept because the table outlives
    // this test, and because the new opener refers to the local variable seen, it must be out of
    // the table before the test ends.
    const ConnectionDialogOpener previous = RegisterConnectionDialog(ckFTP, [&seen](const ConnectionDialogCall &call) {
        seen = call;
        return std::optional<QString>(QStringLiteral("@7;"));
    });
    EXPECT_TRUE(HasConnectionDialog(ckFTP));
    EXPECT_EQ(OpenConnectionDialog({ckFTP, QStringLiteral("@7;"), QStringLiteral("note"), nullptr}),
              std::optional<QString>(QStringLiteral("@7;")));
    // All three fields must arrive unchanged, since the opener sees nothing of the request but
    // this call.
    EXPECT_EQ(seen.kind, int(ckFTP));
    EXPECT_EQ(seen.reference, QStringLiteral("@7;"));
    EXPECT_EQ(seen.note, QStringLiteral("note"));
    RegisterConnectionDialog(ckFTP, previous);
    // Putting back an empty opener has to count as having none, so the answer depends on what was
    // there before.
    EXPECT_EQ(HasConnectionDialog(ckFTP), bool(previous));
}
