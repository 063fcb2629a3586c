// The task tree over a real catalogue: building it, its cells, check boxes,
// keys, search, moves and drops with the positions written back, and the
// focus change that refreshes the lower pages.
#include "TaskListsFixture.h"

#include "catalogue/startup/DataModule.h"
#include "mainlists/MainWindowMessages.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "foundation/stored/CatalogueCodes.h"
#include "foundation/text/CommonStrings.h"
#include "support/BoxRecorder.h"
#include "support/CatalogueBuilder.h"
#include "support/DisplayLanguage.h"
#include "support/QtPrinters.h"

#include <QMimeData>

namespace {

// The cell test needs RaspisString to be non-empty once the tree has read this code, so it must
// stay a schedule the catalogue code can turn into text. It is stored as the main schedule and,
// for the differential task, as the small one too.
const QString kDailyCode = QStringLiteral(
    R"({"ByTime": {"ScheduleType": 2, "NDays": 1, "Times": [{"EvType": 2, "Time": "12:00"}]}})");

// Works on a copy of the given columns. The two schedule keys go in last, so a caller that passes
// its own IsScheduled or RaspisCode has it replaced.
QVariantMap scheduled(const QVariantMap &more = {})
{
    QVariantMap v = more;
    v.insert(QStringLiteral("IsScheduled"), 1);
    v.insert(QStringLiteral("RaspisCode"), kDailyCode);
    return v;
}

// Answers the search's input box with a text.
class SearchAnswer {
public:
    // The handler keeps a pointer to this object and its own copy of the text, so the object has
    // to stay where it was built for as long as the handler is installed.
    explicit SearchAnswer(const QString &text)
    {
        // Each box is recorded before it is answered. A search that asks and then reports leaves
        // two entries in order: the input box, then the message.
        SetMessageBoxHandler([this, text](const BoxRequest &r) {
            boxes << r;
            BoxAnswer a;
            a.result = kBoxResultOk;
            // Message boxes are answered with OK as well, but carry no text.
            if (r.kind == BoxKind::Input)
                a.inputText = text;
            return a;
        });
    }
    // Takes the handler out before the list it writes to is gone; a box shown later would
    // otherwise write into a dead object.
    ~SearchAnswer() { SetMessageBoxHandler(nullptr); }
    QList<BoxRequest> boxes;
};

// Records what the focus change asks of the window.
class HostRecorder : public TTaskDetailsHost {
public:
    // The setters keep the last value they were given, so a test reads the state after the latest
    // focus change and not a history. The refreshed pages and the focus count are the ones that
    // add up.
    void SetRunButton(const TRunButtonLook &look) override { run = look; }
    void SetTaskMenuState(const TTaskMenuState &state) override { menu = state; }
    void ShowPageControl(bool visible) override { pagesVisible = visible; }
    void ShowBackupsTab(bool visible) override { backupsTab = visible; }
    // The one answer the window gives back. Tests set taskPage and groupPage beforehand to choose
    // which page counts as last used.
    TaskPage LastChosenPage(bool forGroup) const override { return forGroup ? groupPage : taskPage; }
    void ActivatePage(TaskPage page) override { active = page; }
    // Appends and never clears, so the order of the calls can be compared; a test has to empty the
    // list between cases.
    void RefreshPage(TaskPage page, const TTask &) override { refreshed << int(page); }
    void ShowCheckLocationButton(bool visible) override { checkButton = visible; }
    void FocusTree() override { ++treeFocused; }

    TRunButtonLook run;
    TTaskMenuState menu;
    bool pagesVisible = false, backupsTab = false, checkButton = false;
    TaskPage taskPage = TaskPage::TimeTable, groupPage = TaskPage::TimeTable, active = TaskPage::TimeTable;
    QList<int> refreshed;
    int treeFocused = 0;
};

// The caller owns the returned object, as with Qt's mimeData, and so the tests put it in a
// unique_ptr.
QMimeData *dragOf(const TTasksModel &tree, TTaskNode *n)
{
    return tree.mimeData({tree.IndexOf(n)});
}

} // namespace

