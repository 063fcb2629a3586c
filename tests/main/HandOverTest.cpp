/*
 * Checks how one start's command line is passed to a copy of the program that is already running:
 * the text is built, parsed back into commands, traced as one line and sent over a local socket.
 * The retry tests call the sender on a second thread while the test thread runs the receiver's
 * events, so the outcome crosses threads in an atomic that holds -1 until the sender returns. The
 * channel tests add the time between listening and a ready window, during which a text is held
 * back. Both fixtures change the process environment and shared timing settings, which have to be
 * put back after each test.
 */
#include "main/HandOver.h"
#include "main/HandOverChannel.h"
#include "platform/CopyData.h"
#include "support/FileOpsSupport.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QFile>
#include <QProcess>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <atomic>
#include <QLocalServer>
#include <QLocalSocket>
#include <gtest/gtest.h>
#include <thread>

TEST(HandOver, TextOfArguments)
{
    // Each argument is followed by '#', the last one too, so two arguments give two marks, and an
    // empty list gives an empty text rather than a lone '#'.
    EXPECT_EQ(BuildHandOverText({QStringLiteral("-run=5;7"), QStringLiteral("-q")}), QStringLiteral("-run=5;7#-q#"));
    EXPECT_EQ(BuildHandOverText({}), QString());
}

TEST(HandOver, ParsingPieces)
{
    // One bad id does not spoil its list: from 12;x;15 the numbers 12 and 15 are kept in their
    // order and x is set aside in refusedIds.
    HandOverCommands c = ParseHandOverText(QStringLiteral("-run=12;x;15#-q#"), 32);
    EXPECT_EQ(c.runTaskIds, (QList<int>{12, 15}));
    EXPECT_EQ(c.refusedIds, QStringList{QStringLiteral("x")});
    EXPECT_TRUE(c.quiet);
    EXPECT_FALSE(c.minimize);

    c = ParseHandOverText(QStringLiteral("-Minimize#-minimize#-Q#"), 40);
    EXPECT_TRUE(c.minimize); // pieces are compared exactly
    EXPECT_FALSE(c.quiet);

    // An empty text is a command of its own. A start without arguments builds exactly this text,
    // so it asks the running copy to show itself.
    EXPECT_TRUE(ParseHandOverText(QString(), 0).showProgram);
    c = ParseHandOverText(QStringLiteral("NeedClose"), 18);
    EXPECT_TRUE(c.needClose);
    EXPECT_TRUE(c.runTaskIds.isEmpty());
}

TEST(HandOver, TraceFormIsOneBoundedLine)
{
    // Each control character becomes one '?', so "\r\n" gives two, and '#' stays. A text of
    // exactly kHandOverTraceChars is left whole; two characters more, and it is cut at the limit
    // with its full length appended.
    const struct {
        QString text, traced;
    } cases[] = {
        {QStringLiteral("-run=12;x;15#-q#"), QStringLiteral("-run=12;x;15#-q#")},
        {QStringLiteral("-run=1\r\n[01.01.2024 00:00:00.000]  forged#\t"), QStringLiteral("-run=1??[01.01.2024 00:00:00.000]  forged#?")},
        {QString(kHandOverTraceChars, QLatin1Char('a')), QString(kHandOverTraceChars, QLatin1Char('a'))},
        {QString(kHandOverTraceChars, QLatin1Char('a')) + QStringLiteral("bc"),
         QString(kHandOverTraceChars, QLatin1Char('a')) + QStringLiteral("... (%1 characters)").arg(kHandOverTraceChars + 2)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HandOverTraceText(c.text), c.traced);
}

namespace {

class HandOverRetry : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("VARNOK_RUNTIME_DIR", dir_.path().toUtf8());
        // The settings are one object shared by the whole process, so the old values are copied
        // before they are overwritten.
        saved_ = HandOverTimingSettings();
        // 1500 ms is the wait that BoundedWaitAndALockThatCameFree measures. Fields not listed
        // here take their defaults.
        HandOverTimingSettings() = {1500, 10};
    }
    void TearDown() override
    {
        HandOverTimingSettings() = saved_;
        qunsetenv("VARNOK_RUNTIME_DIR");
    }
    // Hands the text over from another thread while this one runs the receiver's events.
    HandOverResult handOver(const QString &text, const std::function<bool()> &takeLock,
                            const std::function<void()> &meanwhile = {})
    {
        std::atomic<int> result{-1};
        // The sending call blocks until it has an outcome, so it cannot run on this thread, whose
        // event loop has to accept the connection and answer it.
        std::thread sender([&] { result = int(HandOverToRunningCopy(QStringLiteral("TMainFormSmt"), text, takeLock)); });
        if (meanwhile)
            meanwhile();
        QTest::qWaitFor([&] { return result >= 0; }, 10000);
        // Joining before the return lets a test read plain variables that its lock callback
        // changed, such as asked, without a race.
        sender.join();
        return HandOverResult(result.load());
    }

    TestDir dir_;
    HandOverTimings saved_;
};

} // namespace

