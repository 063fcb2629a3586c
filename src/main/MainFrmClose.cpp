// The main window's layout ratio, minimising, closing, the end of the
// session and the clean-up before the program ends.
#include "main/MainFrm.h"
#include "main/MainBackupsCommands.h"
#include "catalogue/startup/DataModule.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "mainlists/TaskTree.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/BitLockerWait.h"
#include "foundation/files/DriveList.h"
#include "foundation/service/ServiceLink.h"
#include "foundation/service/SharedBuffers.h"
#include "foundation/text/FormatSettings.h"
#include "foundation/text/SizeText.h"
#include "foundation/text/Translate.h"
#include "main/DMCommands.h"
#include "main/MainFormLogic.h"
#include "main/TrayRules.h"
#include "main/MainTaskMenus.h"
#include "main/QueueFrm.h"
#include "main/ScreenNotificationFrm.h"
#include "main/ServiceLogFrm.h"
#include "main/StartFlags.h"
#include "main/TaskCommandsBinding.h"
#include "main/TaskListsPanel.h"
#include "restore/StoragePlaceCheck.h"
#include "ui/AsideWorkers.h"
#include "ui/ControlHelpers.h"
#include "ui/DeepIcon.h"
#include "ui/VTView.h"
#include "ui/WindowFinder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QTreeView>

namespace {

// The pause after the workers were asked to end.
constexpr int kCleanUpPauseMs = 300;
// Step between two looks at a worker. It also bounds the delay before a worker's queued message is
// handled, since events are processed once per step.
constexpr int kCleanUpPollMs = 5;

// Waits while busy() holds, at most limitMs, processing pending messages so
// that the workers' last messages to the window are delivered. False when
// the wait ran out.
bool waitWhileBusy(const std::function<bool()> &busy, int limitMs)
{
    // The condition is tested before the clock, so an idle worker costs nothing and returns true
    // even with a limit of 0. The clock is read only between rounds: the wait can exceed the limit
    // by one sleep plus whatever the processed events take.
    QElapsedTimer waited;
    waited.start();
    while (busy()) {
        if (waited.elapsed() >= limitMs)
            return false;
        QThread::msleep(kCleanUpPollMs);
        // Clicks and keys stay queued, so no command can start from a half-dismantled window.
        // Timers, posted calls and system messages still run here, so code that waits this way
        // must expect to be re-entered.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return true;
}

// A failed read counts as "not set". FormCloseQuery then goes on to its other flags, and
// WMQueryEndSession runs the clean-up.
bool queryEndSessionSet()
{
    try {
        return GetGlobalVar(QStringLiteral("IsQueryEndSession")) == QLatin1String("1");
    } catch (const std::exception &) {
        return false;
    }
}

// A failed read gives "0", the same value that is handed to GetParam as its second argument, so an
// unreadable catalogue does not stop the window from closing.
QString rememberedActionOnClose()
{
    try {
        return GetParam(QStringLiteral("RememberedActionOnClose"), QStringLiteral("0"));
    } catch (const std::exception &) {
        return QStringLiteral("0");
    }
}

} // namespace

// ---- layout

void TMainFormSmt::FormResize()
{
    try {
        // The ratio is window height divided by details height. With a height of 900 and the
        // initial 1.8 the details get 500; if the lists are 800 high, the task area gets the
        // remaining 300. Details taller than the lists leave the task area 0, not a negative size.
        const int details = int(height() / koefPnlEmpty_);
        const int total = lists_->height();
        if (total > 0)
            lists_->setSizes({qMax(total - details, 0), details});
        // Must follow setSizes: it reads the ratio back from the heights the panels really got,
        // which minimum sizes may have changed.
        SplitterHorizMoved();
        backupsCommands_->ResizeBottomPanels();
        TaskMenus->ResizeToolbar();
    } catch (const std::exception &e) {
        // Resizing arrives through Qt's event delivery, which exceptions must not cross, so a
        // failure ends here as a trace line.
        TraceLog(QStringLiteral("TMainFormSmt.FormResize exception: ") + QString::fromUtf8(e.what()));
    }
}

void TMainFormSmt::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // FormResize uses backupsCommands_ and TaskMenus without a test, and both start out null.
    // Resizes that come before the window is ready are therefore skipped.
    if (gStart.mainFormReady)
        FormResize();
}

