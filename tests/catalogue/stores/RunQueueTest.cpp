#include "catalogue/stores/Params.h"
#include "catalogue/stores/RunQueue.h"
#include "catalogue/engine/RunSQLite.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/service/SharedBuffers.h"
#include "foundation/stored/JsonText.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/QKError.h"
#include "foundation/text/TextLines.h"
#include "support/CatalogueBuilder.h"
#include "support/ServiceLinkFixture.h"
#include "support/TestInstallation.h"

namespace {

const QString kQueueKind = QStringLiteral("Queue_buffer_");

// A catalogue of the current schema and the service stand-in with the link open.
class QueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installation_ = std::make_unique<TestInstallation>(dir_);
        cn_ = MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        // PutOneTask and the other buffer calls take no connection argument, so the global is
        // pointed at this test's catalogue before any of them runs.
        GV.cnSQLite = cn_.get();
        LoadParams(cn_.get());
        link_ = std::make_unique<LinkedService>(bufferSize_);
        link_->createAndOpen();
    }
    void TearDown() override
    {
        // Runs against the order of SetUp. The link goes first, and the global pointer is cleared
        // before cn_ is destroyed, so it never points at a dead connection.
        link_.reset();
        ClearParams();
        GV.cnSQLite = nullptr;
        cn_.reset();
        installation_.reset();
    }

    int addTask(int parent, const QString &name, int sort, bool enabled = true)
    {
        return AddTask(cn_.get(), {{"parent_id", parent}, {"name", name}, {"sort", sort}, {"IsEnabled", enabled ? 1 : 0}});
    }
    static QString userStart() { return Pack_StartInfoJSON(kEvUser, QStringLiteral("[630]"), false, false, QString(), 0, QString()); }
    QString trace() const { return QString::fromUtf8(dir_.read(QStringLiteral("trace.log"))); }

    // The queue as the service sees it: ids in order.
    QList<int> serviceIds()
    {
        // Parses the service's raw text instead of calling ReadQueueFromBuffer, so a reading error
        // cannot hide a writing error. It also works after the client side of the link is closed.
        // An empty text returns early because it is not valid JSON. Repeated ids are kept.
        QList<int> ids;
        TJSON queue;
        const QString text = service().text(kQueueKind);
        if (text.isEmpty())
            return ids;
        EXPECT_TRUE(ParseJSON(text, queue));
        for (const TJSON &e : queue)
            ids << e["task_id"].get<int>();
        return ids;
    }
    QList<int> queueIds()
    {
        // Reads through the queue's own reader, so text it cannot parse or a closed link shows up
        // here as an empty list.
        TMassQueue queue;
        ReadQueueFromBuffer(queue);
        QList<int> ids;
        for (const TQueue &q : queue)
            ids << q.task_id;
        return ids;
    }
    FakeService &service() { return link_->service(); }
    QString storedQueue() const
    {
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(cn_.get(), QStringLiteral("SELECT value FROM Ini WHERE name='Queue'"), true, qr, true, false);
        // "(none)" marks an absent row, which keeps it apart from a row whose value is the empty
        // text.
        return qr->IsEmpty() ? QStringLiteral("(none)") : qr->Fields(0).AsString();
    }

    // Declared first and so destroyed last: the installation and the catalogue file are made in
    // this directory.
    TestDir dir_;
    // SetUp reads this when it creates the link, so a derived fixture must change it before
    // calling QueueTest::SetUp.
    qint64 bufferSize_ = FakeService::kDefaultSize;
    std::unique_ptr<TestInstallation> installation_;
    std::unique_ptr<TSQLiteConnection> cn_;
    std::unique_ptr<LinkedService> link_;
};

} // namespace

TEST_F(QueueTest, TaskWaitingBehindOthersMovesToTheEnd)
{
    for (int id : {1, 2, 3, 4})
        PutOneTask(id, QStringLiteral("T%1").arg(id), userStart());
    // Positions count from zero: in 1, 2, 3, 4 task 3 is at 2. A task that is not queued gives -1.
    EXPECT_EQ(TaskPositionInQueue(3), 2);
    EXPECT_EQ(TaskPositionInQueue(9), -1);
    // Task 3 is still waiting, so its entry moves instead of being doubled: 1, 2, 3, 4 becomes 1,
    // 2, 4, 3. Task 7 below has no entry and is simply appended.
    PutOneTask_ifNeeded(3, QStringLiteral("T3"), userStart());
    EXPECT_EQ(serviceIds(), QList<int>({1, 2, 4, 3}));
    PutOneTask_ifNeeded(7, QStringLiteral("T7"), userStart());
    EXPECT_EQ(queueIds(), QList<int>({1, 2, 4, 3, 7}));
    EXPECT_TRUE(trace().contains(QStringLiteral("   Put task to queue: \"T7\" (task_id=7), StartInfo={\"EvType\": 0, ")));
}

