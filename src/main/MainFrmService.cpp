// The main window's following of the service: the first tick, the
// service-state tick with its panel, and the start and stop buttons.
#include "main/MainFrm.h"
#include "catalogue/startup/DataModule.h"
#include "catalogue/engine/DatasetSearch.h"
#include "catalogue/stores/IniFile.h"
#include "catalogue/stores/Params.h"
#include "catalogue/stores/PlannedRunsStore.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/ExceptionHandler.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/service/ServiceControl.h"
#include "foundation/service/ServiceLink.h"
#include "foundation/service/ServiceProtocol.h"
#include "foundation/service/SharedBuffers.h"
#include "foundation/service/SvcwardenStart.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/FormatSettings.h"
#include "foundation/text/SizeText.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "catalogue/startup/CriticalErrorReport.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "main/DMCommands.h"
#include "main/MainFormLogic.h"
#include "main/ServiceLogFrm.h"
#include "main/ServiceSettingsFrm.h"
#include "main/StartFlags.h"
#include "main/TaskCommandsBinding.h"
#include "main/TaskListsPanel.h"
#include "platform/SystemCodes.h"
#include "platform/WindowMessages.h"
#include "ui/Balloon.h"
#include "ui/ControlHelpers.h"
#include "ui/ImgListSmall.h"
#include "ui/RequestForm.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeView>
#include <optional>

namespace {

// Clears the flag at the end of the tick, however it ends.
struct ServiceTickGuard {
    // Held by reference, so the destructor resets the form's own serviceTickBusy_ on an early
    // return or an exception as well; the guard must not outlive that member.
    bool &busy;
    ~ServiceTickGuard() { busy = false; }
};

// The day whose service log holds errors, as the service wrote it into qk.ini.
std::optional<int> serviceLogErrorDay()
{
    bool isDay = false;
    // Text that is not a whole number, blank text included, leaves isDay false and yields no day.
    // A stored "0" would still count as a day, which is why the result is optional rather than a
    // bare int.
    const int day = Read_INI_file(QStringLiteral("ServiceLog_ErrorDate"), QString()).trimmed().toInt(&isDay);
    return isDay ? std::optional<int>(day) : std::nullopt;
}

// The end-of-session flag belongs to one run of the program: a "1" that an
// earlier run left when its session ended is over now, and would otherwise
// stop the planned-run calculation and the close question.
void clearEndOfSessionFlag()
{
    // When this run has itself been asked to end, the flag belongs to it and must stay.
    if (gStart.endRequested)
        return;
    try {
        // Only a "1" is rewritten. A failed read is traced and leaves the flag as it is, so the
        // exception does not reach the service tick that calls this.
        if (GetGlobalVar(kVarIsQueryEndSession) != QLatin1String("1"))
            return;
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("<<< IsQueryEndSession: ") + QString::fromUtf8(e.what()));
        return;
    }
    SetGlobalVar(kVarIsQueryEndSession, QStringLiteral("0"));
    TraceLog(QStringLiteral("IsQueryEndSession: the flag an earlier session's end left is cleared"));
}

} // namespace

// True only when the shared memory is open and the last finished tick recorded state 4. Otherwise
// it returns false, even after the user agreed to start the service and the start ran, so a
// caller's command is dropped and has to be given again. With silent set it shows no box and
// starts nothing.
bool TMainFormSmt::CheckIsSharedMemoryOpened(bool silent)
{
    // lastServiceState_ is normally written at the very end of a tick, so a link opened in the
    // middle of one does not count here until the tick has recorded the new state.
    if (IsSharedMemoryOpen() && lastServiceState_ == 4)
        return true;
    // Nothing to start while the manager cannot be reached: the panel says why.
    if (!silent && !managerError_.isEmpty()) {
        WarningBox(lblWarningService->text());
        return false;
    }
    if (!silent
        && QuestBox(Format(Tr(QStringLiteral("[1000]ВНИМАНИЕ! Служба \"%s\" не запущена. Для выполнения заданий необходимо "
                                             "запустить службу.")),
                           GV.SrvNameDisplay)
                        + QLatin1Char(' ') + Tr(QStringLiteral("[93]Сделать это сейчас?")),
                    Tr(QStringLiteral("[105]Запуск")))
               == kBoxResultYes)
        btnStartServiceClick();
    return false;
}

