#pragma once
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

#include "catalogue/SQLiteQuery.h"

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

private:
    bool steps();
    bool probeWorkingFolder();
    void traceHeader();
    void traceFileSize(qint64 sizeAtStart);
    void traceAccount();
    bool openOrCreateCatalogue();
    bool connectCatalogue();
    bool encryptIfPlain();
    bool checkIntegrity();
    bool loadParamsAndLanguage();
    bool fixTempFolder();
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
    std::unique_ptr<TPrlTranslate> translator_;
    std::unique_ptr<TSQLiteConnection> cn_;
    std::unique_ptr<TSQLiteQuery> qrTasks_;
};

// The one data module of the program (nullptr before and after it).
TDM *DM();
void SetDM(TDM *dm);
