#pragma once
// Processes that a test starts and leaves running (servers, private buses,
// stand-ins) end with the test program that started them, also when it ends
// without running their destructors: a crash, a fatal check, servers kept
// in a global that is never freed. The kernel sends them SIGTERM when the
// thread that started them ends: start such a process on the test
// program's main thread (TestServer starts its servers from a thread of its
// own that lasts as long as the program).
#include <QDir>
#include <QList>
#include <QProcess>

#include <csignal>
#include <functional>
#include <sys/prctl.h>
#include <sys/types.h>

inline void EndWithTestProgram(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// The running processes that match, given their /proc folder ("/proc/<pid>").
inline QList<pid_t> ProcessesWhere(const std::function<bool(const QString &procFolder)> &match)
{
    QList<pid_t> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const pid_t pid = pid_t(entry.toInt(&isPid));
        if (isPid && match(QStringLiteral("/proc/") + entry))
            found << pid;
    }
    return found;
}
