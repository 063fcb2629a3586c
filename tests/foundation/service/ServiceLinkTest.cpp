/*
 * Checks the shared-memory link between this program and its service, with a fake service holding
 * the other end of each buffer. Text written through the link functions is read back through
 * service(), and text the service writes is read through the link, covering status lines, orders,
 * commands and variables. Later tests disturb the buffers by shrinking, closing, recreating or
 * removing them, to fix which calls retry, throw, trace or quietly do nothing. The buffers are
 * global objects opened together, so a test that closes or recreates them must reopen them before
 * this side sees the service's data again.
 */
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/service/ServiceLink.h"
#include "foundation/service/ServiceProtocol.h"
#include "foundation/service/SharedBuffers.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/NumberUtils.h"
#include "foundation/text/QKError.h"
#include "foundation/text/TextLines.h"
#include "support/ServiceLinkFixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <atomic>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using LinkTest = ServiceLinkFixture;

// The buffers' kinds, as the stand-in names them.
const QString kStatus = QStringLiteral("BSThread_file_");
const QString kOrders = QStringLiteral("Poruchenia_");
const QString kGlobal = QStringLiteral("Global_buffer_");

// Builds the Windows-style name, "Global\" plus kind plus suffix. It must still pass through
// SharedMemoryHostName before shm_open can use it.
QString objectName(const TSharedBuffer &b) { return QStringLiteral("Global\\") + b.Kind() + SharedMemorySuffix(); }

