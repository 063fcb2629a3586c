// The queue window on the service stand-in: rows, moves, removal, the
// running task's end, the after-all-tasks label and the cancel commands.
#include "support/LinkedCatalogue.h"
#include "support/ServiceLinkFixture.h"
#include "support/TestShots.h"

#include "catalogue/stores/RunQueue.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/text/CommonStrings.h"
#include "main/QueueFrm.h"

#include <QTimer>
#include <QToolButton>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <QCoreApplication>

namespace {

class QueueFrmTest : public ServiceLinkFixture {
protected:
    // The order matters: the queue is filled and its head taken before the form exists, so the
    // first manual tick already finds task 1 running and tasks 2 and 3 waiting. The handler reads
    // answer_ at the time of each box, which lets a test change its reply midway.
    void SetUp() override
    {
        ServiceLinkFixture::SetUp();
        TranslateCommonStrings();
        SetMessageBoxHandler([this](const BoxRequest &r) {
            boxes_ << r.text;
            BoxAnswer a;
            a.result = answer_;
            defaults_ << r.defaultButton;
            return a;
        });
        for (int id : {1, 2, 3})
            PutOneTask(id, QStringLiteral("Task %1").arg(id),
                       Pack_StartInfoJSON(kEvUser, QStringLiteral("by hand"), false, false, QString(), 0, QString()));
        running_ = service().take();
        form_ = std::make_unique<TQueueForm>(nullptr);
        // The callback reads running_ anew at each call, so a test can end the running task by
        // assigning -1, without touching the queue.
        form_->RunningTaskId = [this] { return running_; };
        form_->show();
        form_->RefreshQueueTimer->stop(); // ticks are driven by the test
        form_->RefreshQueueTimerTimer();
    }
    // The form goes first, while the service fixture it works with and the members its callback
    // reads still exist. Left to the unique_ptr, it would outlive the base TearDown.
    void TearDown() override
    {
        form_.reset();
        SetMessageBoxHandler({});
        ServiceLinkFixture::TearDown();
    }
    void focusRow(int row) { form_->vtQueue->setCurrentItem(form_->vtQueue->topLevelItem(row)); }
    QString cell(int row, int column) { return form_->vtQueue->topLevelItem(row)->text(column); }

    int running_ = -1;
    int answer_ = kBoxResultYes;
    QStringList boxes_;
    QList<int> defaults_;
    std::unique_ptr<TQueueForm> form_;
};

TEST_F(QueueFrmTest, MovesAndRemovalFollowTheGuardsAndKeepTheFocusedTask)
{
    ASSERT_EQ(form_->vtQueue->topLevelItemCount(), 3);
    EXPECT_EQ(cell(0, qcState), Running_st);
    EXPECT_EQ(cell(2, qcState), Waiting_st);
    EXPECT_EQ(cell(2, qcTask), QStringLiteral("Task 3"));
    EXPECT_TRUE(form_->lblTasksInQueue->text().contains(QStringLiteral("3")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(SaveTestShot(form_.get(), QStringLiteral("TQueueForm")));

    focusRow(0);
    EXPECT_FALSE(form_->btnDel->isEnabled());
    EXPECT_FALSE(form_->bToolUp->isEnabled());
    EXPECT_FALSE(form_->bToolDown->isEnabled());
    // The click methods are called directly, past the disabled buttons, so the guards inside the
    // handlers are tested as well. Row 1 cannot move up because it would take the place of the
    // running head.
    form_->btnDelClick();
    form_->bToolDownClick();
    focusRow(1);
    form_->bToolUpClick();
    EXPECT_EQ(QueuedTaskIds(), QList<int>({1, 2, 3})) << "the head and row 1 stay";

    focusRow(2);
    EXPECT_TRUE(form_->bToolUp->isEnabled());
    EXPECT_FALSE(form_->bToolDown->isEnabled());
    // Row 2 moves to row 1, giving 1, 3, 2. Focus follows the task and not the row number, so the
    // removal below hits task 3 and leaves 1, 2.
    form_->bToolUpClick();
    EXPECT_EQ(QueuedTaskIds(), QList<int>({1, 3, 2}));
    EXPECT_EQ(form_->FocusedRow(), 1) << "the moved task keeps the focus";
    EXPECT_EQ(cell(1, qcTask), QStringLiteral("Task 3"));

    form_->btnDelClick();
    EXPECT_EQ(QueuedTaskIds(), QList<int>({1, 2}));
    focusRow(1);
    EXPECT_FALSE(form_->bToolUp->isEnabled());
    EXPECT_FALSE(form_->bToolDown->isEnabled());
    // With two entries, row 1 has the running head above it and nothing below, so neither
    // direction is open.
    form_->bToolUpClick();
    form_->bToolDownClick();
    EXPECT_EQ(QueuedTaskIds(), QList<int>({1, 2})) << "two entries do not move";
}

TEST_F(QueueFrmTest, RunningIdAloneRebuildsAndTheLabelFollowsTheAction)
{
    // The queue itself is unchanged here; the new running id alone has to make the tick redraw the
    // state column.
    running_ = -1;
    form_->RefreshQueueTimerTimer();
    EXPECT_EQ(cell(0, qcState), QString());
    EXPECT_FALSE(form_->btnCancelCurrentTask->isEnabled());

    service().setVar(QStringLiteral("ActionAfterAllTasks"), QStringLiteral("shutdown"));
    form_->RefreshQueueTimerTimer();
    EXPECT_FALSE(form_->lblActionAfterAllTasks->isHidden());
    EXPECT_TRUE(form_->btnClose->isHidden());
    service().setVar(QStringLiteral("ActionAfterAllTasks"), QString());
    form_->RefreshQueueTimerTimer();
    EXPECT_TRUE(form_->lblActionAfterAllTasks->isHidden());
    EXPECT_FALSE(form_->btnClose->isHidden());
}

TEST_F(QueueFrmTest, CancelsAskAndWriteTheCommandOnlyWhileATaskRuns)
{
    // Answering No must leave the command slot empty. The recorded default 2 means the second
    // button, so a careless Enter does not cancel a task.
    answer_ = kBoxResultNo;
    form_->btnCancelCurrentTaskClick();
    EXPECT_EQ(defaults_, QList<int>({2})) << "No is the default";
    EXPECT_TRUE(boxes_.value(0).contains(QStringLiteral("Task 1")));
    EXPECT_EQ(service().takeCommand(), QString());
    answer_ = kBoxResultYes;
    form_->btnCancelCurrentTaskClick();
    EXPECT_EQ(service().takeCommand(), QStringLiteral("cancel"));

    form_->btnCancelAllTasksClick();
    EXPECT_EQ(service().takeCommand(), QStringLiteral("cancel"));
    // Waiting tasks 2 and 3 leave the queue at once, while running task 1 stays in it and is told
    // to stop through the command.
    EXPECT_EQ(QueuedTaskIds(), QList<int>({1}));
    EXPECT_EQ(form_->vtQueue->topLevelItemCount(), 1);
}

} // namespace
