// Test entry: an application object, so that event loops, local sockets
// and (in widget tests) widgets work in every test.
#include "support/TestRuntimeFolder.h"

#include <gtest/gtest.h>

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
    const auto runtime = GiveTestRuntimeFolder();
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