TEST_F(QueueTest, RunningHeadIsQueuedAgainOnlyWhenOthersArePending)
{
    PutOneTask(1, QStringLiteral("T1"), userStart());
    // Taking the head marks it as running but leaves it in the queue.
    EXPECT_EQ(service().take(), 1);
    PutOneTask_ifNeeded(1, QStringLiteral("T1"), userStart());
    EXPECT_EQ(queueIds(), QList<int>({1}));
    PutOneTask(2, QStringLiteral("T2"), userStart());
    // Task 2 now waits behind the running task 1, so a second entry for 1 goes to the end. With
    // nothing else pending, the same call above added nothing.
    PutOneTask_ifNeeded(1, QStringLiteral("T1"), userStart());
    EXPECT_EQ(serviceIds(), QList<int>({1, 2, 1}));
}

TEST_F(QueueTest, GroupGivesItsEnabledTasksInSortOrder)
{
    const int group = AddGroup(cn_.get(), QStringLiteral("Group"));
    // The tasks are added out of sort order, so queueing by id would give five, one, three and
    // fail. The disabled task has sort 2, between one and three, and must leave no gap in the
    // count.
    const int five = addTask(group, QStringLiteral("five"), 5);
    const int one = addTask(group, QStringLiteral("one"), 1);
    const int three = addTask(group, QStringLiteral("three"), 3);
    addTask(group, QStringLiteral("off"), 2, false);
    const int idle = AddGroup(cn_.get(), QStringLiteral("Idle group"));
    addTask(idle, QStringLiteral("off"), 1, false);

    // The last argument selects the kind: 0 expands a group, 1 queues the id as a single task, and
    // 2 queues nothing. A group without enabled tasks writes neither entries nor a trace line.
    PutToQueue(cn_.get(), idle, QStringLiteral("Idle group"), userStart(), 0);
    EXPECT_TRUE(queueIds().isEmpty());
    EXPECT_FALSE(trace().contains(QStringLiteral("Put group_id=")));

    PutToQueue(cn_.get(), group, QStringLiteral("Group"), userStart(), 0);
    TMassQueue queue;
    ReadQueueFromBuffer(queue);
    ASSERT_EQ(queue.size(), 3);
    const QList<int> expected = {one, three, five};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(queue[i].task_id, expected[i]);
        EXPECT_EQ(queue[i].State, kQueueWaiting);
        TJSON info;
        ASSERT_TRUE(ParseJSON(queue[i].StartInfo, info));
        // All three entries carry the same group data: the count of queued tasks, 3, and the first
        // and last ids in sort order, one and five.
        EXPECT_EQ(info["InGroup"],
                  TJSON({{"group_id", group}, {"TasksCount", 3}, {"FirstTask_id", one}, {"LastTask_id", five}}));
    }
    EXPECT_EQ(queue[0].task_name, QStringLiteral("one"));
    EXPECT_TRUE(trace().contains(QStringLiteral("]     Put group_id=%1 (Group), Count=3 to queue:\r\n").arg(group)));

    PutToQueue(cn_.get(), 30, QStringLiteral("Single"), userStart(), 1);
    PutToQueue(cn_.get(), 31, QStringLiteral("Unknown kind"), userStart(), 2);
    EXPECT_EQ(queueIds(), QList<int>({one, three, five, 30}));
}

TEST_F(QueueTest, ParameterFollowsEveryWriteAndEmptyQueueIsEmptyText)
{
    // The apostrophe shows that a task name with a quote reaches the parameter table unchanged.
    PutOneTask(5, QStringLiteral("O'Brien"), userStart());
    const QString text = service().text(kQueueKind);
    EXPECT_TRUE(text.startsWith(QLatin1String("[\r\n    {\r\n        \"task_id\": 5,")));
    EXPECT_EQ(GetParam(QStringLiteral("Queue"), QStringLiteral("none")), text);
    EXPECT_EQ(storedQueue(), text);

    RemoveTaskFromQueue(8); // not queued: nothing written
    EXPECT_EQ(storedQueue(), text);
    // Removing the last entry leaves an empty text, not an empty JSON array. The parameter row
    // stays, since storedQueue would otherwise return "(none)".
    RemoveTaskFromQueue(5);
    EXPECT_EQ(service().text(kQueueKind), QString());
    EXPECT_EQ(storedQueue(), QString());
}

