/*
 * Builds the main window, starts it up and takes in requests from outside. The constructor creates
 * the widgets, the tray icon and the timers, all at rest; Init then reads the stored layout, asks
 * for the password, binds the task commands, queues the "-run=" ids and starts the timers, so it
 * must follow the constructor and its false result ends the start. A second start of the program
 * hands its switches over through WMCopyData, which shares queueFromCommandLine with the start.
 * Decisions on layout, idle clean-up and quiet closing come from the functions of MainFormLogic,
 * while the flags in gStart carry the switches between the methods.
 */
#include "main/MainFrm.h"
#include "catalogue/startup/CriticalErrorReport.h"
#include "catalogue/startup/DataModule.h"
#include "catalogue/engine/DatasetSearch.h"
#include "mainlists/MainWindowMessages.h"
#include "catalogue/stores/Params.h"
#include "catalogue/stores/RunQueue.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/ExceptionHandler.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/DriveList.h"
#include "foundation/service/QueueText.h"
#include "foundation/service/ServiceLink.h"
#include "foundation/service/SharedBuffers.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"
#include "foundation/i18n/PrlTranslate.h"
#include "main/DMCommands.h"
#include "main/ExpiredTaskFrm.h"
#include "main/HandOver.h"
#include "main/MainBackupsCommands.h"
#include "main/MainFormLogic.h"
#include "main/MainWindowEvents.h"
#include "main/MainTaskMenus.h"
#include "main/QueueFrm.h"
#include "main/ScreenNotificationFrm.h"
#include "main/ServiceLogFrm.h"
#include "main/StartFlags.h"
#include "main/TaskCommandsBinding.h"
#include "main/TaskListsPanel.h"
#include "main/TrayRules.h"
#include "platform/WindowMessages.h"
#include "ui/ImgListSmall.h"
#include "ui/TranslateForm.h"
#include "ui/TrayAnimation.h"
#include "ui/TreeColumns.h"
#include "ui/TreeHelpers.h"
#include "ui/WindowFinder.h"

#include <QApplication>
#include <QDate>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <utility>

namespace {
// Frames of the running task's icon in the tree.
constexpr int kTaskAnimationFrames = 8;
// Days after the build date from which a found newer version marks this one outdated.
constexpr int kOutdatedAfterDays = 365;

// The name becomes the object name, by which a widget can be found from outside; it is read as
// Latin-1, so keep it to plain ASCII.
QLabel *mainFormLabel(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // By default QLabel guesses the format, and a text that looks like markup would be rendered as
    // such. Plain text shows names and error messages exactly as they are.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton *mainFormButton(const char *name, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

TMainFormSmt::TMainFormSmt(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainFormSmt"));
    setWindowTitle(GV.AppNameVer);
    resize(900, 600);
    // Set before the child objects are built, so code run by their constructors can already reach
    // the window through GV. The destructor takes it back.
    GV.MainForm_handle = this;

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    pnlIsVerOutdated = mainFormLabel("pnlIsVerOutdated", central);
    pnlIsVerOutdated->setText(Tr(QStringLiteral("[788]Версия устарела")));
    pnlIsVerOutdated->setVisible(false);
    column->addWidget(pnlIsVerOutdated);
    // Creates both pnlManageService and pnlServiceLogErrors, so it has to run before the two
    // addWidget calls below.
    buildServicePanel();
    column->addWidget(pnlManageService);
    column->addWidget(pnlServiceLogErrors);
    lists_ = new TTaskListsPanel(central);
    // The stretch factor of 1 gives all spare height to the lists; the panels above keep the
    // height they ask for.
    column->addWidget(lists_, 1);
    // pnlTop and pnlEmpty are second names for widgets of the lists panel, not widgets of their
    // own, so they must not be deleted or given another parent here.
    pnlTop = lists_->vtTasks;
    pnlEmpty = lists_->pnlEmpty;
    setCentralWidget(central);
    connect(lists_, &QSplitter::splitterMoved, this, [this] { SplitterHorizMoved(); });
    // Needs lists_ to exist, as the commands connect to the lists; do not move it above their
    // creation.
    backupsCommands_ = new TMainBackupsCommands(this);
    TaskMenus = new TMainTaskMenus(this);

    Tray = new QSystemTrayIcon(this);
    Tray->setObjectName(QStringLiteral("Tray"));
    Tray->setIcon(ImgListSmall().Icon(SmallImage::Task));
    TrayAnimation = new TTrayAnimation(Tray, ImgListSmall().Icon(SmallImage::Task),
                                       {ImgListSmall().Icon(SmallImage::Running)}, ImgListSmall().Icon(SmallImage::Paused),
                                       this);
    // Runs once the tray icon and its animation exist, since it binds to them.
    bindTrayAndMessages();
    SystemEvents = new TMainWindowEvents(this);

    // All timers start disabled.
    FirstTimer = new QTimer(this);
    // Only the interval is set here. Init starts this timer near its end, so a start that is
    // broken off never gets its tick.
    FirstTimer->setInterval(kFirstTimerMs);
    connect(FirstTimer, &QTimer::timeout, this, &TMainFormSmt::FirstTimerTimer);
    ServiceStateTimer = new QTimer(this);
    ServiceStateTimer->setInterval(kServiceStateMs);
    connect(ServiceStateTimer, &QTimer::timeout, this, &TMainFormSmt::ServiceStateTimerTimer);

    // An activated application brings its active dialog to the front.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
        // The signal also comes when the application is deactivated or hidden; raising a dialog
        // then would push it over other programs.
        if (state != Qt::ApplicationActive)
            return;
        // Qt does not support exceptions that leave a slot, so a failure ends here in the trace.
        try {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->raise();
        } catch (const std::exception &e) {
            TraceLog(QStringLiteral("TMainFormSmt.AppActivate exception: ") + QString::fromUtf8(e.what()));
        }
    });
}