// Resizes a buffer's shared object behind everybody's back.
void resizeObject(const TSharedBuffer &b, off_t size)
{
    const int fd = ::shm_open(platform::SharedMemoryHostName(objectName(b)).toUtf8().constData(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

// Each line ends in its own index, for example L0, L1, L2 for a count of 3, so a line that is lost
// or moved shows up in a comparison.
QStringList numbered(int count, const QString &prefix)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << prefix + QString::number(i);
    return lines;
}

} // namespace

TEST_F(LinkTest, StatusOrdersCommandsAndVariablesCrossBetweenProcesses)
{
    EXPECT_TRUE(IsSharedMemoryOpen());

    // Status: the service's lines are read by position; our line edit reaches the service.
    service().setStatusLine(BSLine::TaskId, QStringLiteral("17"));
    service().setStatusLine(BSLine::Paused, QStringLiteral("1"));
    QStringList status = SplitTextLines(ReadBuffer(pBSThread));
    // Lines are found by position, so the count matters as much as the content: it must still be
    // 31 after the edit below.
    ASSERT_EQ(status.size(), 31);
    EXPECT_EQ(status[BSLine::TaskId], QStringLiteral("17"));
    EXPECT_EQ(status[BSLine::Paused], QStringLiteral("1"));
    SetBSThreadLine(BSLine::ProgressText, QStringLiteral("Scanning C:\\Data\r\nnext"));
    status = SplitTextLines(service().text(kStatus));
    // The carriage return and the line feed each become a space, hence the two spaces. Left in
    // place, they would split the entry and shift the lines after it.
    EXPECT_EQ(status[BSLine::ProgressText], QStringLiteral("Scanning C:\\Data  next"));
    EXPECT_EQ(status[BSLine::Percent], QString());
    EXPECT_EQ(status.size(), 31);

    // Orders both ways, with their time limit six seconds ahead.
    service().addOrder(QStringLiteral("RefreshBackups"), 5, QStringLiteral("#backup_id=9#isDeleted=0"));
    // Taken after the service's order but before ours, so the two limits lie just around six
    // seconds from it; the tolerance of one second covers both.
    const double before = NowDT();
    AddPoruchenie(QStringLiteral("RefreshTask"), 42);
    const QStringList orders = SplitTextLines(service().text(kOrders));
    ASSERT_EQ(orders.size(), 2);
    EXPECT_TRUE(orders[0].startsWith(QLatin1String("RefreshBackups#backup_id=9#isDeleted=0#task_id=5#TimeLimit=")));
    EXPECT_TRUE(orders[1].startsWith(QLatin1String("RefreshTask#task_id=42#TimeLimit=")));
    for (const QString &order : orders) {
        const double limit = MyStrToFloat(GetVal(order, QStringLiteral("TimeLimit")));
        // Times are counted in days, so the difference is multiplied by 86400 to get seconds.
        EXPECT_NEAR((limit - before) * 86400.0, 6.0, 1.0) << order.toStdString();
    }
    EXPECT_TRUE(traceText().contains(QStringLiteral("AddPoruchenie: ") + orders[1] + QStringLiteral(", SL.Count=2")));

    // A command replaces the command buffer's text.
    EXPECT_EQ(WriteBuffer(pCommand, QStringLiteral("prior=3")), QString());
    EXPECT_EQ(WriteBuffer(pCommand, QStringLiteral("suspend")), QString());
    EXPECT_EQ(service().takeCommand(), QStringLiteral("suspend"));

    // Variables both ways; an empty value leaves "name=" behind.
    SetGlobalVar(QStringLiteral("ActionAfterAllTasks"), QStringLiteral("shutdown"));
    EXPECT_EQ(service().var(QStringLiteral("ActionAfterAllTasks")), QStringLiteral("shutdown"));
    service().setVar(QStringLiteral("ServiceAccount_whenServiceStarted"), QStringLiteral("LocalSystem"));
    EXPECT_EQ(GetGlobalVar(QStringLiteral("ServiceAccount_whenServiceStarted")), QStringLiteral("LocalSystem"));
    SetGlobalVar(QStringLiteral("ActionAfterAllTasks"), QString());
    // The emptied variable keeps its line and its place before the other one. Reading it gives an
    // empty string, the same as for a variable that was never set.
    EXPECT_EQ(service().text(kGlobal),
              QStringLiteral("ActionAfterAllTasks=\r\nServiceAccount_whenServiceStarted=LocalSystem\r\n"));
    EXPECT_EQ(GetGlobalVar(QStringLiteral("ActionAfterAllTasks")), QString());
}

TEST_F(LinkTest, StatusLineIsWrittenOnlyIntoAFullStatus)
{
    struct Case {
        int lines, n;
        bool written;
    } cases[] = {{25, 3, false}, {26, 3, true}, {26, 25, true}, {26, 26, false}, {31, -1, false}, {40, 39, true}};
    for (const Case &c : cases) {
        const QString text = JoinTextLines(numbered(c.lines, QStringLiteral("L")));
        service().setText(kStatus, text);
        SetBSThreadLine(c.n, QStringLiteral("new"));
        const QString now = service().text(kStatus);
        if (c.written) {
            QStringList expected = numbered(c.lines, QStringLiteral("L"));
            expected[c.n] = QStringLiteral("new");
            EXPECT_EQ(now, JoinTextLines(expected)) << c.lines << " lines, line " << c.n;
        } else {
            // A refused write leaves the text exactly as it was: it neither pads the status with
            // empty lines nor reports an error.
            EXPECT_EQ(now, text) << c.lines << " lines, line " << c.n;
        }
    }
}

TEST_F(LinkTest, OrdersBufferIsEmptiedAboveHundredLines)
{
    // The limit is checked before the new order is added. With 100 lines the order is still
    // appended, giving 101; the next call finds more than 100, empties the buffer and leaves its
    // own order as the only line.
    service().setText(kOrders, JoinTextLines(numbered(100, QStringLiteral("RefreshTask#task_id="))));
    AddPoruchenie(QStringLiteral("RefreshGarbage"), 1);
    QStringList orders = SplitTextLines(service().text(kOrders));
    ASSERT_EQ(orders.size(), 101);
    EXPECT_TRUE(orders[100].startsWith(QLatin1String("RefreshGarbage#task_id=1#")));

    AddPoruchenie(QStringLiteral("RefreshTask"), 2);
    orders = SplitTextLines(service().text(kOrders));
    ASSERT_EQ(orders.size(), 1);
    EXPECT_TRUE(orders[0].startsWith(QLatin1String("RefreshTask#task_id=2#")));
    EXPECT_TRUE(traceText().contains(QStringLiteral("BSThread. AddPoruchenie, pPoruchenia is cleared ...")));
}

TEST_F(LinkTest, VariablesMatchTheNameAtTheStartOfALineOnly)
{
    // The first line contains the name and "=" too, but not at its start, so a plain search would
    // return "wrong".
    service().setText(kGlobal, QStringLiteral("XActionAfterAllTasks=wrong\r\nActionAfterAllTasks=reboot\r\n"));
    EXPECT_EQ(GetGlobalVar(QStringLiteral("ActionAfterAllTasks")), QStringLiteral("reboot"));
    // Names are case-sensitive and must be complete: "Action" begins the second line, but no "="
    // follows it there.
    EXPECT_EQ(GetGlobalVar(QStringLiteral("actionafteralltasks")), QString());
    EXPECT_EQ(GetGlobalVar(QStringLiteral("Action")), QString());

    SetGlobalVar(QStringLiteral("ActionAfterAllTasks"), QStringLiteral("sleep"));
    // A value cannot smuggle in a line of its own.
    SetGlobalVar(QStringLiteral("IsQueryEndSession"), QStringLiteral("1\r\nActionAfterAllTasks=shutdown"));
    // The line break inside the value became two spaces, so the text after it stays part of
    // IsQueryEndSession and the real variable keeps "sleep".
    EXPECT_EQ(service().text(kGlobal), QStringLiteral("XActionAfterAllTasks=wrong\r\nActionAfterAllTasks=sleep\r\n"
                                                      "IsQueryEndSession=1  ActionAfterAllTasks=shutdown\r\n"));
}

TEST_F(LinkTest, ConcurrentWritersLoseNoLine)
{
    constexpr int kThreads = 8;
    constexpr int kOrdersEach = 12; // 96 lines: below the emptying limit
    constexpr int kRounds = 25;
    // Forty lines are enough for the status to count as full and give each of the eight threads a
    // line of its own, from 30 to 37.
    service().setText(kStatus, JoinTextLines(numbered(40, QStringLiteral("L"))));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Both calls change one entry inside a text that all threads share. Without a lock around
        // reading and writing back, one thread would overwrite another's change. The thread number
        // is captured by value because the loop goes on changing it.
        threads.emplace_back([t] {
            for (int i = 0; i < kRounds; ++i) {
                if (i < kOrdersEach)
                    AddPoruchenie(QStringLiteral("RefreshTask"), t * 100 + i);
                SetBSThreadLine(30 + t, QStringLiteral("thread %1 round %2").arg(t).arg(i));
            }
        });
    }
    for (std::thread &th : threads)
        th.join();

    QSet<QString> ids;
    for (const QString &order : SplitTextLines(service().text(kOrders)))
        ids << GetVal(order, QStringLiteral("task_id"));
    // Collecting the ids in a set means a lost order lowers the count, and so would a duplicated
    // one that replaced another.
    EXPECT_EQ(ids.size(), kThreads * kOrdersEach);
    const QStringList status = SplitTextLines(service().text(kStatus));
    ASSERT_EQ(status.size(), 40);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(status[30 + t], QStringLiteral("thread %1 round %2").arg(t).arg(kRounds - 1));
    // A line outside the threads' range shows that the edits did not spill over to a neighbour.
    EXPECT_EQ(status[29], QStringLiteral("L29"));
}

