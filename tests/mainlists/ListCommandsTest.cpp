// The list commands: the page change of the task details, the backup
// popup captions, the action after all tasks against the service stand-in's
// shared buffers, and the structure file of a files list.
#include "support/CatalogueFixture.h"

#include "support/ServiceLinkFixture.h"

#include "catalogue/startup/DataModule.h"
#include "mainlists/ListCommands.h"
#include "catalogue/stores/Params.h"
#include "mainlists/RunLogList.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/service/ServiceLink.h"
#include "foundation/service/ServiceProtocol.h"
#include "foundation/system/PowerActions.h"

namespace {

class ListCommandsTest : public CatalogueTest {};

// The model takes over the node through the moved pointer, so the pointer given back is only
// borrowed and must not be used once the model is gone. The cast down holds because the node just
// handed in was built as a TTaskNode.
TTaskNode *addTaskNode(TTasksModel &model, int id, quint8 type)
{
    auto node = std::make_unique<TTaskNode>();
    node->task.id = id;
    node->task.TaskType = type;
    return static_cast<TTaskNode *>(model.AddChild(nullptr, std::move(node)));
}

} // namespace

TEST_F(ListCommandsTest, ThePageIsKeptPerKindAndTheLogPageFocusesItsLastRow)
{
    TTasksModel tasks;
    TLogModel log;
    TTaskNode *task = addTaskNode(tasks, 1, 1);
    TTaskNode *group = addTaskNode(tasks, 2, 0);
    for (int i = 0; i < 3; ++i)
        log.AddChild(nullptr, std::make_unique<TLogNode>());
    // Both remembered pages start at the same value, so a write to the wrong one shows in the
    // checks below: a node of type 1 may move only forTasks, one of type 0 only forGroups.
    TaskPage forTasks = TaskPage::TimeTable, forGroups = TaskPage::TimeTable;

    tasks.SetFocusedNode(task);
    pgChange(TaskPage::Backups, tasks, log, forTasks, forGroups);
    EXPECT_EQ(forTasks, TaskPage::Backups);
    EXPECT_EQ(forGroups, TaskPage::TimeTable);
    EXPECT_EQ(log.FocusedNode(), nullptr);

    tasks.SetFocusedNode(group);
    // Row 0 is selected first to prove that focusing the last row also drops an older selection:
    // of rows 0, 1 and 2 only row 2 may be selected afterwards.
    log.SetSelected(log.Top(0), true);
    pgChange(TaskPage::Log, tasks, log, forTasks, forGroups);
    EXPECT_EQ(forGroups, TaskPage::Log);
    EXPECT_EQ(forTasks, TaskPage::Backups);
    EXPECT_EQ(log.FocusedNode(), log.Top(2));
    EXPECT_EQ(log.SelectedNodes(), QList<TVTNode *>{log.Top(2)});

    // A focused log row stays where it is.
    log.SetFocusedNode(log.Top(1));
    pgChange(TaskPage::Log, tasks, log, forTasks, forGroups);
    EXPECT_EQ(log.FocusedNode(), log.Top(1));
}

TEST_F(ListCommandsTest, BackupPopupCaptions)
{
    // The backup's own type gives the view caption, while the summary caption starts from Full and
    // adds the dependent kind. A full copy (1) reads Full + Diff with 2 and Full + Inc with 3.
    const struct {
        int type, dependent;
        const char *view, *summary;
    } cases[] = {{1, 2, "Full", "Full + Diff"}, {1, 3, "Full", "Full + Inc"}, {2, 2, "Diff", "Full + Diff"},
                 {3, 3, "Inc", "Full + Inc"}};
    for (const auto &c : cases) {
        QString view, summary;
        SetRestorePopupCaptions(c.type, c.dependent, view, summary);
        EXPECT_EQ(view, QStringLiteral("[190]Просмотр резервной копии: ") + QLatin1String(c.view));
        EXPECT_EQ(summary, QStringLiteral("[113]Режим суммирования: ") + QLatin1String(c.summary));
        EXPECT_EQ(SummaryModeCaption(), summary);
    }
}