TMainFormSmt::~TMainFormSmt()
{
    // Cleared only if it still points here, so destroying an old window does not wipe the handle
    // of a newer one.
    if (GV.MainForm_handle == this)
        GV.MainForm_handle = nullptr;
}

void TMainFormSmt::buildServicePanel()
{
    // The parent given here is temporary: adding the frame to the central column makes it a child
    // of the central widget.
    pnlManageService = new QFrame(this);
    pnlManageService->setObjectName(QStringLiteral("pnlManageService"));
    auto *row = new QHBoxLayout(pnlManageService);
    ImageStateRunning = mainFormLabel("ImageStateRunning", pnlManageService);
    ImageStateRunning->setPixmap(ImgListSmall().Pixmap(SmallImage::Done));
    ImageStateStopped = mainFormLabel("ImageStateStopped", pnlManageService);
    ImageStateStopped->setPixmap(ImgListSmall().Pixmap(SmallImage::Error));
    ImageStateNotInstalled = mainFormLabel("ImageStateNotInstalled", pnlManageService);
    ImageStateNotInstalled->setPixmap(ImgListSmall().Pixmap(SmallImage::Disabled));
    // A hidden widget takes no room in a layout, so the three state images can share one place in
    // the row and showing one of them leaves no gap.
    for (QLabel *image : {ImageStateRunning, ImageStateStopped, ImageStateNotInstalled}) {
        image->setVisible(false);
        row->addWidget(image);
    }
    lblWarningService = mainFormLabel("lblWarningService", pnlManageService);
    lblWarningService->setWordWrap(true);
    row->addWidget(lblWarningService, 1);
    Label4 = mainFormLabel("Label4", pnlManageService);
    row->addWidget(Label4);
    btnStartService = mainFormButton("btnStartService", Tr(QStringLiteral("[1027]Запустить службу")), pnlManageService);
    btnStopService = mainFormButton("btnStopService", Tr(QStringLiteral("[9600]Остановить службу")), pnlManageService);
    btnConfigService = mainFormButton("btnConfigService", Tr(QStringLiteral("[826]Настройка службы")), pnlManageService);
    btnLogService = mainFormButton("btnLogService", Tr(QStringLiteral("[9601]Журнал службы")), pnlManageService);
    // The commands start disabled because the service state is not yet known; ServicePanelLook
    // decides which of them suit a state.
    for (QPushButton *b : {btnStartService, btnStopService, btnConfigService, btnLogService}) {
        b->setEnabled(false);
        row->addWidget(b);
    }
    // The log can be opened whatever the service does, so this button is taken out of the disabled
    // group again.
    btnLogService->setEnabled(true);
    connect(btnStartService, &QPushButton::clicked, this, &TMainFormSmt::btnStartServiceClick);
    connect(btnStopService, &QPushButton::clicked, this, &TMainFormSmt::btnStopServiceClick);
    connect(btnConfigService, &QPushButton::clicked, this, &TMainFormSmt::btnConfigServiceClick);
    connect(btnLogService, &QPushButton::clicked, this, &TMainFormSmt::btnLogServiceClick);

    pnlServiceLogErrors = new QFrame(this);
    pnlServiceLogErrors->setObjectName(QStringLiteral("pnlServiceLogErrors"));
    auto *errors = new QHBoxLayout(pnlServiceLogErrors);
    lblServiceLogErrors = mainFormLabel("lblServiceLogErrors", pnlServiceLogErrors);
    errors->addWidget(lblServiceLogErrors, 1);
    pnlServiceLogErrors->setVisible(false);
}

