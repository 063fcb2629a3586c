// Servers and buses that a test program starts end with it, also when it
// ends without stopping them (a crash, servers in a global never freed).
#include "support/TempDir.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Gone, or a zombie that nobody reaps any more.
bool processEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

} // namespace

TEST(ChildProcesses, EndWithTheTestProgramThatStartedThem)
{
    TestDir units;
    QProcess helper;
    // The helper ends without removing its server's folder: it makes it in this test's folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), units.path());
    helper.setProcessEnvironment(env);
    helper.start(TestBinDir() + QStringLiteral("/orphan_servers_helper"), {units.path()});
    ASSERT_TRUE(helper.waitForFinished(120000));
    const QList<QByteArray> pids = helper.readAllStandardOutput().trimmed().split(' ');
    ASSERT_EQ(pids.size(), 3) << helper.readAllStandardError().toStdString();
    for (const QByteArray &text : pids) {
        const qint64 pid = text.toLongLong();
        ASSERT_GT(pid, 1);
        EXPECT_TRUE(QTest::qWaitFor([pid] { return processEnded(pid); }, 30000)) << "process " << pid << " still runs";
        if (!processEnded(pid))
            ::kill(pid_t(pid), SIGKILL); // this test's own leftover, by its id
    }
}
