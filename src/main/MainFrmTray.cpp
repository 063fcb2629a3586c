// The main window's tray icon, its menu and the progress alert's window
// side, the showing of the program from the tray, the queue window, the
// configure-service hint and the private messages that reach them.
#include "main/MainFrm.h"

#include "catalogue/startup/DataModule.h"
#include "catalogue/engine/DatasetSearch.h"
#include "mainlists/MainWindowMessages.h"
#include "mainlists/TaskOperations.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/text/StrUtils.h"
#include "catalogue/stores/ProgramPasswordParams.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/text/Translate.h"
#include "main/DMCommands.h"
#include "main/QueueFrm.h"
#include "main/ScreenNotificationFrm.h"
#include "main/StartFlags.h"
#include "main/TaskCommandsBinding.h"
#include "main/TaskEditorRules.h"
#include "main/TaskListsPanel.h"
#include "main/TrayRules.h"
#include "ui/Balloon.h"
#include "ui/ControlHelpers.h"
#include "ui/MenuItemStyle.h"
#include "ui/ProgressAlert.h"
#include "ui/TrayTaskMenu.h"
#include "ui/WindowFinder.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <utility>

namespace {

// How long the configure-service hint stays.
constexpr int kServiceHintMs = 120000;

// Runs the handlers when the watched widget is shown or the mouse leaves it.
class TShowLeaveWatcher : public QObject {
public:
    // Takes both handlers by value and keeps them for its whole life, so whatever they capture
    // must live at least as long as the watcher.
    TShowLeaveWatcher(QObject *parent, std::function<void()> shown, std::function<void()> left)
        : QObject(parent), shown_(std::move(shown)), left_(std::move(left))
    {
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            shown_();
        else if (event->type() == QEvent::Leave)
            left_();
        // The event is only observed: the base class returns false, so the watched widget still
        // receives it.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> shown_, left_;
};

} // namespace

// ---- construction and Init

void TMainFormSmt::bindTrayAndMessages()
{
    // Builds the menu once and ties its entries, the tray icon, the editor and queue callbacks and
    // the private messages to this window. The handlers look at commands_ when they run, not now,
    // so they do nothing with the commands while these do not exist.
    PopupTray = new QMenu(this);
    PopupTray->setObjectName(QStringLiteral("PopupTray"));
    TMenuItemStyle *menuStyle = SetMenuItemStyle(PopupTray);
    ItemTrayOpen = NamedAction(PopupTray, "ItemTrayOpen", Tr(QStringLiteral("[56]Открыть программу")));
    QFont bold = ItemTrayOpen->font();
    bold.setBold(true);
    ItemTrayOpen->setFont(bold);
    PopupTray->setDefaultAction(ItemTrayOpen);
    TrayRunMenu = PopupTray->addMenu(Tr(QStringLiteral("[105]Выполнить")));
    // The submenu and the action that represents it carry the same name, so a search by object
    // name finds either, depending on the type asked for.
    TrayRunMenu->setObjectName(QStringLiteral("ItemTrayRun"));
    TrayRunMenu->menuAction()->setObjectName(QStringLiteral("ItemTrayRun"));
    TrayRunMenu->setEnabled(false);
    // A widget style is set per widget, so the submenu is given the same style object as the menu.
    TrayRunMenu->setStyle(menuStyle);
    ItemTrayProcess = NamedAction(PopupTray, "ItemTrayProcess", Tr(QStringLiteral("[767]Показать процесс")));
    ItemTrayQueue = NamedAction(PopupTray, "ItemTrayQueue", Tr(QStringLiteral("[956]Очередь заданий")));
    ItemTrayCancel = NamedAction(PopupTray, "ItemTrayCancel", Tr(QStringLiteral("[813]Отменить текущее задание")));
    ItemTrayPause = NamedAction(PopupTray, "ItemTrayPause", FirstLetterCase(Tr(QStringLiteral("[673]Пауза")), QStringLiteral("UPPER")));
    PopupTray->addSeparator();
    ItemTrayExit = NamedAction(PopupTray, "ItemTrayExit", Tr(QStringLiteral("[128]Выход")));
    connect(ItemTrayOpen, &QAction::triggered, this, [this] { ShowProg(); });
    connect(ItemTrayProcess, &QAction::triggered, this, [this] {
        if (commands_)
            commands_->Operations().ItemProcessClick();
    });
    connect(ItemTrayQueue, &QAction::triggered, this, [this] { ShowQueue(); });
    connect(ItemTrayCancel, &QAction::triggered, this, [this] {
        // The non-silent check may offer to start the service. It returns false in that case, so
        // the cancel is not sent afterwards.
        if (commands_ && CheckIsSharedMemoryOpened(false))
            commands_->Operations().ItemCancelTask();
    });
    connect(ItemTrayPause, &QAction::triggered, this, [this] {
        if (commands_ && CheckIsSharedMemoryOpened(false))
            commands_->Operations().ItemPauseClick();
    });
    connect(ItemTrayExit, &QAction::triggered, this, [this] {
        // Set before close(), because the close handling runs inside that call and must already be
        // able to tell an exit from the tray from a plain closing of the window.
        ExitFromTray = true;
        close();
    });
    // The entries are enabled or disabled each time the menu is about to open, so no other code
    // has to update them when a task starts or ends.
    connect(PopupTray, &QMenu::aboutToShow, this, &TMainFormSmt::PopupTrayPopup);
    Tray->setContextMenu(PopupTray);
    connect(Tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A double click is a left click; the menu opens by itself.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            TrayClick(true);
    });
    connect(lists_, &TTaskListsPanel::traySubmenuChanged, this, &TMainFormSmt::RebuildTrayRunMenu);