TEST_F(TaskListsTest, BuildShowsGroupsWithTheirTasksAndExpandsTheStoredGroups)
{
    // Ids 1, 2, 7 and 12 are groups; a child stored before its group still
    // lands under it; a task whose group is gone is not shown.
    for (int id : {1, 2, 7, 12})
        AddGroup(cn_.get(), QStringLiteral("G%1").arg(id), {{QStringLiteral("id"), id}, {QStringLiteral("sort"), id}});
    AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("in 7")}, {QStringLiteral("parent_id"), 7}, {QStringLiteral("sort"), 0}});
    AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("in 12")}, {QStringLiteral("parent_id"), 12}});
    AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("in 1")}, {QStringLiteral("parent_id"), 1}});
    AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("in 2")}, {QStringLiteral("parent_id"), 2}});
    // No group has id 99, so this task must be missing from the expected list below.
    AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("orphan")}, {QStringLiteral("parent_id"), 99}});
    // Sort 20 puts it behind G12, whose sort is 12.
    AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("top")}, {QStringLiteral("sort"), 20}});
    QString error;
    // Stored out of tree order on purpose: the list comes back as "12,7" as long as nobody saves
    // it, and in tree order once it is saved.
    SetParam(cn_.get(), QStringLiteral("ExpandedGroups"), QStringLiteral("12,7"), true, error);

    // Connected before the rebuild, so that groups expanded while the tree is being built would be
    // counted if they passed for the user's own clicks.
    int expandedByUser = 0;
    QObject::connect(&tree_, &TVTModel::expandedByUser, [&expandedByUser] { ++expandedByUser; });
    rebuild();

    EXPECT_EQ(shown(), (QStringList{QStringLiteral("G1"), QStringLiteral("  in 1"), QStringLiteral("G2"),
                                    QStringLiteral("  in 2"), QStringLiteral("G7"), QStringLiteral("  in 7"),
                                    QStringLiteral("G12"), QStringLiteral("  in 12"), QStringLiteral("top")}));
    QStringList expanded;
    for (int id : {1, 2, 7, 12})
        if (node(id)->expanded)
            expanded << QString::number(id);
    EXPECT_EQ(expanded, (QStringList{QStringLiteral("7"), QStringLiteral("12")}));
    EXPECT_EQ(expandedByUser, 0);
    // Building the tree must not write the list back; a save would have turned it into "7,12".
    EXPECT_EQ(GetParam(QStringLiteral("ExpandedGroups"), QString()), QStringLiteral("12,7"));
    EXPECT_TRUE(tree_.TreeLines());
    EXPECT_EQ(tree_.Indent(), 18);
    EXPECT_EQ(tree_.Top(0)->checkType, TVTNode::TriStateCheckBox);
    EXPECT_EQ(tree_.Top(0)->Child(0)->checkType, TVTNode::CheckBox);

    // Expanding by hand stores the expanded top-level groups.
    tree_.ViewExpandedChanged(node(1), true);
    Save_ExpandedGroups(tree_);
    // Read with SQL from the Ini table, so the check is on what reached the catalogue. Group 1
    // joins 7 and 12, and the ids follow the tree from top to bottom.
    EXPECT_EQ(scalar(QStringLiteral("SELECT value FROM Ini WHERE name='ExpandedGroups'")).toString(),
              QStringLiteral("1,7,12"));
}