void TMainFormSmt::FirstTimerTimer()
{
    // Stopped first, so the start-up steps run once even though events are processed further down.
    FirstTimer->stop();
    if (!GV.cnSQLite)
        return;
    // One tick runs directly before the repeating timer starts, so the service panel has its state
    // and its visible parts before the balloon below has to keep clear of them.
    ServiceStateTimerTimer();
    ServiceStateTimer->start();
    // A start into the tray gets neither the update reminder nor the create balloon; ShowProg
    // gives the reminder later, when the window is opened.
    if (gStart.minimize) {
        ToTray();
    } else if (!gStart.progRestarted && DM()) {
        DM()->RemindCheckUpdates_IfNeeded(HelpMenuCaption, CheckUpdatesCaption, CheckUpdatesClick);
        // Beside the create button, clear of the service's state and its notices.
        if (bToolCreate)
            ShowBalloonCreate(bToolCreate, {pnlIsVerOutdated, pnlManageService, pnlServiceLogErrors});
    }
    QCoreApplication::processEvents();
    // The events just processed may have closed the program, so the connection and the clean-up
    // flag are checked again before anything uses them.
    if (!GV.cnSQLite || GV.IsMyCleanedUpAlready || !commands_)
        return;
    commands_->StartActivity();
    try {
        // The window keeps answering between the batches; user input waits,
        // and a program that closes meanwhile ends the calculation.
        TSQLiteConnection *const cn = GV.cnSQLite;
        // The connection is remembered by pointer: the calculation goes on only while GV.cnSQLite
        // is still that same object and no clean-up has run.
        DoCalc(cn, [cn] {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            return GV.cnSQLite == cn && !GV.IsMyCleanedUpAlready;
        });
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("<<< FirstTimer: DoCalc: ") + QString::fromUtf8(e.what()));
    }
    // The orders start only after the calculation has returned. An exception from it is caught and
    // traced above, so a failed calculation does not keep them from starting.
    commands_->StartOrders();
}

void TMainFormSmt::setTrayError(bool error)
{
    // Called from a repeating tick, so the icon is replaced only when the error state really
    // changes.
    if (error == trayError_)
        return;
    trayError_ = error;
    Tray->setIcon(ImgListSmall().Icon(error ? SmallImage::Error : SmallImage::Task));
}

void TMainFormSmt::CheckErrorService()
{
    const std::optional<int> errorDay = serviceLogErrorDay();
    // The 0 is only a filler for the missing day; day is read solely inside the branch where
    // errorDay holds a value.
    const int day = errorDay.value_or(0);
    bool show = false;
    if (errorDay) {
        // The log window is already showing the very day with the errors, so the user has seen
        // them: the key is deleted, show stays false and the panel and the tray's error icon go
        // away. If the window shows another day, the notice stays.
        if (serviceLogForm_ && serviceLogForm_->isVisible() && serviceLogForm_->curDate == day) {
            QString error;
            DeleteParam_INI_file(QStringLiteral("ServiceLog_ErrorDate"), error);
            if (!error.isEmpty())
                TraceLog(QStringLiteral("<<< CheckErrorService: ") + error);
        } else {
            const TFormatSettings &fs = UserFormatSettings();
            lblServiceLogErrors->setText(Format(Tr(QStringLiteral("[1037]В журнале службы на дату %s имеются ошибки")),
                                                FormatDateTime(fs.ShortDateFormat, TDateTime(day), fs)));
            show = true;
        }
    }
    // isHidden: the panel's own flag, whatever its parents show.
    if (show == pnlServiceLogErrors->isHidden()) {
        pnlServiceLogErrors->setVisible(show);
        setTrayError(show);
    }
}

// Expects managerError_ to be up to date already and lastServiceState_ to hold still the state of
// the previous tick, since the account lookup receives that earlier state along with the cached
// account. The tick therefore calls this between setting the one and the other.
void TMainFormSmt::applyServiceLook(int state, int installed, const QString &managerAccount)
{
    QString account;
    if (state == 4)
        account = RunningServiceAccount(
            lastServiceState_, serviceAccountCache_,
            [] { return GetGlobalVar(QStringLiteral("ServiceAccount_whenServiceStarted")); }, managerAccount);
    const TServicePanelLook look = ServicePanelLook(state, installed, GV.SrvNameDisplay, account, managerError_);
    // Without a change the widgets keep their present look, which spares repainting them on every
    // tick.
    if (!look.change)
        return;
    for (QPushButton *b : {btnStartService, btnStopService, btnConfigService})
        b->setToolTip(look.commandsReason);
    lblWarningService->setText(look.text);
    QPalette palette = lblWarningService->palette();
    // The neutral colour comes from the application's palette, not from the label's own, which may
    // still hold the red or green of an earlier state.
    const QColor colour = look.colour == ServiceColour::Red     ? QColor(Qt::red)
                          : look.colour == ServiceColour::Green ? QColor(Qt::darkGreen)
                                                                : QApplication::palette().color(QPalette::WindowText);
    palette.setColor(QPalette::WindowText, colour);
    lblWarningService->setPalette(palette);
    ImageStateRunning->setVisible(look.image == ServiceImage::Running);
    ImageStateStopped->setVisible(look.image == ServiceImage::Stopped);
    ImageStateNotInstalled->setVisible(look.image == ServiceImage::NotInstalled);
    lblWarningService->setIndent(MyScale(look.labelOffset, this));
    btnStartService->setEnabled(look.startEnabled);
    btnStopService->setEnabled(look.stopEnabled);
    btnConfigService->setEnabled(look.configEnabled);
    if (look.clearLabel4)
        Label4->clear();
}