// Creates the form at the first request and returns the same one afterwards. The window keeps
// ownership: callers must not delete the pointer, nor hold it across a call of Init, which drops
// the form. The unique_ptr goes before the base class deletes its children, so having this window
// as parent as well does not delete the form twice.
TServiceLogForm *TMainFormSmt::ServiceLogForm()
{
    if (!serviceLogForm_)
        serviceLogForm_ = std::make_unique<TServiceLogForm>(this);
    return serviceLogForm_.get();
}

// Returns the dialog's result, or -1 when no dialog was shown: the link was required but closed,
// or the form's Init refused.
int TMainFormSmt::ShowExpiredTasks(bool check)
{
    TraceLog(QStringLiteral("ShowExpiredTasks - begin"));
    // Set before the checks, so an attempt that ends with -1 also counts as shown.
    missedRunsShown_ = true;
    if (check && !CheckIsSharedMemoryOpened(true))
        return -1;
    // While the window is hidden, as in the tray, the form gets no parent and stands as a window
    // of its own. It lives on the stack, so nothing of it remains after exec returns.
    TExpiredTaskForm form(isVisible() ? this : nullptr);
    if (!form.Init())
        return -1;
    TraceLog(QStringLiteral("ShowExpiredTasks - ShowModal"));
    const int result = form.exec();
    TraceLog(QStringLiteral("ShowExpiredTasks - end"));
    return result;
}

