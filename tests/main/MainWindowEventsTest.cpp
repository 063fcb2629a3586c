// What the main window receives besides its controls' commands: the keys it
// takes first, sleep and resume from the login manager, volumes that come
// and go, a changed screen, the end of a locked disk's wait, and the service
// panel's buttons.
#include "MainWindowFixture.h"
#include "catalogue/startup/CriticalErrorReport.h"
#include "mainlists/MainWindowMessages.h"
#include "foundation/diagnostics/ExceptionHandler.h"
#include "foundation/files/BitLockerWait.h"
#include "foundation/net/NetSettings.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/system/Launch.h"
#include "main/MainWindowEvents.h"
#include "main/ServiceLogFrm.h"
#include "main/ServiceSettingsFrm.h"
#include "platform/WindowMessages.h"
#include "support/DrivesFromTable.h"
#include "support/ModalDriver.h"
#include "support/RecordedCalls.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QScreen>

namespace {

// Counts the key presses that reach the control it watches, the modifier keys' own presses aside.
class WindowEventsKeyCounter : public QObject {
public:
    int presses = 0;
    // Returns false for every event, so the watched control still receives what is counted here. A
    // simulated click with modifiers also sends a press for each modifier key. Without the
    // exclusion Ctrl+Shift+U would count as three presses; with it, it counts as one.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key != Qt::Key_Alt && key != Qt::Key_Control && key != Qt::Key_Shift)
                ++presses;
        }
        return false;
    }
};

// The login manager on the test's private system bus.
class LoginManagerStandIn {
public:
    // The connection is opened without claiming the login manager's name, so a test can first send
    // the signal as a stranger and call takeName() afterwards.
    explicit LoginManagerStandIn(const QString &address)
        : bus_(QDBusConnection::connectToBus(address, QStringLiteral("varnok-test-logind")))
    {
    }
    ~LoginManagerStandIn() { QDBusConnection::disconnectFromBus(QStringLiteral("varnok-test-logind")); }
    bool takeName() { return bus_.registerService(QStringLiteral("org.freedesktop.login1")); }
    // start is true just before sleep and false after resume. The result only says that the
    // message was queued, not that the window has received it, so callers have to wait for the
    // effect.
    bool prepareForSleep(bool start)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << start;
        return bus_.send(signal);
    }

private:
    QDBusConnection bus_;
};

// The screen hooks are installed in the constructor, so they are in place before SetUp runs. The
// size hook reads screenSize_ at each call, which lets a test change the reported size later by
// plain assignment.
class MainWindowEventsTest : public MainWindowFixture {
protected:
    MainWindowEventsTest()
    {
        dmHooks_.screenSize = [this] { return screenSize_; };
        dmHooks_.pixelsPerInch = [] { return 96; };
    }
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        MainWindowEventTimingSettings().mountCheckMs = 20;
        // The recording program is told where and how to record through the environment, which
        // child processes inherit, so this has to be set before a test launches anything.
        qputenv("VARNOK_RECORD_FILE", QFile::encodeName(record_));
        qputenv("VARNOK_RECORD_ACTION", "record");
    }
    void TearDown() override
    {
        MainWindowFixture::TearDown();
        // These settings are global to the process, so each is put back to its defaults for the
        // next test. The exit steps matter most: the tests' lambdas capture local variables by
        // reference and must not be called from a later test.
        MainWindowEventTimingSettings() = {};
        BitLockerWaitTimingSettings() = {};
        LaunchProgramsRef() = {};
        CriticalErrorStepsRef() = {};
        qunsetenv("VARNOK_RECORD_FILE");
        qunsetenv("VARNOK_RECORD_ACTION");
    }
    // Counts occurrences in the whole trace, so expected numbers add up over a test: a second
    // occurrence of the same event is checked as 2, not as 1.
    int traced(const QString &text) const { return int(trace().count(text)); }
    QString usb() const { return dir_.file(QStringLiteral("usb")); }

    QSize screenSize_{1024, 768};
    // Can be built from dir_ here because the base class, which owns dir_, is constructed before
    // this class's members.
    const QString record_ = dir_.file(QStringLiteral("calls"));
};

const QString kDeviceChangeTrace = QStringLiteral("GUI: WMDeviceChange(TMainFormSmt)");
const QString kRefreshTrace = QStringLiteral("DeviceChange_RefreshDrives - begin");

} // namespace

