// The end of the session and of the program as the system asks it: a quit
// the window did not ask for cleans up before any window closes, a quit
// after the window's own close does nothing more, and SIGTERM while the
// critical-error report is open ends the program without starting it again.
#include "support/TestShots.h"

#include "catalogue/startup/CriticalErrorReport.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "main/DMCommands.h"
#include "main/ErrorFrm.h"
#include "main/MainFrm.h"
#include "main/SessionEnd.h"
#include "main/StartFlags.h"

#include <QApplication>
#include <QCheckBox>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class SessionEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedCleanedUp_ = GV.IsMyCleanedUpAlready;
        GV.IsMyCleanedUpAlready = false;
        gStart = StartFlags{};
        WatchSessionEnd(&context_, [this](qintptr lParam) {
            calls_ << lParam;
            GV.IsMyCleanedUpAlready = true; // as the window's clean-up leaves it
            return qint64(1);
        });
    }
    void TearDown() override
    {
        // A quit or exit leaves every later event loop ending at once: the
        // application's own loop, run once, clears that.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        GV.IsMyCleanedUpAlready = savedCleanedUp_;
        gStart = StartFlags{};
    }
    void quitFromOutside()
    {
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quit);
    }

    QObject context_;
    QList<qintptr> calls_;
    bool savedCleanedUp_ = false;
};

} // namespace

TEST_F(SessionEndTest, AQuitTheWindowDidNotAskForEndsTheSessionOnce)
{
    quitFromOutside();
    EXPECT_EQ(calls_, QList<qintptr>{kEndSessionLogoff});
    EXPECT_TRUE(gStart.endRequested);
    // Cleaned up: the quit that follows does nothing more.
    quitFromOutside();
    EXPECT_EQ(calls_.size(), 1);
}

TEST_F(SessionEndTest, AQuitAfterTheWindowsOwnCloseIsNoSessionEnd)
{
    GV.IsMyCleanedUpAlready = true;
    quitFromOutside();
    EXPECT_TRUE(calls_.isEmpty());
    EXPECT_FALSE(gStart.endRequested);
}

TEST_F(SessionEndTest, SigtermWhileTheErrorReportIsOpenEndsWithoutARestart)
{
    GV.IsMyCleanedUpAlready = true; // the critical error's clean-up has run
    TErrorReportRequest request;
    request.caption = QStringLiteral("[502]Caption");
    request.memo = QStringLiteral("memo");
    request.restart = true;
    request.show = true;
    bool shownOpen = false;
    QTimer::singleShot(200, [&] {
        auto *report = qobject_cast<TErrorForm *>(QApplication::activeModalWidget());
        shownOpen = report && report->chkRestartProgram->isChecked();
        if (report)
            SaveTestShot(report, QStringLiteral("TErrorForm-session-end"));
        ::kill(::getpid(), SIGTERM);
    });
    // A report that is never closed fails here rather than hanging.
    QTimer::singleShot(20000, [] {
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    });
    EXPECT_FALSE(ShowErrorReport(request));
    EXPECT_TRUE(shownOpen);
    EXPECT_EQ(calls_, QList<qintptr>{0});
    EXPECT_TRUE(gStart.endRequested);
}