// Returns false if the password test fails or a command line run ends the start; the tray icon is
// then not shown and FirstTimer not started. The order of the steps matters: later ones use the
// forms, parameters and commands made by earlier ones. The numbered trace lines show how far a
// failed start got.
bool TMainFormSmt::Init()
{
    TraceLog(QStringLiteral("InitMF(1)"));
    queueForm_.reset();
    serviceLogForm_.reset();
    // With -1 as the previous state, ServiceStateTransition treats a service that already runs as
    // one that has just turned to running, and so asks for the link to be opened.
    lastServiceState_ = -1;
    serviceTickBusy_ = false;
    gStart.needClose = false;
    setWindowTitle(GV.AppNameVer);
    InstallWindowFinder();

    TraceLog(QStringLiteral("InitMF(2)"));
    // The notice hooks below use this form without a null test, so it must exist before they are
    // set.
    noticeForm_ = std::make_unique<TScreenNotificationForm>();
    if (GV.Translator)
        GV.Translator->TranslateForm(this);
    // Comes after TranslateForm, which would otherwise work on texts already adjusted here.
    TaskMenus->AfterTranslation();

    TraceLog(QStringLiteral("InitMF(3)"));
    // Without an open database there are no stored parameters; the window then keeps the size from
    // the constructor and the default column widths.
    if (GV.cnSQLite) {
        // A missing parameter arrives as an empty text, which ReadKoefPnlEmpty turns into the
        // default of 1.8. The ratio is read before FormResize so that the first layout can already
        // use it.
        koefPnlEmpty_ = ReadKoefPnlEmpty(GetParam(QStringLiteral("KoefMainFormAndPnlEmpty"), QString()));
        FormResize();
        MainFormRestorePos(this);
        widthsVTColumns_ = GetParam(QStringLiteral("widths_VT_columns"), QString());
        if (!widthsVTColumns_.isEmpty()) {
            ParseVTColumns_apply(widthsVTColumns_, lists_->vtTasks, QStringLiteral("vtTasks"));
            ParseVTColumns_apply(widthsVTColumns_, lists_->vtTimeTable, QStringLiteral("vtTimeTable"));
            ParseVTColumns_apply(widthsVTColumns_, lists_->vtBackups, QStringLiteral("vtBackups"));
        }
    }

    TraceLog(QStringLiteral("InitMF(4)"));
    TraceLog(QStringLiteral("InitMF(5)"));
    // Stays false on a minimised start, where no password is asked. ToTray passes it on to
    // LockIfNeeded, which thus learns whether the user has identified himself in this session.
    passwordPassed_ = false;
    if (!gStart.minimize && DM()) {
        if (!DM()->TestSecurityToDB())
            return false;
        passwordPassed_ = true;
    }

    TraceLog(QStringLiteral("InitMF(6)"));
    Tray->setToolTip(QLatin1Char(' ') + windowTitle() + QLatin1Char(' '));

    TraceLog(QStringLiteral("InitMF(7)"));
    if (DM()) {
        // The tree is filled before the commands are bound to the lists, so the binding finds the
        // tasks in place.
        lists_->RebuildTree();
        TraceLog(QStringLiteral("InitMF(7-1)"));
        commands_ = new TTaskCommandsBinding(lists_, *DM(), kTaskAnimationFrames, this);
        commands_->Tray = TrayAnimation;
        commands_->Hooks.addNotice = [this](const QString &name, int kind, int status, const QString &text,
                                            const QString &details) {
            // The argument order differs from the hook's: details go before the text, and the
            // status goes last. Kind and status are cut to eight bits, so values must stay within
            // 0 to 255.
            noticeForm_->AddReport(name, quint8(kind), details, text, quint8(status));
        };
        commands_->Hooks.showNotices = [this] { noticeForm_->ScreenNotificationShow(); };
        commands_->Hooks.ordersAllowed = [this] { return CheckIsSharedMemoryOpened(true); };
        // The result tells the caller whether the window has been asked to close: after true it
        // should not go on working with it.
        commands_->Hooks.afterOrders = [this] {
            // Queue and running task are read once, so the memory trim and the quiet close decide
            // on the same picture.
            const bool queueEmpty = IsQueueEmpty();
            const int running = commands_->State().CurTask_inBSThread;
            if (FreeMemoryDue(queueEmpty, running, QTime::currentTime().second()))
                FreeMemory();
            if (QuietCloseDue(gStart.quiet, queueEmpty, running)) {
                // Must be set before close(), which delivers the close event at once; set later,
                // the event would not know the close as a quiet one.
                gStart.quietCloseRequested = true;
                close();
                return true;
            }
            // A repaint is enough here, as the rows themselves have not changed, and it is skipped
            // while the list cannot be seen.
            if (commands_->PlannedRunsTabActive() && lists_->vtTimeTable->isVisible())
                lists_->vtTimeTable->viewport()->update();
            return false;
        };
        commands_->Hooks.beforeActivity = [this] {
            // The service stopped while a run was shown: end the display of the run.
            if (lastServiceState_ == 1 && commands_->RunButtonShowsCancel() && pBSThread.IsOpen()) {
                // A stopped service no longer reports the end of its run, so the end is written
                // here in its place. The condition above makes sure that the shared buffer is open
                // and that a run is still displayed.
                SetBSThreadLine(1, QStringLiteral("ENDED"));
                TraceLog(QStringLiteral("Service state: SERVICE_STOPPED"));
            }
        };
        // Follows the creation of commands_, and comes before SetTaskActions, which works on the
        // finished task items.
        TaskMenus->InitTaskItems();
        TraceLog(QStringLiteral("InitMF(7-2)"));
        SetTaskActions();
    }

    TraceLog(QStringLiteral("InitMF(8)"));
    TaskMenus->InitLanguages();
    bindEditorTrayAndAlert();
    TraceLog(QStringLiteral("InitMF(9)"));
    TaskMenus->InitPopupCaptions();
    TranslateVTcolumns(lists_->vtTasks, lists_->vtBackups, lists_->vtTimeTable, lists_->vtLog);
    SetupVT(lists_->vtTasks, lists_->vtBackups, lists_->vtTimeTable, lists_->vtLog, this);

    TraceLog(QStringLiteral("InitMF(10)"));
    for (int i = 0; i < lists_->pg->count(); ++i)
        lists_->pg->setTabText(i, lists_->pg->tabText(i) + QLatin1Char(' '));
    // One tick is run by hand, so the panel shows the service state without waiting for the timer.
    // It comes before the "-run=" ids, which are queued only if the link to the service is open.
    ServiceStateTimerTimer();

    TraceLog(QStringLiteral("InitMF(11)"));
    if (gStart.run) {
        bool stopStart = false;
        runFromCommandLine(stopStart);
        if (stopStart)
            return false;
    }
    // The build date must be more than 365 days back: built on 01.01.2023, the notice appears from
    // 02.01.2024 on. An unreadable date makes daysTo return 0, so no notice is shown. Both this
    // and a recorded newer version are required.
    if (GV.cnSQLite && IsParamExists(QStringLiteral("IsNewVerFound"))
        && QDate::fromString(GV.DateVer, QStringLiteral("dd.MM.yyyy")).daysTo(QDate::currentDate()) > kOutdatedAfterDays) {
        pnlIsVerOutdated->setText(pnlIsVerOutdated->text() + QStringLiteral("  "));
        pnlIsVerOutdated->setVisible(true);
    }

    Tray->show();
    FirstTimer->start();
    ClearDrives();
    RefreshDrives_StartThread(false, false, this);
    // The lambda may run long after Init and when no commands were bound, hence the test of
    // commands_ on each call.
    if (GV.cnSQLite)
        WatchDisplayChanges(this, [this] {
            if (commands_ && commands_->AlertShowing())
                commands_->CloseAlert(false);
        });
    SystemEvents->Start();
    // Set only after all steps above are done, so a start that was broken off does not pass for a
    // ready window.
    gStart.mainFormReady = true;
    TraceLog(QStringLiteral("InitMF(12)"));
    TraceLog(QStringLiteral("MemoryUsed: ") + QString::number(GetMemoryUsed() / 1024) + QStringLiteral(" KB"));
    return true;
}

