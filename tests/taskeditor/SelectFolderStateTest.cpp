// The state of the folder dialog with credentials: what OK returns, what it
// refuses, the proposed path and the credential test against the connector table.
#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/shares/NetworkConnect.h"
#include "foundation/text/CommonStrings.h"
#include "support/BoxRecorder.h"
#include "support/CatalogueBuilder.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "taskeditor/SelectFolderState.h"
#include "platform/DriveTable.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Exercises the folder dialog's state without a window: the tests fill Path, Login and Password or
// let FormShow do so, then call Confirm or TestConnection. Both methods report success as their
// result and the field to return to through Focus, while BoxRecorder collects the message boxes
// for checking. Confirm leaves its answer in selectedPath_out. Tests that need stored parameters
// run on a fixture which opens a catalogue and publishes it through GV.cnSQLite before the dialog
// state is used.
TSelectFolderState folderStateWith(const QString &path, const QString &login = QString(),
                                   const QString &password = QString())
{
    TSelectFolderState s;
    s.selectedPath_in.TypePath = ckLocal;
    s.Path = path;
    s.Login = login;
    s.Password = password;
    return s;
}

} // namespace

TEST(SelectFolderState, OkReturnsThePathAndCredentialsOnlyForAShare)
{
    const struct {
        QString path, login, password, fullPath;
        bool withAccess;
    } cases[] = {
        {"D:\\Backup\\", "", "", "D:\\Backup", false},
        {"  D:\\  ", "", "", "D:\\", false},
        // Typed before the path changed from a share: not kept for a local path.
        {"D:\\Backup", "alice", "pw", "D:\\Backup", false},
        {"\\\\srv\\docs\\", "alice", "pw", "\\\\srv\\docs", true},
        // A login alone is no credential.
        {"\\\\srv\\docs", "alice", "", "\\\\srv\\docs", false},
        {"<USB1>:\\Data", "", "", "<USB1>:\\Data", false},
    };
    for (const auto &c : cases) {
        BoxRecorder boxes;
        TSelectFolderState s = folderStateWith(c.path, c.login, c.password);
        TSelectFolderState::Focus focus;
        ASSERT_TRUE(s.Confirm(focus)) << qPrintable(c.path + boxes.texts().join(QLatin1Char('|')));
        EXPECT_EQ(s.selectedPath_out.FullPath, c.fullPath) << qPrintable(c.path);
        EXPECT_EQ(s.selectedPath_out.TypePath, ckLocal);
        // Credentials are packed for one row of the table, the share with both login and password;
        // the other rows must return an empty AccessParam even where a login was typed.
        EXPECT_EQ(s.selectedPath_out.AccessParam, c.withAccess ? PackAccessParam(c.login, c.password) : QString())
            << qPrintable(c.path);
        EXPECT_TRUE(boxes.boxes.isEmpty());
    }
}

TEST(SelectFolderState, OkRefusesEmptyInvalidAndBrokenPaths)
{
    // The bracketed number at the start of the text tells the refusals apart: 828 for a path of
    // blanks, 906 for a path with a character that is not accepted.
    const struct {
        QString path, textStart, textPart;
    } cases[] = {
        {"   ", "[828]", ""},
        {"D:\\a|b", "[906]", "\"D:\\a|b\""},
        {"D:\\a\nb", "[906]", " It contains the line break character."},
    };
    for (const auto &c : cases) {
        BoxRecorder boxes;
        TSelectFolderState s = folderStateWith(c.path);
        TSelectFolderState::Focus focus;
        EXPECT_FALSE(s.Confirm(focus)) << qPrintable(c.path);
        EXPECT_EQ(focus, TSelectFolderState::Focus::Path);
        // Stops here unless exactly one box was shown, since the checks below index boxes[0].
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Warning);
        EXPECT_TRUE(boxes.boxes[0].text.startsWith(c.textStart)) << qPrintable(boxes.boxes[0].text);
        EXPECT_TRUE(boxes.boxes[0].text.contains(c.textPart)) << qPrintable(boxes.boxes[0].text);
    }
}

TEST(SelectFolderState, CredentialsOnlyForASharePathAndPlaceholderOnExit)
{
    EXPECT_TRUE(TSelectFolderState::CredentialsEnabled(QStringLiteral("\\\\srv\\docs")));
    // The literal "\\\\" is two backslashes at run time: a share prefix with no server behind it
    // does not enable the credentials.
    for (const char *p : {"D:\\x", "\\\\", "", "docs", "<USB1>:\\x"})
        EXPECT_FALSE(TSelectFolderState::CredentialsEnabled(QString::fromUtf8(p))) << p;
    // The angle brackets around the drive placeholder turn into square ones; the rest of the path
    // stays as it was.
    EXPECT_EQ(TSelectFolderState::WithConnectedDrivePlaceholder(QStringLiteral("\\<CONNECTED_DRIVE>\\Backup")),
              "\\[CONNECTED_DRIVE]\\Backup");

    TSelectFolderState s = folderStateWith(QStringLiteral("D:\\A"));
    s.offer_dop_in = QStringLiteral("Sub");
    // An empty result from browsing and an unchanged folder both keep the current path. A
    // different folder gets offer_dop_in appended, so "E:\B" becomes "E:\B\Sub".
    EXPECT_EQ(s.AfterBrowse(QString()), "D:\\A");
    EXPECT_EQ(s.AfterBrowse(QStringLiteral("D:\\A")), "D:\\A");
    EXPECT_EQ(s.AfterBrowse(QStringLiteral("E:\\B")), "E:\\B\\Sub");
}

class SelectFolderWithCatalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        TranslateCommonStrings();
        // Keeps the pause between catalogue retries at one millisecond, so that a retry does not
        // slow the tests down.
        CatalogueRetrySettings().retryPauseMs = 1;
        cn_ = MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        // GV holds a plain pointer while cn_ stays the owner, so the pointer has to be set after
        // the catalogue is made and cleared before cn_ goes.
        GV.cnSQLite = cn_.get();
        LoadParams(cn_.get());
    }
    void TearDown() override
    {
        GV.cnSQLite = nullptr;
        // The environment belongs to the whole process; without this the share table of one test
        // would still be there for the next.
        qunsetenv("VARNOK_CONNECTABLE_SHARES");
    }
    // The order of these members matters: install_ is built from dir_, and destruction runs
    // backwards, so the connection closes before its directory goes.
    TestDir dir_;
    TestInstallation install_{dir_};
    std::unique_ptr<TSQLiteConnection> cn_;
};

TEST_F(SelectFolderWithCatalogue, ShowProposesTheLastStoragePlaceAndReadsCredentials)
{
    TSelectFolderState s;
    s.offer_dop_in = QStringLiteral("Docs");
    // No last storage place has been stored yet, so the proposal is a BACKUP folder under the home
    // directory with offer_dop_in added. It is compared as a host path because Path itself is in
    // the Windows form.
    s.FormShow();
    // A folder on a drive that exists.
    EXPECT_EQ(platform::ToHostPath(s.Path), QDir::homePath() + QStringLiteral("/BACKUP/Docs"));

    QString error;
    // Once the parameter is stored it replaces the default proposal; offer_dop_in is not set here,
    // so nothing is appended.
    SetParam(QStringLiteral("LastLocalStoragePath"), QStringLiteral("E:\\Store"), error);
    ASSERT_EQ(error, "");
    TSelectFolderState last;
    last.FormShow();
    EXPECT_EQ(last.Path, "E:\\Store");

    TSelectFolderState auto_;
    // With autoBrowse_in set the path stays blank, although a last storage place is stored by now.
    auto_.autoBrowse_in = true;
    auto_.FormShow();
    EXPECT_EQ(auto_.Path, "");

    TSelectFolderState given;
    // A path handed in wins over the stored one and is trimmed; AccessParam is unpacked into Login
    // and Password.
    given.selectedPath_in.FullPath = QStringLiteral(" \\\\srv\\docs ");
    given.selectedPath_in.AccessParam = PackAccessParam(QStringLiteral("alice"), QStringLiteral("pw"));
    given.FormShow();
    EXPECT_EQ(given.Path, "\\\\srv\\docs");
    EXPECT_EQ(given.Login, "alice");
    EXPECT_EQ(given.Password, "pw");
}

TEST_F(SelectFolderWithCatalogue, TestConnectsWithTheTypedCredentials)
{
    QDir().mkpath(dir_.file(QStringLiteral("docs")));
    // One entry of the connector table: the share, the real directory that stands for it, and the
    // login and password it accepts.
    qputenv("VARNOK_CONNECTABLE_SHARES",
            QStringLiteral("\\\\srv\\docs=%1|alice|Pa55word").arg(dir_.file(QStringLiteral("docs"))).toUtf8());
    const struct {
        QString login, password;
        bool ok;
        BoxKind box;
        TSelectFolderState::Focus focus;
    } cases[] = {
        {" ", "", false, BoxKind::Warning, TSelectFolderState::Focus::Login},
        {"alice", "Pa55word", true, BoxKind::Info, TSelectFolderState::Focus::None},
        {"alice", "wrong-secret", false, BoxKind::Error, TSelectFolderState::Focus::None},
    };
    for (const auto &c : cases) {
        BoxRecorder boxes;
        TSelectFolderState s = folderStateWith(QStringLiteral("\\\\srv\\docs"), c.login, c.password);
        // Declared without a value, so TestConnection has to write it in every case, with None
        // when no field needs attention.
        TSelectFolderState::Focus focus;
        EXPECT_EQ(s.TestConnection(focus), c.ok) << qPrintable(c.password);
        EXPECT_EQ(focus, c.focus);
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].kind, c.box);
        // The result names the share, never the password.
        EXPECT_FALSE(boxes.boxes[0].text.contains(QStringLiteral("wrong-secret")));
        if (c.ok)
            EXPECT_TRUE(boxes.boxes[0].text.contains(QStringLiteral("\\\\srv\\docs")));
    }
}
