// Which process holds a file: real child processes holding it open.
#include "support/FileOpsSupport.h"

#include "foundation/files/LockedFiles.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <memory>
#include <vector>

namespace {

// A child ("sleep") that holds the file open on descriptor 3 for a while.
std::unique_ptr<QProcess> holdOpen(const QString &file, const QString &seconds)
{
    auto p = std::make_unique<QProcess>();
    // The path and the seconds arrive as $0 and $1, so the shell never parses them as code and
    // blanks in a path do no harm. Both exec calls keep the process, so processId() stays the
    // holder's id and descriptor 3 stays open in "sleep".
    p->start(QStringLiteral("sh"),
             {QStringLiteral("-c"), QStringLiteral("exec 3<\"$0\"; exec sleep \"$1\""), file, seconds});
    p->waitForStarted();
    // Wait until the shell has become "sleep" with the file open.
    for (int i = 0; i < 200; ++i) {
        // The exe link turns to "sleep" only at the second exec, which comes after the file was
        // opened. If that never shows, the loop gives up after 200 waits of 10 ms, about 2 s, and
        // returns the child anyway.
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(p->processId())).symLinkTarget().endsWith(QStringLiteral("/sleep")))
            break;
        QThread::msleep(10);
    }
    return p;
}

class LockedFilesTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (auto &p : children_) {
            p->kill();
            p->waitForFinished();
        }
        // The settings outlive a test, so one that shortens them would change the timing the
        // others rely on.
        LockedFileRetrySettings() = LockedFileRetries{};
    }
    TestDir dir_;
    std::vector<std::unique_ptr<QProcess>> children_;
};

} // namespace

TEST_F(LockedFilesTest, AHolderIsNamedWithItsIdNameAndProgram)
{
    const QString file = dir_.write(QStringLiteral("held.txt"), "x");
    EXPECT_EQ(GetLockedFileProcess(Prog(file)), QString()) << "nobody holds it yet";
    children_.push_back(holdOpen(file, QStringLiteral("30")));
    // The exe link of a process gives the resolved program, so a symbolic link at /usr/bin must be
    // followed before comparing.
    const QString sleepProgram = QFileInfo(QStringLiteral("/usr/bin/sleep")).canonicalFilePath();
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(GetLockedFileProcess(Prog(file)), QStringLiteral("process ID:%1, sleep (%2)")
                                                     .arg(children_[0]->processId())
                                                     .arg(Prog(sleepProgram)));
    // Five asks have four pauses of 300 ms between them, hence at least 1200 ms.
    EXPECT_GE(timer.elapsed(), 4 * 300) << "a holder is asked for five times";
}

TEST_F(LockedFilesTest, AHolderThatLetsGoSoonIsNotNamed)
{
    const QString file = dir_.write(QStringLiteral("brief.txt"), "x");
    // 0.4 s ends well within the 1.2 s of default pauses, so a later ask finds no holder.
    children_.push_back(holdOpen(file, QStringLiteral("0.4")));
    EXPECT_EQ(GetLockedFileProcess(Prog(file)), QString());
}

TEST_F(LockedFilesTest, AFileHeldByManyProcessesNamesOne)
{
    LockedFileRetrySettings() = {2, 10};
    const QString file = dir_.write(QStringLiteral("many.txt"), "x");
    for (int i = 0; i < 12; ++i)
        children_.push_back(holdOpen(file, QStringLiteral("30")));
    const QString text = GetLockedFileProcess(Prog(file));
    // Which of the twelve children is named is left open, so only the shape of the text is
    // checked.
    EXPECT_TRUE(text.startsWith(QStringLiteral("process ID:"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(", sleep ("))) << text.toStdString();
}
