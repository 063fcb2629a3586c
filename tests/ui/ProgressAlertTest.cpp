// The progress alert: its size, plain texts, the gauge, the display limit,
// the after-all-tasks list, clicks that do nothing; the tray animation and
// finding windows by class name.
#include "foundation/diagnostics/GlobalVariables.h"
#include "mainlists/ServiceFollow.h"
#include "platform/WindowMessages.h"
#include "support/QtPrinters.h"
#include "support/TestShots.h"
#include "ui/ProgressAlert.h"
#include "ui/TrayAnimation.h"
#include "ui/WindowFinder.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

// Feeds the alert with status lines and reads back its labels, gauge and visibility, then tries
// its display limit, mouse and close button. AlertTextsFromStatus picks texts from the lines by
// index, and ApplyAlertTexts puts them on the form, so a changed line shows only after both have
// run again. The tray animation and the window finder are tested apart from the alert, on objects
// of their own.
TEST(ProgressAlertTest, ShowsThePlainTextsOfAStatus)
{
    TProgressAlert alert;
    const int dpi = int(alert.screen()->logicalDotsPerInch());
    // The size is given for 96 dpi and scaled by whole-number arithmetic: at 144 dpi the width is
    // one and a half times kWidth96.
    EXPECT_EQ(alert.width(), TProgressAlert::kWidth96 * dpi / 96);
    EXPECT_EQ(alert.height(), TProgressAlert::kHeight96 * dpi / 96);
    EXPECT_NE(alert.lblRunCaption->font(), alert.font());
    EXPECT_TRUE(alert.lblProgressCaption->testAttribute(Qt::WA_SetFont));

    QStringList lines(26);
    lines[2] = QStringLiteral("<b>Documents & <i>Photos</i></b>");
    lines[3] = QStringLiteral("Copying files");
    lines[5] = QStringLiteral("42");
    lines[23] = QStringLiteral("00:03:10");
    // A lone dash counts as no value and hides the speed, unlike the time left above.
    lines[24] = QStringLiteral("-");
    alert.ShowFor(0);
    alert.ApplyAlertTexts(AlertTextsFromStatus(lines));
    // The service's bold marks show as bold; any other markup as its plain text.
    EXPECT_EQ(alert.lblRunCaption->textFormat(), Qt::RichText);
    // Only the outer bold pair stays markup. The ampersand becomes &amp; and the inner italic tags
    // are escaped, so they are seen as typed.
    EXPECT_EQ(alert.lblRunCaption->text(), QStringLiteral("<b>Documents &amp; &lt;i&gt;Photos&lt;/i&gt;</b>"));
    EXPECT_TRUE(alert.Gauge->isVisible());
    EXPECT_EQ(alert.Gauge->value(), 42);
    EXPECT_TRUE(alert.lblTimeLeftValue->isVisible());
    EXPECT_EQ(alert.lblTimeLeftValue->text(), QStringLiteral("00:03:10"));
    EXPECT_FALSE(alert.lblSpeedValue->isVisible());
    alert.ShowActionAfterAllTasks(QStringLiteral("shutdown"));
    EXPECT_EQ(alert.cbActionAfterAll->currentData().toString(), QStringLiteral("shutdown"));
    EXPECT_TRUE(alert.lblActionMark->isVisible());
    SaveTestShot(&alert, QStringLiteral("TProgressAlert"));

    lines[5] = QStringLiteral("abc");
    alert.ApplyAlertTexts(AlertTextsFromStatus(lines));
    // A percentage that is not a number leaves the gauge at its earlier 42.
    EXPECT_EQ(alert.Gauge->value(), 42);
    lines[5].clear();
    lines[4] = QStringLiteral("Scanning");
    alert.ApplyAlertTexts(AlertTextsFromStatus(lines));
    EXPECT_FALSE(alert.Gauge->isVisible());
    EXPECT_FALSE(alert.lblTimeLeftValue->isVisible());
    EXPECT_EQ(alert.lblProgressText->text(), QStringLiteral("Scanning"));
    alert.ShowActionAfterAllTasks(QString());
    EXPECT_FALSE(alert.lblActionMark->isVisible());
}

TEST(ProgressAlertTest, DisplayLimitClicksAndClose)
{
    TProgressAlert alert;
    QSignalSpy chosen(&alert, &TProgressAlert::actionChosen);
    alert.ShowActionAfterAllTasks(QStringLiteral("reboot")); // shown, not chosen
    EXPECT_EQ(chosen.count(), 0);

    // With a limit of 1 the alert goes away by itself, which the wait of up to 3000 ms below
    // relies on.
    alert.ShowFor(1);
    EXPECT_EQ(alert.DisplayLimit(), 1);
    const QPoint at = alert.pos();
    // A drag of 50 by 20 pixels must not move the window.
    QTest::mousePress(&alert, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(&alert, QPoint(150, 120));
    QTest::mouseRelease(&alert, Qt::LeftButton, {}, QPoint(150, 120));
    EXPECT_EQ(alert.pos(), at);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alert.isVisible(); }, 3000));
    EXPECT_EQ(alert.DisplayLimit(), 1); // remembered after it closed by itself

    QSignalSpy closed(&alert, &TProgressAlert::closedByUser);
    alert.ShowFor(0);
    alert.btnClose->click();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(alert.isVisible());
}

TEST(TrayAnimationTest, FramesPausedAndIdle)
{
    QSystemTrayIcon tray;
    // Each icon has one solid colour, so a single pixel read from the tray icon tells which of
    // them is showing.
    QPixmap a(16, 16), b(16, 16), idle(16, 16), paused(16, 16);
    a.fill(Qt::red);
    b.fill(Qt::green);
    idle.fill(Qt::gray);
    paused.fill(Qt::yellow);
    TTrayAnimation animation(&tray, QIcon(idle), {QIcon(a), QIcon(b)}, QIcon(paused));
    animation.SetAnimating(true);
    EXPECT_TRUE(animation.Animating());
    // Index 1 is the second frame, so reaching it proves that the animation has advanced.
    EXPECT_TRUE(QTest::qWaitFor([&] { return animation.Frame() == 1; }, 2000));
    // Showing the paused icon also stops the animation, without a call to SetAnimating(false).
    animation.ShowPaused(true);
    EXPECT_FALSE(animation.Animating());
    EXPECT_EQ(tray.icon().pixmap(16).toImage().pixelColor(1, 1), QColor(Qt::yellow));
    animation.ShowIdle();
    EXPECT_EQ(tray.icon().pixmap(16).toImage().pixelColor(1, 1), QColor(Qt::gray));
}

TEST(WindowFinderTest, FindsTopLevelWindowsByClassName)
{
    InstallWindowFinder();
    EXPECT_EQ(platform::FindWindowByClassName(QStringLiteral("TProgressAlert")), nullptr);
    TProgressAlert alert;
    // The alert is found although it was never shown: existing as a top-level window is enough.
    EXPECT_EQ(platform::FindWindowByClassName(QStringLiteral("TProgressAlert")), &alert);
    // The finder is registered globally, so it is taken out again for the tests that follow.
    platform::SetWindowFinder(nullptr);
}
