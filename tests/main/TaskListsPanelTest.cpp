// The main window's task tree and the focused task's pages on a real
// catalogue, driven through the views as a user drives them (offscreen).
#include "support/CatalogueBuilder.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "support/TestShots.h"

#include "catalogue/engine/BlobText.h"
#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/stores/ColumnLists.h"
#include "catalogue/startup/DataModule.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/stores/TimeTableStore.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/stored/CatalogueCodes.h"
#include "main/MainFrm.h"
#include "main/TaskListsPanel.h"
#include "restore/RelocatedPlaces.h"
#include "restore/ui/SearchBackupFrm.h"
#include "support/BoxRecorder.h"
#include "support/ModalDriver.h"
#include "ui/TrayTaskMenu.h"

#include <QAction>
#include <QDropEvent>
#include <QMimeData>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QHeaderView>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Drives the main window's lists over a temporary catalogue. A test first adds its groups, tasks,
// logs and backups, then calls open(), which creates the window, connects the task model to the
// catalogue and builds the tree. From there it acts mainly through the views (current row, keys,
// drops, buttons) and checks the pages, the stored parameters or the catalogue itself. Connection,
// parameters, data module and retry settings are process-wide, so SetUp and TearDown put them in
// place and take them away around each test.
class TaskListsPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installation_ = std::make_unique<TestInstallation>(dir_);
        // A lookup that finds no row pauses before it gives up or retries; one millisecond keeps
        // such lookups from slowing the tests.
        CatalogueRetrySettings().lookupNotFoundPauseMs = 1;
        cn_ = MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        GV.cnSQLite = cn_.get();
        // Parameters are process-wide, so leftovers of an earlier test are dropped before this
        // catalogue's own are loaded.
        ClearParams();
        LoadParams(cn_.get());
        ASSERT_TRUE(GetFieldListWithoutBLOB_AllTables(cn_.get()));
        SetDM(&dm_);
    }
    // The window goes first because its task model holds hooks that reach into qrTasks_ and cn_;
    // the query then goes before its connection.
    void TearDown() override
    {
        window_.reset();
        SetDM(nullptr);
        qrTasks_.reset();
        GV.cnSQLite = nullptr;
        cn_.reset();
        ClearParams();
        CatalogueRetrySettings() = CatalogueRetries{};
        installation_.reset();
    }
    // Call it after adding the rows the tree should show. The returned panel belongs to window_
    // and is gone after TearDown or another open().
    TTaskListsPanel *open()
    {
        window_ = std::make_unique<TMainFormSmt>();
        TTaskListsPanel *p = window_->Lists();
        // Both hooks have to be set before RebuildTree, which gets the tasks through them.
        p->tasks->Env.tasks = [this] { return qrTasks_.get(); };
        p->tasks->Env.requeryTasks = [this] { ReadTaskQuery(cn_.get(), qrTasks_); };
        p->RebuildTree();
        window_->resize(900, 600);
        window_->show();
        return p;
    }
    // Looks the index up afresh on each call, since a rebuild or a move makes earlier indexes
    // invalid.
    QModelIndex indexOf(TTaskListsPanel *p, int id) { return p->tasks->IndexOf(FindTaskNodeById(*p->tasks, id)); }

    TestDir dir_;
    std::unique_ptr<TestInstallation> installation_;
    std::unique_ptr<TSQLiteConnection> cn_;
    std::unique_ptr<TSQLiteQuery> qrTasks_;
    TDM dm_;
    std::unique_ptr<TMainFormSmt> window_;
};

} // namespace