    // The task commands open the editor and the queue window through these.
    OpenEditor = [this](int id, int taskType, const QString &page) { AddEditTask(id, taskType, page); };
    OpenQueue = [this] { ShowQueue(); };

    OnMessage(MESS_ShowExpiredTasks, [this](qintptr, qintptr) { ShowExpiredTasks(true); });
    OnMessage(MESS_ShowQueue, [this](qintptr, qintptr) { ShowQueue(); });
    // wParam carries the task id. The log tab opens only if the task is still in the tree and its
    // node could be focused; otherwise it would show the log of whichever task had the focus.
    OnMessage(MESS_GotoExecutionLog, [this](qintptr wParam, qintptr) {
        if (commands_ && FindTaskNodeById(*lists_->tasks, int(wParam)) && commands_->FocusNode(int(wParam)))
            commands_->ShowLogTab();
    });
    // Id 0 stands for a new task: AddEditTask then reads no old copy limit and takes its steps for
    // a created task after saving.
    OnMessage(MESS_CreateTask, [this](qintptr, qintptr) { AddEditTask(0, 1, QString()); });
    OnMessage(MESS_TaskFocusChanged, [this](qintptr, qintptr) { lists_->TaskFocusChanged(); });
}

void TMainFormSmt::bindEditorTrayAndAlert()
{
    // Done before the check for the commands, so the run menu is filled even without them.
    RebuildTrayRunMenu();
    if (!commands_)
        return;
    commands_->Hooks.openTaskEditor = [this](int id, const QString &page, bool showBalloon) {
        OpenEditorFromCommands(id, page, showBalloon);
    };
    TProgressAlert *alert = commands_->Alert();
    // The alert is the watcher's parent, so the watcher is deleted together with it.
    alert->installEventFilter(new TShowLeaveWatcher(
        alert,
        [this] {
            // Started minimised, the window stays so while the alert shows.
            if (gStart.minimize && isMinimized() && isVisible())
                showMinimized();
        },
        [this] {
            // Nothing runs: the alert fades once the mouse has left it.
            if (commands_->State().CurTask_inBSThread == -1)
                commands_->Alert()->CloseAlert(true);
        }));
}

void TMainFormSmt::RebuildTrayRunMenu()
{
    // Each entry hands its task id to RunTaskTray, which checks the service at the moment of the
    // click. This runs again whenever the panel signals that the submenu has changed.
    SetTasksSubItemsInTray(*lists_->tasks, TrayRunMenu, [this](int taskId) { RunTaskTray(taskId); });
}

// ---- showing the program

void TMainFormSmt::ShowProg()
{
    // The password is asked until it has been given once; from then on passwordPassed_ lets the
    // window open directly.
    if (!passwordPassed_ && DM()) {
        // A login window that is already open is brought to the front, so a second request never
        // opens another one on top of it.
        if (QWidget *login = FindTopLevelByClassName(QStringLiteral("TLoginForm"))) {
            login->show();
            login->raise();
            login->activateWindow();
            return;
        }
        if (IsProgramPasswordSet())
            TraceLog(QStringLiteral("ShowProg: the program is locked; its password is asked"));
        // A refused password leaves the window as it was, with inTray_ unchanged.
        if (!DM()->TestSecurityToDB())
            return;
        passwordPassed_ = true;
    }
    // Cleared before the events below are processed, since a service tick among them would
    // otherwise take the window for one still in the tray and might minimise it.
    inTray_ = false;
    // The stored place first, then shown: a maximised window comes back
    // maximised without passing through its normal size.
    MainFormRestorePos(this);
    show();
    QCoreApplication::processEvents();
    raise();
    activateWindow();
    QCoreApplication::processEvents();
    // Raising the main window may have covered an open notice, so the notice is raised after it.
    if (noticeForm_ && noticeForm_->isVisible())
        noticeForm_->raise();
    if (DM())
        DM()->RemindCheckUpdates_IfNeeded(HelpMenuCaption, CheckUpdatesCaption, CheckUpdatesClick);
    if (!missedRunsShown_)
        ShowExpiredTasks(true);
}

// ---- the tray