TEST_F(TaskListsTest, CellsFollowTheScheduleAndStateRules)
{
    // The texts "Full: " and ", Diff: " are compared literally below, so the language is fixed for
    // the length of the test.
    DisplayLanguage english(QStringLiteral("en"));
    const int plain = AddGroup(cn_.get(), QStringLiteral("Plain"));
    const int timed = AddGroup(cn_.get(), QStringLiteral("Timed"), scheduled());
    const int inPlain = AddTask(cn_.get(), scheduled({{QStringLiteral("name"), QStringLiteral("a")}, {QStringLiteral("parent_id"), plain}}));
    // Has a schedule of its own, but its group is scheduled too. The group's schedule wins, so the
    // task's cell shows None_st and its name has no picture.
    const int inTimed = AddTask(cn_.get(), scheduled({{QStringLiteral("name"), QStringLiteral("b")}, {QStringLiteral("parent_id"), timed}}));
    const int diff = AddTask(cn_.get(), scheduled({{QStringLiteral("name"), QStringLiteral("d")}, {QStringLiteral("BackupType"), bkDifferential},
                                                    {QStringLiteral("IsScheduledSmall"), 1}, {QStringLiteral("RaspisCodeSmall"), kDailyCode}}));
    // Disabled, scheduled and already run with errors: one row serves the disabled picture, the
    // grey text and the last-run picture.
    const int off = AddTask(cn_.get(), scheduled({{QStringLiteral("name"), QStringLiteral("off")}, {QStringLiteral("IsEnabled"), 0},
                                                   {QStringLiteral("last_started"), 46000.5}, {QStringLiteral("last_status"), rsErrors}}));
    const int sync = AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("s")}, {QStringLiteral("BackupType"), bkSync}});
    const int offGroup = AddGroup(cn_.get(), QStringLiteral("Off"), {{QStringLiteral("IsEnabled"), 0}});
    rebuild();

    // Short names for the nodes of this build. After the second rebuild further down, the nodes
    // are looked up by id again instead of through these references.
    const TTaskNode &a = *node(inPlain), &b = *node(inTimed), &d = *node(diff);
    // Inside a group the name carries the position; the schedule shows only when the task's own.
    EXPECT_EQ(vtTasksGetText(a, tcName), QStringLiteral("1. a"));
    EXPECT_EQ(vtTasksGetText(a, tcSchedule), a.task.RaspisString);
    EXPECT_FALSE(a.task.RaspisString.isEmpty());
    // With an empty None_st the comparisons below would also pass for a blank cell.
    ASSERT_FALSE(None_st.isEmpty());
    EXPECT_EQ(vtTasksGetText(b, tcSchedule), None_st);
    // Three cases of a scheduled task's picture: none (-1) when the group's schedule rules, 50
    // when its own does, 51 when the task is disabled.
    EXPECT_EQ(vtTasksGetImageIndexEx(tree_, b, tcName), -1);
    EXPECT_EQ(vtTasksGetImageIndexEx(tree_, a, tcName), 50);
    EXPECT_EQ(vtTasksGetImageIndexEx(tree_, *node(off), tcName), 51);
    // With both schedules on, the cell joins the two texts, each behind its label.
    EXPECT_EQ(vtTasksGetText(d, tcSchedule), QStringLiteral("Full: ") + d.task.RaspisString + QStringLiteral(", Diff: ")
                                                 + d.task.RaspisStringSmall);
    EXPECT_EQ(vtTasksGetText(*node(timed), tcSchedule), node(timed)->task.RaspisString);
    EXPECT_EQ(vtTasksGetText(*node(plain), tcSchedule), None_st);
    EXPECT_EQ(vtTasksGetText(*node(plain), tcBackupType), QString());
    EXPECT_EQ(vtTasksGetText(*node(sync), tcBackupsMade), QString());
    // Group pictures, last-run pictures.
    EXPECT_EQ(vtTasksGetImageIndexEx(tree_, *node(plain), tcName), 0);
    EXPECT_EQ(vtTasksGetImageIndexEx(tree_, *node(offGroup), tcName), 52);
    // This task has no last run stored, and 11 is the picture for that; the disabled task has one
    // and must get a different picture.
    EXPECT_EQ(vtTasksGetImageIndexEx(tree_, a, tcLastRun), 11);
    EXPECT_NE(vtTasksGetImageIndexEx(tree_, *node(off), tcLastRun), 11);
    // Bold groups (schedule column only when scheduled), grey disabled rows unless focused.
    EXPECT_TRUE(vtTasksPaintText(*node(plain), tcName, false).bold);
    EXPECT_FALSE(vtTasksPaintText(*node(plain), tcSchedule, false).bold);
    EXPECT_TRUE(vtTasksPaintText(*node(timed), tcSchedule, false).bold);
    EXPECT_EQ(vtTasksPaintText(*node(off), tcName, false).rgb, 0x909090u);
    // Focus takes the grey away, so the row falls back to the default text colour.
    EXPECT_FALSE(vtTasksPaintText(*node(off), tcName, true).coloured);
    EXPECT_FALSE(vtTasksPaintText(a, tcName, false).coloured);

    // The running task: its animation frame, or the pause picture.
    dm_->CurTask_inBSThread = inPlain;
    dm_->AnimationFrame = 3;
    // The rebuild picks up the running task: it sets RunningNode and takes the check box off that
    // row.
    rebuild();
    EXPECT_EQ(tree_.RunningNode(), node(inPlain));
    EXPECT_EQ(node(inPlain)->checkType, TVTNode::NoCheck);
    EXPECT_EQ(tree_.data(tree_.IndexOf(node(inPlain)), VTAnimationFrameRole).toInt(), 3);
    // No rebuild follows: the pause picture must appear because the model looks at the flag each
    // time it is asked for data.
    dm_->IsPausedNow = true;
    EXPECT_EQ(tree_.data(tree_.IndexOf(node(inPlain)), VTImageIndexRole).toInt(), 49);
    // While paused the frame role is empty, so the still picture and the animation are never
    // offered together.
    EXPECT_FALSE(tree_.data(tree_.IndexOf(node(inPlain)), VTAnimationFrameRole).isValid());
}

