#pragma once
// Processes that a test starts and leaves running (servers, private buses,
// stand-ins) end with the test program that started them, also when it ends
// without running their destructors: a crash, a fatal check, servers kept
// in a global that is never freed. The kernel sends them SIGTERM when the
// thread that started them ends: start such a process on the test
// program's main thread (TestServer starts its servers from a thread of its
// own that lasts as long as the program).
#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

inline void EndWithTestProgram(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}
