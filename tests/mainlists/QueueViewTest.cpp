/*
 * Exercises the logic behind the queue list without opening a window: the guards for deleting and
 * moving, the watch that asks for a rebuild, cell texts and icons, and the queue edits. The plain
 * tests call functions directly, while the fixture tests go through the service link, where fill()
 * queues tasks and service() plays the side that takes and finishes them and receives commands.
 * Edits are checked by reading the queue back with QueuedTaskIds(), so a return value alone does
 * not pass for a written change.
 */
#include "mainlists/QueueView.h"
#include "catalogue/stores/RunQueue.h"
#include "foundation/service/ServiceLink.h"
#include "foundation/system/PowerActions.h"
#include "foundation/text/CommonStrings.h"
#include "support/LinkedCatalogue.h"
#include "support/ServiceLinkFixture.h"


namespace {

const QString kQueueViewKind = QStringLiteral("Queue_buffer_");

QString queueViewStart(const QString &text)
{
    return Pack_StartInfoJSON(kEvUser, text, false, false, QString(), 0, QString());
}

// The service stand-in with a queue of tasks 1, 2, 3 (and more when asked).
class QueueViewTest : public ServiceLinkFixture {
protected:
    void fill(const QList<int> &ids)
    {
        // Task 2 becomes "T2" with the start text "way 2", so a cell's text shows which entry it
        // came from. The order of ids is the order of the queue.
        for (int id : ids)
            PutOneTask(id, QStringLiteral("T%1").arg(id), queueViewStart(QStringLiteral("way %1").arg(id)));
    }
};

TEST(QueueViewGuards, MoveAndDeleteFollowPendingCountAndFocusedRow)
{
    struct Case {
        int pending, focused, rows;
        bool del, up, down;
    };
    // With nothing pending every action is refused even though two rows are given, so the pending
    // count outranks the rows. The final case has no focused row: -1 refuses everything although
    // three tasks are pending.
    const Case cases[] = {
        {3, 0, 3, false, false, false}, // the running head neither moves nor goes
        {3, 1, 3, true, false, true},   // row 1 cannot pass the head
        {3, 2, 3, true, true, false},   // the last row does not move down
        {2, 1, 2, true, false, false},  // two entries: no moves at all
        {0, 1, 2, false, false, false}, // nothing pending
        {3, -1, 3, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("pending %1 focused %2").arg(c.pending).arg(c.focused).toStdString());
        EXPECT_EQ(QueueCanDelete(c.pending, c.focused), c.del);
        EXPECT_EQ(QueueCanMoveUp(c.pending, c.focused), c.up);
        EXPECT_EQ(QueueCanMoveDown(c.pending, c.focused, c.rows), c.down);
    }
}

TEST(QueueViewWatch, RebuildsAfterResetOnTextChangeAndOnRunningIdAlone)
{
    // Each call both compares and remembers the pair of text and running id, so every expectation
    // here depends on the ones before it.
    TQueueWatch watch;
    EXPECT_TRUE(watch.Changed(QString(), -1)) << "a fresh watch rebuilds even for an empty queue";
    EXPECT_FALSE(watch.Changed(QString(), -1));
    EXPECT_TRUE(watch.Changed(QStringLiteral("[1]"), -1));
    EXPECT_TRUE(watch.Changed(QStringLiteral("[1]"), 5));
    EXPECT_FALSE(watch.Changed(QStringLiteral("[1]"), 5));
    EXPECT_TRUE(watch.Changed(QStringLiteral("[1]"), -1)) << "the running task ended, text unchanged";
    // The pair "[1]", -1 was just reported as changed; only the reset makes the same pair count as
    // a change again.
    watch.Reset();
    EXPECT_TRUE(watch.Changed(QStringLiteral("[1]"), -1));
}

TEST(QueueViewLabel, AfterAllTasksTextShowsTheActionTitle)
{
    EXPECT_EQ(AfterAllTasksText(QString()), QString());
    const QString text = AfterAllTasksText(QStringLiteral("shutdown"));
    EXPECT_TRUE(text.endsWith(QStringLiteral(": ") + GetActionTitle(QStringLiteral("shutdown")))) << text.toStdString();
}

TEST_F(QueueViewTest, RowsCellsAndIconsOfRunningAndWaitingEntries)
{
    fill({1, 2});
    // Taking turns entry 1 into the running head, which the row checks below rely on.
    ASSERT_EQ(service().take(), 1);
    TMassQueue queue;
    ReadQueueFromBuffer(queue);
    const QList<TQueueItem> rows = QueueRows(queue);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].Data.task_id, 2);
    EXPECT_EQ(rows[0].State, kQueueRunning);
    // The last argument decides whether a running row shows its state: true gives Running_st,
    // false an empty cell.
    EXPECT_EQ(QueueCellText(rows[0], 0, qcState, true), Running_st);
    EXPECT_EQ(QueueCellText(rows[0], 0, qcState, false), QString());
    EXPECT_EQ(QueueCellText(rows[1], 1, qcState, true), Waiting_st);
    // Order numbers count from 1, so row index 1 shows "2".
    EXPECT_EQ(QueueCellText(rows[1], 1, qcOrder, true), QStringLiteral("2"));
    EXPECT_EQ(QueueCellText(rows[1], 1, qcTask, true), QStringLiteral("T2"));
    EXPECT_EQ(QueueCellText(rows[1], 1, qcWayOfStart, true), QStringLiteral("way 2"));
    EXPECT_EQ(QueueCellText(rows[0], 0, qcTimeAdded, true), QString());
    EXPECT_FALSE(QueueCellText(rows[1], 1, qcTimeAdded, true).isEmpty());

    // Starts false so that the first call has to set it; the paused call must then clear it, as
    // its icon is not the animation frame 7.
    bool frame = false;
    EXPECT_EQ(QueueRowImage(0, true, false, 7, frame), 7);
    EXPECT_TRUE(frame);
    EXPECT_EQ(QueueRowImage(0, true, true, 7, frame), kQueuePausedImage);
    EXPECT_FALSE(frame);
    EXPECT_EQ(QueueRowImage(0, false, false, 7, frame), kQueueWaitingImage);
    EXPECT_EQ(QueueRowImage(1, true, false, 7, frame), kQueueWaitingImage);

    QString text;
    ASSERT_TRUE(ReadQueueTextOnce(text));
    EXPECT_EQ(text, service().text(kQueueViewKind));
}