TEST_F(LinkTest, ReadFaultsAreRetriedThenRaised)
{
    // A shrunk object cannot be read: the attempts run out.
    resizeObject(pGlobalBuffer, 16);
    // EXPECT_THROW checks the type alone, so the inner handler checks the message and throws the
    // exception again for the outer check.
    EXPECT_THROW(
        {
            try {
                GetGlobalVar(QStringLiteral("ActionAfterAllTasks"));
            } catch (const QKError &e) {
                EXPECT_TRUE(e.message().startsWith(
                    QLatin1String("ReadBuffer(pGlobalBuffer) error: the shared object shrank from 1048576 to 16 bytes")))
                    << e.message().toStdString();
                throw;
            }
        },
        QKError);
    QString trace = traceText();
    // A failed attempt leaves a warning with its number, and running out of attempts leaves an
    // error. GetGlobalVar then passes the exception on, while SetGlobalVar below keeps it to
    // itself.
    EXPECT_TRUE(trace.contains(QStringLiteral("<<< Warning. ReadBuffer(pGlobalBuffer), i=1: the shared object shrank")));
    EXPECT_TRUE(trace.contains(QStringLiteral("<<< Error. ReadBuffer(pGlobalBuffer): the shared object shrank")));
    SetGlobalVar(QStringLiteral("ActionAfterAllTasks"), QStringLiteral("x")); // swallowed

    // The line editors trace and go on.
    resizeObject(pBSThread, 16);
    SetBSThreadLine(0, QStringLiteral("-1"));
    EXPECT_TRUE(traceText().contains(QStringLiteral("<<< SetBSThreadLine warning: ReadBuffer(pBSThread) error: ")));
    resizeObject(pPoruchenia, 16);
    AddPoruchenie(QStringLiteral("RefreshTask"), 3);
    EXPECT_TRUE(traceText().contains(QStringLiteral("AddPoruchenie Exception: ReadBuffer(pPoruchenia) error: ")));

    // The object comes back while the reader retries.
    SharedLinkTimingSettings().readTries = 400;
    std::thread restore([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        resizeObject(pGlobalBuffer, 1048576);
    });
    // Growing the object again fills the added range with zeros, so the read succeeds but finds no
    // such variable.
    EXPECT_EQ(GetGlobalVar(QStringLiteral("ActionAfterAllTasks")), QString());
    restore.join();
    // The attempt that succeeds depends on timing, so the pattern accepts any number. The trace
    // also keeps the error that the retries overcame.
    EXPECT_TRUE(traceText().contains(QRegularExpression(
        QStringLiteral("ReadBuffer\\(pGlobalBuffer\\): OK \\(attempt \\d+\\)\\. Was error \"the shared object shrank"))));
}