TEST_F(TaskListsTest, HintsShowCutTextsAndTheFullLists)
{
    const int group = AddGroup(cn_.get(), QStringLiteral("G"));
    // Two stored destinations, each a FullPath and an AccessParam line. The hint must list just
    // the paths, one to a row.
    const int task = AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("task")}, {QStringLiteral("parent_id"), group},
                                         {QStringLiteral("StoragePaths"), QStringLiteral("FullPath=D:\\one\r\nAccessParam=\r\nFullPath=E:\\two\r\nAccessParam=\r\n")}});
    rebuild();
    const TTaskNode &t = *node(task);
    struct Case {
        int column, textWidth, columnWidth, dpi;
        QString hint;
    };
    // Taken from the node so the test does not depend on the display language; the check for
    // emptiness keeps the expected hint from being a lone blank.
    const QString type = t.task.BackupType_st;
    ASSERT_FALSE(type.isEmpty());
    // The name column at 96 dpi needs 100 + 6 + 26 + 22 + 22 = 176 pixels: at 176 there is no
    // hint, at 175 there is. At 144 dpi the extras grow by half (6 to 9, 26 to 39, 22 to 33),
    // giving 214. The destinations row has ample width and still gets a hint, since that column
    // shows its full list regardless of fit.
    const QList<Case> cases = {
        {tcBackupType, 100, 106, 96, QString()},                   // fits with its 6 pixels
        {tcBackupType, 100, 105, 96, type + QLatin1Char(' ')},     // one pixel short: the text and a blank
        {tcName, 100, 100 + 6 + 26 + 22 + 22, 96, QString()},     // a group's task: three icons' room
        {tcName, 100, 100 + 6 + 26 + 22 + 21, 96, QStringLiteral("1. task ")},
        {tcName, 100, 100 + 9 + 39 + 33 + 33, 144, QString()},    // scaled to the screen
        {tcDestinations, 10, 1000, 96, QStringLiteral("D:\\one \r\nE:\\two ")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vtTasksGetHint(t, c.column, c.textWidth, c.columnWidth, c.dpi), c.hint) << c.column << " " << c.columnWidth;
}

