/*
 * Turns window messages, key presses, sleep and volume signals, and screen changes into work on
 * the main window. The constructor registers the message handlers and an application-wide event
 * filter, while Start adds the host watchers, whose signals all end in the two WM handlers. Keys
 * take their own path: eventFilter maps them to a command and RunKeyCommand carries it out. The
 * started_ flag keeps the watchers single and holds back screen tracking until Start has set dpi_.
 */
#include "main/MainWindowEvents.h"
#include "catalogue/startup/CriticalErrorReport.h"
#include "catalogue/startup/DataModule.h"
#include "mainlists/MainWindowMessages.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "mainlists/TaskTree.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/ExceptionHandler.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/BitLockerWait.h"
#include "foundation/net/NetSettings.h"
#include "foundation/service/DeviceChange.h"
#include "foundation/text/QKError.h"
#include "main/DMCommands.h"
#include "main/MainFrm.h"
#include "main/TaskListsPanel.h"
#include "platform/MountWatch.h"
#include "platform/SleepWatch.h"
#include "platform/WindowMessages.h"
#include "ui/ControlHelpers.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

// Returned by reference, so a test can change the interval, but only before Start, which reads it
// once when the mount watch begins.
MainWindowEventTimings &MainWindowEventTimingSettings()
{
    static MainWindowEventTimings timings;
    return timings;
}

TMainWindowEvents::TMainWindowEvents(TMainFormSmt *window) : QObject(window), window_(window)
{
    window_->OnMessage(MESS_BitLocker_Disk_END, [this](qintptr wParam, qintptr) {
        TraceLog(QStringLiteral("MainFormSmt catched the message \"MESS_BitLocker_Disk_END\""));
        BitLockerDiskWaitEnded();
        // The wait is ended for every wParam; only the value 1 also refreshes the drives.
        if (wParam == 1)
            DeviceChange_RefreshDrives(window_);
    });
    window_->OnMessage(MESS_MyCleanUpProcedure, [this](qintptr, qintptr) {
        // Events already queued are handled here, before MyCleanUp runs rather than after it.
        QCoreApplication::processEvents();
        window_->MyCleanUp();
    });
    window_->OnMessage(MESS_BS_CriticalError, [this](qintptr, qintptr) {
        QCoreApplication::processEvents();
        // Tested after processEvents, so it sees the state left by the handlers that have just
        // run.
        if (!DM())
            return;
        const PTask task = GetFocusedTask(*window_->Lists()->tasks);
        // With no focused task the report gets an empty name and task type 1.
        DM()->ShowCriticalError(window_->windowTitle(), task ? task->name : QString(), task ? task->TaskType : 1);
    });
    // The filter sits on the application because key events go to the focused child control, not
    // to the window itself.
    qApp->installEventFilter(this);
}

void TMainWindowEvents::Start()
{
    // A second pass would create a second pair of watchers, and each host event would then be
    // handled twice.
    if (started_)
        return;
    started_ = true;
    sleep_ = new platform::SleepWatch(this);
    // Signals are connected before start(), so one emitted while starting is not lost. A watcher
    // that fails to start is only traced and the program runs without it.
    connect(sleep_, &platform::SleepWatch::goingToSleep, this, [this] { WMPowerBroadCast(PBT_APMSUSPEND); });
    connect(sleep_, &platform::SleepWatch::resumed, this, [this] { WMPowerBroadCast(PBT_APMRESUMESUSPEND); });
    if (const QString error = sleep_->start(); !error.isEmpty())
        TraceLog(QStringLiteral("<<< Sleep and resume are not followed: ") + error);
    mounts_ = new platform::MountWatch(this);
    connect(mounts_, &platform::MountWatch::volumeArrived, this, [this] { WMDeviceChange(); });
    connect(mounts_, &platform::MountWatch::volumeRemoved, this, [this] { WMDeviceChange(); });
    if (!mounts_->start(MainWindowEventTimingSettings().mountCheckMs))
        TraceLog(QStringLiteral("<<< Volumes are not followed: the mount table cannot be watched"));
    // Set before followScreen, which would otherwise trace a change from 0 to the real dpi.
    dpi_ = window_->logicalDpiX();
    followScreen();
}