TEST_F(TaskListsPanelTest, FocusingATaskFillsItsPagesAndAGroupHidesTheBackups)
{
    const int group = AddGroup(cn_.get(), QStringLiteral("Nightly"));
    AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("Mail")}, {QStringLiteral("parent_id"), group}});
    const int docs = AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("Documents")}});
    AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("Photos")}});
    const int log = AddLog(cn_.get(), docs, QStringLiteral("Info: 3 files copied\r\nError: one file skipped"));
    // The two backups get the creation values 46000 and 46001 and share one log row.
    for (int i = 0; i < 2; ++i)
        AddBackup(cn_.get(), docs, {{QStringLiteral("log_id"), log}, {QStringLiteral("dtCreate"), 46000.0 + i}});
    TTaskListsPanel *p = open();

    // The count covers top-level rows: the group, Documents and Photos. Mail sits inside the group
    // and is not counted.
    EXPECT_EQ(p->tasks->rowCount(), 3);
    // No task focused: the details panel keeps its room and shows its caption.
    EXPECT_FALSE(p->pg->isVisible());
    EXPECT_TRUE(p->lblEmpty->isVisible());
    // Comparing just the bracketed number leaves the wording of the caption free to change.
    EXPECT_TRUE(p->lblEmpty->text().startsWith(QStringLiteral("[71]")));
    EXPECT_GT(p->pnlEmpty->height(), 0);
    // Setting the view's current index also selects the row, so the panel reacts as it does to a
    // user's choice.
    p->vtTasks->setCurrentIndex(indexOf(p, docs));
    EXPECT_TRUE(p->pg->isVisible());
    EXPECT_FALSE(p->lblEmpty->isVisible());
    EXPECT_EQ(p->pg->currentWidget(), p->tsTimeTable);
    EXPECT_EQ(p->JvPagesTimeTable->currentWidget()->objectName(), QStringLiteral("JvPageTimeTable"));
    EXPECT_EQ(p->vtBackups->model()->rowCount(), 2);
    EXPECT_TRUE(p->pnlBackupsCount->text().startsWith(QStringLiteral("[69]")));
    EXPECT_EQ(p->JvPagesCheckBackups->currentWidget(), p->JvCheckBackupPage0);
    EXPECT_EQ(p->vtLog->model()->rowCount(), 1);
    EXPECT_TRUE(p->memLog->toPlainText().contains(QStringLiteral("Error: one file skipped")));
    // The log row has to be selected without any action in the log list.
    EXPECT_EQ(p->vtLog->selectionModel()->selectedRows().size(), 1);
    EXPECT_FALSE(p->RunButtonLook.cancelState);
    EXPECT_TRUE(p->TaskMenuState.enableItemEnabled);

    p->pg->setCurrentWidget(p->tsBackups);
    // A small window still shows a few rows of the details.
    window_->resize(900, 620);
    // A resize may leave layout work queued; delivering just those events settles the sizes
    // without running the whole event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_GE(p->vtBackups->viewport()->height(), 3 * 24);
    // Every list opens with columns that show their captions, the last one taking the rest.
    for (QTreeView *list : {p->vtTasks, p->vtBackups}) {
        SCOPED_TRACE(list->objectName().toStdString());
        EXPECT_TRUE(list->header()->stretchLastSection());
        for (int c = 0; c < list->header()->count(); ++c) {
            // A hidden column reports a width of 0 and would fail the comparison with its
            // caption's width.
            if (!list->header()->isSectionHidden(c)) {
                EXPECT_GE(list->header()->sectionSize(c), list->header()->sectionSizeHint(c)) << "column " << c;
            }
        }
    }
    EXPECT_TRUE(SaveTestShot(window_.get(), QStringLiteral("MainFormSmt")));

    p->vtTasks->setCurrentIndex(indexOf(p, group));
    EXPECT_FALSE(p->pg->isTabVisible(p->pg->indexOf(p->tsBackups)));
    // The log row of the task focused before must be gone, not merely hidden.
    EXPECT_EQ(p->vtLog->model()->rowCount(), 0);
    EXPECT_TRUE(p->pnlLog->text().startsWith(QStringLiteral("[772]")));
    EXPECT_FALSE(p->memLog->isVisible());

    p->vtTasks->setCurrentIndex(QModelIndex());
    EXPECT_TRUE(p->lblEmpty->isVisible());
    EXPECT_FALSE(p->pg->isVisible());

    // The user clears the selection (Ctrl+click on the row): the row stays
    // current, but no task is chosen any more.
    p->vtTasks->setCurrentIndex(indexOf(p, docs));
    EXPECT_TRUE(p->pg->isVisible());
    window_->activateWindow();
    // Activation and keyboard focus arrive from the window system later, so both are waited for
    // before the selection is cleared.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    p->vtTasks->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p->vtTasks->hasFocus(); }, 5000));
    // clearSelection leaves the current row as it is, so a panel that followed just the current
    // row would miss this change.
    p->vtTasks->selectionModel()->clearSelection();
    EXPECT_TRUE(p->lblEmpty->isVisible());
    EXPECT_FALSE(p->pg->isVisible());
}