TEST_F(TaskListsTest, CheckRulesAndCtrlA)
{
    const int g = AddGroup(cn_.get(), QStringLiteral("G"));
    const int t1 = AddTask(cn_.get(), {{QStringLiteral("parent_id"), g}});
    const int t2 = AddTask(cn_.get(), {{QStringLiteral("parent_id"), g}});
    // The group sits at index 0 and the four top-level tasks at 1 to 4; the expected states at the
    // end rely on this order.
    QList<int> top{g};
    for (int i = 0; i < 4; ++i)
        top << AddTask(cn_.get());
    rebuild();

    // Checking a group unchecks its tasks; a task of a checked group unchecks the group.
    tree_.SetCheckState(node(t1), Qt::Checked);
    tree_.SetCheckState(node(t2), Qt::Checked);
    // Even with both of its tasks checked the group is only partially checked. A full check on the
    // group is a separate choice that excludes checks on its tasks.
    EXPECT_EQ(tree_.data(tree_.IndexOf(node(g)), Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
    tree_.SetCheckState(node(g), Qt::Checked);
    EXPECT_FALSE(node(t1)->IsChecked());
    EXPECT_FALSE(node(t2)->IsChecked());
    tree_.SetCheckState(node(t1), Qt::Checked);
    EXPECT_FALSE(node(g)->IsChecked());
    // One checked node alone is focused and selected.
    EXPECT_EQ(tree_.FocusedNode(), node(t1));
    EXPECT_TRUE(node(t1)->selected);
    // A change of check marks has to tell the window, which gets this message through the
    // fixture's recorder.
    EXPECT_TRUE(window_.Received().contains(MESS_SetTaskActions));

    // Ctrl+A with two of five top-level nodes checked: exactly those two unchecked.
    tree_.SetCheckState(node(t1), Qt::Unchecked);
    tree_.SetCheckState(node(top[1]), Qt::Checked);
    tree_.SetCheckState(node(top[3]), Qt::Checked);
    EXPECT_TRUE(vtTasksKeyDown(tree_, Qt::Key_A, Qt::ControlModifier, {}));
    QList<bool> states;
    for (int id : top)
        states << node(id)->IsChecked();
    // Positions 1 and 3 were checked before and are now clear, while 0, 2 and 4 have become
    // checked. With a partial selection Ctrl+A turns the marks round and does not check
    // everything.
    EXPECT_EQ(states, (QList<bool>{true, false, true, false, true}));
}

TEST_F(TaskListsTest, MovesAndDropsKeepTheStoredOrder)
{
    const int g1 = AddGroup(cn_.get(), QStringLiteral("G1"));
    const int a = AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("a")}, {QStringLiteral("parent_id"), g1}});
    const int b = AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("b")}, {QStringLiteral("parent_id"), g1}});
    const int g2 = AddGroup(cn_.get(), QStringLiteral("G2"));
    const int c = AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("c")}});
    const int d = AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("d")}});
    rebuild();
    // One "id:sort:parent" text per row, taken before the refused moves, so it shows whether one
    // of them wrote to the catalogue.
    const QStringList before = storedOrder();

    // Nothing to move: the first of a group up, no focus at all.
    EXPECT_FALSE(MoveTaskUpDown(tree_, true));
    tree_.SetFocusedNode(node(a));
    EXPECT_FALSE(MoveTaskUpDown(tree_, true));

    // Refused drops change nothing.
    struct Refused {
        int dragged, target;
        TDropMode mode;
    };
    // Each pair is tried by three routes: the drag-over rule, the model's canDrop and the drop
    // itself. Row -1 with a valid index means "on this item" to Qt, so Above and Below reach only
    // the first route; the other two treat every pair as a drop onto the target.
    for (const Refused &r : QList<Refused>{{g2, c, TDropMode::OnNode},   // a group onto a task
                                           {g2, a, TDropMode::Above},    // a group beside a group's task
                                           {a, g1, TDropMode::OnNode},   // a task onto its own group
                                           {d, c, TDropMode::OnNode},    // onto the previous task: no change
                                           {d, c, TDropMode::Below},
                                           {c, c, TDropMode::Above}}) {
        EXPECT_FALSE(vtTasksDragOver(tree_, node(r.dragged), node(r.target), r.mode)) << r.dragged << "->" << r.target;
        std::unique_ptr<QMimeData> mime(dragOf(tree_, node(r.dragged)));
        const QModelIndex targetIndex = tree_.IndexOf(node(r.target));
        EXPECT_FALSE(tree_.canDropMimeData(mime.get(), Qt::MoveAction, -1, 0, targetIndex));
        // A drop made without asking first (from code) moves nothing either.
        EXPECT_FALSE(tree_.dropMimeData(mime.get(), Qt::MoveAction, -1, 0, targetIndex));
    }
    // The same between rows: G2 in its group's tasks (between a and b), and
    // among the top tasks (between c and d).
    const QStringList shownBefore = shown();
    // Parent 0 stands for the top level, which Qt writes as an invalid index.
    struct Between {
        int parent, row;
    };
    // The row is the one the drop would land before. Row 1 in G1 lies between a and b; at the top
    // level the rows are G1, G2, c, d, so row 3 lies between c and d.
    for (const Between &r : QList<Between>{{g1, 1}, {0, 3}}) {
        std::unique_ptr<QMimeData> mime(dragOf(tree_, node(g2)));
        const QModelIndex parent = r.parent ? tree_.IndexOf(node(r.parent)) : QModelIndex();
        EXPECT_FALSE(tree_.canDropMimeData(mime.get(), Qt::MoveAction, r.row, 0, parent)) << r.parent << ":" << r.row;
        EXPECT_FALSE(tree_.dropMimeData(mime.get(), Qt::MoveAction, r.row, 0, parent)) << r.parent << ":" << r.row;
    }
    EXPECT_EQ(shown(), shownBefore);
    // Compared with the order taken at the start, so this covers both the drops onto nodes and the
    // drops between rows.
    EXPECT_EQ(storedOrder(), before);

    // A task dropped onto another group becomes its last task (through the model's drop).
    std::unique_ptr<QMimeData> mime(dragOf(tree_, node(c)));
    tree_.dropMimeData(mime.get(), Qt::MoveAction, -1, 0, tree_.IndexOf(node(g1)));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("G1"), QStringLiteral("  a"), QStringLiteral("  b"), QStringLiteral("  c"),
                                    QStringLiteral("G2"), QStringLiteral("d")}));
    // The receiving group opens, so the dropped task can be seen.
    EXPECT_TRUE(node(g1)->expanded);
    // d between a and b (above b), then b out of the group, then a down, then G2 above G1.
    vtTasksDragDrop(tree_, node(d), node(b), TDropMode::Above);
    tree_.SetFocusedNode(node(b));
    // G1 held a, d, b, c; taking b out leaves a, d, c, and b becomes a top-level task.
    ExcludeFromGroup(tree_);
    tree_.SetFocusedNode(node(a));
    // a changes places with d, which gives d, a, c.
    EXPECT_TRUE(MoveTaskUpDown(tree_, false));
    EXPECT_TRUE(vtTasksDragOver(tree_, node(g2), node(g1), TDropMode::Above));
    vtTasksDragDrop(tree_, node(g2), node(g1), TDropMode::Above);
    tree_.SetFocusedNode(node(d));
    // d leaves G1 for the empty G2, so G1 ends with a, c and G2 with d alone.
    MoveTaskToGroup(tree_, g2);

    const QStringList expectedTree{QStringLiteral("G2"), QStringLiteral("  d"), QStringLiteral("G1"), QStringLiteral("  a"),
                                   QStringLiteral("  c"), QStringLiteral("b")};
    EXPECT_EQ(shown(), expectedTree);
    auto row = [](int id, int sort, int parent) { return QStringLiteral("%1:%2:%3").arg(id).arg(sort).arg(parent); };
    // Rows come in id order, not tree order. Sort numbers start at 1 under each parent: G2, G1, b
    // are 1, 2, 3 at the top, a and c are 1 and 2 in G1, and d is 1 in G2. Parent -1 marks the top
    // level.
    EXPECT_EQ(storedOrder(), (QStringList{row(g1, 2, -1), row(a, 1, g1), row(b, 3, -1), row(g2, 1, -1), row(c, 2, g1),
                                          row(d, 1, g2)}));
    // The tree built again from the catalogue shows the same.
    rebuild();
    // Guards against a tree that looks right only in memory: the same picture has to come out of
    // the stored sort and parent values.
    EXPECT_EQ(shown(), expectedTree);
    EXPECT_TRUE(window_.Received().contains(MESS_TaskFocusChanged));
}

