/*
 * Turns escaped exceptions, std::terminate and fatal signals into entries in the trace. Exceptions
 * reach AllExceptions, through RunGuarded or onTerminate, which fills the shared CriticalError
 * record and traces from it. Fatal signals bypass that path: onFatalSignal appends straight to the
 * file named in g_traceFile, so UpdateCrashTraceFile has to run again once GV.TraceLogFileName
 * changes. Installing sets up both paths, and removing restores the defaults before the handler
 * object is deleted.
 */
#include "foundation/diagnostics/ExceptionHandler.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/StackTrace.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/Secrets.h"
#include "foundation/text/SizeText.h"
#include "platform/DriveTable.h"
#include "platform/WindowMessages.h"

#include <QFile>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Owned here: created by InstallGlobalExceptionHandler, deleted by RemoveGlobalExceptionHandler
// and null outside that span, so users test it first.
TNotifyExceptionClass *g_handler = nullptr;
std::terminate_handler g_previousTerminate = nullptr;
// The trace file as a host path, kept for the signal handler, which must
// not allocate.
char g_traceFile[4096] = {0};

template <typename F> void guarded(F &&step)
{
    try {
        step();
    } catch (...) {
        // Each step of the handler goes on without the ones that failed.
    }
}

void writeSignalLine(int fd, const char *text)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm tmv;
    localtime_r(&tv.tv_sec, &tmv);
    char stamp[64];
    // tm_mon counts from 0 and tm_year from 1900, so 2 and 124 print as 03 and 2024; 42317
    // microseconds print as 042.
    const int n = std::snprintf(stamp, sizeof stamp, "[%02d.%02d.%04d %02d:%02d:%02d.%03d]  ", tmv.tm_mday,
                                tmv.tm_mon + 1, tmv.tm_year + 1900, tmv.tm_hour, tmv.tm_min, tmv.tm_sec,
                                int(tv.tv_usec / 1000));
    if (n > 0 && write(fd, stamp, size_t(n)) < 0)
        return;
    if (write(fd, text, strlen(text)) < 0)
        return;
    if (write(fd, "\r\n", 2) < 0)
        return;
}

void onFatalSignal(int sig)
{
    WriteHeldTraceLines();
    if (g_traceFile[0]) {
        const int fd = open(g_traceFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            char line[96];
            std::snprintf(line, sizeof line, "<<< Error: fatal signal %d (%s)", sig, strsignal(sig));
            writeSignalLine(fd, line);
            void *frames[64];
            const int count = backtrace(frames, 64);
            // Writes the symbols directly to the descriptor; backtrace_symbols would allocate its
            // result, and the heap may be damaged here.
            backtrace_symbols_fd(frames, count, fd);
            close(fd);
        }
    }
    // With the default action back, raising the signal again ends the process with the original
    // signal as its cause, which a parent process or a core dump then shows.
    signal(sig, SIG_DFL);
    raise(sig);
}

void onTerminate()
{
    // The exception is null when terminate was called without an active one; then only the line
    // below is traced.
    if (auto e = std::current_exception(); e && g_handler)
        g_handler->AllExceptions(nullptr, e);
    TraceLog(QStringLiteral("<<< Error: std::terminate"));
    WriteHeldTraceLines();
    signal(SIGABRT, SIG_DFL); // the stack is already in the trace
    std::abort();
}

} // namespace

void UpdateCrashTraceFile()
{
    const QByteArray f = QFile::encodeName(platform::ToHostPath(GV.TraceLogFileName));
    // At most 4095 bytes are copied, which leaves room for the closing zero.
    const size_t n = qMin(size_t(f.size()), sizeof g_traceFile - 1);
    std::memcpy(g_traceFile, f.constData(), n);
    g_traceFile[n] = 0;
}

void TNotifyExceptionClass::AllExceptions(QObject *, std::exception_ptr e)
{
    // Must come first: the steps below read the CriticalError fields filled here.
    guarded([&] { GetStackInfo(e, CriticalError, CriticalError.StackInfo); });
    guarded([&] { TraceLog(QStringLiteral("<<< Error: TNotifyExceptionClass.AllExceptions: ") + CriticalError.ErrMessage); });
    guarded([&] {
        if (!CriticalError.HiddenText.isEmpty())
            TraceLog(QStringLiteral("    HiddenText: ") + MaskSecrets(CriticalError.HiddenText));
    });
    guarded([&] { TraceLogLines(QStringLiteral("\r\n") + CriticalError.StackInfo); });
    guarded([&] { TraceLog(GetMemoryUsed_st(4)); });
    guarded([&] {
        // The first two characters are the drive, so "c:\work\" gives "C:" and the query is for
        // "C:\". A negative result means unknown and is not traced.
        const QString drive = GV.WorkPath.left(2).toUpper();
        const qint64 free = GetDiskFreeSpace(drive + QLatin1Char('\\'));
        if (free >= 0)
            TraceLog(QStringLiteral("Free disk space on ") + drive + QLatin1Char(' ') + FormatSize(0, 2, true, free));
    });
    guarded([&] {
        if (GV.IsCriticalError)
            return;
        // Set before the message goes out, so a further error raised while the window handles it
        // sends no second one. It stays set even when there is no main window yet.
        GV.IsCriticalError = true;
        QObject *window = GV.MainForm_handle.data();
        if (!window)
            return;
        if (QThread::currentThread() == window->thread())
            platform::SendWindowMessage(window, MESS_BS_CriticalError);
        else
            platform::PostWindowMessage(window, MESS_BS_CriticalError);
    });
}

TNotifyExceptionClass *InstallGlobalExceptionHandler()
{
    if (!g_handler)
        g_handler = new TNotifyExceptionClass;
    UpdateCrashTraceFile();
    g_previousTerminate = std::set_terminate(onTerminate);
    // Load the unwinder now: the first backtrace() allocates.
    void *probe[1];
    backtrace(probe, 1);
    // A stack overflow leaves no room for the handler on the normal stack, so it gets its own. The
    // buffer is static because it must outlive this call; sigaltstack applies to the calling
    // thread only.
    static char altStack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_handler = onFatalSignal;
    // SA_RESETHAND restores the default action on entry, so the same signal cannot start the
    // handler twice.
    sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(sig, &sa, nullptr);
    return g_handler;
}

TNotifyExceptionClass *GlobalExceptionHandler() { return g_handler; }

void RemoveGlobalExceptionHandler()
{
    if (g_previousTerminate)
        std::set_terminate(g_previousTerminate);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        signal(sig, SIG_DFL);
    delete g_handler;
    g_handler = nullptr;
}

void RunGuarded(QObject *sender, const std::function<void()> &handler)
{
    try {
        handler();
    } catch (...) {
        // With no handler installed the exception is dropped here without a trace.
        if (TNotifyExceptionClass *h = GlobalExceptionHandler())
            h->AllExceptions(sender, std::current_exception());
    }
}
