// Where the balloon hint shows: beside its control, inside its window and
// the screen, clear of what must stay readable, and with its window.
#include "support/TestShots.h"
#include "ui/Balloon.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

std::string text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

} // namespace

TEST(Balloon, PlacedBesideItsTargetInsideTheBoundsAndClearOfTexts)
{
    const QRect bounds(0, 0, 800, 600);
    const QSize size(300, 100);
    struct Case {
        const char *what;
        QRect target;
        QList<QRect> keepClear;
        QRect expected;
    };
    const Case cases[] = {
        {"room below, starting at the target's left edge", QRect(100, 50, 80, 20), {}, QRect(100, 72, 300, 100)},
        {"at the right edge: ends at the target's right edge", QRect(700, 50, 80, 20), {}, QRect(480, 72, 300, 100)},
        {"at the bottom: above the target", QRect(100, 560, 80, 20), {}, QRect(100, 458, 300, 100)},
        {"a text below the target: under that text", QRect(100, 50, 80, 20), {QRect(0, 75, 800, 40)},
         QRect(100, 117, 300, 100)},
        {"no room anywhere: below, inside the bounds", QRect(100, 250, 80, 20), {QRect(0, 0, 800, 250), QRect(0, 270, 800, 330)},
         QRect(100, 500, 300, 100)},
    };
    for (const Case &c : cases) {
        const QRect placed = PlaceBalloon(size, c.target, bounds, c.keepClear);
        EXPECT_EQ(text(placed), text(c.expected)) << c.what;
        EXPECT_TRUE(bounds.contains(placed)) << c.what;
    }
    // A target near the right edge of a narrow window: the balloon shifts left into it.
    const QRect narrow(0, 0, 400, 600);
    const QRect placed = PlaceBalloon(size, QRect(200, 50, 50, 20), narrow, {});
    EXPECT_TRUE(narrow.contains(placed)) << placed.x();
    EXPECT_EQ(placed.top(), 72);
}

TEST(Balloon, StaysInsideTheWindowAndTheScreenAndFollowsTheWindow)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.setGeometry(screen.left() + 40, screen.top() + 40, std::min(500, screen.width() - 120),
                       std::min(400, screen.height() - 140));
    // A button at the window's right edge, a text to read just below it.
    QLabel button(QStringLiteral("Settings"), &window);
    button.setGeometry(window.width() - 90, 10, 80, 24);
    QLabel state(QStringLiteral("The service is running"), &window);
    state.setGeometry(0, 40, window.width(), 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TBalloon balloon;
    balloon.ActivateHint(&button, QStringLiteral("Service settings"),
                         QStringLiteral("This button sets up the service that runs the tasks."), TBalloon::Info, 0,
                         {&state});
    ASSERT_TRUE(balloon.isVisible());
    const auto inside = [&] {
        const QRect client(window.mapToGlobal(QPoint(0, 0)), window.size());
        return client.contains(balloon.geometry()) && screen.contains(balloon.geometry());
    };
    const QRect stateText(state.mapToGlobal(QPoint(0, 0)), state.size());
    EXPECT_TRUE(inside()) << text(balloon.geometry()) << " in " << text(window.geometry());
    EXPECT_FALSE(balloon.geometry().intersects(stateText)) << text(balloon.geometry());
    EXPECT_GT(balloon.geometry().right(), button.mapToGlobal(QPoint(0, 0)).x()) << "beside its control";
    SaveTestShot(&balloon, QStringLiteral("Balloon_beside_its_control"));

    // The window moves: the balloon goes with it.
    const QPoint before = balloon.pos();
    window.move(window.pos() + QPoint(30, 20));
    QTRY_COMPARE(balloon.pos(), before + QPoint(30, 20));
    EXPECT_TRUE(inside());
    // It gets smaller: the balloon stays inside it.
    window.resize(window.width() - 60, window.height());
    QTRY_VERIFY(inside());
    // It is hidden: the balloon closes.
    window.hide();
    QTRY_VERIFY(!balloon.isVisible());
}