TEST_F(QueueViewTest, MovesSwapOnlyWaitingEntriesBehindTheHead)
{
    fill({1, 2, 3});
    // Task 1 is now the running head, which leaves 2 and 3 as the one pair that may swap.
    service().take();
    EXPECT_FALSE(MoveTaskInQueue(2, -1)) << "row 1 cannot pass the running head";
    EXPECT_FALSE(MoveTaskInQueue(3, +1)) << "the last entry stays last";
    EXPECT_FALSE(MoveTaskInQueue(9, -1)) << "a task no longer queued writes nothing";
    EXPECT_TRUE(MoveTaskInQueue(3, -1));
    EXPECT_EQ(QueuedTaskIds(), QList<int>({1, 3, 2}));
    EXPECT_TRUE(MoveTaskInQueue(3, +1));
    EXPECT_EQ(QueuedTaskIds(), QList<int>({1, 2, 3}));
    RemoveTaskFromQueue(2);
    EXPECT_EQ(QueuedTaskIds(), QList<int>({1, 3}));
}

TEST_F(QueueViewTest, CancelWritesTheCommandOnlyWhileATaskRuns)
{
    fill({1, 2, 3});
    // The result tells whether a cancel command was written, not whether entries went: cancelling
    // all returns false here and still empties the queue, because all three entries were waiting.
    EXPECT_FALSE(CancelCurrentQueuedTask(false));
    EXPECT_FALSE(CancelAllQueuedTasks(false));
    EXPECT_EQ(QueuedTaskIds(), QList<int>());
    EXPECT_EQ(service().takeCommand(), QString());

    fill({1, 2, 3});
    service().take();
    service().setVar(QStringLiteral("ActionAfterAllTasks"), QStringLiteral("shutdown"));
    EXPECT_TRUE(CancelCurrentQueuedTask(true));
    EXPECT_EQ(service().takeCommand(), QStringLiteral("cancel"));
    EXPECT_EQ(QueuedTaskIds(), QList<int>({1, 2, 3})) << "cancelling the current task leaves the queue";
    EXPECT_TRUE(CancelAllQueuedTasks(true));
    EXPECT_EQ(QueuedTaskIds(), QList<int>({1})) << "only the running entry is left";
    EXPECT_EQ(service().takeCommand(), QStringLiteral("cancel"));
    EXPECT_EQ(service().var(QStringLiteral("ActionAfterAllTasks")), QString());
}

// The stand-in takes and finishes entries between a move's read and its
// write: the move is redone on the newer text, so no entry the stand-in
// took is put back and no finished one comes back.
TEST_F(QueueViewTest, MovesRedoneWhenTheServiceChangedTheQueueMeanwhile)
{
    fill({1, 2, 3, 4});
    int calls = 0;
    // The counter limits the interference to the first attempt, so the second one finds the text
    // unchanged and can write.
    SetQueueChangeHook([&] {
        if (calls++ == 0)
            service().take();
    });
    EXPECT_TRUE(MoveTaskInQueue(4, -1));
    EXPECT_EQ(calls, 2) << "the first attempt saw the take and was redone";
    // The move left 1, 2, 4, 3 with 1 running; finishing 1 leaves 2, 4, 3.
    EXPECT_EQ(service().finish(), 1) << "the take was kept";
    calls = 0;
    // This time entry 2 is taken and finished in between, so removing 3 is redone on 4, 3 and
    // leaves 4 alone.
    SetQueueChangeHook([&] {
        if (calls++ == 0) {
            service().take();
            service().finish();
        }
    });
    RemoveTaskFromQueue(3);
    ClearQueue({kQueueRunning}); // nothing runs now: writes nothing
    // The hook refers to the local counter and must be gone before that goes out of scope.
    SetQueueChangeHook({});
    EXPECT_EQ(QueuedTaskIds(), QList<int>({4})) << "the finished entries stay gone";
}

} // namespace
