// The busy panel: one panel for nested calls, its sizes, the footer, the
// cursor, and that user input is dropped while it processes events.
#include "foundation/diagnostics/BusyPanel.h"
#include "foundation/diagnostics/InputBlockingWait.h"
#include "support/QtPrinters.h"
#include "support/TestShots.h"
#include "ui/WaitPanel.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Drives the busy panel and the input-blocking wait from the outside and reads the results off the
// real widgets. The panel tests raise it through BusyPanelOn or WaitPanelON, fetch the live form
// with WaitPanelForm() and compare texts, positions and the cursor override. Panel, handler and
// cursor belong to the whole process, so TearDown drops panel and handler after each panel test.
// The wait tests queue mouse and key events first and then run the wait, with signal spies
// counting the clicks that got through.
class WaitPanelTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Runs after a failed ASSERT too, so a panel left standing cannot become the one the next
        // test finds.
        WaitPanelOFF();
        SetBusyPanelHandler({});
    }
};

// A click posted to a button, delivered by the next round of events.
void postClick(QWidget *w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    const QPointF global = w->mapToGlobal(at);
    // postEvent takes ownership of the event, so nothing here deletes it. A button emits clicked()
    // on the release, and only after a press inside it, so both halves are queued in this order.
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                   Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                   Qt::NoButton, Qt::NoModifier));
}

} // namespace

TEST_F(WaitPanelTest, NestedCallsShowOnePanelWithTheFirstCaption)
{
    InstallBusyPanelUi();
    BusyPanelOn(QStringLiteral("Upgrading the catalogue ..."), false);
    TWaitPanelForm *panel = WaitPanelForm();
    ASSERT_NE(panel, nullptr);
    // The second request asks for the turning indicator, yet the panel keeps the first call's
    // caption and stays without it.
    BusyPanelOn(QStringLiteral("Reading the tasks ..."), true);
    EXPECT_EQ(WaitPanelForm(), panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->lblCaption->text(), QStringLiteral("Upgrading the catalogue ..."));
    EXPECT_FALSE(panel->indicator->isVisible());
    EXPECT_EQ(panel->lblCaption->pos(), QPoint(20, 18));
    // The caption starts at x 20, and 40 more than its width leaves another 20 to its right.
    EXPECT_EQ(panel->width(), panel->lblCaption->sizeHint().width() + 40);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

    BusyPanelFooter(QStringLiteral("Step 5 of 12"));
    EXPECT_TRUE(panel->lblFooter->isVisible());
    EXPECT_EQ(panel->lblFooter->text(), QStringLiteral("Step 5 of 12"));
    EXPECT_EQ(panel->lblCaption->y(), 8);
    EXPECT_EQ(panel->lblFooter->x(), panel->lblCaption->x());
    EXPECT_GT(panel->lblFooter->y(), panel->lblCaption->geometry().bottom());
    SaveTestShot(panel, QStringLiteral("TWaitPanelForm_footer"));

    // On was called twice, but a single Off takes the panel and the wait cursor away: nested calls
    // are not counted.
    BusyPanelOff();
    EXPECT_EQ(WaitPanelForm(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Off again, and a footer without a panel, do nothing.
    BusyPanelOff();
    BusyPanelFooter(QStringLiteral("late"));
}

TEST_F(WaitPanelTest, TheIndicatorWidensThePanelAndTurns)
{
    WaitPanelON(true, nullptr, TWaitPanelPosition::ScreenCenter, QStringLiteral("Please wait ..."));
    TWaitPanelForm *panel = WaitPanelForm();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->indicator->isVisible());
    EXPECT_TRUE(panel->indicator->IsRunning());
    const int caption = panel->lblCaption->sizeHint().width();
    EXPECT_EQ(panel->width(), caption + 40 + panel->indicator->width() + 30);
    // QRect::right() is the last pixel inside, hence the 1. An indicator 32 wide at x 30 ends at
    // 61, so the caption starts at 82.
    EXPECT_EQ(panel->lblCaption->x(), panel->indicator->geometry().right() + 1 + 20);
    // Centred horizontally on the screen.
    const QRect screen = panel->screen()->availableGeometry();
    EXPECT_NEAR(panel->geometry().center().x(), screen.center().x(), 1);
    const int step = panel->indicator->Step();
    // qWait keeps the event loop running, which a plain sleep would not, so the indicator can
    // advance.
    QTest::qWait(250);
    EXPECT_NE(panel->indicator->Step(), step);
    SaveTestShot(panel, QStringLiteral("TWaitPanelForm"));
    WaitPanelOFF();
    EXPECT_EQ(WaitPanelForm(), nullptr);
}

TEST_F(WaitPanelTest, APanelWithAParentSitsInsideIt)
{
    QWidget window;
    window.resize(640, 400);
    window.show();
    WaitPanelON(false, &window, TWaitPanelPosition::ParentCenter, QStringLiteral("Searching ..."));
    TWaitPanelForm *panel = WaitPanelForm();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parentWidget(), &window);
    EXPECT_FALSE(panel->isWindow());
    // Half of 640 by 400, in the window's coordinates because the panel is its child. The
    // tolerance absorbs the integer rounding of QRect::center().
    EXPECT_NEAR(panel->geometry().center().x(), 320, 2);
    EXPECT_NEAR(panel->geometry().center().y(), 200, 2);
}

