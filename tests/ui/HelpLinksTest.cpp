// Web addresses in log views and the help key open the browser, and only
// for web addresses.
#include "foundation/system/Launch.h"
#include "support/DisplayLanguage.h"
#include "support/RecordedCalls.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "support/TestShots.h"
#include "ui/LogView.h"
#include "ui/LoginForm.h"
#include "ui/RequestForm.h"

#include <QFile>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

// Puts a recording program in the place of the browser, so a test can read which addresses would
// have been opened and no real browser starts.
class HelpLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        LaunchProgramsRef().desktopOpener = RecordArgsProgram();
        // The recorder is a separate process and inherits the environment, which is how it learns
        // where to write.
        qputenv("VARNOK_RECORD_FILE", QFile::encodeName(record_));
        qputenv("VARNOK_RECORD_ACTION", "record");
    }
    void TearDown() override
    {
        // The launch settings and the environment belong to the whole test process, so they are
        // put back for the tests that follow.
        LaunchProgramsRef() = {};
        qunsetenv("VARNOK_RECORD_FILE");
        qunsetenv("VARNOK_RECORD_ACTION");
    }
    // Clicks the view at the character `at` of its first line.
    static void clickAt(QTextEdit &view, int at)
    {
        QTextCursor c(view.document());
        // One further than the character, so the click lands between it and the next one and not
        // on the left edge, where it could miss the link. For a word starting at 10 the cursor
        // goes to 11.
        c.setPosition(at + 1);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.cursorRect(c).center());
    }
    TestDir dir_;
    TestInstallation install_{dir_};
    const QString record_ = dir_.file(QStringLiteral("calls"));
};

}  // namespace

TEST_F(HelpLinks, AddressesInALogLineAreLinksToTheBrowser)
{
    QTextEdit view;
    view.setReadOnly(true);
    view.resize(700, 120);
    // Holds a web address, a file address and markup in one line: only the first may become a
    // link, and the tags must stay as typed.
    const QString line = QStringLiteral("Info: see https://varnok.example/news?a=1 or file:///etc/passwd <b>x</b>");
    AddLogLine(&view, line, false);
    AddLogLine(&view, QStringLiteral("no address: http is a word"), false);
    view.show();
    // The click positions are taken from the laid-out text, so the view has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.document()->firstBlock().text(), line);
    EXPECT_TRUE(SaveTestShot(&view, QStringLiteral("LogViewLinks")));

    // Clicked first, so that a wrongly opened file address would stand in the record beside the
    // web address.
    clickAt(view, line.indexOf(QLatin1String("file:")));   // not a link
    clickAt(view, line.indexOf(QLatin1String("varnok")));
    WaitForRecordedCalls(record_, 1);
    // The wait above ends with the first call. The extra time lets an unwanted second one arrive
    // before the record is compared.
    QTest::qWait(200);
    EXPECT_EQ(ReadRecordedCalls(record_), (QList<QStringList>{{QStringLiteral("https://varnok.example/news?a=1")}}));
}

TEST_F(HelpLinks, F1OpensTheHelpPage)
{
    // The language is part of the help address, so it is fixed here to get the page under "en".
    DisplayLanguage english(QStringLiteral("en"));
    const QStringList help{QStringLiteral("https://varnok.example/en/backup-help-smt.html")};
    TLoginForm login;
    login.show();
    QTest::keyClick(&login, Qt::Key_F1);
    EXPECT_EQ(WaitForRecordedCalls(record_, 1), QList<QStringList>{help});
    EXPECT_TRUE(login.isVisible());

    TRequestForm request;
    request.show();
    QTest::keyClick(&request, Qt::Key_F1);
    // The record keeps growing through the test, so the second form's call comes after the first
    // and the same page is listed twice.
    EXPECT_EQ(WaitForRecordedCalls(record_, 2), (QList<QStringList>{help, help}));
    EXPECT_TRUE(request.isVisible());
}