// Runs from the timer and is also called directly after the start, stop and settings commands, so
// the panel follows at once. It compares the new state with lastServiceState_, updates the panel,
// opens the link when the transition asks for it, and records the state last.
void TMainFormSmt::ServiceStateTimerTimer()
{
    // The tick processes events, which can deliver another timer shot or a button click that calls
    // this again; such an inner call returns at once and leaves the work to the outer one.
    if (serviceTickBusy_ || GV.IsMyCleanedUpAlready)
        return;
    serviceTickBusy_ = true;
    ServiceTickGuard guard{serviceTickBusy_};
    leaveVanishedTray();

    CheckErrorService();
    QCoreApplication::processEvents();
    QString displayName, account;
    int startType = 0;
    const int state = GetServiceState(QString(), GV.SrvNameInternal, displayName, startType, account);
    int installed = 1;
    QString managerError;
    // Only states -1 to -3 raise the question whether the service is installed. State 4, for
    // example, keeps installed at 1 without a second query, and so does -4.
    if (state < 0 && state >= -3)
        installed = IsServiceInstalled(QString(), GV.SrvNameInternal, &managerError);
    const TServiceStateStep step = ServiceStateTransition(lastServiceState_, state, installed);
    // The text from the installed check counts only when the transition judges the manager
    // unreachable; otherwise it is dropped, which also ends an earlier error.
    if (!step.managerUnreachable)
        managerError.clear();
    // Traced when it begins, changes or ends, not every second.
    if (managerError != managerError_) {
        TraceLog(managerError.isEmpty() ? QStringLiteral("ServiceState: the service manager can be reached again")
                                        : QStringLiteral("<<< ServiceState: the service manager cannot be reached: ")
                                              + managerError);
        // Stored before the panel is updated, because the look is built from managerError_ and
        // CheckIsSharedMemoryOpened reads it too.
        managerError_ = managerError;
    }
    applyServiceLook(state, installed, account);

    QCoreApplication::processEvents();
    if (step.openLink) {
        // The program does not go on without the link once the transition calls for it: it cleans
        // up, ends the process and leaves the tick before any later step.
        if (!OpenSharedMemoryLink()) {
            MyCleanUp();
            EndProgramProcess();
            return;
        }
        clearEndOfSessionFlag();
        if (!missedRunsShown_ && !gStart.progRestarted) {
            // Recorded early, because ShowExpiredTasks runs before the end of the tick and
            // anything that asks CheckIsSharedMemoryOpened meanwhile would otherwise still see the
            // old state.
            lastServiceState_ = state;
            ShowExpiredTasks(false);
        }
    }
    // Lets a later opening of the link show the missed runs again.
    if (step.clearMissedShown)
        missedRunsShown_ = false;
    lastServiceState_ = state;
}