TEST(InputBlockingWait, UserInputIsDroppedUnlessAllowed)
{
    QWidget window;
    auto *start = new QPushButton(QStringLiteral("Start"), &window);
    auto *stop = new QPushButton(QStringLiteral("Stop"), &window);
    stop->move(0, 40);
    window.show();
    QSignalSpy started(start, &QPushButton::clicked);
    QSignalSpy stopped(stop, &QPushButton::clicked);
    int escapes = 0;
    struct EscapeCounter : QObject {
        int *count;
        explicit EscapeCounter(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape)
                ++*count;
            // False lets the event travel on, so counting does not change what the window
            // receives.
            return false;
        }
    } counter(&escapes);
    window.installEventFilter(&counter);

    const WaitInputAllowList allow{{stop}, [](const QEvent *e) {
                                       return e->type() == QEvent::KeyPress
                                              && static_cast<const QKeyEvent *>(e)->key() == Qt::Key_Escape;
                                   }};
    // Four inputs are queued: the click on Stop and Escape pass, the click on Start and Return do
    // not.
    postClick(start);
    postClick(stop);
    QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    ProcessEventsBlockingInput(allow);
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_EQ(escapes, 1);

    // The dropped click is gone, not postponed; without the wait input works again.
    QCoreApplication::processEvents();
    EXPECT_EQ(started.count(), 0);
    postClick(start);
    QCoreApplication::processEvents();
    EXPECT_EQ(started.count(), 1);

    // A wait ends when its condition holds, or at its timeout.
    postClick(start);
    // The condition never holds, so this returns false after 30 ms, and the queued click on Start
    // is dropped meanwhile: its count is still 1 at the end.
    EXPECT_FALSE(WaitBlockingInput([] { return false; }, 30, allow));
    QTimer::singleShot(20, stop, [&] { postClick(stop); });
    EXPECT_TRUE(WaitBlockingInput([&] { return stopped.count() >= 2; }, 5000, allow));
    EXPECT_EQ(started.count(), 1);
}

TEST(InputBlockingWait, ADialogOpenedDuringTheWaitTakesInput)
{
    QWidget window;
    auto *answer = new QPushButton(QStringLiteral("Yes"), &window);
    window.show();
    QSignalSpy answered(answer, &QPushButton::clicked);
    // A box shown from a timer while the wait runs: its own event loop.
    QTimer::singleShot(0, answer, [&] {
        // The click is delivered by the nested loop, although the wait outside it was given no
        // allow list. The 2000 ms timer ends the loop if the click is lost, before the wait's own
        // 3000 ms.
        QEventLoop box;
        QObject::connect(answer, &QPushButton::clicked, &box, &QEventLoop::quit);
        QTimer::singleShot(2000, &box, &QEventLoop::quit);
        postClick(answer);
        box.exec();
    });
    WaitBlockingInput([&] { return answered.count() > 0; }, 3000);
    EXPECT_EQ(answered.count(), 1);
}
