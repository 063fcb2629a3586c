#pragma once
#include <QObject>
#include <exception>
#include <functional>

// Window message sent to the main window at the first critical error of a run.
constexpr int MESS_BS_CriticalError = 2023; // WM_USER + 999

// The global exception handler. Every exception that escapes an event
// handler ends here (the application's notify() catches it), as do
// std::terminate and fatal signals (see InstallGlobalExceptionHandler).
class TNotifyExceptionClass : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Traces the error, its stack, the memory in use and the free disk
    // space, and once per run sends MESS_BS_CriticalError to the main window.
    void AllExceptions(QObject *sender, std::exception_ptr e);
};

// Installs the handler object, the std::terminate handler and the fatal
// signal handlers. Call first thing at start-up; the object lives until exit.
TNotifyExceptionClass *InstallGlobalExceptionHandler();
TNotifyExceptionClass *GlobalExceptionHandler();
// Runs a handler; what it raises goes to the global exception handler
// (when one is installed), so that it never leaves the handler.
void RunGuarded(QObject *sender, const std::function<void()> &handler);
void RemoveGlobalExceptionHandler();
// Tells the fatal-signal handler where the trace file is (after GV is filled).
void UpdateCrashTraceFile();