TEST_F(LinkTest, BufferCutShortWhileItIsReadGivesErrorsNeverAFault)
{
    // A long text keeps every read busy while the service cuts the object.
    const QString big(200000, QLatin1Char('x'));
    service().setText(kGlobal, big);
    std::atomic<bool> stop{false};
    int whole = 0, errors = 0;
    QStringList wrong;
    std::thread reader([&] {
        // Three outcomes are accepted: an error saying the object shrank, the whole text, or a
        // beginning of it, because a cut can leave zeros that end the text early. Anything else is
        // kept in "wrong" for the final message.
        while (!stop) {
            QString error;
            // ReadOnce makes a single attempt, so faults are counted here instead of being hidden
            // by the retries of ReadBuffer.
            const QString text = pGlobalBuffer.ReadOnce(error);
            if (!error.isEmpty())
                ++errors, error.contains(QLatin1String("shrank")) || (wrong << error, true);
            else if (text == big)
                ++whole;
            else if (!big.startsWith(text))
                wrong << text.left(40);
        }
    });
    service().call(QStringLiteral("shrink Global_buffer_ 16 700"));
    stop = true;
    // The counters and the list are plain variables written by the reader thread; they may be read
    // only after it has been joined.
    reader.join();
    EXPECT_GT(errors, 0);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('|')).toStdString();
    // The service ends with the object at full size and the text restored, and the mapping this
    // side already had is still usable.
    EXPECT_EQ(ReadBuffer(pGlobalBuffer), big);
}