TEST_F(TaskListsTest, APositionWriteBlockedByAnotherProgramShowsItsErrorAndTheStoredOrder)
{
    const int a = AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("a")}});
    AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("b")}});
    rebuild();
    const QStringList before = storedOrder();

    auto second = OpenTestCatalogue(dbPath());
    // BEGIN IMMEDIATE takes SQLite's write lock at once, so a write from the tree's own connection
    // has to fail. The update matches no row, so the second connection changes nothing itself.
    second->ExecSQL(QStringLiteral("BEGIN IMMEDIATE; UPDATE Ini SET value=value WHERE 0;"));
    // Must exist before the move, which shows its error box while it runs.
    BoxRecorder boxes;
    tree_.SetFocusedNode(node(a));
    // The result is true although the write fails: it says there was a move to try, and the
    // failure is reported by the box alone.
    EXPECT_TRUE(MoveTaskUpDown(tree_, false));
    second->ExecSQL(QStringLiteral("ROLLBACK;"));

    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Error);
    EXPECT_TRUE(boxes.boxes[0].text.contains(QStringLiteral("[9370]"))) << boxes.boxes[0].text.toStdString();
    // The tree must not keep the move that could not be stored; it goes back to a, b.
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(storedOrder(), before);
}

TEST_F(TaskListsTest, SearchLooksInNamesAndStoredSourcesButNeverInGroups)
{
    // The group's name contains the search text and it comes first in the tree, so the search
    // would stop here if groups counted.
    const int g = AddGroup(cn_.get(), QStringLiteral("Photos group"));
    AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("Mail")}, {QStringLiteral("parent_id"), g}});
    // Matches through its stored path alone, and in capitals, which also shows that case is
    // ignored.
    const int bySource = AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("Docs")},
                                             {QStringLiteral("SourceData"), QStringLiteral("FullPath=C:\\Users\\PHOTOS\r\n")}});
    const int byName = AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("Old photos")}});
    rebuild();

    {
        SearchAnswer answer(QStringLiteral("Photos"));
        EXPECT_TRUE(vtTasksKeyDown(tree_, Qt::Key_F, Qt::ControlModifier, {}));
        EXPECT_EQ(tree_.FocusedNode(), node(bySource));
        // A successful search opens the input box and nothing more.
        ASSERT_EQ(answer.boxes.size(), 1);
        EXPECT_EQ(answer.boxes[0].kind, BoxKind::Input);
    }
    {
        // In a block of its own, after the answering handler is gone, so each box opened from here
        // on is recorded by this object.
        BoxRecorder boxes;
        // With true the search goes on behind the focused node with the text used before. The
        // single box counted below comes from the second call, so this one asked nothing.
        FindTaskInTree(tree_, true);
        EXPECT_EQ(tree_.FocusedNode(), node(byName));
        FindTaskInTree(tree_, true);
        // Without a further match the focus stays on the last hit.
        EXPECT_EQ(tree_.FocusedNode(), node(byName));
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_TRUE(boxes.boxes[0].text.startsWith(QStringLiteral("[841]")));
        EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("[170]Готово"));
    }
    SearchAnswer nothing(QStringLiteral("zzz"));
    FindTaskInTree(tree_, false);
    // With false the search asks again: the first box is the question, the second the message that
    // nothing was found.
    ASSERT_EQ(nothing.boxes.size(), 2);
    EXPECT_TRUE(nothing.boxes[1].text.contains(QStringLiteral("[843]")));
}

