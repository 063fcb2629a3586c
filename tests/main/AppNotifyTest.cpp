// An exception thrown by an event handler reaches the global handler and
// the program goes on with its event loop.
#include "foundation/diagnostics/ExceptionHandler.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/text/QKError.h"
#include "main/QKApplication.h"
#include "support/TempDir.h"
#include "support/TestRuntimeFolder.h"

#include <QTimer>
#include <gtest/gtest.h>

// Throws a QKError from a zero-delay timer while the event loop runs, then lets a second timer 20
// ms later set a flag and end the loop. The flag shows that the loop survived, and the trace log
// shows that the handler wrote the error down.
TEST(QKApplication, ExceptionFromEventHandlerIsHandledAndLoopGoesOn)
{
    TestDir dir;
    GV.TraceLogFileName = dir.file(QStringLiteral("trace.log"));
    InstallGlobalExceptionHandler();
    bool later = false;
    QTimer::singleShot(0, [] { throw QKError(QStringLiteral("handler failed")); });
    QTimer::singleShot(20, [&] {
        later = true;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    EXPECT_TRUE(later);
    EXPECT_TRUE(QString::fromUtf8(dir.read(QStringLiteral("trace.log")))
                    .contains(QStringLiteral("<<< Error: TNotifyExceptionClass.AllExceptions: QKError: handler failed")));
    RemoveGlobalExceptionHandler();
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const auto runtime = GiveTestRuntimeFolder();
    // The tests need this application class, as exceptions leaving event handlers are caught in it
    // and not in a plain QApplication.
    QKApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