TEST_F(TaskListsPanelTest, ExpandingAGroupAndKeysThroughTheView)
{
    const int group = AddGroup(cn_.get(), QStringLiteral("Nightly"));
    const int mail = AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("Mail")}, {QStringLiteral("parent_id"), group}});
    const int docs = AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("Documents")}});
    TTaskListsPanel *p = open();

    p->vtTasks->expand(indexOf(p, group));
    // The parameter holds the id of the expanded group, and collapsing the last expanded group
    // leaves it empty.
    EXPECT_EQ(GetParam(QStringLiteral("ExpandedGroups"), QString()), QStringLiteral("%1").arg(group));
    p->vtTasks->collapse(indexOf(p, group));
    EXPECT_EQ(GetParam(QStringLiteral("ExpandedGroups"), QString()), QString());

    // Ctrl+A in the tree checks every top-level node; a rebuild keeps the stored expansion.
    p->vtTasks->setFocus();
    QTest::keyClick(p->vtTasks, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(p->tasks->data(indexOf(p, group), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(p->tasks->data(indexOf(p, docs), Qt::CheckStateRole).toInt(), int(Qt::Checked));

    // A task moved into the group by the model shows there, numbered, and the group opens.
    p->vtTasks->setCurrentIndex(indexOf(p, docs));
    // The call names the target group but no task: it moves the focused one, which is why docs is
    // made current first.
    MoveTaskToGroup(*p->tasks, group);
    EXPECT_TRUE(p->vtTasks->isExpanded(indexOf(p, group)));
    EXPECT_EQ(indexOf(p, docs).parent(), indexOf(p, group));
    // Mail was in the group already and keeps number 1; the moved task is appended and becomes
    // number 2.
    EXPECT_EQ(p->tasks->data(indexOf(p, docs)).toString(), QStringLiteral("2. Documents"));
    EXPECT_EQ(p->tasks->data(indexOf(p, mail)).toString(), QStringLiteral("1. Mail"));

    // The tray's run submenu: the group with its two tasks.
    QMenu tray;
    QList<int> runs;
    SetTasksSubItemsInTray(*p->tasks, &tray, [&runs](int id) { runs << id; });
    // After the move no task is left at the top level, so the group is the tray menu's single
    // entry.
    ASSERT_EQ(tray.actions().size(), 1);
    QMenu *groupMenu = tray.actions()[0]->menu();
    ASSERT_NE(groupMenu, nullptr);
    EXPECT_EQ(groupMenu->objectName(), QStringLiteral("task%1").arg(group));
    ASSERT_EQ(groupMenu->actions().size(), 2);
    // The submenu follows the tree's order, so entry 1 is Documents and its id must reach the
    // callback.
    groupMenu->actions()[1]->trigger();
    EXPECT_EQ(runs, (QList<int>{docs}));
    EXPECT_TRUE(tray.isEnabled());
}

// Drops between rows of the real view, a mouse's drag-move and drop at the
// upper or lower edge of a row: each follows the drop rules, whichever of
// the two rows beside the gap the view names.
TEST_F(TaskListsPanelTest, DropsBetweenRowsFollowTheRules)
{
    const int g1 = AddGroup(cn_.get(), QStringLiteral("G1"));
    const int a = AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("a")}, {QStringLiteral("parent_id"), g1}});
    const int g2 = AddGroup(cn_.get(), QStringLiteral("G2"));
    const int t = AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("T")}});
    TTaskListsPanel *p = open();
    // The view checks that a drag comes from itself only while a real drag
    // runs; the events sent here have no source.
    p->vtTasks->setDragDropMode(QAbstractItemView::DragDrop);
    // Puts the rows back to G1 with its task a, then G2, then T, so each case starts alike. The
    // updates bypass the model, hence the rebuild. G1 is expanded because a row inside a collapsed
    // group has no rectangle to drop on.
    const auto reset = [&] {
        int sort = 0;
        for (int id : {g1, g2, t})
            RunSQLite(cn_.get(), QStringLiteral("UPDATE Tasks SET sort=%1, parent_id=-1 WHERE id=%2").arg(++sort).arg(id), true,
                      false);
        RunSQLite(cn_.get(), QStringLiteral("UPDATE Tasks SET sort=1, parent_id=%1 WHERE id=%2").arg(g1).arg(a), true, false);
        p->RebuildTree();
        p->vtTasks->expand(indexOf(p, g1));
    };
    // Lists the nodes in tree order with grouped tasks indented by two blanks; the starting state
    // reads "G1,  a,G2,T".
    const auto shown = [&] {
        QStringList names;
        for (TVTNode *n = p->tasks->GetFirst(); n; n = p->tasks->GetNext(n)) {
            const TTask &task = TTasksModel::TaskNode(n)->task;
            names << (task.parent_id == -1 ? QString() : QStringLiteral("  ")) + task.name;
        }
        return names.join(QLatin1Char(','));
    };
    // The first two cases aim at one gap, once from the lower edge of G2 and once from the upper
    // edge of T, and must end alike. Moving G1 takes its task a along.
    const struct {
        const char *what;
        int dragged, row;
        bool upperEdge; // the upper edge of row, else its lower edge
        const char *after; // empty: refused, nothing moves
    } cases[] = {
        {"a group below the last group, a task following", g1, g2, false, "G2,G1,  a,T"},
        {"the same gap named by the task below it", g1, t, true, "G2,G1,  a,T"},
        {"a group above the first group", g2, g1, true, "G2,G1,  a,T"},
        {"a task between two groups", t, g2, true, "G1,  a,T,G2"},
        {"a task above a group's task", t, a, true, "G1,  T,  a,G2"},
        {"a group beside a group's task", g2, a, true, ""},
        {"a group just above the task after it: no change", g2, t, true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        const QString before = shown();
        // The rectangle is read after the reset, as the previous case may have moved the row.
        const QRect rect = p->vtTasks->visualRect(indexOf(p, c.row));
        // One pixel inside the edge still hits this row, yet close enough for the view to mean the
        // gap beside it and not the row itself.
        const QPoint at(rect.center().x(), c.upperEdge ? rect.top() + 1 : rect.bottom() - 1);
        // The model hands the mime data over to the caller, and the events just point to it, so it
        // has to outlive all three.
        std::unique_ptr<QMimeData> mime(p->tasks->mimeData({indexOf(p, c.dragged)}));
        // The view expects an enter before moves and a drop, and it handles them through its
        // viewport.
        QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(p->vtTasks->viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(p->vtTasks->viewport(), &move);
        EXPECT_EQ(move.isAccepted(), *c.after != 0);
        // The drop is sent even when the move was refused, so the drop itself has to leave the
        // rows alone too.
        QDropEvent drop(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(p->vtTasks->viewport(), &drop);
        EXPECT_EQ(shown(), *c.after ? QString::fromLatin1(c.after) : before);
    }
    SaveTestShot(window_.get(), QStringLiteral("MainFormSmt-task-drops"));
}

TEST_F(TaskListsPanelTest, PlannedRunsReadAgainWhileTheViewShowsTodaysRow)
{
    // The list is rebuilt under a view whose current row is one of the
    // nodes being freed: the view hears of the new focus after the rebuild.
    const QString daily = QStringLiteral(R"({"ByTime": {"ScheduleType": 2, "NDays": 1, "Times": [{"EvType": 2, "Time": "12:00"}]}})");
    QList<int> ids;
    // Two tasks let the focus alternate, and each change makes the panel read another task's runs.
    for (int i = 0; i < 2; ++i) {
        ids << AddTask(cn_.get(), {{QStringLiteral("IsScheduled"), 1}, {QStringLiteral("RaspisCode"), daily}});
        TTimeTable run;
        // The current time puts the run on today's row, and the weekday is derived from the same
        // value so that the two agree.
        run.dt = NowDT();
        run.EvType = 2;
        run.ThisBackupType = 1;
        run.Weekday = DayOfTheWeek(run.dt);
        // The run is stored twice, which gives today's row entries beneath it and so something to
        // expand.
        SaveTimeTable(cn_.get(), ids.last(), {run, run});
    }
    TTaskListsPanel *p = open();
    // Two rounds over two tasks give four focus changes; the first fills an empty list, the others
    // replace a list that has a current row.
    for (int round = 0; round < 2; ++round)
        for (int id : ids) {
            p->vtTasks->setCurrentIndex(indexOf(p, id));
            // An invalid index must stop the test here, as the checks below need a real row.
            ASSERT_TRUE(p->vtTimeTable->currentIndex().isValid());
            EXPECT_EQ(p->timeTable->NodeOf(p->vtTimeTable->currentIndex()), p->timeTable->FocusedNode());
            EXPECT_TRUE(p->vtTimeTable->isExpanded(p->vtTimeTable->currentIndex()));
        }
}

TEST_F(TaskListsPanelTest, UnreachableBackupsShowTheirPageWhoseButtonRepointsThemThroughTheSearch)
{
    const int docs = AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("Documents")}});
    QString text;
    TStoragePath gone;
    gone.FullPath = dir_.file(QStringLiteral("gone"));
    // Turns the host path into a drive path: /tmp/t/gone becomes C:\tmp\t\gone. The folder is not
    // created, so the place cannot be reached.
    gone.FullPath = QStringLiteral("C:") + gone.FullPath.replace(QLatin1Char('/'), QLatin1Char('\\'));
    PackStoragePaths({gone}, -1, text);
    AddBackup(cn_.get(), docs, {{QStringLiteral("StoragePaths"), text}});
    TTaskListsPanel *p = open();
    p->vtTasks->setCurrentIndex(indexOf(p, docs));
    p->pg->setCurrentWidget(p->tsBackups);

    BoxRecorder boxes;
    QCoreApplication::processEvents(); // the list's message enables the check
    p->bToolCheckBackupLocation->click();
    ASSERT_EQ(p->JvPagesCheckBackups->currentWidget(), p->JvCheckBackupPage1) << boxes.texts().join('|').toStdString();
    EXPECT_TRUE(p->btnDelFromList->isVisible());
    EXPECT_EQ(p->btnSpecifyLocations->text(), QStringLiteral("[757]Указать расположение на диске"));
    EXPECT_TRUE(SaveTestShot(window_.get(), QStringLiteral("MainFormSmt-unreachable-backups")));

    // The button opens the search window over the unreachable place; the
    // folder it moved to is chosen and OK re-points it.
    QDir().mkpath(dir_.file(QStringLiteral("moved/gone")));
    TStoragePath movedTo;
    movedTo.FullPath = QStringLiteral("C:") + dir_.file(QStringLiteral("moved")).replace(QLatin1Char('/'), QLatin1Char('\\'));
    RegisterSearchBackupForm();
    // The choosers are process-wide, so a copy is kept to put back once the dialog has closed.
    const TSearchPlaceChoosers choosers = SearchPlaceChoosers();
    SearchPlaceChoosers().LocalFolder = [&](QWidget *, const TStoragePath &) { return std::optional(movedTo); };
    // This has to be arranged before the click further down, because the click does not return
    // until the modal window is closed.
    WhenModalShown<TSearchBackupForm>([&](TSearchBackupForm *form) {
        EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral("Расположение резервных копий")));
        // The search window takes its size from the main window: 900 by 600 would give 810 by 480.
        EXPECT_EQ(form->size(), QSize(int(0.9 * window_->width()), int(0.8 * window_->height())));
        EXPECT_EQ(form->Rows().size(), 1);
        // value(0) yields a default row when the list is empty, so a missing row fails the check
        // instead of crashing.
        EXPECT_EQ(form->Rows().value(0).fullpath, gone.FullPath);
        // The replaced chooser answers at once with the "moved" folder, so no folder dialog opens.
        form->ChoiceItem(ckLocal)->trigger();
        EXPECT_TRUE(form->Rows().value(0).IsAccessible);
        // After a failure the window is rejected, since OK might leave it open and the test would
        // hang.
        if (HasFailure())
            form->reject();
        else
            QTest::mouseClick(form->btnOK, Qt::LeftButton);
    });
    p->btnSpecifyLocations->click();
    // The replaced chooser refers to local variables of this test, so it must not stay installed
    // after the test returns.
    SearchPlaceChoosers() = choosers;
    SetSearchBackupFormOpener(nullptr);
    EXPECT_EQ(p->JvPagesCheckBackups->currentWidget(), p->JvCheckBackupPage0);
    std::unique_ptr<TSQLiteQuery> qr;
    // Reading the row directly shows that the new place was stored and not just displayed.
    RunSQLite(cn_.get(), QStringLiteral("SELECT StoragePaths FROM Backups"), true, qr, true, false);
    ASSERT_TRUE(qr && !qr->Eof());
    // The stored path is the chosen folder plus the name of the lost one, so it ends in
    // \moved\gone.
    EXPECT_TRUE(BLOB_to_TEXT(*qr, QStringLiteral("StoragePaths")).contains(movedTo.FullPath + QStringLiteral("\\gone")));
}