TEST_F(TaskListsTest, FocusChangeRefreshesThePagesInTheActivePagesOrder)
{
    const int g = AddGroup(cn_.get(), QStringLiteral("G"));
    const int task = AddTask(cn_.get(), {{QStringLiteral("parent_id"), g}, {QStringLiteral("BackupType"), bkIncremental}});
    const int sync = AddTask(cn_.get(), {{QStringLiteral("BackupType"), bkSync}});
    rebuild();
    HostRecorder host;
    const int TT = int(TaskPage::TimeTable), BK = int(TaskPage::Backups), LG = int(TaskPage::Log);

    struct Case {
        int id;
        TaskPage last;
        QList<int> order;
    };
    // The last chosen page is refreshed first and the others follow in the order time table,
    // backups, log. With Log chosen, a task gives log, time table, backups; a group has no backups
    // page, so it gives log, time table.
    for (const Case &c : QList<Case>{{task, TaskPage::TimeTable, {TT, BK, LG}},
                                     {sync, TaskPage::Backups, {BK, TT, LG}},
                                     {task, TaskPage::Log, {LG, TT, BK}},
                                     {g, TaskPage::Log, {LG, TT}},
                                     {g, TaskPage::TimeTable, {TT, LG}}}) {
        host.refreshed.clear();
        host.taskPage = host.groupPage = c.last;
        // A node whose id equals LastFocusedId is not read again. The last two cases focus the
        // same group, so without this reset the second would refresh nothing.
        tree_.LastFocusedId = 0;
        tree_.SetFocusedNode(node(c.id));
        vtTasksFocusChanged(tree_, host);
        EXPECT_EQ(host.refreshed, c.order) << c.id;
        EXPECT_EQ(int(host.active), c.order.first());
        EXPECT_TRUE(host.pagesVisible);
        EXPECT_EQ(host.backupsTab, c.id != g);
    }
    // The same node again reads nothing; the check button only for copies.
    host.refreshed.clear();
    // The loop's last call left LastFocusedId on this group, so the call returns without asking
    // for a page.
    vtTasksFocusChanged(tree_, host);
    EXPECT_TRUE(host.refreshed.isEmpty());
    tree_.SetFocusedNode(node(sync));
    vtTasksFocusChanged(tree_, host);
    EXPECT_FALSE(host.checkButton);
    EXPECT_EQ(tree_.FocusedBackupType, bkSync);

    // The running task: cancel state and the pause item.
    dm_->CurTask_inBSThread = sync;
    // The sync task was focused just before; without the reset the change of the running task
    // would go unnoticed.
    tree_.LastFocusedId = 0;
    vtTasksFocusChanged(tree_, host);
    EXPECT_TRUE(host.run.cancelState);
    EXPECT_EQ(host.run.buttonImage, 9);
    EXPECT_EQ(host.run.itemImage, 5);
    EXPECT_TRUE(host.menu.pauseItemEnabled);

    // Nothing focused: pages hidden, run state, the pause item off.
    tree_.SetFocusedNode(nullptr);
    vtTasksFocusChanged(tree_, host);
    EXPECT_FALSE(host.pagesVisible);
    // The sync task still counts as running here. The button follows the focused node, so with no
    // focus it returns to the run state and picture 5.
    EXPECT_FALSE(host.run.cancelState);
    EXPECT_EQ(host.run.buttonImage, 5);
    EXPECT_FALSE(host.menu.pauseItemEnabled);
    EXPECT_FALSE(host.menu.enableItemEnabled);
    EXPECT_EQ(tree_.LastFocusedId, 0);
}