TEST_F(MainWindowEventsTest, KeysAreTakenBeforeControlsAndShortcuts)
{
    LaunchProgramsRef().desktopOpener = RecordArgsProgram();
    TMainFormSmt &w = open();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QWidget *tree = w.Lists()->vtTasks;
    tree->setFocus();
    WindowEventsKeyCounter counter;
    tree->installEventFilter(&counter);
    int shortcuts = 0;
    auto *helpItem = new QAction(&w);
    // A rival for F1: if the window did not take the key first, this action would fire and
    // shortcuts would no longer be 0.
    helpItem->setShortcut(Qt::Key_F1);
    w.addAction(helpItem);
    QObject::connect(helpItem, &QAction::triggered, [&] { ++shortcuts; });
    QString error;
    // Starts from a known state, so that the first Ctrl+U below switches the mode on (0 to 1) and
    // the second switches it off (1 to 0).
    SetParam(QStringLiteral("DiagnosticMode"), QStringLiteral("0"), error);
    // Drops boxes recorded while the window opened, because the checks below address the entries
    // by index from 0.
    boxes_.clear();

    QTest::keyClick(tree, Qt::Key_F1);
    EXPECT_EQ(WaitForRecordedCalls(record_, 1), QList<QStringList>{{HelpAddress()}});
    QTest::keyClick(tree, Qt::Key_F3, Qt::AltModifier); // the console's word, refused here
    QTest::keyClick(tree, Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(tree, Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(StoredIniValue(GV.cnSQLite, QStringLiteral("DiagnosticMode")), QStringLiteral("1"));
    QTest::keyClick(tree, Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(StoredIniValue(GV.cnSQLite, QStringLiteral("DiagnosticMode")), QStringLiteral("0"));
    EXPECT_EQ(GetParam(QStringLiteral("DiagnosticMode"), QString()), QStringLiteral("0"));
    ASSERT_EQ(boxes_.size(), 4) << boxes_.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes_[0].startsWith(QStringLiteral("input|"))) << boxes_[0].toStdString();
    EXPECT_TRUE(boxes_[1].startsWith(QStringLiteral("info|"))) << boxes_[1].toStdString();
    EXPECT_EQ(boxes_[2], QStringLiteral("info|DiagnosticMode is ON"));
    EXPECT_EQ(boxes_[3], QStringLiteral("info|DiagnosticMode is OFF"));
    EXPECT_EQ(counter.presses, 0);
    EXPECT_EQ(shortcuts, 0);

    // Other modifiers leave the key to the control.
    QTest::keyClick(tree, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(tree, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
    // One press for each of the two clicks; the Ctrl, Shift and Alt presses sent along with them
    // are left out by the counter.
    EXPECT_EQ(counter.presses, 2);
    EXPECT_EQ(boxes_.size(), 4) << boxes_.join(QLatin1Char('\n')).toStdString();
}

TEST_F(MainWindowEventsTest, ResumeTestsTheCatalogueThenOffersMissedRunsOrRestarts)
{
    TMainFormSmt &w = open();
    int offered = 0;
    w.OnMessage(MESS_ShowExpiredTasks, [&](qintptr, qintptr) { ++offered; });
    LoginManagerStandIn logind(bus_.address());

    // Only the login manager's name is listened to.
    ASSERT_TRUE(logind.prepareForSleep(false));
    // Proving that nothing happens needs a fixed wait: the signal is delivered asynchronously, and
    // checking at once would pass even if the window did listen.
    QTest::qWait(200);
    EXPECT_EQ(offered, 0);
    EXPECT_EQ(traced(QStringLiteral("WM_POWERBROADCAST")), 0);

    ASSERT_TRUE(logind.takeName());
    ASSERT_TRUE(logind.prepareForSleep(true));
    ASSERT_TRUE(logind.prepareForSleep(false));
    // Both signals have been handled once this holds, since they arrive in the order sent. The
    // count stays at 1 because going to sleep offers nothing; only the resume does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return offered == 1; }, 5000));
    EXPECT_EQ(traced(QStringLiteral("WM_POWERBROADCAST, wParam=4 (PBT_APMSUSPEND - begin sleep)")), 1);
    EXPECT_EQ(traced(QStringLiteral("WM_POWERBROADCAST, wParam=7 (PBT_APMRESUMESUSPEND - end sleep)")), 1);
    EXPECT_EQ(traced(QStringLiteral("]  cnSQLite.Connected")), 1);

    // With the catalogue gone the program starts again minimised and this one ends.
    CriticalErrorStepsRef().program = RecordArgsProgram();
    // No real exit may happen inside the test process, so the step only stores its code. -1 means
    // "not called yet", which keeps it distinct from the expected 0.
    int exitCode = -1;
    CriticalErrorStepsRef().exit = [&](int code) { exitCode = code; };
    TSQLiteConnection *const cn = GV.cnSQLite;
    GV.cnSQLite = nullptr;
    ASSERT_TRUE(logind.prepareForSleep(false));
    // The result is kept rather than asserted here, because a failing ASSERT leaves the function
    // at once and the teardown would then run with the catalogue pointer still null.
    const bool ended = QTest::qWaitFor([&] { return exitCode != -1; }, 5000);
    GV.cnSQLite = cn;
    ASSERT_TRUE(ended);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(WaitForRecordedCalls(record_, 1),
              (QList<QStringList>{{QStringLiteral("-progrestarted"), QStringLiteral("-minimize")}}));
    EXPECT_EQ(traced(QStringLiteral("IsAVError: restarting program ...")), 1);
    EXPECT_EQ(offered, 1);
}

TEST_F(MainWindowEventsTest, APluggedAndPulledDiskArmsTheDriveRefreshOnce)
{
    // The table maps the letter G to a folder that does not exist yet. Creating the folder plays
    // the part of plugging the disk in, and removing it that of pulling it out.
    DrivesFromTable drives(dir_, QStringLiteral("G=%1|BACKUP|removable").arg(usb()));
    open();
    QTimer *refresh = dm_->RefreshDrivesTimer();
    ASSERT_TRUE(QDir().mkpath(usb()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return traced(kDeviceChangeTrace) == 1; }, 5000));
    EXPECT_TRUE(refresh->isActive());
    EXPECT_EQ(refresh->interval(), 1500);
    ASSERT_TRUE(dir_.removeTree(usb())); // pulled while the refresh waits
    // With the 20 ms check from SetUp, 200 ms leaves room for about ten checks, yet stays well
    // inside the 1500 ms refresh delay. The pull is therefore noticed while the timer is still
    // pending, and must not be traced as a second change.
    QTest::qWait(200);
    EXPECT_EQ(traced(kDeviceChangeTrace), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return traced(kRefreshTrace) == 1; }, 5000));
    EXPECT_FALSE(refresh->isActive());

    // The next change arms it again.
    ASSERT_TRUE(QDir().mkpath(usb()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return traced(kDeviceChangeTrace) == 2; }, 5000));
}