void TMainFormSmt::runFromCommandLine(bool &stopStart)
{
    QStringList refused;
    // The first argument is the program's own path and is left out, so a folder name holding
    // "-run=" is not taken for a switch.
    const QList<int> ids = CommandLineRunIds(QCoreApplication::arguments().mid(1), &refused);
    for (const QString &id : refused)
        TraceLog(QStringLiteral("<<< Commandline: -run=%1 refused: no task id").arg(id));
    // Once one id has ended the start, the remaining ones are not tried; otherwise each id is
    // handled by itself, and a skipped one does not hold back the next.
    for (int id : ids) {
        queueFromCommandLine(id, true, stopStart);
        if (stopStart)
            return;
    }
}

// Hides the window and minimises it, or only minimises it on a desktop without a tray. Either way
// the program may lock: through the state change, or directly where the window is already
// minimised and no state change would come.
void TMainFormSmt::ToTray()
{
    // Without a tray a hidden window has no way back: the task bar keeps it.
    if (!TrayAvailable()) {
        // Minimising a minimised window changes no state, so the lock has to be asked for here.
        if (isMinimized() && isVisible()) {
            if (DM())
                DM()->LockIfNeeded(1, passwordPassed_);
            return;
        }
        showMinimized();
        return;
    }
    try {
        hide();
        // Set only after hide() has succeeded. If hiding throws, the flag keeps its value and the
        // window is still minimised below.
        inTray_ = true;
    } catch (...) {
    }
    // The state change runs the minimise handler; an already minimised
    // window still locks.
    if (isMinimized()) {
        if (DM())
            DM()->LockIfNeeded(1, passwordPassed_);
        return;
    }
    // Adding the flag to the current state keeps the others, so a maximised window comes back
    // maximised.
    setWindowState(windowState() | Qt::WindowMinimized);
}