void TMainFormSmt::btnStartServiceClick()
{
    DMBalloon().CancelHint();
    QString displayName, account;
    int startType = 0;
    // The account is asked for only when the service is installed; otherwise it stays empty and
    // the question about LocalSystem below is skipped.
    if (IsServiceInstalled(QString(), GV.SrvNameInternal) == 1)
        GetServiceState(QString(), GV.SrvNameInternal, displayName, startType, account);
    if (account == QLatin1String("LocalSystem")
        && GetParam(QStringLiteral("AskLocalSystemService"), QString()) != QLatin1String("0")) {
        BoxRequest request = RequestBoxDefaults();
        request.caption = Tr(QStringLiteral("[34]Внимание!"));
        request.text = Tr(QStringLiteral("[1133]Под учетной записью root служба не видит сетевые папки, подключенные в сеансе "
                                         "пользователя. Для доступа к сетевым папкам укажите учетную запись пользователя."));
        request.buttonTexts = {Tr(QStringLiteral("[1027]Запустить службу")), Tr(QStringLiteral("[826]Настройка службы")),
                               QString()};
        const BoxAnswer answer = RequestBox(request);
        // The check box is stored before the answer is looked at, so it holds even if the user
        // cancels the start or goes to the settings.
        if (answer.checkState) {
            QString error;
            SetParam(GV.cnSQLite, QStringLiteral("AskLocalSystemService"), QStringLiteral("0"), true, error);
        }
        if (answer.result == kRequestCancelled)
            return;
        if (answer.result == kRequestSecond) {
            btnConfigServiceClick();
            return;
        }
    }
    btnStartService->setEnabled(false);
    QString error;
    RunStopService(true, QString(), GV.SrvNameInternal, GV.SrvNameDisplay, GV.SysInfo.UserName, error);
    if (!error.isEmpty()) {
        // Missing rights are not reported as an error but lead to a second try through the
        // elevated start. Other errors are shown with the hint about the service manager.
        if (!IsAccessDeniedError(error)) {
            ErrorBox(error + QStringLiteral("\r\n") + ServiceManagerHint());
        } else {
            const int code = StartSvcwardenElevated(SvcwardenStartArgs());
            // A user who turns down the elevation has made a choice, so that code brings no error
            // box.
            if (code != 0 && code != platform::kErrorCancelled)
                ErrorBox(MySysErrorMessage(code));
        }
    }
    ServiceStateTimerTimer();
}

void TMainFormSmt::btnStopServiceClick()
{
    // -1 means that no task is running, also when the commands do not exist; the service is then
    // stopped without a question.
    const int running = commands_ ? commands_->State().CurTask_inBSThread : -1;
    if (running != -1) {
        QString name;
        // If the task list is not available the name stays empty, and the question is still asked.
        if (DM() && DM()->qrTasks())
            qrLookup(DM()->qrTasks(), QStringLiteral("id"), {running}, QStringLiteral("name"), name);
        const QString text = Format(Tr(QStringLiteral("[293]Сейчас выполняется задание \"%s\"")), name)
                             + QStringLiteral(". ")
                             + Tr(QStringLiteral("[1052]Если вы остановите службу, текущее задание будет отменено."))
                             + QStringLiteral("\r\n\n\n") + Tr(QStringLiteral("[85]Продолжить?"));
        if (QuestBox(text, Tr(QStringLiteral("[34]Внимание!")), 2) != kBoxResultYes)
            return;
    }
    btnStopService->setEnabled(false);
    QString error;
    RunStopService(false, QString(), GV.SrvNameInternal, GV.SrvNameDisplay, GV.SysInfo.UserName, error);
    // An empty error means the stop call reported no failure. Access denied is kept apart because
    // it has its own way out: the command through shared memory, which needs an open link,
    // recorded state 4 and an open pCommand.
    if (!error.isEmpty() && !IsAccessDeniedError(error)) {
        ErrorBox(error + QStringLiteral("\r\n") + ServiceManagerHint());
    } else if (!error.isEmpty() && CheckIsSharedMemoryOpened(false) && pCommand.IsOpen()) {
        // Not allowed to stop it: the service stops itself on this command.
        if (const QString e = WriteBuffer(pCommand, QStringLiteral("stop")); !e.isEmpty())
            TraceLog(QStringLiteral("<<< btnStopService: ") + e);
    }
    ServiceStateTimerTimer();
}

void TMainFormSmt::btnConfigServiceClick()
{
    DMBalloon().CancelHint();
    lists_->vtTasks->setFocus();
    TServiceSettingsForm form(this);
    // Tells the settings window beforehand whether a task is running; without the commands it
    // counts as none.
    form.TaskExecuting_in = commands_ && commands_->State().CurTask_inBSThread != -1;
    if (form.Init())
        form.exec();
    ServiceStateTimerTimer();
}

// The log opens on the day of the reported errors while their panel shows, else on today.
void TMainFormSmt::btnLogServiceClick()
{
    DMBalloon().CancelHint();
    TServiceLogForm *form = ServiceLogForm();
    // A log that is already visible is only raised, so the day the user has chosen in it is kept.
    if (!form->isVisible()) {
        lists_->vtTasks->setFocus();
        form->curDate = TodayDayNumber();
        // Today stays as the day if the panel is still showing but the key can no longer be read
        // as a day, since the panel only follows the key at the next tick.
        if (!pnlServiceLogErrors->isHidden())
            form->curDate = serviceLogErrorDay().value_or(form->curDate);
        form->show();
    }
    form->raise();
}