TEST_F(MainWindowEventsTest, TheEndOfALockedDiskWaitRebuildsTheDriveList)
{
    DrivesFromTable drives(dir_, QStringLiteral("G=%1|BACKUP|removable").arg(usb()));
    MainWindowEventTimingSettings().mountCheckMs = 600000; // only the wait's message rebuilds the list here
    TMainFormSmt &w = open();
    // Looks at the program's stored drive list, not at the folder, so the answer can differ from
    // the disk's real state until the list is rebuilt.
    auto hasG = [] {
        for (const TDrive &d : DrivesSnapshot())
            if (d.DriveLetter == QLatin1String("G"))
                return true;
        return false;
    };
    BitLockerWaitTimingSettings() = {500, 10};
    StartBitLockerDiskWait(QStringLiteral("G:\\"), &w);
    ASSERT_TRUE(BitLockerDiskWaitThread());
    ASSERT_TRUE(QDir().mkpath(usb())); // the disk opens
    ASSERT_TRUE(QTest::qWaitFor([] { return !BitLockerDiskWaitThread(); }, 60000));
    const QString caught = QStringLiteral("MainFormSmt catched the message \"MESS_BitLocker_Disk_END\"");
    EXPECT_EQ(traced(caught), 1);
    EXPECT_EQ(traced(kRefreshTrace), 1);
    EXPECT_TRUE(hasG());

    // A wait that ended without the disk leaves the list alone.
    ASSERT_TRUE(dir_.removeTree(usb()));
    // Sent by hand with 0, the value for a wait that ended without the disk. The folder is already
    // gone, so if this message rebuilt the list, G would vanish from it; hasG() staying true shows
    // that the old list was kept.
    platform::SendWindowMessage(&w, MESS_BitLocker_Disk_END, 0);
    EXPECT_EQ(traced(caught), 2);
    EXPECT_EQ(traced(kRefreshTrace), 1);
    EXPECT_TRUE(hasG());
}