void TMainFormSmt::SplitterHorizMoved()
{
    // A task area squeezed to its minimum takes some height back from the details. If MyScale
    // gives 40, sizes of 60 and 500 become 100 and 460. A height of 0 is left alone.
    if (pnlTop->height() > 0 && pnlTop->height() <= pnlTop->minimumSizeHint().height()) {
        const QList<int> sizes = lists_->sizes();
        if (sizes.size() == 2) {
            const int shrink = MyScale(40, this);
            lists_->setSizes({sizes[0] + shrink, qMax(sizes[1] - shrink, 0)});
        }
        lists_->vtTasks->viewport()->update();
    }
    // Comes after the correction above, so that the stored ratio describes the corrected layout.
    CalcKoefPnlEmpty();
    if (lists_->vtTasks->currentIndex().isValid())
        lists_->vtTasks->scrollTo(lists_->vtTasks->currentIndex());
}

double TMainFormSmt::CalcKoefPnlEmpty()
{
    // The leading :: picks the free function; without it the name would find this member, which
    // takes no arguments. A hidden panel is passed as height 0 together with the previous ratio.
    // isVisible() is also false while the whole window is hidden.
    koefPnlEmpty_ = ::CalcKoefPnlEmpty(height(), pnlEmpty->isVisible() ? pnlEmpty->height() : 0, koefPnlEmpty_);
    return koefPnlEmpty_;
}

// ---- minimising and closing

void TMainFormSmt::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        // The event carries only the old state; the new one is read from the window. Comparing
        // both limits the reactions to real transitions into or out of the minimised state.
        const auto *change = static_cast<QWindowStateChangeEvent *>(event);
        if ((windowState() & Qt::WindowMinimized) && !(change->oldState() & Qt::WindowMinimized))
            WMSysCommandMinimize(change->oldState());
        // Restored from the task bar: after the change has been applied.
        if (!(windowState() & Qt::WindowMinimized) && (change->oldState() & Qt::WindowMinimized) && !passwordPassed_
            && gStart.mainFormReady)
            QMetaObject::invokeMethod(this, [this] { askPasswordOnReturn(); }, Qt::QueuedConnection);
    }
    QMainWindow::changeEvent(event);
}

void TMainFormSmt::WMSysCommandMinimize(Qt::WindowStates oldState)
{
    try {
        if (DM())
            DM()->LockIfNeeded(1, passwordPassed_);
        // The window is already minimised at this point, so the state from before is passed on for
        // saving. The connection test matters after MyCleanUp, which sets the pointer to null.
        if (!(oldState & Qt::WindowMinimized) && GV.cnSQLite && gStart.mainFormReady)
            MainFormSavePos(this, oldState);
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("TMainFormSmt.OnSysCommand exception: ") + QString::fromUtf8(e.what())
                 + QStringLiteral(", msg.CmdType=61472"));
    }
}

// Collects the flags, lets free functions choose the step and judge the answer, and does only the
// asking and the side effects itself. True lets closeEvent go on to the clean-up.
bool TMainFormSmt::FormCloseQuery()
{
    TCloseFlags flags;
    // Tested before anything else is read, because the catalogue connection is gone after the
    // clean-up.
    flags.cleanedUp = GV.IsMyCleanedUpAlready;
    if (flags.cleanedUp)
        return true;
    flags.queryEndSession = queryEndSessionSet();
    flags.criticalError = GV.IsCriticalError;
    flags.quietClose = gStart.quietCloseRequested;
    flags.needClose = gStart.needClose;
    flags.exitFromTray = ExitFromTray;
    if (CloseWithoutAsking(flags))
        return true;
    const QString remembered = rememberedActionOnClose();
    TraceLog(CloseQueryTraceLine(flags, remembered));
    // Silent, so that a missing link does not bring up an offer to start the service while the
    // user is closing the window.
    const bool linkOpen = CheckIsSharedMemoryOpened(true);
    const CloseStep step = CloseQueryStep(flags, remembered, linkOpen);
    const QString closing = Tr(QStringLiteral("[7]Вы пытаетесь закрыть программу настройки.."));
    int answer = 0;
    bool ticked = false;
    // Steps without a question leave answer at 0 and ticked false, and go to CloseQueryOutcome
    // like that.
    switch (step) {
    case CloseStep::AskExit:
        answer = QuestBox((linkOpen ? closing + QLatin1Char(' ') : QString())
                              + Tr(QStringLiteral("[256]Закрыть программу настройки?")),
                          Tr(QStringLiteral("[128]Выход")));
        break;
    case CloseStep::AskClose:
        answer = QuestBox(Tr(QStringLiteral("[256]Закрыть программу настройки?")), Tr(QStringLiteral("[128]Выход")));
        break;
    case CloseStep::AskRequest: {
        BoxRequest request = RequestBoxDefaults();
        request.text = CloseRequestText(TrayAvailable());
        const BoxAnswer a = RequestBox(request);
        answer = a.result;
        ticked = a.checkState;
        break;
    }
    default:
        break;
    }
    const TCloseOutcome out = CloseQueryOutcome(step, answer, ticked);
    // The flag feeds the next close query too. Left set after a refused exit, it would make a
    // later ordinary close count as an exit command.
    if (out.clearExitFromTray)
        ExitFromTray = false;
    // An empty value means there is nothing to remember. A failed save is only traced and does not
    // change whether the window closes.
    if (!out.storeRemembered.isEmpty()) {
        QString error;
        SetParam(GV.cnSQLite, QStringLiteral("RememberedActionOnClose"), out.storeRemembered, true, error);
        if (!error.isEmpty())
            TraceLog(QStringLiteral("<<< FormCloseQuery: ") + error);
    }
    if (out.toTray)
        ToTray();
    return out.allow;
}

