#include "foundation/diagnostics/ExceptionHandler.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/StackTrace.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/QKError.h"
#include "platform/WindowMessages.h"
#include "support/MessageSink.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

// Not in an anonymous namespace: the stack text names exported functions.
__attribute__((noinline)) void raiseFromNamedPlace() { throw QKError(QStringLiteral("disk on fire")); }

__attribute__((noinline)) void wrapWithContext()
{
    try {
        raiseFromNamedPlace();
    } catch (...) {
        std::throw_with_nested(std::runtime_error("while copying"));
    }
}

TEST(StackText, CleaningRule)
{
    const QStringList in = {
        QStringLiteral("(0000000000401000) {VarnokBackup} [00001000] TDM.Open+0x12 line 57"),
        QStringLiteral("no parenthesis [keeps] brackets"),
        QStringLiteral("(0040) {mod} no brackets"),
    };
    EXPECT_EQ(CleanStackText(in), QStringLiteral(" {VarnokBackup} TDM.Open+0x12 line 57\r\n"
                                                 "no parenthesis [keeps] brackets\r\n"
                                                 " {mod} no brackets\r\n"));
}

TEST(StackText, ThrowStackNamesTheRaisingFunctionAndNestedErrors)
{
    try {
        wrapWithContext();
        FAIL();
    } catch (...) {
        TCriticalError rec;
        QString stack;
        GetStackInfo(std::current_exception(), rec, stack);
        EXPECT_TRUE(rec.ErrMessage.contains(QStringLiteral(": while copying"))) << rec.ErrMessage.toStdString();
        EXPECT_TRUE(stack.contains(QStringLiteral("raiseFromNamedPlace"))) << stack.toStdString();
        // Two stack texts, an empty line between them.
        EXPECT_TRUE(stack.contains(QStringLiteral("\r\n\r\n")));
    }
}

TEST(GlobalHandler, TracesMasksAndReportsOncePerRun)
{
    TestDir dir;
    GV.TraceLogFileName = dir.file(QStringLiteral("trace.log"));
    GV.WorkPath = QStringLiteral("C:\\tmp\\");
    GV.IsCriticalError = false;
    MessageSink sink;
    GV.MainForm_handle = &sink;
    TNotifyExceptionClass handler;

    CriticalError.HiddenText = QStringLiteral("TestConnection: AccessParam=login=bob#password=s3cret#port=21");
    try {
        raiseFromNamedPlace();
    } catch (...) {
        handler.AllExceptions(nullptr, std::current_exception());
    }
    try {
        raiseFromNamedPlace();
    } catch (...) {
        handler.AllExceptions(nullptr, std::current_exception());
    }
    GV.MainForm_handle = nullptr;

    const QString trace = QString::fromUtf8(dir.read(QStringLiteral("trace.log")));
    EXPECT_EQ(trace.count(QStringLiteral("<<< Error: TNotifyExceptionClass.AllExceptions: QKError: disk on fire")), 2);
    EXPECT_TRUE(trace.contains(QStringLiteral("HiddenText: TestConnection: AccessParam=login=bob#password=***#port=21")));
    EXPECT_FALSE(trace.contains(QStringLiteral("s3cret")));
    EXPECT_TRUE(trace.contains(QStringLiteral("raiseFromNamedPlace")));
    EXPECT_TRUE(trace.contains(QStringLiteral("MemoryUsed: ")));
    EXPECT_TRUE(trace.contains(QStringLiteral("Free disk space on C: ")));
    EXPECT_EQ(sink.received, QList<int>{MESS_BS_CriticalError});
    EXPECT_TRUE(GV.IsCriticalError);
    CriticalError = {};
}

TEST(GlobalHandler, FatalSignalLeavesItsStackInTheTrace)
{
    TestDir dir;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        GV.TraceLogFileName = dir.file(QStringLiteral("trace.log"));
        InstallGlobalExceptionHandler();
        const TTraceLogBurst burst; // its held lines come first
        TraceLog(QStringLiteral("held line"));
        raise(SIGSEGV);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    const QString trace = QString::fromUtf8(dir.read(QStringLiteral("trace.log")));
    const qsizetype held = trace.indexOf(QStringLiteral("  held line\r\n"));
    EXPECT_TRUE(held >= 0 && held < trace.indexOf(QStringLiteral("<<< Error: fatal signal 11"))) << trace.toStdString();
    EXPECT_GT(trace.count(QLatin1Char('\n')), 3); // stack lines follow
}
