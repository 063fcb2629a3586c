// The main window's binding of the task commands and the following of the
// service to its lists, on a real catalogue and the service stand-in.
#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/stores/ColumnLists.h"
#include "catalogue/startup/DataModule.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/service/ServiceLink.h"
#include "foundation/service/ServiceProtocol.h"
#include "foundation/text/TextLines.h"
#include "main/TaskCommandsBinding.h"
#include "main/TaskListsPanel.h"
#include "support/CatalogueBuilder.h"
#include "support/ServiceLinkFixture.h"
#include "support/TestInstallation.h"
#include "ui/ProgressAlert.h"

#include <QComboBox>
#include <QTextEdit>
#include <QTextDocument>

namespace {

class BindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installation_ = std::make_unique<TestInstallation>(dir_);
        CatalogueRetrySettings().retryPauseMs = 1;
        cn_ = MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        GV.cnSQLite = cn_.get();
        LoadParams(cn_.get());
        // A failed assert here skips the test body, but TearDown still runs; its resets therefore
        // have to cope with members that were not built yet.
        ASSERT_TRUE(GetFieldListWithoutBLOB_AllTables(cn_.get()));
        dm_ = std::make_unique<TDM>();
        SetDM(dm_.get());
        link_ = std::make_unique<LinkedService>();
        link_->createAndOpen();
        lists_ = std::make_unique<TTaskListsPanel>();
        // The hooks fetch the pointers at call time, because a requery fills qrTasks_ and a
        // pointer taken now would be null.
        lists_->tasks->Env.connection = [this] { return cn_.get(); };
        lists_->tasks->Env.tasks = [this] { return qrTasks_.get(); };
        lists_->tasks->Env.requeryTasks = [this] {
            RunSQLite(cn_.get(), QStringLiteral("SELECT ") + FieldListWithoutBLOB_Tasks + QStringLiteral(" FROM Tasks ORDER BY sort"),
                      true, qrTasks_, true, false);
        };
        SetTasksQueryProvider([this] { return qrTasks_.get(); });
        first_ = AddTask(cn_.get(), {{"name", "Documents"}});
        second_ = AddTask(cn_.get(), {{"name", "Photos"}});
        lists_->RebuildTree();
        binding_ = std::make_unique<TTaskCommandsBinding>(lists_.get(), *dm_, 4);
    }
    // The binding was given the panel and the data module, so it goes before both; the query goes
    // before the connection it was read from.
    void TearDown() override
    {
        binding_.reset();
        lists_.reset();
        link_.reset();
        SetTasksQueryProvider(nullptr);
        SetDM(nullptr);
        dm_.reset();
        qrTasks_.reset();
        ClearParams();
        GV.cnSQLite = nullptr;
        cn_.reset();
        installation_.reset();
        CatalogueRetrySettings() = CatalogueRetries{};
    }
    void status(const QString &state, const QStringList &log)
    {
        QStringList lines(31);
        lines[0] = QString::number(first_);
        lines[1] = state;
        lines[6] = QStringLiteral("900");
        lines[23] = lines[24] = QStringLiteral("-");
        link_->service().setText(QStringLiteral("BSThread_file_"), JoinTextLines(lines + log));
    }
    TTaskNode *node(int id) { return FindTaskNodeById(*lists_->tasks, id); }

    TestDir dir_;
    std::unique_ptr<TestInstallation> installation_;
    std::unique_ptr<TSQLiteConnection> cn_;
    std::unique_ptr<TSQLiteQuery> qrTasks_;
    std::unique_ptr<TDM> dm_;
    std::unique_ptr<LinkedService> link_;
    std::unique_ptr<TTaskListsPanel> lists_;
    std::unique_ptr<TTaskCommandsBinding> binding_;
    int first_ = 0, second_ = 0;
};

} // namespace

