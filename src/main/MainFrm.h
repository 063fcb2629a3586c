#pragma once
#include <QHash>
#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

#include "platform/CopyData.h"

class QFrame;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTimer;
class TMainBackupsCommands;
class TQueueForm;
class TScreenNotificationForm;
class TServiceLogForm;
class TTaskCommandsBinding;
class TMainTaskMenus;
class TTaskListsPanel;
class TTrayAnimation;
class TMainWindowEvents;

// The main window. Other programs find it by its class name.
constexpr const char *kMainWindowClass = "TMainFormSmt";

// ENDSESSION_LOGOFF: the LParam of an end of the session that logs the user off.
constexpr qintptr kEndSessionLogoff = qintptr(0x80000000LL);

class TMainFormSmt : public QMainWindow {
    Q_OBJECT
public:
    // Timer intervals.
    static constexpr int kFirstTimerMs = 51;
    static constexpr int kServiceStateMs = 1000;
    // How long the clean-up waits for each worker thread before it goes on.
    static constexpr int kCleanUpThreadWaitMs = 3000;

    explicit TMainFormSmt(QWidget *parent = nullptr);
    ~TMainFormSmt() override;

    // Brings the window to life; false when the start is to end here
    // (password refused, or "-q" with a "-run=" task that cannot be queued).
    bool Init();
    void ToTray();
    void ShowProg();

    // The hand-over handler; returns the message result. The start-up's
    // hand-over channel calls it once the window is ready.
    qint64 WMCopyData(const platform::CopyDataBlock &block);

    // The task tree and the focused task's pages.
    TTaskListsPanel *Lists() const { return lists_; }
    // The task commands and the following of the service (after Init).
    TTaskCommandsBinding *Commands() const { return commands_; }

    // The queue window, made on first use and kept; shown without blocking.
    TQueueForm *ShowQueueForm();
    TQueueForm *QueueForm() const { return queueForm_.get(); }
    // The service log window, made on first use and kept.
    TServiceLogForm *ServiceLogForm();
    // The on-screen notice window (after Init).
    TScreenNotificationForm *NoticeForm() const { return noticeForm_.get(); }
    // Offers the missed runs that ask the user; with check only while the
    // link to the service is open. The dialog's result, or -1 when it was not shown.
    int ShowExpiredTasks(bool check = false);

    // True when the five shared buffers are open and the service was last
    // seen running. Unless silent, a false answer first offers to start the service.
    bool CheckIsSharedMemoryOpened(bool silent);

    // The service-state tick (also run directly by Init and the service buttons).
    void ServiceStateTimerTimer();
    void CheckErrorService();
    void FirstTimerTimer();
    void btnStartServiceClick();
    void btnStopServiceClick();
    // The commands of other parts of the window; filled in with the menus.
    void btnConfigServiceClick();
    void btnLogServiceClick();
    void SetTaskActions();

    void FormResize();
    void SplitterHorizMoved();
    double CalcKoefPnlEmpty();
    double KoefPnlEmpty() const { return koefPnlEmpty_; }

    // A close request; true when the window may close.
    bool FormCloseQuery();
    void FormClose();
    // The end of the session: returns the answer to the system (1).
    qint64 WMQueryEndSession(qintptr lParam, qintptr wParam);
    void MyCleanUp();

    // The window's private messages (platform::WindowMessageEvent): one
    // handler a number, set by the part of the window that owns what the
    // message asks for. A later handler for the same number replaces it.
    using MessageHandler = std::function<void(qintptr wParam, qintptr lParam)>;
    void OnMessage(int number, MessageHandler handler);

    // The last service state seen (-1 before the first query).
    int LastServiceState() const { return lastServiceState_; }
    bool MissedRunsShown() const { return missedRunsShown_; }
    bool PasswordPassed() const { return passwordPassed_; }

    // Set by the exit commands of the tray menu and the main menu.
    bool ExitFromTray = false;

    // Service panel.
    QFrame *pnlManageService;
    QLabel *lblWarningService;
    QLabel *ImageStateRunning;
    QLabel *ImageStateStopped;
    QLabel *ImageStateNotInstalled;
    QLabel *Label4;
    QPushButton *btnStartService;
    QPushButton *btnStopService;
    QPushButton *btnConfigService;
    QPushButton *btnLogService;
    QFrame *pnlServiceLogErrors;
    QLabel *lblServiceLogErrors;
    QLabel *pnlIsVerOutdated;
    QWidget *pnlTop;   // the task tree area
    QWidget *pnlEmpty; // the focused task's details
    QSystemTrayIcon *Tray;
    TTrayAnimation *TrayAnimation;
    // The toolbar's create button, when the window has one (the balloon points at it).
    QWidget *bToolCreate = nullptr;
    // Captions of the help menu and its update-check item, and the item's
    // command, for the update reminder.
    QString HelpMenuCaption;
    QString CheckUpdatesCaption;
    std::function<void()> CheckUpdatesClick;