// Handles the text handed over by a second start of the program and returns 1 as the answer. The
// sender waits for this return, so anything that may ask the user or end the program is queued to
// the event loop instead of being called here.
qint64 TMainFormSmt::WMCopyData(const platform::CopyDataBlock &block)
{
    TraceLog(QStringLiteral("WMCopyData - begin"));
    const QString text = platform::CopyDataText(block);
    TraceLog(QStringLiteral("  st: ") + HandOverTraceText(text));
    const HandOverCommands c = ParseHandOverText(text, int(block.data.size()));
    if (c.needClose)
        gStart.needClose = true;
    // Shown once the sender has its answer: a locked program asks its
    // password first, and the second start does not wait for that.
    if (c.showProgram)
        QMetaObject::invokeMethod(this, &TMainFormSmt::ShowProg, Qt::QueuedConnection);
    // Runs at once, while ShowProg is still waiting in the event loop; if both are asked for, the
    // window therefore ends up shown.
    if (c.minimize)
        ToTray();
    // Does not close anything by itself: the afterOrders hook closes the program when the queue is
    // empty and no task runs, so ids handed over with it are still worked off.
    if (c.quiet)
        gStart.quiet = true;
    for (const QString &id : c.refusedIds)
        TraceLog(QStringLiteral("<<< WMCopyData: -run=%1 refused: no task id").arg(id));
    // Needed only for the call: with atStart false, queueFromCommandLine never sets it, so all ids
    // are gone through.
    bool stopStart = false;
    for (int id : c.runTaskIds)
        queueFromCommandLine(id, false, stopStart);
    TraceLog(QStringLiteral("WMCopyData - end"));
    // Closed after the answer has gone back to the sender.
    if (gStart.needClose)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    return 1;
}

// One "-run=" id, at start or handed over: queued for the service with
// reason 9; a disabled task is skipped. Without the link the user is
// offered to start the service and the id is skipped; at start with "-q"
// that ends the start (stopStart).
void TMainFormSmt::queueFromCommandLine(int taskId, bool atStart, bool &stopStart)
{
    const QString where = atStart ? QStringLiteral("Commandline") : QStringLiteral("WMCopyData");
    // Errors are caught for each id, so an unknown task or a failed write to the queue costs this
    // id only and the caller's loop goes on.
    try {
        const TSQLiteQuery *tasks = DM() ? DM()->qrTasks() : nullptr;
        if (!tasks)
            throw QKError(QStringLiteral("the task list is not open"));
        QString type, name, enabled;
        qrLookup(tasks, QStringLiteral("id"), {taskId}, QStringLiteral("TaskType"), type);
        bool isNumber = false;
        const int taskType = type.toInt(&isNumber);
        // An id without a task leaves the type empty, and an empty text is no number, so this test
        // also finds ids that do not exist.
        if (!isNumber)
            throw QKError(QStringLiteral("no such task"));
        qrLookup(tasks, QStringLiteral("id"), {taskId}, QStringLiteral("name"), name);
        qrLookup(tasks, QStringLiteral("id"), {taskId}, QStringLiteral("IsEnabled"), enabled);
        if (!CheckIsSharedMemoryOpened(false)) {
            TraceLog(QStringLiteral("%1: -run task %2 skipped: the link to the service is not open").arg(where).arg(taskId));
            // In quiet mode nobody is there to start the service and repeat the run, so the start
            // ends instead of leaving an idle program.
            if (atStart && gStart.quiet)
                stopStart = true;
            return;
        }
        // toInt gives 0 for an empty or unreadable text, so a task without a clear flag is treated
        // as disabled.
        if (enabled.toInt() == 0) {
            TraceLog(where + QStringLiteral(" TaskName = ") + name + QStringLiteral(", IsEnabled = 0. Skipping ..."));
            return;
        }
        const QString startInfo = Pack_StartInfoJSON(9, Tr(QStringLiteral("[543]Запуск из командной строки")), false,
                                                      false, QString(), 0, QString());
        PutToQueue(GV.cnSQLite, taskId, name, startInfo, taskType);
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("%1: -run task %2 skipped: ").arg(where).arg(taskId) + QString::fromUtf8(e.what()));
    }
}

// Keeps one handler per message number: registering a number again replaces the earlier handler.
void TMainFormSmt::OnMessage(int number, MessageHandler handler)
{
    messageHandlers_.insert(number, std::move(handler));
}

// Passes a posted window message to the handler registered for its number and reports it as
// handled. A number without a handler goes to the base class like any other event.
bool TMainFormSmt::event(QEvent *event)
{
    if (event->type() == platform::WindowMessageEvent::eventType()) {
        auto *m = static_cast<platform::WindowMessageEvent *>(event);
        const auto handler = messageHandlers_.constFind(int(m->msg));
        if (handler != messageHandlers_.constEnd()) {
            // A copy: the handler may replace itself while it runs.
            const MessageHandler run = *handler;
            run(m->wParam, m->lParam);
            return true;
        }
    }
    return QMainWindow::event(event);
}
