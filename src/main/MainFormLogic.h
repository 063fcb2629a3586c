#pragma once
// The main window's decisions that need no widgets: how the service panel
// shows a service state, what a close request does, when the quiet switch
// closes the program, the layout ratio and the "-run=" ids of the command
// line.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// ---- service panel

enum class ServiceImage { None, Running, Stopped, NotInstalled };
enum class ServiceColour { Red, WindowText, Green };

// What the panel shows for one state.
struct TServicePanelLook {
    bool change = false;   // false: the display stays as it was
    QString text;          // translated, formatted with the service's display name
    ServiceColour colour = ServiceColour::WindowText;
    ServiceImage image = ServiceImage::None;
    int labelOffset = 0;   // from the start button's left edge, pixels at 96 dpi
    bool startEnabled = false;
    bool stopEnabled = false;
    bool configEnabled = false;
    bool clearLabel4 = false;
    // Not empty: why the service commands are disabled (their hint).
    QString commandsReason;
};

// state: 1 stopped, 2 start pending, 3 stop pending, 4 running, -1 to -3 a
// failed query; installed: the answer of IsServiceInstalled after a failed
// query (1 yes, 0 no, -1 the manager cannot be reached, managerError
// telling why); account: the account shown for a running service.
TServicePanelLook ServicePanelLook(int state, int installed, const QString &serviceName, const QString &account,
                                   const QString &managerError = QString());

// The account shown for a running service: the cached shared value, read
// again (readShared) when the cache is empty or the service was not running
// at the last tick; the manager's account when the shared value is empty.
QString RunningServiceAccount(int previousState, QString &cache, const std::function<QString()> &readShared,
                              const QString &managerAccount);

// What a service-state tick does besides the display.
struct TServiceStateStep {
    // The manager cannot be reached (no system bus, for one): a state of the
    // service that the panel shows, not an error of the program.
    bool managerUnreachable = false;
    bool openLink = false;         // the service has just turned to running
    bool clearMissedShown = false; // the service has left running
};
TServiceStateStep ServiceStateTransition(int previousState, int state, int installed);

// ---- closing

struct TCloseFlags {
    bool cleanedUp = false;
    bool queryEndSession = false; // the shared value "IsQueryEndSession" is "1"
    bool criticalError = false;
    bool quietClose = false;
    bool needClose = false;
    bool exitFromTray = false;    // the exit command of the tray or the main menu
};

enum class CloseStep {
    Allow,         // close now, no question
    ToTray,        // hide to the tray
    AskExit,       // Yes/No box: "[256]" (after "[7]" when the link is open); the exit command
    AskClose,      // Yes/No box: "[256]"; the close box with the link closed
    AskRequest,    // the three-way request form: close, tray, cancel
};

// Whether the close goes on without a question and without reading the
// remembered action (clean-up done, end of session, critical error, quiet
// or need-close).
bool CloseWithoutAsking(const TCloseFlags &flags);
// remembered: the text of "RememberedActionOnClose" ("0" ask, "1" close, "2" tray).
CloseStep CloseQueryStep(const TCloseFlags &flags, const QString &remembered, bool linkOpen);

struct TCloseOutcome {
    bool allow = false;
    bool toTray = false;
    bool clearExitFromTray = false;
    QString storeRemembered;  // not empty: store into "RememberedActionOnClose"
};
// answer: the box's result (Yes 6 / No 7) or the request form's (1, 2, 3);
// ticked: the request form's box that stops the question.
TCloseOutcome CloseQueryOutcome(CloseStep step, int answer, bool ticked);

// The three-way close question's text: where the Minimize button puts the
// program, the tray or, on a desktop without one, the task bar.
QString CloseRequestText(bool trayAvailable);

// The trace line of a close request.
QString CloseQueryTraceLine(const TCloseFlags &flags, const QString &remembered);

// ---- orders tick

// The quiet switch closes the program once nothing waits and nothing runs.
bool QuietCloseDue(bool quiet, bool queueEmpty, int runningTaskId);
// The working set is trimmed at seconds 0 and 30 while idle.
bool FreeMemoryDue(bool queueEmpty, int runningTaskId, int second);

// ---- layout ratio

constexpr double kKoefPnlEmptyDefault = 1.8;
constexpr double kKoefPnlEmptyMin = 1.5;
// Window height / task-details height; previous when that height is 0;
// never below the minimum.
double CalcKoefPnlEmpty(int windowHeight, int pnlEmptyHeight, double previous);
// The stored ratio in either decimal notation; the default for an empty or
// unreadable text, and never below the minimum.
double ReadKoefPnlEmpty(const QString &stored);

// ---- "-run=" ids

// One "-run=" piece: its first five characters dropped, the rest split at
// ";"; whole numbers from 1 go to ids, other non-empty pieces to refused.
void ParseRunIds(const QString &piece, QList<int> &ids, QStringList &refused);
// Every argument that holds "-run=", in order.
QList<int> CommandLineRunIds(const QStringList &arguments, QStringList *refused = nullptr);