TEST_F(LinkTest, ObjectLargerThanTheProtocolAllowsIsRefused)
{
    // The size is checked while opening, so the link has to be closed first. Two bytes over the
    // limit is the smallest excess that is a whole UTF-16 unit.
    CloseSharedMemoryPointers();
    resizeObject(pGlobalBuffer, kSharedBufferMaxSize + 2);
    QString error;
    OpenSharedMemoryPointers(SharedMemorySuffix(), error);
    EXPECT_FALSE(IsSharedMemoryOpen());
    EXPECT_EQ(error, QStringLiteral("openSharedMemory: MapViewOfFile (ErrorCode=27), the shared object holds %1 bytes, "
                                    "more than the largest of %2")
                         .arg(kSharedBufferMaxSize + 2)
                         .arg(kSharedBufferMaxSize));
    EXPECT_FALSE(pGlobalBuffer.IsOpen());
}

TEST_F(LinkTest, TextThatDoesNotFitIsRefusedWhole)
{
    // The default size of 1048576 bytes holds 524288 characters. The closing zero takes two more
    // bytes, giving the 1048578 in the message.
    const QString big(FakeService::kDefaultSize / 2, QLatin1Char('x')); // one character too many with the zero
    EXPECT_EQ(WriteBuffer(pCommand, big), QStringLiteral("the text needs 1048578 bytes, the shared object holds 1048576"));
    SetGlobalVar(QStringLiteral("ActionAfterAllTasks"), QStringLiteral("reboot"));
    // The variable would have to be added to the existing text, and the result does not fit; the
    // old text stays intact rather than being cut off.
    SetGlobalVar(QStringLiteral("Big"), big);
    EXPECT_EQ(service().text(kGlobal), QStringLiteral("ActionAfterAllTasks=reboot\r\n"));
}

TEST_F(LinkTest, ClosedLinkDoesNothing)
{
    service().setVar(QStringLiteral("ActionAfterAllTasks"), QStringLiteral("reboot"));
    CloseSharedMemoryPointers();
    EXPECT_FALSE(IsSharedMemoryOpen());
    EXPECT_EQ(ReadBuffer(pBSThread), QString());
    EXPECT_EQ(GetGlobalVar(QStringLiteral("ActionAfterAllTasks")), QString());
    SetGlobalVar(QStringLiteral("ActionAfterAllTasks"), QStringLiteral("sleep"));
    AddPoruchenie(QStringLiteral("RefreshTask"), 1);
    SetBSThreadLine(0, QStringLiteral("5"));
    // A closed buffer also gives an empty result, the same as a successful write, so the return
    // value alone does not prove that the command arrived.
    EXPECT_EQ(WriteBuffer(pCommand, QStringLiteral("stop")), QString());
    // The service still has its buffers open, so its view can show that none of the calls above
    // reached it.
    EXPECT_EQ(service().var(QStringLiteral("ActionAfterAllTasks")), QStringLiteral("reboot"));
    EXPECT_EQ(service().text(kOrders), QString());
    EXPECT_EQ(SplitTextLines(service().text(kStatus)).value(0), QStringLiteral("-1"));
    EXPECT_EQ(service().takeCommand(), QString());
}

TEST_F(LinkTest, RecreatedBuffersAreReachedAfterReopening)
{
    service().recreate();
    // The old objects are still mapped here but no longer the service's.
    SetGlobalVar(QStringLiteral("IsQueryEndSession"), QStringLiteral("1"));
    // Writing to the old mapping raises no error; the value simply goes to an object the service
    // no longer reads. Opening the link again finds the new objects by name.
    EXPECT_EQ(service().var(QStringLiteral("IsQueryEndSession")), QString());
    ASSERT_TRUE(OpenSharedMemoryLink());
    SetGlobalVar(QStringLiteral("IsQueryEndSession"), QStringLiteral("1"));
    EXPECT_EQ(service().var(QStringLiteral("IsQueryEndSession")), QStringLiteral("1"));
}

namespace {

// Leaves the link closed after set-up, so that a test can arrange missing or foreign buffers
// before the first attempt to open it.
class LinkOpenTest : public ServiceLinkFixture {
protected:
    void SetUp() override
    {
        openLink_ = false;
        ServiceLinkFixture::SetUp();
    }
};

} // namespace

