#pragma once
// The texts of the critical-error display: the context added to the
// record's hidden text, the lines of the report's error memo, and whether
// the program starts itself again.
#include <QString>
#include <functional>

#include "catalogue/stores/Params.h"
#include "foundation/text/DateTime.h"

// The windows and controls in front when the error happened.
struct TActiveWindowFacts {
    QString formClass, formCaption;       // empty class: no active form
    QString controlClass, controlName;    // empty class: no focused control
};

struct TCriticalErrorContext {
    TActiveWindowFacts active;
    QString focusedTaskName;
    int focusedTaskType = 1; // 0 group
    QString memoryUsed;      // GetMemoryUsed_st
    QString installation;    // GetInstanceInfo
};

// The hidden text with the context appended: the active form, the focused
// task, the focused control, the memory, the installation (one fact a
// line), then every parameter as a line name=value. The values of the
// program password "p", the control answer "a" and the proxy settings are
// left out; secrets in the others are masked.
QString CriticalErrorHiddenText(const QString &hiddenText, const TCriticalErrorContext &context,
                                const TMassParams &params);

struct TCriticalErrorMemoFacts {
    TDateTime now = 0;
    QString message;
    QString unreachableDisk;  // the program folder's disk when it cannot be reached
    QString appName, appVer;
    TDateTime exeModified = 0;
    qint64 exeSize = 0;
    qint64 catalogueSize = 0;
    QString os, langId, privileges;
    QString decimalSeparator, shortDateFormat, shortTimeFormat;
};
// The facts of this process, the catalogue and the locale.
TCriticalErrorMemoFacts CurrentCriticalErrorMemoFacts(const QString &message);
// The error memo's lines, the message's NUL characters written "#0".
QString CriticalErrorMemo(const TCriticalErrorMemoFacts &facts);

// A copy started again after an error that meets another one within this
// time is not started again: the error comes back at every start.
constexpr qint64 kRecentRestartMs = 60000;
// The program starts itself again when the report's restart box was left
// checked, its main window had finished starting, and it was not itself
// started again after an error less than kRecentRestartMs before (runningMs:
// how long this copy has run).
bool ShouldRestartAfterCriticalError(bool restartChecked, bool mainFormReady, bool progRestarted, qint64 runningMs);
bool RestartedRecently(bool progRestarted, qint64 runningMs);

// The error text the report shows and the trace names: the message of the
// record, else the context it was raised with, else a text that says none
// was recorded.
QString CriticalErrorCause(const QString &errMessage, const QString &hiddenText);

// What the report window is given (the windowed program shows it).
struct TErrorReportRequest {
    QString proxySettings;   // descrambled
    int runningTask = -1;
    QString contactEmail;
    QString caption;         // "[502]" with the program and version
    QString memo;
    bool show = false;       // shown modally; else prepared and left hidden
    bool restart = false;    // the restart box's state: the setting "RestartProgramIfError"
    QString noRestartReason; // not empty: the restart box is off and disabled, this its hint
};

// The last steps of the display, replaceable so that tests survive them:
// the program file started again and the end of the process.
struct CriticalErrorSteps {
    QString program;                       // empty: this process's program file
    std::function<void(int code)> exit;    // empty: flush and end the process
};
CriticalErrorSteps &CriticalErrorStepsRef();
// Starts the program file of the steps again with the switches; a failed
// start is shown in the error box.
void StartProgramAgain(const QStringList &switches);
// Ends the process with code 0 through the steps' exit.
void EndProgramProcess();