void TMainWindowEvents::RunKeyCommand(MainKeyCommand command)
{
    switch (command) {
    case MainKeyCommand::Help:
        RunHelp(HelpAddress());
        break;
    case MainKeyCommand::SqlConsole:
        ShowDebugSQLForm_IfNeeded();
        break;
    case MainKeyCommand::Info:
        if (DM())
            DM()->ShowInfo();
        break;
    case MainKeyCommand::ToggleDiagnosticMode: {
        const TDiagnosticModeToggle toggle = ToggleDiagnosticMode(GetParam(QStringLiteral("DiagnosticMode"), QString()));
        QString error;
        SetParam(GV.cnSQLite, QStringLiteral("DiagnosticMode"), toggle.value, true, error);
        if (!error.isEmpty())
            TraceLog(QStringLiteral("<<< DiagnosticMode: ") + error);
        InfoBox(toggle.report);
        break;
    }
    case MainKeyCommand::None:
        break;
    }
}

void TMainWindowEvents::WMPowerBroadCast(int event)
{
    // The hooks supply the actions; the free function of the same name decides which to use. Its
    // leading :: is needed, as the plain name would find this one-argument member.
    PowerBroadcastHooks hooks;
    hooks.isCatalogueConnected = [] {
        // A missing connection object throws, which keeps it apart from a closed connection,
        // reported as false.
        if (!GV.cnSQLite)
            throw QKError(QStringLiteral("the catalogue connection is gone"));
        return GV.cnSQLite->Connected();
    };
    hooks.showExpiredTasks = [this] { platform::SendWindowMessage(window_, MESS_ShowExpiredTasks); };
    hooks.restartProgram = [] {
        // The new copy must be started first, since this process ends on the next line.
        StartProgramAgain({QStringLiteral("-progrestarted"), QStringLiteral("-minimize")});
        EndProgramProcess();
    };
    ::WMPowerBroadCast(event, hooks);
}

void TMainWindowEvents::WMDeviceChange()
{
    if (GV.IsMyCleanedUpAlready || !DM())
        return;
    QTimer *refresh = DM()->RefreshDrivesTimer();
    // A running timer is left alone, not restarted: three volume signals in quick succession give
    // one refresh, timed from the first.
    if (refresh->isActive())
        return;
    TraceLog(QStringLiteral("GUI: WMDeviceChange(TMainFormSmt)"));
    refresh->start();
}

void TMainWindowEvents::DpiChanged(int dpi)
{
    // Equal values are dropped, so going from 96 to 144 is traced once even if 144 is reported
    // again.
    if (dpi == dpi_)
        return;
    TraceLog(QStringLiteral("TMainFormMdw: DPI CHANGED %1 to %2").arg(dpi_).arg(dpi));
    dpi_ = dpi;
}

// Follows the logical dpi of the screen the window is on.
void TMainWindowEvents::followScreen()
{
    QScreen *screen = window_->screen();
    // Staying on the same screen must not connect again, or one change would call DpiChanged
    // several times.
    if (screen == screen_)
        return;
    if (screen_)
        disconnect(screen_, &QScreen::logicalDotsPerInchChanged, this, nullptr);
    screen_ = screen;
    if (!screen_)
        return;
    connect(screen_, &QScreen::logicalDotsPerInchChanged, this, [this](qreal dpi) { DpiChanged(qRound(dpi)); });
    // The signal tells only of later changes, so the new screen's present dpi is applied by hand.
    DpiChanged(qRound(screen_->logicalDotsPerInch()));
}

bool TMainWindowEvents::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        // The filter sees the whole application; keys for other windows, such as dialogs, and for
        // objects that are not widgets pass through.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->window() != window_)
            break;
        const auto *key = static_cast<QKeyEvent *>(event);
        const MainKeyCommand command = MainWindowKeyCommand(key->key(), key->modifiers());
        if (command == MainKeyCommand::None)
            break;
        // Taken before any shortcut or control sees it.
        event->accept();
        // Qt sends ShortcutOverride first and, once it is accepted, delivers the same key as
        // KeyPress. Running the command only on the latter makes it run once.
        if (event->type() == QEvent::KeyPress)
            RunKeyCommand(command);
        return true;
    }
    case QEvent::MouseButtonRelease:
        // A click on the label is delivered to the label, not to the panel, so both are compared.
        if ((watched == window_->pnlServiceLogErrors || watched == window_->lblServiceLogErrors)
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            window_->btnLogServiceClick();
            return true;
        }
        break;
    case QEvent::ScreenChangeInternal:
        if (watched == window_ && started_)
            followScreen();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
