// Test entry: an application object, so that event loops, local sockets
// and (in widget tests) widgets work in every test.
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#ifdef VARNOK_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Without a session's runtime folder, Qt and the program would each make
    // one of their own in /tmp and leave it there: the test program gives
    // one that goes with it.
    std::optional<TestDir> runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtime.emplace();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    }
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