void TMainFormSmt::TrayClick(bool leftButton)
{
    const bool loginOpen = FindTopLevelByClassName(QStringLiteral("TLoginForm")) != nullptr;
    if (TrayClickDecision(leftButton, loginOpen, trayClickBusy_) == TrayClickStep::Nothing)
        return;
    // ShowProg processes events and may ask for the password, so another click can arrive while it
    // runs. The first click finds false and becomes the outer one; a nested call that gets this
    // far finds true, and outer is false for it, so it leaves the flag for the first to clear.
    const bool outer = !std::exchange(trayClickBusy_, true);
    ShowProg();
    // ShowProg may have returned without the password; the alert with the running task is then not
    // shown.
    if (passwordPassed_ && commands_) {
        TRunFollowState &state = commands_->State();
        if (TrayClickShowsAlert(commands_->AlertShowing(), state.CurTask_inBSThread)) {
            commands_->Alert()->ShowFor(0); // at once, without closing by itself
            state.alertClosedByUser = false;
        }
    }
    if (outer)
        trayClickBusy_ = false;
}

void TMainFormSmt::PopupTrayPopup()
{
    const bool alertShowing = commands_ && commands_->AlertShowing();
    // -1 stands for no running task, also when there are no commands.
    const int running = commands_ ? commands_->State().CurTask_inBSThread : -1;
    const TTrayMenuEnabling on = TrayMenuEnabling(alertShowing, running);
    ItemTrayProcess->setEnabled(on.showProcess);
    ItemTrayCancel->setEnabled(on.cancel);
    ItemTrayPause->setEnabled(on.pause);
}

void TMainFormSmt::RunTaskTray(int taskId)
{
    // A negative state gets only the panel's warning text, without an offer to start. From 0
    // upwards CheckIsSharedMemoryOpened decides, and it may make that offer.
    if (lastServiceState_ < 0) {
        WarningBox(lblWarningService->text());
        return;
    }
    if (commands_ && CheckIsSharedMemoryOpened(false))
        commands_->Operations().RunTaskManually(taskId, true, true);
}

// ---- the queue window and the configure-service hint

TQueueForm *TMainFormSmt::ShowQueueForm()
{
    // Created on first use and then kept, so closing the queue window and opening it again brings
    // back the same object.
    if (!queueForm_) {
        queueForm_ = std::make_unique<TQueueForm>(this);
        if (commands_) {
            TRunFollowState &state = commands_->State();
            // These callbacks refer to the state inside commands_, so the window reads the current
            // values at every call and commands_ must live as long as the window may use them.
            queueForm_->RunningTaskId = [&state] { return state.CurTask_inBSThread; };
            queueForm_->Paused = [&state] { return state.pausedNow; };
            queueForm_->AnimationFrame = [&state] { return state.animationFrame; };
        }
        queueForm_->TaskNameOf = [](int id) {
            QString name;
            // The query is fetched anew at each call instead of being captured, and without it the
            // name is simply empty.
            if (const TSQLiteQuery *tasks = DM() ? DM()->qrTasks() : nullptr)
                qrLookup(tasks, QStringLiteral("id"), {id}, QStringLiteral("name"), name);
            return name;
        };
    }
    if (!queueForm_->isVisible())
        queueForm_->show();
    // The form stays owned by queueForm_; callers must not delete the pointer.
    return queueForm_.get();
}

void TMainFormSmt::ShowQueue()
{
    DMBalloon().CancelHint();
    ShowQueueForm();
}

void TMainFormSmt::ShowBalloon2()
{
    DMBalloon().CancelHint();
    // Beside the button, clear of the service's state and of the tasks' rows.
    DMBalloon().ActivateHint(btnConfigService, Tr(QStringLiteral("[826]Настройка службы")),
                             ServiceHintText(GV.SrvNameDisplay), TBalloon::Info, kServiceHintMs,
                             {lblWarningService, lists_->vtTasks});
}

void TMainFormSmt::leaveVanishedTray()
{
    // Called on every service tick, but acts only on a window that was put in the tray when no
    // tray is left to bring it back from. Without this the user could no longer reach the window.
    if (!inTray_ || TrayAvailable() || GV.IsMyCleanedUpAlready)
        return;
    inTray_ = false;
    TraceLog(QStringLiteral("Tray: the system tray went away; the window is minimised to the task bar"));
    showMinimized();
}

void TMainFormSmt::askPasswordOnReturn()
{
    // Nothing is asked once the password has been given, during clean-up, or while the window is
    // hidden or minimised, since there is then no content to protect.
    if (passwordPassed_ || !DM() || GV.IsMyCleanedUpAlready || isHidden() || isMinimized())
        return;
    if (QWidget *login = FindTopLevelByClassName(QStringLiteral("TLoginForm"))) {
        login->raise();
        login->activateWindow();
        return;
    }
    // Nothing of the program shows until the password is given.
    centralWidget()->hide();
    // Kept in a local, so the content is put back before the result is acted on. After a refusal
    // the window is minimised with passwordPassed_ still false, and its next return asks again.
    const bool passed = DM()->TestSecurityToDB();
    centralWidget()->show();
    if (passed)
        passwordPassed_ = true;
    else
        showMinimized();
}