TEST_F(LinkOpenTest, MissingBufferEndsTheProgramWithTheReinstallAdvice)
{
    // The prefix of the traced error depends on which buffer failed to open, so each row pairs a
    // buffer with its own.
    struct Case {
        QString missing;
        QString prefix;
    } cases[] = {{pPoruchenia.Kind(), QStringLiteral("OpenSharedMemory Poruch: ")},
                 {pGlobalBuffer.Kind(), QStringLiteral("openSharedMemory: ")},
                 {pBSThread.Kind(), QStringLiteral("OpenSharedMemory: ")}};
    SharedLinkTimingSettings().openPauseMs = 20;
    for (const Case &c : cases) {
        service().recreate();
        service().remove({c.missing});
        // Boxes and the critical-error flag survive from one round to the next; without clearing
        // them, a later round could pass on the results of an earlier one.
        link_->clearBoxes();
        GV.IsCriticalError = false;
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(OpenSharedMemoryLink());
        // Ten attempts have nine pauses between them, so at 20 ms each the call lasts at least 180
        // ms.
        EXPECT_GE(timer.elapsed(), 9 * 20) << "ten attempts, 50 ms apart in the program";
        EXPECT_FALSE(IsSharedMemoryOpen());
        EXPECT_TRUE(GV.IsCriticalError);
        ASSERT_EQ(link_->boxes().size(), 1);
        // The box: what it means and what to do, in the program's words;
        // the trace: which object is missing.
        EXPECT_EQ(link_->boxes()[0], ServiceServesAnotherFolderText());
        for (const char *platformWord : {"OpenFileMapping", "ErrorCode", "Global\\", ".exe"})
            EXPECT_FALSE(link_->boxes()[0].contains(QLatin1String(platformWord))) << platformWord;
        // The 2 is the Windows code for a file not found, here a shared object that does not
        // exist.
        const QString error = c.prefix + QStringLiteral("OpenFileMapping (ErrorCode=2), ");
        EXPECT_TRUE(traceText().contains(QStringLiteral("<<< Error: ") + error));
        EXPECT_TRUE(traceText().contains(QStringLiteral("MappedFileName=\"Global\\") + c.missing + SharedMemorySuffix()));
    }
    // The buffers before the missing one stay open.
    EXPECT_FALSE(pBSThread.IsOpen());
    // The last round removed the status buffer. It is created again so that opening gets past it
    // and stops at the command buffer instead.
    service().create({pBSThread.Kind()});
    service().remove({pCommand.Kind()});
    EXPECT_FALSE(OpenSharedMemoryLink());
    EXPECT_TRUE(pBSThread.IsOpen());
    EXPECT_TRUE(pPoruchenia.IsOpen());
    EXPECT_FALSE(pCommand.IsOpen());
}

TEST_F(LinkOpenTest, ForeignOrOpenObjectIsNotTrusted)
{
    service().create();
    service().remove({pQueueBuffer.Kind()});
    const QByteArray host = platform::SharedMemoryHostName(objectName(pQueueBuffer)).toUtf8();
    // The service's own buffer was removed first, and O_EXCL makes sure this call creates the
    // replacement. The mode is set again afterwards because the umask may have reduced it.
    const int fd = ::shm_open(host.constData(), O_RDWR | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(fd, 0);
    ::fchmod(fd, 0666);
    ASSERT_EQ(::ftruncate(fd, 4096), 0);
    ::close(fd);
    // A buffer with the wrong access rights raises an exception, unlike a missing one, which shows
    // a box and returns false. The object was made by this test, so the test also removes its
    // name.
    try {
        OpenSharedMemoryLink();
        ADD_FAILURE() << "opened a buffer open to every user";
    } catch (const QKError &e) {
        EXPECT_TRUE(e.message().startsWith(QLatin1String("OpenSharedMemory: OpenFileMapping (ErrorCode=5), ")))
            << e.message().toStdString();
    }
    ::shm_unlink(host.constData());
    EXPECT_TRUE(link_->boxes().isEmpty());
    EXPECT_FALSE(IsSharedMemoryOpen());
}