TEST_F(QueueTest, CountsAndClearingByState)
{
    for (int id : {1, 2, 3})
        PutOneTask(id, QStringLiteral("T%1").arg(id), userStart());
    EXPECT_EQ(service().take(), 1);
    EXPECT_EQ(GetTasksCount_inQueue({kQueueWaiting}), 2);
    EXPECT_EQ(GetTasksCount_inQueue({kQueueRunning}), 1);
    EXPECT_FALSE(IsQueueEmpty());

    // Only entries in the listed states are dropped: 2 and 3 go, while the running task 1 stays.
    ClearQueue({kQueueWaiting});
    TMassQueue queue;
    ReadQueueFromBuffer(queue);
    ASSERT_EQ(queue.size(), 1);
    EXPECT_EQ(queue[0].task_id, 1);
    EXPECT_EQ(queue[0].State, kQueueRunning);

    // The service ends the run: the queue is empty and the order is left for us.
    EXPECT_EQ(service().finish(), 1);
    EXPECT_TRUE(IsQueueEmpty());
    // The finished run is left in another buffer as one text line of key and value pairs, from
    // which task_id is read.
    const QStringList orders = SplitTextLines(ReadBuffer(pPoruchenia));
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(GetVal(orders[0], QStringLiteral("task_id")), QStringLiteral("1"));
}

TEST_F(QueueTest, ForeignTextReadsAsEmptyQueue)
{
    // Puts the text straight into the service's buffer, since the queue's own writer produces only
    // JSON.
    service().setText(kQueueKind, QStringLiteral("{not an array}"));
    EXPECT_TRUE(queueIds().isEmpty());
    EXPECT_TRUE(trace().contains(
        QStringLiteral("! ReadQueueFromBuffer: Probably the buffer is not in JSON format. Buffer={not an array}")));
    ClearQueue({kQueueWaiting}); // reads as empty: nothing written
    EXPECT_EQ(service().text(kQueueKind), QStringLiteral("{not an array}"));
}

TEST_F(QueueTest, ClosedLinkReadsEmptyAndWritesNothing)
{
    PutOneTask(1, QStringLiteral("T1"), userStart());
    // Taken while the link is open, to prove below that the parameter does not move ahead of a
    // buffer that can no longer be written.
    const QString stored = storedQueue();
    CloseSharedMemoryPointers();
    EXPECT_TRUE(queueIds().isEmpty());
    EXPECT_EQ(GetTasksCount_inQueue({kQueueWaiting}), 0);
    EXPECT_TRUE(IsQueueEmpty());
    PutOneTask(2, QStringLiteral("T2"), userStart());
    ClearQueue({kQueueWaiting});
    EXPECT_EQ(serviceIds(), QList<int>({1}));
    EXPECT_EQ(storedQueue(), stored);
}

namespace {
// Repeats the fixture with a 4096-byte buffer. The size has to be set before the base SetUp, which
// passes it to the link.
class SmallQueueTest : public QueueTest {
protected:
    void SetUp() override
    {
        bufferSize_ = 4096;
        QueueTest::SetUp();
    }
};
} // namespace

TEST_F(SmallQueueTest, QueueThatDoesNotFitIsRefusedWhole)
{
    // Declared outside the try block because the checks after it need the id that failed. If entry
    // n is refused, the rejected queue had n entries and the surviving one holds 1 to n-1.
    int id = 1;
    try {
        for (; id < 100; ++id)
            PutOneTask(id, QStringLiteral("Task %1").arg(id), userStart());
        ADD_FAILURE() << "100 entries fit into 4096 bytes";
    } catch (const QKError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("WriteQueueToBuffer: the queue of %1 entries is not written: "
                                                          "the text needs ").arg(id)))
            << e.message().toStdString();
    }
    // The last queue that fitted stays whole, in the buffer and in the parameter.
    QList<int> expected;
    for (int i = 1; i < id; ++i)
        expected << i;
    EXPECT_EQ(serviceIds(), expected);
    // Equal texts mean the parameter was not updated with the queue the buffer refused.
    EXPECT_EQ(storedQueue(), service().text(kQueueKind));
}