// The clean-up runs before the event is accepted, and closed() comes last, so its receivers can
// rely on the clean-up having been run. After an end of session both calls return at once, and
// closed() is still emitted.
void TMainFormSmt::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    emit closed();
}

void TMainFormSmt::FormClose()
{
    TraceLog(QStringLiteral("FormClose"));
    MyCleanUp();
}

qint64 TMainFormSmt::WMQueryEndSession(qintptr lParam, qintptr wParam)
{
    // A repeated message gets the same answer without a second clean-up.
    if (GV.IsMyCleanedUpAlready || queryEndSessionSet())
        return 1;
    // Set before MyCleanUp, which processes events while it waits: a second end-of-session message
    // or a close request arriving then finds the mark.
    SetGlobalVar(QStringLiteral("IsQueryEndSession"), QStringLiteral("1"));
    TraceLog(QString());
    TraceLog(QStringLiteral("WMQueryEndSession - begin,  LParam = %1, WParam = %2").arg(lParam).arg(wParam));
    TraceLog(lParam != 0 ? QStringLiteral("   Logging off...") : QStringLiteral("   Command: Shutting down or Restart"));
    MyCleanUp();
    TraceLog(QStringLiteral("WMQueryEndSession - end"));
    return 1;
}

// ---- clean-up

void TMainFormSmt::waitForWorkers()
{
    // The limit applies to each wait separately, so four workers that do not end can hold the
    // program for about 12 seconds. A worker that overruns is left running, not killed.
    const int limit = kCleanUpThreadWaitMs;
    // This worker gets its cancel request here; the icon and disk-wait threads were already asked
    // in MyCleanUp.
    if (RefreshDrivesRunning) {
        RefreshDrives_RequestCancel();
        TraceLog(QStringLiteral("waiting RefreshDrivesThread (begin)"));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool ended = waitWhileBusy([] { return bool(RefreshDrivesRunning); }, limit);
        QApplication::restoreOverrideCursor();
        TraceLog(ended ? QStringLiteral("waiting RefreshDrivesThread (end)")
                       : QStringLiteral("waiting RefreshDrivesThread (end): still running after %1 ms, left").arg(limit));
    }
    // The thread is looked up anew on each poll because events run in between; a null result
    // counts as ended.
    if (!waitWhileBusy([] { return DeepIconThread() && DeepIconThread()->Running() && !DeepIconThread()->Finished(); },
                       limit))
        TraceLog(QStringLiteral("DeepIconThread still running after %1 ms, left").arg(limit));
    // The wait thread holds its own reference while it runs.
    if (!waitWhileBusy([] { return BitLockerDiskWaitThread().use_count() > 2; }, limit))
        TraceLog(QStringLiteral("BitLocker_DiskWaitThread still running after %1 ms, left").arg(limit));
    // work given up behind the busy panel (a preview's look at a place)
    if (!WaitAsideWorks(limit))
        TraceLog(QStringLiteral("Aside work still running after %1 ms, left").arg(limit));
    TraceLog(QStringLiteral("--- waiting threads: end"));
}