TEST_F(BindingTest, RunIsFollowedInTheTreeAndTheLogPane)
{
    QString error;
    SetParam(QStringLiteral("ShowHint"), QStringLiteral("0"), error);
    // The log pages belong to the focused task, so the task about to run gets the focus first.
    lists_->tasks->SetFocusedNode(node(first_), true);
    status(QStringLiteral("STARTED"), {QStringLiteral("one"), QStringLiteral("<i>two</i>")});
    // Calling the timer's handler directly reads the status at once, with no event loop or
    // waiting.
    binding_->Follower().ActivityBSTimerTimer();
    EXPECT_EQ(dm_->CurTask_inBSThread, first_);
    EXPECT_EQ(lists_->tasks->RunningNode(), node(first_));
    EXPECT_EQ(node(first_)->checkType, TVTNode::NoCheck);
    EXPECT_TRUE(lists_->RunButtonLook.cancelState);
    // Without this assert a missing row and a missing focus would both be nullptr and pass the
    // next comparison.
    ASSERT_NE(lists_->log->FindRow(900), nullptr);
    EXPECT_EQ(lists_->log->FocusedNode(), lists_->log->FindRow(900));
    // The tags must come out as plain characters, which shows that log text is not taken as
    // markup.
    EXPECT_EQ(lists_->memLog->toPlainText().trimmed(), QStringLiteral("one\n<i>two</i>"));

    // One more line: the pane gets it added.
    status(QStringLiteral("STARTED"), {QStringLiteral("one"), QStringLiteral("<i>two</i>"), QStringLiteral("three")});
    binding_->Follower().ActivityBSTimerTimer();
    EXPECT_EQ(lists_->memLog->toPlainText().trimmed(), QStringLiteral("one\n<i>two</i>\nthree"));
    // The second status carries the same log id, so the row is reused and the count stays at 1.
    EXPECT_EQ(lists_->log->TopCount(), 1);

    status(QStringLiteral("ENDED"), {});
    binding_->Follower().ActivityBSTimerTimer();
    EXPECT_EQ(dm_->CurTask_inBSThread, -1);
    EXPECT_EQ(lists_->tasks->RunningNode(), nullptr);
    EXPECT_EQ(node(first_)->checkType, TVTNode::TriStateCheckBox);
    EXPECT_FALSE(lists_->RunButtonLook.cancelState);
}

TEST_F(BindingTest, DeletedTaskGivesFocusToItsNeighbour)
{
    lists_->tasks->SetFocusedNode(node(first_), true);
    // Consents to each box, so a question before deleting cannot stop the command.
    SetMessageBoxHandler([](const BoxRequest &r) {
        BoxAnswer a;
        a.result = BoxConsent(r);
        return a;
    });
    binding_->Operations().actDelExecute();
    SetMessageBoxHandler(nullptr);
    EXPECT_EQ(node(first_), nullptr);
    ASSERT_NE(GetFocusedTask(*lists_->tasks), nullptr);
    EXPECT_EQ(GetFocusedTask(*lists_->tasks)->id, second_);
}

TEST_F(BindingTest, AfterAllTasksActionIsAskedForOnlyWhileATaskRuns)
{
    QStringList asked;
    QList<int> answers;
    // An empty queue means refusal: the first choice made while a task runs is declined, the next
    // takes the queued Yes.
    SetMessageBoxHandler([&](const BoxRequest &r) {
        asked << r.text;
        BoxAnswer a;
        a.result = answers.isEmpty() ? BoxRefusal(r) : answers.takeFirst();
        return a;
    });
    QComboBox *list = binding_->Alert()->cbActionAfterAll;
    const int shutdown = list->findData(QStringLiteral("shutdown"));
    const int reboot = list->findData(QStringLiteral("reboot"));
    // setCurrentIndex does not emit activated, which stands for a user's choice, so the signal is
    // emitted by hand.
    const auto choose = [&](int i) {
        list->setCurrentIndex(i);
        emit list->activated(i);
    };
    SetGlobalVar(kVarActionAfterAllTasks, QString());

    // Nothing runs: the list goes back and nothing is stored or asked.
    dm_->CurTask_inBSThread = -1;
    choose(shutdown);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(GetGlobalVar(kVarActionAfterAllTasks), QString());
    EXPECT_EQ(list->currentIndex(), 0);

    // A task runs: No keeps the shown action, Yes stores the chosen one.
    dm_->CurTask_inBSThread = first_;
    choose(shutdown);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(list->itemText(shutdown))) << qPrintable(asked[0]);
    EXPECT_EQ(GetGlobalVar(kVarActionAfterAllTasks), QString());
    answers << kBoxResultYes;
    choose(reboot);
    EXPECT_EQ(GetGlobalVar(kVarActionAfterAllTasks), QStringLiteral("reboot"));
    EXPECT_FALSE(dm_->IsConfirmingActionAfterAllTasks);

    // "None" clears the stored action at once, without a question.
    choose(0);
    // The count is still 2, from the two earlier questions.
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(GetGlobalVar(kVarActionAfterAllTasks), QString());
    SetMessageBoxHandler(nullptr);
}
