// A window restored from the tray comes back as it went: a maximised window
// maximised, without showing its normal size on the way.
#include "MainWindowFixture.h"

#include <QWindowStateChangeEvent>

namespace {

// The window states a widget passes through.
class StateRecorder : public QObject {
public:
    QList<Qt::WindowStates> states;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::WindowStateChange)
            states << static_cast<QWidget *>(parent())->windowState();
        return false;
    }
};

class TrayRestoreTest : public MainWindowFixture {};

} // namespace

TEST_F(TrayRestoreTest, AMaximisedWindowComesBackMaximised)
{
    TMainFormSmt &w = open();
    gStart.mainFormReady = true;
    w.showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(w.isMaximized());
    w.ToTray();
    EXPECT_TRUE(w.isHidden());

    StateRecorder recorder;
    recorder.setParent(&w);
    w.installEventFilter(&recorder);
    w.ShowProg();
    w.removeEventFilter(&recorder);
    recorder.setParent(nullptr);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isMaximized());
    for (Qt::WindowStates state : recorder.states)
        EXPECT_TRUE(state & (Qt::WindowMaximized | Qt::WindowMinimized)) << "passed through its normal size";
    SaveTestShot(&w, QStringLiteral("MainFormSmt-back-from-the-tray"));
}