    // Stops a running backup-location check: the check lets pending messages
    // be processed, so the clean-up may begin in the middle of it. Set by the
    // check's owner; the clean-up calls it before it waits for the workers.
    std::function<void()> StopBackupLocationCheck;

    QTimer *FirstTimer;
    QTimer *ServiceStateTimer;

    // Keys taken first, the host's events (sleep, volumes, screen) and the
    // messages of the clean-up, critical errors and locked-disk waits.
    TMainWindowEvents *SystemEvents = nullptr;

    // ---- task commands: the actions, the toolbar, the main menu and the task tree's pop-up
    TMainTaskMenus *TaskMenus = nullptr;
    // Opens the task editor: id 0 for a new row, taskType 1 a task and 0 a
    // group, page the editor's page to open first (empty: its default).
    std::function<void(int id, int taskType, const QString &page)> OpenEditor;
    // Shows the queue window (the window's ShowQueue).
    std::function<void()> OpenQueue;

signals:
    // The window has closed for good (the clean-up has run).
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void buildServicePanel();
    void applyServiceLook(int state, int installed, const QString &managerAccount);
    void openLinkAfterServiceStart();
    void queueFromCommandLine(int taskId, bool atStart, bool &stopStart);
    void runFromCommandLine(bool &stopStart);
    void WMSysCommandMinimize(Qt::WindowStates oldState);
    // Back from the task bar: a locked program asks its password first.
    void askPasswordOnReturn();
    // The tray went away while the window was hidden in it: the task bar takes it.
    void leaveVanishedTray();
    void waitForWorkers();
    void setTrayError(bool error);

    QHash<int, MessageHandler> messageHandlers_;
    TTaskListsPanel *lists_;
    TTaskCommandsBinding *commands_ = nullptr;
    std::unique_ptr<TQueueForm> queueForm_;
    std::unique_ptr<TServiceLogForm> serviceLogForm_;
    std::unique_ptr<TScreenNotificationForm> noticeForm_;

    int lastServiceState_ = -1;
    // Why the service manager cannot be reached; empty while it can.
    QString managerError_;
    bool serviceTickBusy_ = false;
    QString serviceAccountCache_;
    bool passwordPassed_ = false;
    // Hidden to the tray by ToTray (shown again when the tray goes away).
    bool inTray_ = false;
    bool missedRunsShown_ = false;
    bool trayError_ = false;
    double koefPnlEmpty_ = 1.8;
    QString widthsVTColumns_;

    // ---- the backups and run-log commands: actions, bottom panels, popups, messages (MainBackupsCommands.cpp)
public:
    TMainBackupsCommands *BackupsCommands() const { return backupsCommands_; }
    void SetBackupsActions();
    void SetLogButtons();
private:
    TMainBackupsCommands *backupsCommands_ = nullptr;

    // ---- the task editor, the tray and its menu, the progress alert's window side, the queue window and the
    // configure-service hint (MainFrmTaskEditor.cpp, MainFrmTray.cpp)
public:
    // Opens the task editor: id 0 creates; taskType 1 a task, 0 a group; page names the editor's first page
    // (empty: its default).
    void AddEditTask(int id, int taskType, const QString &page);
    // A click on the tray icon (a double click is a left click).
    void TrayClick(bool leftButton);
    // The tray menu as it opens: its items enabled by the running task and the alert.
    void PopupTrayPopup();
    // The run items of the tray's run submenu.
    void RunTaskTray(int taskId);
    void RebuildTrayRunMenu();
    void ShowQueue();
    void ShowBalloon2();
    QMenu *PopupTray = nullptr;
    QMenu *TrayRunMenu = nullptr;
    QAction *ItemTrayOpen = nullptr, *ItemTrayProcess = nullptr, *ItemTrayQueue = nullptr, *ItemTrayCancel = nullptr,
            *ItemTrayPause = nullptr, *ItemTrayExit = nullptr;
    // Set by the duplication of a task: the editor opened next shows its balloon.
    bool DuplicateBalloon = false;

private:
    void bindTrayAndMessages();    // once, by the constructor
    void bindEditorTrayAndAlert(); // once, by Init
    void OpenEditorFromCommands(int id, const QString &page, bool showBalloon);
    bool trayClickBusy_ = false;
};
