// The service log window: a missing day, a log that a writer process
// extends line by line, and the error mark of qk.ini cleared only on its day.
#include "support/FakeTranslation.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "support/TestShots.h"

#include "catalogue/stores/IniFile.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/DateTime.h"
#include "main/ServiceLogFrm.h"
#include "settings/ServiceLog.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Tests the service log window on log files written into a temporary installation. One test walks
// from a day without a log to today and follows the file as another process appends to it; the
// other checks when the error date in qk.ini is cleared. The fixture computes today's day number
// once and derives file names from it, so the test and the files it writes agree on the day. Texts
// are expected in Russian because a fake translation is active, and message boxes are recorded so
// that a test can require none.
class ServiceLogFrmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TranslateCommonStrings();
        today_ = TodayDayNumber();
        SetMessageBoxHandler([this](const BoxRequest &r) {
            boxes_ << BoxKindName(r.kind) + QLatin1Char('|') + r.text;
            return BoxAnswer{};
        });
    }
    void TearDown() override { SetMessageBoxHandler(nullptr); }
    QString logFile(int day) const
    {
        return dir_.file(QStringLiteral("BackupService/logs/") + GetLogFileName_ForDay(day));
    }

    FakeTranslation russian_{QStringLiteral("ru")};
    TestDir dir_;
    // Built from dir_, so it must stay declared after it: members are constructed in declaration
    // order and destroyed in reverse.
    TestInstallation installation_{dir_};
    int today_ = 0;
    QStringList boxes_;
};

} // namespace

TEST_F(ServiceLogFrmTest, AMissingDayThenTodayFollowedLineByLine)
{
    dir_.write(QStringLiteral("BackupService/logs/") + GetLogFileName_ForDay(today_), "Info: started\r\nError: first\r\n");
    TServiceLogForm f;
    // Two days back has no file, and two clicks to the right lead from there to today.
    f.curDate = today_ - 2;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    EXPECT_EQ(f.memServiceLog->toPlainText(), QStringLiteral("Нет журнала на эту дату"));
    EXPECT_FALSE(f.btnCopyPathToClipboard->isVisibleTo(&f));
    EXPECT_TRUE(f.lblLogSize->text().isEmpty());
    EXPECT_TRUE(f.Timer->isActive());
    EXPECT_EQ(f.Today, today_);

    EXPECT_TRUE(f.btnRight->isEnabled());
    f.btnRight->click();
    f.btnRight->click();
    EXPECT_TRUE(f.lblCurDate->text().contains(QStringLiteral("(Сегодня)"))) << f.lblCurDate->text().toStdString();
    // Today is the last day there is.
    EXPECT_FALSE(f.btnRight->isEnabled());
    // Called directly because a disabled button ignores click(); the handler itself must also
    // refuse to pass today.
    f.btnRightClick();
    EXPECT_EQ(f.curDate, today_);
    EXPECT_EQ(f.memServiceLog->toPlainText(), QStringLiteral("Info: started\nError: first\n"));
    EXPECT_TRUE(f.btnCopyPathToClipboard->isVisibleTo(&f));
    // The size counts bytes on disk with both line-end characters: 13 + 2 for the first line and
    // 12 + 2 for the second make 29, though the text shown has bare line feeds.
    EXPECT_EQ(f.prev_Today_filesize, 29);

    // The service writes on: whole lines appear, a half-written one waits.
    QProcess writer;
    // With sh -c, the argument after the script becomes $0, which passes the log path without
    // quoting it into the script. Five whole lines arrive 0.2 seconds apart, then a piece without
    // a line end.
    writer.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"),
                  QStringLiteral("for i in 1 2 3 4 5; do printf 'Info: line %s\\r\\n' $i >> \"$0\"; sleep 0.2; done; "
                                 "printf 'Warning: half' >> \"$0\""),
                  logFile(today_)});
    ASSERT_TRUE(writer.waitForFinished(10000));
    const QString expected = QStringLiteral("Info: started\nError: first\nInfo: line 1\nInfo: line 2\nInfo: line 3\n"
                                            "Info: line 4\nInfo: line 5\n");
    // waitForFinished does not run the window's event loop, so its timer catches up during this
    // wait. The expected text leaves out the half line.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.memServiceLog->toPlainText() == expected; }, 5000))
        << f.memServiceLog->toPlainText().toStdString();
    QFile more(logFile(today_));
    ASSERT_TRUE(more.open(QIODevice::Append));
    more.write(" and done\r\n");
    // Closing flushes the buffered bytes to disk; without it the tick below might not see them.
    more.close();
    // A direct tick avoids waiting for the timer. The held piece and its ending must appear as one
    // line, neither lost nor shown twice.
    f.TimerTimer();
    EXPECT_EQ(f.memServiceLog->toPlainText(), expected + QStringLiteral("Warning: half and done\n"));
    EXPECT_EQ(f.prev_Today_filesize, QFileInfo(logFile(today_)).size());
    SaveTestShot(&f, QStringLiteral("TServiceLogForm"));

    f.btnCopyPathToClipboardClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), f.LogFileName_ForDay(today_));
    // Escape must stop the timer as well as hide the window, or it would go on reading the log
    // unseen.
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(f.Timer->isActive());
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ServiceLogFrmTest, TheErrorMarkGoesOnlyOnItsDay)
{
    const int yesterday = today_ - 1;
    dir_.write(QStringLiteral("qk.ini"), "[var]\r\nServiceLog_ErrorDate=" + QByteArray::number(yesterday) + "\r\n");
    dir_.write(QStringLiteral("BackupService/logs/") + GetLogFileName_ForDay(yesterday), "Error: it failed\r\n");
    TServiceLogForm f;
    f.curDate = today_;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    // Opening the window on today must leave yesterday's mark alone.
    EXPECT_EQ(Read_INI_file(QStringLiteral("ServiceLog_ErrorDate"), QString()), QString::number(yesterday));
    f.btnLeft->click();
    EXPECT_EQ(f.memServiceLog->toPlainText(), QStringLiteral("Error: it failed\n"));
    // The default "gone" comes back when the key has no value to read, which tells a removed mark
    // from one that still holds the date.
    EXPECT_EQ(Read_INI_file(QStringLiteral("ServiceLog_ErrorDate"), QStringLiteral("gone")), QStringLiteral("gone"));
    f.close();
}