TEST_F(ListCommandsTest, TheActionAfterAllTasksIsAskedForOnlyWhileATaskRuns)
{
    LinkedService service;
    service.createAndOpen();
    SetActionsPC_mass();
    QList<BoxRequest> asked;
    int answer = kBoxResultYes;
    TDM *dmSeen = nullptr;
    bool confirmingWhileAsked = false;
    // The handler keeps references to locals of this test, which is why it is taken out again at
    // the end. It samples the confirming flag during the question, since the flag is down again
    // once the call has returned.
    SetMessageBoxHandler([&](const BoxRequest &r) {
        asked << r;
        confirmingWhileAsked = dmSeen && dmSeen->IsConfirmingActionAfterAllTasks;
        return BoxAnswer{answer};
    });
    // The call takes and returns positions in this list: 0 is no action, 1 reboot, 2 shutdown, 3
    // sleep.
    const QStringList values{QString(), QStringLiteral("reboot"), QStringLiteral("shutdown"), QStringLiteral("sleep")};
    TDM dm;
    dmSeen = &dm;
    int focused = 0;
    auto focus = [&focused] { ++focused; };

    // No task runs: the list falls back to the shared value, nothing stored.
    SetGlobalVar(kVarActionAfterAllTasks, QStringLiteral("sleep"));
    // Position 2 is picked but 3 comes back, the place of the stored sleep value, so the caller
    // can set the list back to what is in force.
    EXPECT_EQ(dm.cbActionAfterAllTasksChange(values, 2, focus), 3);
    EXPECT_EQ(GetGlobalVar(kVarActionAfterAllTasks), QStringLiteral("sleep"));
    EXPECT_TRUE(asked.isEmpty());

    // A task runs: asked; Yes stores the action, No leaves the old one.
    dm.CurTask_inBSThread = 5;
    answer = kBoxResultNo;
    EXPECT_EQ(dm.cbActionAfterAllTasksChange(values, 1, focus), 3);
    EXPECT_EQ(GetGlobalVar(kVarActionAfterAllTasks), QStringLiteral("sleep"));
    answer = kBoxResultYes;
    dm.cbActionAfterAllTasksChange(values, 2, focus);
    EXPECT_EQ(GetGlobalVar(kVarActionAfterAllTasks), QStringLiteral("shutdown"));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(confirmingWhileAsked);
    EXPECT_FALSE(dm.IsConfirmingActionAfterAllTasks);
    EXPECT_EQ(asked[1].text, ActionAfterAllTasksQuestion(GetActionTitle(QStringLiteral("shutdown"))));
    EXPECT_TRUE(trace().contains(QLatin1String("OK: SetGlobalVar: ActionAfterAllTasks=shutdown")));

    // None clears it at once, without a question; no item counts as none.
    EXPECT_EQ(dm.cbActionAfterAllTasksChange(values, -1, focus), 0);
    EXPECT_EQ(GetGlobalVar(kVarActionAfterAllTasks), QString());
    EXPECT_EQ(asked.size(), 2);
    // Four calls, four focus callbacks: the focus moves on whether the choice was refused,
    // answered No, stored or cleared.
    EXPECT_EQ(focused, 4);
    SetMessageBoxHandler(nullptr);
}

TEST_F(ListCommandsTest, TheStructureFileListsTheEndNodesOnly)
{
    // Entry 0 sets no Parent_ix and stands as the root. A line joins the names along Parent_ix:
    // entry 2 leads to 1 and then 0, which gives C:\Data, docs and a.txt.
    PMassSourceFiles files(4);
    files[0].SourcePath = QStringLiteral("C:\\Data");
    files[0].DestPath = QStringLiteral("C|Data");
    files[1].SourcePath = QStringLiteral("docs");
    files[1].Parent_ix = 0;
    files[2].SourcePath = QStringLiteral("a.txt");
    files[2].Parent_ix = 1;
    files[2].IsEndNode = true;
    files[3].SourcePath = QStringLiteral("b.txt");
    files[3].Parent_ix = 0;
    files[3].IsEndNode = true;
    const QString file = dir_.file(QStringLiteral("SourcePath.txt"));
    int idles = 0;
    EXPECT_EQ(WriteStructureFile(file, 1, QStringLiteral("\\"), files, [&idles] { ++idles; }), QString());
    EXPECT_EQ(dir_.read(QStringLiteral("SourcePath.txt")), QByteArray("C:\\Data\\docs\\a.txt\r\nC:\\Data\\b.txt\r\n"));
    EXPECT_EQ(idles, 2);
    // Kind 2 takes DestPath for the root, where the bar in C|Data turns into the given separator.
    // The entries below have no DestPath, so their names come from SourcePath.
    EXPECT_EQ(WriteStructureFile(dir_.file(QStringLiteral("DestPath.txt")), 2, QStringLiteral("/"), files), QString());
    EXPECT_EQ(dir_.read(QStringLiteral("DestPath.txt")), QByteArray("C/Data/docs/a.txt\r\nC/Data/b.txt\r\n"));

    // No end node: an empty file, still written.
    for (auto &f : files)
        f.IsEndNode = false;
    // The same file held two lines before, so the empty read also proves that old content is
    // replaced.
    EXPECT_EQ(WriteStructureFile(file, 1, QStringLiteral("\\"), files), QString());
    EXPECT_EQ(dir_.read(QStringLiteral("SourcePath.txt")), QByteArray());
    EXPECT_TRUE(StructureFileName(2).endsWith(QLatin1String("DestPath.txt")));
}
