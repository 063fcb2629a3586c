#pragma once
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

#include "catalogue/startup/CriticalErrorReport.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/stored/FilesList.h"

class QTimer;
class TPrlTranslate;
class TSQLiteConnection;

// What the start-up of the data module needs from the windowed program
// above it. Hooks left empty do nothing (and the offer counts as Cancel).
struct TDMHooks {
    // The first-start dialog: true (OK) when the start may go on.
    std::function<bool()> offerSelectSettingsFile;
    // Makes the program's image lists; true when the system's icons are in use.
    std::function<bool()> attachSystemImageList;
    // Creates and starts the icon worker.
    std::function<void()> startIconWorker;
    // The screen's size and pixels per inch (for the trace and "screen").
    std::function<QSize()> screenSize;
    std::function<int()> pixelsPerInch;
    // The busy cursor around statements (main thread only).
    std::function<void(bool busy)> hourglass;
    // The critical-error display: the active window and control, whether
    // the main window had finished starting, and the report window, which
    // returns the state of its restart box.
    std::function<TActiveWindowFacts()> activeWindowFacts;
    // The main window's one-time clean-up, run before the report is made.
    std::function<void()> mainFormCleanUp;
    std::function<bool()> mainFormReady;
    std::function<bool(const TErrorReportRequest &)> errorReport;
};

// The switches of the command line, as the start-up read them.
struct TStartSwitches {
    bool minimize = false;
    bool quiet = false;
    bool run = false;
    bool startup = false;
    bool progRestarted = false;
};
// Arguments after the program's own path; each switch is recognised only
// as a whole argument ("-run=" by its prefix), case-insensitively.
TStartSwitches ParseStartSwitches(const QStringList &arguments);

// Pauses and attempts of the start-up; tests shorten them.
struct TDMTimings {
    int writeProbeTries = 5;
    int readOnlyTries = 10;
    int readOnlyPauseMs = 50;
    int connectTries = 10;
    int connectWaits = 4;      // failures followed by a pause
    int connectPauseMs = 250;
};
TDMTimings &DMTimingSettings();

// The setting "TempFolderFallback" of the installation: the temporary
// folder used when the stored one's disk is missing; by default the
// per-user cache folder of the program.
QString TempFolderFallback();

// The data module: opens, tests, encrypts and upgrades the catalogue at
// start and holds the task query. One instance, created by the entry routine.
class TDM {
public:
    explicit TDM(TDMHooks hooks = {});
    ~TDM();
    TDM(const TDM &) = delete;
    TDM &operator=(const TDM &) = delete;

    // The whole start-up; Ready() tells whether it reached its end. The
    // arguments are the command line after the program's path.
    void DataModuleCreate(const QStringList &arguments);
    void DataModuleDestroy();
    bool Ready() const { return ready_; }
    const TStartSwitches &Switches() const { return switches_; }
    // Whether the system's icons are in use (step of the image lists).
    bool IsAssociatedIcons() const { return associatedIcons_; }
    // The connection made by the start-up (also GV.cnSQLite).
    TSQLiteConnection *Connection() const { return cn_.get(); }
    // Gives up the connection (the main window's clean-up closes it).
    std::unique_ptr<TSQLiteConnection> TakeConnection();

    // Every task and group, without BLOB columns, in their sort order.
    TSQLiteQuery *qrTasks() const { return qrTasks_.get(); }
    void RequeryTasks();

    // Stores the screen's size in the parameter "screen" ("W x H").
    void SaveScreenResolution();

    // The task the service runs, as the status buffer last showed it
    // (-1 when none), and how the main window shows it.
    int CurTask_inBSThread = -1;
    bool IsPausedNow = false;   // line 19 of the status buffer read "1"
    bool IsPausedShown = false; // the pause as the menus and tray show it
    int AnimationFrame = 0;     // frame of the running task's icon
    // Set only while the question about the after-all-tasks action is open,
    // so that the end of the last run can close it.
    bool IsConfirmingActionAfterAllTasks = false;

    // Shows (or prepares) the report of the critical error in the global
    // record, after the main window's clean-up, restarts the program when
    // the report asks for it, and ends the process with code 0. Only the
    // first call does so; later ones (also from inside it) do nothing.
    void ShowCriticalError(const QString &mainCaption, const QString &focusedTaskName, int focusedTaskType);

    // The program password prompt (up to three tries; a right control
    // answer opens too); true when the program may be used. No password: true.
    bool TestSecurityToDB();
    // Clears the flag of a passed password prompt when the window goes to
    // the tray (action 1) and the program is to lock then, so that showing
    // it again asks for the password.
    void LockIfNeeded(int action, bool &securityPassed);

    // The information box (memory, program date, shortcuts, catalogue size).
    void ShowInfo();
    // Opens the version-history page of the edition in the browser.
    void ItemHistoryClick();
    // A changed screen size: traced and stored, and the progress alert closed.
    void WMDisplayChange(const std::function<void()> &closeAlertIfShowing);

    // The action after all tasks chosen in the progress window's list (the
    // items' values, the chosen index): none clears it at once; another is
    // asked for while a task runs and kept on Yes. The index the list shows
    // afterwards (the shared value's, until the next read of it).
    int cbActionAfterAllTasksChange(const QStringList &values, int chosen, const std::function<void()> &focusTree);
    // Writes the end-node paths of the files list to "SourcePath.txt" (kind
    // 1) or "DestPath.txt" (kind 2) in "TempFolder" and opens the file.
    void SaveStructure(int kind, const QString &separator, const PMassSourceFiles &files,
                       const std::function<void()> &idle = {});
    // The one-shot drive refresh (1500 ms) that a device change arms; its
    // tick rebuilds the drive list once.
    QTimer *RefreshDrivesTimer();
    void RefreshDrivesTimerTimer();

    // Makes the program folder's Updater current (download when the server
    // reports another size or date, signature checked) and starts it.
    void CheckForUpdates();
    // At most once per run: when the interval since the last update check
    // has passed, asks whether to check now; Yes runs clickCheck (the check
    // item of the menu, whose caption and the Help menu's form the path).
    void RemindCheckUpdates_IfNeeded(const QString &helpCaption, const QString &checkCaption,
                                     const std::function<void()> &clickCheck);

private:
    bool steps();
    bool probeWorkingFolder();
    void traceHeader();
    void traceFileSize(qint64 sizeAtStart);
    void traceAccount();
    bool openOrCreateCatalogue();
    bool connectCatalogue();
    bool encryptIfPlain();
    bool checkIsCatalogue();
    bool checkIntegrity();
    bool loadParamsAndLanguage();
    bool fixTempFolder();
    void makeTempFolder();
    void writeUseParams();
    void updateReminder();
    void adaptEdition();
    void clearGarbageMarks();
    void prepareIcons();

    TDMHooks hooks_;
    QStringList arguments_;
    TStartSwitches switches_;
    bool ready_ = false;
    bool createdNow_ = false;
    bool plainOpen_ = false;
    bool associatedIcons_ = false;
    bool remindedCheckUpdates_ = false;
    bool criticalErrorShown_ = false; // the display runs once: its clean-up and report pump events
    std::unique_ptr<QTimer> refreshDrivesTimer_;
    std::unique_ptr<TPrlTranslate> translator_;
    std::unique_ptr<TSQLiteConnection> cn_;
    std::unique_ptr<TSQLiteQuery> qrTasks_;
};

// The one data module of the program (nullptr before and after it).
TDM *DM();
void SetDM(TDM *dm);