TEST_F(MainWindowEventsTest, ScreenResolutionAndDpiChangesReachTheirHandlers)
{
    TMainFormSmt &w = open();
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    // Changed before the signal is emitted, so that the size hook and the signal's rectangle agree
    // when the handler runs.
    screenSize_ = {1280, 720};
    emit screen->geometryChanged(QRect(0, 0, 1280, 720));
    EXPECT_EQ(traced(QStringLiteral("WM_DISPLAYCHANGE: Screen resolution has changed to 1280 x 720")), 1);
    EXPECT_EQ(GetParam(QStringLiteral("screen"), QString()), QStringLiteral("1280x720"));

    const int dpi = w.logicalDpiX();
    emit screen->logicalDotsPerInchChanged(dpi * 1.5);
    // Going back to the first value shows that the window remembers the last DPI it was told: with
    // 96 the traces read 96 to 144, then 144 to 96.
    emit screen->logicalDotsPerInchChanged(dpi);
    EXPECT_EQ(traced(QStringLiteral("TMainFormMdw: DPI CHANGED %1 to %2").arg(dpi).arg(dpi * 3 / 2)), 1);
    EXPECT_EQ(traced(QStringLiteral("TMainFormMdw: DPI CHANGED %1 to %2").arg(dpi * 3 / 2).arg(dpi)), 1);
}

TEST_F(MainWindowEventsTest, ServicePanelButtonsOpenTheirWindows)
{
    TMainFormSmt &w = open();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    // The log opens on today, or on the day of the errors its panel reports.
    w.btnLogService->click();
    TServiceLogForm *log = w.ServiceLogForm();
    EXPECT_TRUE(log->isVisible());
    EXPECT_EQ(log->parentWidget(), &w);
    EXPECT_EQ(log->curDate, TodayDayNumber());
    log->close();
    const int errorDay = TodayDayNumber() - 3;
    // Stands in for the service reporting errors of three days ago. The timer's handler is then
    // called directly, so the panel appears without waiting for the next tick.
    dir_.write(QStringLiteral("qk.ini"), "[var]\r\nServiceLog_ErrorDate=" + QByteArray::number(errorDay) + "\r\n");
    w.ServiceStateTimerTimer();
    ASSERT_FALSE(w.pnlServiceLogErrors->isHidden());
    SaveTestShot(&w, QStringLiteral("MainFormSmt-serviceLogErrors"));
    QTest::mouseClick(w.lblServiceLogErrors, Qt::LeftButton);
    EXPECT_TRUE(log->isVisible());
    EXPECT_EQ(log->curDate, errorDay);
    // The same form is reused: closing it only hides it, which is why the log pointer stays valid
    // across both openings.
    EXPECT_EQ(w.ServiceLogForm(), log);
    log->close();

    // The settings are shown modally.
    bool shown = false;
    // Has to be registered before the click handler is called, since that call does not return
    // until the modal window closes; reject() is what ends it.
    WhenModalShown<TServiceSettingsForm>([&](TServiceSettingsForm *form) {
        shown = true;
        form->reject();
    });
    w.btnConfigServiceClick();
    EXPECT_TRUE(shown);
}

TEST_F(MainWindowEventsTest, CriticalErrorNamesTheFocusedTaskAndCleansUp)
{
    TMainFormSmt &w = open();
    w.Lists()->tasks->SetFocusedNode(FindTaskNodeById(*w.Lists()->tasks, task_), true);
    const TCriticalError savedError = CriticalError;
    // The error record is global. It is emptied so that the text checked below can only come from
    // this message, then copied out and restored before the first check.
    CriticalError = {};
    int exitCode = -1;
    CriticalErrorStepsRef().exit = [&](int code) { exitCode = code; };
    platform::SendWindowMessage(&w, MESS_BS_CriticalError);
    const QString hidden = CriticalError.HiddenText;
    CriticalError = savedError;
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(GV.IsMyCleanedUpAlready);
    EXPECT_TRUE(hidden.contains(QStringLiteral("FocusedTask=\"Documents\" (task)"))) << hidden.toStdString();
    EXPECT_EQ(traced(QStringLiteral("ShowCriticalError: ") + w.windowTitle()), 1);
    EXPECT_EQ(traced(QStringLiteral("MyCleanUp (end)")), 1);
}