TEST_F(HandOverRetry, SecondStartWaitsUntilTheFirstListens)
{
    platform::CopyDataReceiver receiver;
    QStringList got;
    const auto result = handOver(QStringLiteral("-run=5#"), [] { return false; }, [&] {
        // 300 ms is well inside the 1500 ms wait: the first attempts find nobody listening, and a
        // later one must still get through.
        QTest::qWait(300); // the first copy is still starting
        receiver.listen(QStringLiteral("TMainFormSmt"), [&](const platform::CopyDataBlock &b) {
            got << platform::CopyDataText(b);
            return qint64(1);
        });
    });
    EXPECT_EQ(result, HandOverResult::Delivered);
    EXPECT_EQ(got, QStringList{QStringLiteral("-run=5#")}); // once
}

TEST_F(HandOverRetry, BoundedWaitAndALockThatCameFree)
{
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(handOver(QStringLiteral("-q#"), [] { return false; }), HandOverResult::NoAnswer);
    // The lower bound shows that the sender used its whole wait; the upper one leaves slack for a
    // slow machine but still proves that the wait ends.
    EXPECT_GE(timer.elapsed(), 1500);
    EXPECT_LT(timer.elapsed(), 5000);

    // The first copy ended meanwhile: this start takes its place.
    int asked = 0;
    // The lock is asked for again between attempts: no, no, then yes at the third. The count
    // staying at 3 shows that the asking stops once the lock is taken.
    EXPECT_EQ(handOver(QStringLiteral("-q#"), [&] { return ++asked == 3; }), HandOverResult::LockTaken);
    EXPECT_EQ(asked, 3);
}

TEST_F(HandOverRetry, ACopyThatEndsBeforeItAnswersDidNotTakeTheText)
{
    // The first copy listens, then ends without answering (its start failed).
    QLocalServer dying;
    // A bare server on the receiver's socket path, because the test needs a peer that accepts a
    // connection and then drops it unanswered.
    ASSERT_TRUE(dying.listen(platform::CopyDataSocketPath(QStringLiteral("TMainFormSmt"))));
    QObject::connect(&dying, &QLocalServer::newConnection, [&] {
        while (QLocalSocket *s = dying.nextPendingConnection()) {
            s->abort();
            s->deleteLater();
        }
        // With the server closed, further attempts find no listener, and the sender falls back on
        // asking for the lock, which it gets at the second request.
        dying.close();
    });
    int asked = 0;
    EXPECT_EQ(handOver(QStringLiteral("-run=5#"), [&] { return ++asked >= 2; }), HandOverResult::LockTaken);
}