TEST_F(TaskListsTest, F5RebuildsWithoutFocusAndTheTraySubmenuFollowsTheTopLevel)
{
    const int g = AddGroup(cn_.get(), QStringLiteral("G"));
    const int inG = AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("t")}, {QStringLiteral("parent_id"), g}});
    const int empty = AddGroup(cn_.get(), QStringLiteral("Empty"));
    rebuild();
    // Added after the build, so the tree does not know it until F5 reads the catalogue again.
    AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("new")}});

    EXPECT_TRUE(vtTasksKeyDown(tree_, Qt::Key_F5, {}, {}));
    // G, Empty and the new task; this first F5 runs with no node focused.
    EXPECT_EQ(tree_.TopCount(), 3);
    // Drops earlier messages, so the one checked below must come from the second F5.
    window_.Clear();
    tree_.SetFocusedNode(node(inG));
    // Set by hand, as a focus change would leave it. F5 has to bring it back to 0, or the focused
    // task would be taken as already read and its pages would keep old data.
    tree_.LastFocusedId = inG;
    EXPECT_TRUE(vtTasksKeyDown(tree_, Qt::Key_F5, {}, {}));
    EXPECT_EQ(tree_.LastFocusedId, 0);
    EXPECT_TRUE(window_.Received().contains(MESS_TaskFocusChanged));

    const QList<TTrayTaskItem> items = TasksSubItemsInTray(tree_);
    // One entry per top-level node; the task inside G is found in that entry's own list.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].name, QStringLiteral("task%1").arg(g));
    EXPECT_EQ(items[0].image, 0);
    ASSERT_EQ(items[0].items.size(), 1);
    EXPECT_EQ(items[0].items[0].tag, inG);
    EXPECT_EQ(items[0].items[0].image, -1);
    EXPECT_EQ(items[1].tag, empty);
    // A group without tasks has nothing to start, so its entry stays in the menu but is disabled.
    EXPECT_FALSE(items[1].enabled);
    EXPECT_EQ(items[2].caption, QStringLiteral("new"));
    EXPECT_TRUE(items[2].enabled);
}