void TMainFormSmt::MyCleanUp()
{
    // The flag is raised below, before the first wait. Waiting processes events, so a close or end
    // of session can call this method again in the middle; the inner call must return here instead
    // of dismantling things twice.
    if (GV.IsMyCleanedUpAlready)
        return;
    // A running check of backup places ends at its next test.
    BackupCheckStopFlag() = true;
    // 1. Timers.
    GV.IsMyCleanedUpAlready = true;
    QElapsedTimer took;
    took.start();
    TraceLog(QStringLiteral("MyCleanUp (begin)"));
    // Stopped before the first wait, as timers would otherwise keep firing from the event
    // processing inside it.
    FirstTimer->stop();
    ServiceStateTimer->stop();
    if (commands_)
        commands_->StopFollowing();

    // 2. Workers asked to end.
    if (TDeepIconThread *icons = DeepIconThread())
        icons->NeedThreadFinish = true;
    TraceLog(QStringLiteral("waiting DeepIconThread ..."));
    if (const auto wait = BitLockerDiskWaitThread())
        wait->NeedThreadFinish = true;
    TraceLog(QStringLiteral("waiting BitLocker_DiskWaitThread ..."));
    // The condition never turns false, so this is a fixed pause of about 300 ms that keeps
    // delivering messages; its false result is expected.
    waitWhileBusy([] { return true; }, kCleanUpPauseMs);

    // 3. Windows and workers.
    try {
        // Its cancel question may be open, with the window's own code under
        // it: the window goes once that code has returned to the event loop.
        if (queueForm_) {
            queueForm_->hide();
            // release() gives up ownership first; otherwise the unique_ptr would delete the window
            // as well.
            queueForm_.release()->deleteLater();
        }
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("FreeAndNil(QueueForm) exception: ") + QString::fromUtf8(e.what()));
    }
    serviceLogForm_.reset();
    // Tool tips over the lists no longer reach their data, which goes away below.
    for (QTreeView *list : {lists_->vtTasks, lists_->vtTimeTable, lists_->vtBackups, lists_->vtLog})
        RemoveVTHintHandler(list);
    if (StopBackupLocationCheck)
        StopBackupLocationCheck();
    // All stop requests above go out before the first wait here, so the workers wind down side by
    // side.
    waitForWorkers();

    // 4. Tray and the link to the service.
    Tray->hide();
    if (IsSharedMemoryOpen())
        CloseSharedMemoryPointers();

    // 5. What the next start restores.
    if (!GV.IsCriticalError && GV.cnSQLite) {
        // One try covers all the saves: a throw skips the remaining ones, but the steps below
        // still run.
        try {
            // QString::number writes a point whatever the locale; the user's separator replaces
            // it, so 1.8 is stored as "1,8" where that is a comma.
            QString k = QString::number(CalcKoefPnlEmpty());
            k.replace(QLatin1Char('.'), UserFormatSettings().DecimalSeparator);
            QString error;
            SetParam(GV.cnSQLite, QStringLiteral("KoefMainFormAndPnlEmpty"), k, true, error);
            MainFormSavePos(this);
            SaveVTColumns_IfNeeded(lists_->vtTasks, QStringLiteral("vtTasks"));
            SaveVTColumns_IfNeeded(lists_->vtTimeTable, QStringLiteral("vtTimeTable"));
            const PTask focused = GetFocusedTask(*lists_->tasks);
            // The backups columns are saved only with a focused task that is not a group (type 0)
            // and while the list is not showing a sync task.
            if (focused && focused->TaskType != 0 && !lists_->backups->ShowsSyncTask)
                SaveVTColumns_IfNeeded(lists_->vtBackups, QStringLiteral("vtBackups"));
            Save_ExpandedGroups(*lists_->tasks);
        } catch (const std::exception &e) {
            TraceLog(QStringLiteral("<<< MyCleanUp: ") + QString::fromUtf8(e.what()));
        }
    }

    // 6. The catalogue.
    TraceLog(QStringLiteral("--- 1--"));
    // Has to follow the saves of step 5, which write through this connection. Any exception is
    // swallowed so that the pointer below is still cleared.
    try {
        if (DM())
            DM()->TakeConnection().reset();
    } catch (...) {
    }
    GV.cnSQLite = nullptr;
    // Qt stacks override cursors, and each needs its own restore. The loop also removes those set
    // by code that the clean-up interrupted.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    TraceLog(QStringLiteral("--- 2--"));

    // 7. The rest. A password question still open ends unanswered, so that
    // its modal loop lets the program end.
    if (auto *login = qobject_cast<QDialog *>(FindTopLevelByClassName(QStringLiteral("TLoginForm"))))
        login->reject();
    noticeForm_.reset();
    // The channel closes before the instance lock is released, so a new instance that obtains the
    // lock does not meet this one still listening.
    if (gStart.closeHandOverChannel)
        gStart.closeHandOverChannel();
    if (gStart.releaseInstanceLock)
        gStart.releaseInstanceLock();
    FreeMemory();
    TraceLog(QStringLiteral("MyCleanUp (end), time: %1 msec").arg(took.elapsed()));
}