namespace {

// The channel of a start that is still going on, and a second start's
// hand-over sent to it from another thread.
class HandOverChannelTest : public HandOverRetry {
protected:
    void SetUp() override
    {
        // The base goes first: the channel must not listen before the runtime directory points at
        // the temporary folder.
        HandOverRetry::SetUp();
        installation_ = std::make_unique<TestInstallation>(dir_);
        ASSERT_EQ(channel_.Listen(QStringLiteral("TMainFormSmt"), [&](const platform::CopyDataBlock &b) {
            got_ << platform::CopyDataText(b);
            return qint64(1);
        }), QString());
    }
    void TearDown() override
    {
        // Closing first lets go of a sender that is still held, so the join below can end. The
        // join itself is needed when a failed ASSERT left the test early, as destroying a joinable
        // std::thread terminates the program.
        channel_.Close();
        if (sender_.joinable())
            sender_.join();
        installation_.reset();
        HandOverRetry::TearDown();
    }
    void send(const QString &text, std::function<bool()> takeLock = [] { return false; })
    {
        // The text and callback are captured by value because send() returns while the thread
        // still uses them.
        sender_ = std::thread([this, text, takeLock] {
            result_ = int(HandOverToRunningCopy(QStringLiteral("TMainFormSmt"), text, takeLock));
        });
    }
    // Runs this thread's events until the sender has its answer.
    HandOverResult answer()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return result_ >= 0; }, 20000));
        sender_.join();
        return HandOverResult(result_.load());
    }
    bool traced(const QString &line) { return QTest::qWaitFor([&] { return trace().contains(line); }, 10000); }
    QString trace() const { return QString::fromUtf8(dir_.read(QStringLiteral("trace.log"))); }

    std::unique_ptr<TestInstallation> installation_;
    THandOverChannel channel_;
    QStringList got_;
    std::thread sender_;
    std::atomic<int> result_{-1};
};

} // namespace

TEST_F(HandOverChannelTest, SenderWaitsUntilTheWindowIsReady)
{
    HandOverTimingSettings().waitMs = 20000;
    send(QStringLiteral("-run=5#"));
    ASSERT_TRUE(traced(QStringLiteral("HandOver: kept waiting until the window is ready: -run=5#")));
    QTest::qWait(300); // the start goes on; this thread runs its events meanwhile
    EXPECT_LT(result_, 0);
    EXPECT_TRUE(got_.isEmpty());
    channel_.SetWindowReady();
    EXPECT_EQ(answer(), HandOverResult::Delivered);
    // The sender's answer and the handler's call need not come at the same moment, so the text is
    // awaited separately.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !got_.isEmpty(); }, 10000));
    EXPECT_EQ(got_, QStringList{QStringLiteral("-run=5#")});
}

TEST_F(HandOverChannelTest, ReadyButClosedBeforeTheWindowTookItLetsTheSenderGoOn)
{
    HandOverTimingSettings().waitMs = 20000;
    std::atomic<bool> lockFree{false};
    send(QStringLiteral("-q#"), [&] { return lockFree.load(); });
    ASSERT_TRUE(traced(QStringLiteral("HandOver: kept waiting")));
    // Ready, but the program closes before this thread runs its events.
    channel_.SetWindowReady();
    channel_.Close();
    lockFree = true;
    // Sleeps instead of using qWaitFor, which would run this thread's events and so give the
    // window a chance to take the text after all.
    while (result_ < 0)
        QThread::msleep(10);
    sender_.join();
    EXPECT_EQ(HandOverResult(result_.load()), HandOverResult::LockTaken);
    // Anything that SetWindowReady() left queued would arrive now; an empty got_ shows that
    // closing cancelled it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(got_.isEmpty());
    EXPECT_TRUE(trace().contains(QStringLiteral("<<< HandOver: not carried out (the program ends; the sender starts in "
                                                "this copy's place): -q#")));
}

TEST_F(HandOverChannelTest, StartThatEndsLetsTheSenderTakeItsPlace)
{
    HandOverTimingSettings().waitMs = 20000;
    std::atomic<bool> lockFree{false};
    send(QStringLiteral("-run=5#"), [&] { return lockFree.load(); });
    ASSERT_TRUE(traced(QStringLiteral("HandOver: kept waiting")));
    channel_.EndStart(QStringLiteral("the catalogue cannot be opened"));
    ASSERT_TRUE(traced(QStringLiteral("<<< HandOver: not carried out (the catalogue cannot be opened; the sender "
                                      "starts in this copy's place): -run=5#")));
    channel_.Close();
    // Until this is set the lock callback says no, so the sender cannot take over before the trace
    // has been checked.
    lockFree = true; // the ended start let go of the lock
    EXPECT_EQ(answer(), HandOverResult::LockTaken);
    QCoreApplication::processEvents();
    EXPECT_TRUE(got_.isEmpty());
}

TEST_F(HandOverChannelTest, SenderThatGaveUpIsNotCarriedOutLater)
{
    HandOverTimingSettings().startWaitMs = 500;
    send(QStringLiteral("-run=5#"));
    EXPECT_EQ(answer(), HandOverResult::NoAnswer);
    ASSERT_TRUE(traced(QStringLiteral("<<< HandOver: not carried out (its sender stopped waiting before the window was "
                                      "ready): -run=5#")));
    // The window gets ready after the sender reported NoAnswer. Carrying the text out now would
    // contradict that report, so 200 ms of events must bring nothing.
    channel_.SetWindowReady();
    QTest::qWait(200);
    EXPECT_TRUE(got_.isEmpty());
}

// Ids that are no task ids are refused, never wrapped into range.
TEST(HandOver, RunIdsOutOfRangeAreRefused)
{
    // 4294967297 is 2^32 + 1 and would wrap to 1, and 2147483648 is one past the largest int.
    // 2147483647 is still accepted, while 0 and -1 lie below the first valid id.
    const HandOverCommands c =
        ParseHandOverText(QStringLiteral("-run=-1;0;4294967297;2147483648;2147483647;7"), 50);
    EXPECT_EQ(c.runTaskIds, (QList<int>{2147483647, 7}));
    EXPECT_EQ(c.refusedIds, (QStringList{QStringLiteral("-1"), QStringLiteral("0"), QStringLiteral("4294967297"),
                                         QStringLiteral("2147483648")}));
}

TEST(HandOver, OnlyOurOwnUserIsHeard)
{
    if (!CanRunAsNobody())
        GTEST_SKIP() << "needs root and setpriv to play another local account";
    TestDir dir;
    const QString runtime = dir.file(QStringLiteral("run"));
    qputenv("VARNOK_RUNTIME_DIR", runtime.toUtf8());
    QStringList got;
    platform::CopyDataReceiver receiver;
    ASSERT_EQ(receiver.listen(QStringLiteral("TMainFormSmt"), [&](const platform::CopyDataBlock &b) {
        got << platform::CopyDataText(b);
        return qint64(1);
    }), QString());
    // The folder opened after the fact, as a careless setup might: the
    // socket itself still refuses another account's command line.
    const QString socket = platform::CopyDataSocketPath(QStringLiteral("TMainFormSmt"));
    OpenPathForOthers(socket);
    ::chmod(QFile::encodeName(socket).constData(), 0777);
    // Sends two little-endian 32-bit numbers, 0 and the byte length, then the UTF-16 text:
    // "-run=1#" has 7 characters, so 14 bytes. A dropped connection prints 0 whether recv()
    // returns nothing or raises an error.
    const QString script = QStringLiteral("import socket,struct,sys\ns=socket.socket(socket.AF_UNIX)\ns.connect(sys.argv[1])\n"
                                          "t='-run=1#'.encode('utf-16-le')\n"
                                          "try:\n s.sendall(struct.pack('<II',0,len(t))+t)\n print(len(s.recv(8)))\n"
                                          "except ConnectionError:\n print(0)\n");
    // Prints how many bytes of the answer came back.
    const auto send = [&](const QStringList &asUser) {
        QProcess p;
        // Without a user, python3 is the program itself and mid(1) drops it from the arguments;
        // otherwise setpriv gets its own options followed by the whole python3 command.
        p.start(asUser.isEmpty() ? QStringLiteral("/usr/bin/python3") : QStringLiteral("setpriv"),
                asUser + QStringList{QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"), script, socket}.mid(asUser.isEmpty() ? 1 : 0));
        // Not waitForFinished(): the receiver lives on this thread and needs its event loop to
        // answer the script.
        EXPECT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 10000));
        return p.readAllStandardOutput().trimmed() + p.readAllStandardError();
    };
    EXPECT_EQ(send({QStringLiteral("--reuid=%1").arg(kNobody), QStringLiteral("--regid=%1").arg(kNobody),
                    QStringLiteral("--clear-groups")}),
              QByteArray("0"));
    EXPECT_TRUE(got.isEmpty());
    // The same script under our own account gets the full 8 bytes, which shows that the 0 above
    // came from the account and not from a malformed message.
    EXPECT_EQ(send({}), QByteArray("8"));
    EXPECT_EQ(got, QStringList{QStringLiteral("-run=1#")});
    qunsetenv("VARNOK_RUNTIME_DIR");
}
