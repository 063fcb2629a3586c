// The main window's task commands: which are enabled for the focused node,
// and that every action, toolbar button and menu item reaches what it
// stands for (the editor, the catalogue, the boxes, the modal windows, the
// browser and the file manager).
#include "MainWindowFixture.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "mainlists/TaskTree.h"
#include "foundation/files/FileManager.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/system/Launch.h"
#include "main/AboutFrm.h"
#include "main/MainTaskMenus.h"
#include "main/TaskActionsRules.h"
#include "platform/WindowMessages.h"
#include "restore/ui/GarbageFrm.h"
#include "support/ModalDriver.h"
#include "support/RecordedCalls.h"
#include "ui/ColumnsFrm.h"
#include "ui/ControlHelpers.h"
#include "ui/SettingsFrm.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>

namespace {

// Checks the enabling rules on plain facts first, then drives a real main window whose outside
// targets are replaced by recorders. Editor, queue, update and file manager calls land in calls_,
// browser addresses in the file record_, and message boxes in boxes_, with answers_ supplying the
// replies. Many commands only post their refresh, so a test focuses or triggers, delivers the
// posted events and then reads the actions or the catalogue. The launchers and GV are shared by
// the whole process, so what a test changes there has to be put back.
TEST(TaskActionsRulesTest, EnablingFollowsTheFocusedNode)
{
    const QList<TMoveTarget> groups{{5, QStringLiteral("A")}, {7, QStringLiteral("B")}};
    struct Case {
        const char *what;
        TTaskActionsFacts facts;
        // run edit del dup scan enable up down exclude submenus
        QString enabled;
        QList<TMoveTarget> targets;
        bool rebuild;
    };
    // Each case gets the same two groups, so differences in the expected targets come from the
    // focused node and its parent alone.
    auto facts = [&](TaskNodeKind kind, bool first, bool last, int parent, bool hasTasks, bool checked) {
        TTaskActionsFacts f;
        f.focused = kind;
        f.firstAmongSiblings = first;
        f.lastAmongSiblings = last;
        f.parentId = parent;
        f.groupHasTasks = hasTasks;
        f.anyChecked = checked;
        f.topGroups = groups;
        return f;
    };
    // Each digit stands for one command in the order given in Case. The middle task of group 5 has
    // all ten on, and its targets shrink to group 7 because its own group is left out. For a
    // group, delete needs it empty and run needs it filled, unless some node is ticked: then run
    // is on whatever has the focus.
    const QList<Case> cases{
        {"nothing focused", facts(TaskNodeKind::None, false, false, -1, false, false), "0000000000", {}, false},
        {"nothing focused, a node ticked", facts(TaskNodeKind::None, false, false, -1, false, true), "1000000000", {}, false},
        {"only task at the top", facts(TaskNodeKind::Task, true, true, -1, false, false), "1111110001", groups, true},
        {"middle task of group 5", facts(TaskNodeKind::Task, false, false, 5, false, false), "1111111111",
         {{7, QStringLiteral("B")}}, true},
        {"last task of group 7", facts(TaskNodeKind::Task, false, true, 7, false, false), "1111111011",
         {{5, QStringLiteral("A")}}, true},
        {"group with tasks", facts(TaskNodeKind::Group, true, false, -1, true, false), "1101010100", {}, false},
        {"empty group", facts(TaskNodeKind::Group, false, true, -1, false, false), "0111011000", {}, false},
        {"empty group, a node ticked", facts(TaskNodeKind::Group, false, true, -1, false, true), "1111011000", {}, false},
    };
    for (const Case &c : cases) {
        const TTaskActionsState s = TaskActionsFor(c.facts);
        QString got;
        // This order must match the column list in Case, since the position is the only link
        // between a flag and its expected digit.
        for (bool on : {s.run, s.edit, s.del, s.duplicate, s.scan, s.enableItem, s.moveUp, s.moveDown,
                        s.excludeFromGroup, s.moveToGroup})
            got += on ? QLatin1Char('1') : QLatin1Char('0');
        EXPECT_EQ(got, c.enabled) << c.what;
        EXPECT_EQ(s.rebuildMoveTargets, c.rebuild) << c.what;
        EXPECT_EQ(s.moveTargets, c.targets) << c.what;
    }
    // A task when the only group is its own: no target, the submenus stay off.
    TTaskActionsFacts own = facts(TaskNodeKind::Task, true, true, 5, false, false);
    // Removing the parent, 5, from this list leaves nothing to move to.
    own.topGroups = {{5, QStringLiteral("A")}};
    EXPECT_FALSE(TaskActionsFor(own).moveToGroup);
}

// Adds an empty group to the fixture's catalogue and puts recorders in place of the programs that
// the window would start.
class MainTaskMenusTest : public MainWindowFixture {
protected:
    // The group is added before a test opens the window, so the tree already holds it when a test
    // looks for it.
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        group_ = AddGroup(GV.cnSQLite, QStringLiteral("Archive"));
        LaunchProgramsRef().desktopOpener = RecordArgsProgram();
        // The recording program runs as a separate process and inherits these variables, which
        // tell it where to write and what to do.
        qputenv("VARNOK_RECORD_FILE", QFile::encodeName(record_));
        qputenv("VARNOK_RECORD_ACTION", "record");
        // The launcher belongs to the whole process, so a copy is kept for TearDown.
        savedLauncher_ = FileManagerLauncherRef();
        FileManagerLauncherRef().showItems = [this](const QStringList &uris) {
            calls_ << QStringLiteral("select ") + uris.join(QLatin1Char(' '));
            return 0;
        };
    }
    void TearDown() override
    {
        // Both launchers are put back before the fixture goes away; the showItems lambda holds
        // this and would otherwise point to a dead object in the next test.
        LaunchProgramsRef() = {};
        FileManagerLauncherRef() = savedLauncher_;
        qunsetenv("VARNOK_RECORD_FILE");
        qunsetenv("VARNOK_RECORD_ACTION");
        MainWindowFixture::TearDown();
    }
    // Opens the window and then replaces its callbacks, so these win over whatever was set while
    // opening. The editor entry is "editor id type page": a call with no page ends in a space, as
    // in "editor 0 1 ".
    TMainFormSmt &openRecorded()
    {
        TMainFormSmt &w = open();
        w.OpenEditor = [this](int id, int type, const QString &page) {
            calls_ << QStringLiteral("editor %1 %2 %3").arg(id).arg(type).arg(page);
        };
        w.OpenQueue = [this] { calls_ << QStringLiteral("queue"); };
        w.CheckUpdatesClick = [this] { calls_ << QStringLiteral("updates"); };
        return w;
    }
    // Moving the focus only posts the refresh of the commands. Delivering it here lets the caller
    // read the enabled states as soon as this returns.
    void focus(int id)
    {
        TTasksModel &tree = *window_->Lists()->tasks;
        tree.SetFocusedNode(FindTaskNodeById(tree, id), true);
        QCoreApplication::sendPostedEvents(); // the posted SetTaskActions
    }
    // A column of a task row as stored.
    QString stored(int id, const char *column)
    {
        // Reads the catalogue and not the tree, so it shows what a command really saved. The
        // column name is pasted into the SQL text and must be a plain literal from the test.
        std::unique_ptr<TSQLiteQuery> qr;
        if (!RunSQLite(GV.cnSQLite, QStringLiteral("SELECT %1 FROM Tasks WHERE id=%2").arg(QLatin1String(column)).arg(id),
                       true, qr, true, false))
            return QStringLiteral("<error>");
        return qr->FieldByName(QString::fromLatin1(column)).AsString();
    }
    QAction *action(const char *name) { return window_->findChild<QAction *>(QString::fromLatin1(name)); }
    // Labels have no click() of their own, so a press and a release are sent straight to the
    // widget. The release reports no button held, as Qt does once the last one is up.
    static void clickLabel(QWidget *label)
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(label, &press);
        QCoreApplication::sendEvent(label, &release);
    }
    // Gives an empty text while nothing is recorded. The recorder writes from another process, so
    // callers wait for the new entry first.
    QString lastBrowserAddress()
    {
        const QList<QStringList> calls = ReadRecordedCalls(record_);
        return calls.isEmpty() ? QString() : calls.last().join(QLatin1Char(' '));
    }

    // dir_ comes from the base class, which is constructed first, so it can be used in this
    // initialiser.
    const QString record_ = dir_.file(QStringLiteral("opened"));
    QStringList calls_;
    int group_ = 0;
    FileManagerLauncher savedLauncher_;
};

} // namespace

TEST_F(MainTaskMenusTest, EveryCommandReachesItsTarget)
{
    TMainFormSmt &w = openRecorded();
    TMainTaskMenus &m = *w.TaskMenus;
    w.show();
    focus(task_);
    SaveTestShot(&w, QStringLiteral("MainFormSmt-toolbar"));
    // Type 1 is a task and 0 a group. The trailing space belongs to the empty page name, and the
    // schedule label's row appends its page to it.
    const QString editorOnTask = QStringLiteral("editor %1 1 ").arg(task_);

    // Targets that the recorders see.
    struct Row {
        const char *what;
        std::function<void()> act;
        QString call;
    };
    const QList<Row> recorded{
        {"actEdit", [&] { m.actEdit->trigger(); }, editorOnTask},
        {"double click on the tree", [&] { emit w.Lists()->vtTasks->doubleClicked(w.Lists()->vtTasks->currentIndex()); },
         editorOnTask},
        {"new task item", [&] { m.ItemNewTask->trigger(); }, QStringLiteral("editor 0 1 ")},
        {"new group item", [&] { m.ItemNewGroup->trigger(); }, QStringLiteral("editor 0 0 ")},
        {"create button", [&] { m.bToolCreate->click(); }, QStringLiteral("editor 0 1 ")},
        {"schedule label", [&] { clickLabel(w.Lists()->lblTimeTableText); }, editorOnTask + QStringLiteral("JvPageSchedule")},
        {"queue button", [&] { m.bToolQueue->click(); }, QStringLiteral("queue")},
        {"check for updates", [&] { m.ItemCheckUpdates->trigger(); }, QStringLiteral("updates")},
        {"outdated-version bar", [&] { clickLabel(w.pnlIsVerOutdated); }, QStringLiteral("updates")},
        {"open the settings folder",
         [&] {
             // The working folder as the program names it: on drive C:, the root.
             const QString saved = std::exchange(GV.WorkPath, QStringLiteral("C:") + QString(GV.WorkPath).replace(QLatin1Char('/'), QLatin1Char('\\')));
             // The item sees a drive path with backslashes, /tmp/x as C:\tmp\x, while the row
             // expects the URL of the real file. This checks the way back to the native path as
             // well.
             m.ItemOpenSettingsFolder->trigger();
             // Put back at once, because later steps use the real working folder.
             GV.WorkPath = saved;
         },
         QStringLiteral("select ") + QUrl::fromLocalFile(dir_.file(QStringLiteral("VarnokBackup.tid"))).toString()},
    };
    // The list is cleared for each row and compared whole, so a command that reaches its target
    // twice, or a second target too, fails.
    for (const Row &r : recorded) {
        calls_.clear();
        r.act();
        EXPECT_EQ(calls_, QStringList{r.call}) << r.what;
    }
    EXPECT_EQ(w.bToolCreate, m.bToolCreate);

    // Addresses opened in the browser.
    const QList<QPair<QAction *, const char *>> pages{
        {m.ItemUserGuide, "/backup-help-smt.html"}, {m.ItemSite, "/backup-service-smt.html"},
        {m.ItemFAQ, "/backup-faq.html"}, {m.ItemLicense, "/backup-license-smt.html"},
        {m.ItemFeedBack, "/support"}, {m.ItemHistory, "/backup-history-smt.html"}};
    for (const auto &[item, page] : pages) {
        // The count is taken before the trigger and one more entry is awaited. Without the wait,
        // lastBrowserAddress could return the page of the previous item and blame the wrong one.
        const qsizetype before = ReadRecordedCalls(record_).size();
        item->trigger();
        ASSERT_EQ(WaitForRecordedCalls(record_, before + 1).size(), before + 1) << page;
        const QString address = lastBrowserAddress();
        // Only the start and the page name are checked, since a language part may stand between
        // them.
        EXPECT_TRUE(address.startsWith(QLatin1String("https://varnok.example")) && address.contains(QLatin1String(page)))
            << address.toStdString();
    }

    // Boxes: delete, duplicate and search ask first (refused here).
    QStringList asked;
    // This handler keeps caption and text, and refuses everything. It refers to the local list
    // asked, so it must be replaced before the test ends.
    SetMessageBoxHandler([&asked](const BoxRequest &r) {
        asked << BoxKindName(r.kind) + QLatin1Char('|') + r.caption + QLatin1Char('|') + r.text;
        BoxAnswer a;
        a.result = BoxRefusal(r);
        return a;
    });
    m.actDel->trigger();
    m.actDuplicate->trigger();
    m.ItemSearch->trigger();
    // Stops the test on a wrong count, as the next lines index the list.
    ASSERT_EQ(asked.size(), 3) << asked.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(asked[0].endsWith(QStringLiteral("|Delete the task \"Documents\"?"))) << asked[0].toStdString();
    EXPECT_TRUE(asked[1].startsWith(QStringLiteral("input|Copying a task|"))) << asked[1].toStdString();
    EXPECT_TRUE(asked[2].startsWith(QStringLiteral("input|Find a task|"))) << asked[2].toStdString();
    // Back to a handler that fills boxes_, which the later steps read. With answers_ empty it
    // refuses, so an unexpected box cannot approve anything.
    SetMessageBoxHandler([this](const BoxRequest &r) {
        boxes_ << BoxKindName(r.kind) + QLatin1Char('|') + r.text;
        BoxAnswer a;
        a.result = answers_.isEmpty() ? BoxRefusal(r) : answers_.takeFirst();
        return a;
    });
    // The refused boxes must have left the task as it was.
    EXPECT_EQ(stored(task_, "name"), QStringLiteral("Documents"));

    // The enabled item switches the task off in the catalogue.
    ASSERT_TRUE(m.ItemEnable->isEnabled());
    m.ItemEnable->trigger();
    EXPECT_EQ(stored(task_, "IsEnabled"), QStringLiteral("0"));
    EXPECT_FALSE(m.ItemEnable->isChecked());

    // Modal windows: the item's own window opens, owned by the main window.
    WhenModalAppears<TGarbageForm>([](TGarbageForm *f) {
        // The check is registered before the trigger because a modal window holds the caller until
        // it closes. The callback runs inside that wait and has to call reject(), or trigger()
        // would never return. The same holds for the windows below.
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Garbage (unneeded files)"));
        f->reject();
    });
    m.ItemGarbage->trigger();
    WhenModalShown<TAboutForm>([&w](TAboutForm *f) {
        EXPECT_EQ(f->parentWidget(), &w);
        f->reject();
    });
    m.ItemAbout->trigger();
    WhenModalShown<TColumnsForm>([](TColumnsForm *f) {
        EXPECT_EQ(f->vtName_in, QStringLiteral("vtTasks"));
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Task list"));
        f->reject();
    });
    m.ItemColumns->trigger();
    WhenModalShown<QDialog>([](QDialog *f) {
        // The preview window is caught as a plain QDialog and recognised by the class name in its
        // meta-object, so its type is not needed here.
        EXPECT_STREQ(f->metaObject()->className(), "TScanForm");
        f->reject();
    });
    m.actScan->trigger();

    // Settings: saved connections edited meanwhile re-read the tree and keep the focus.
    RunSQLite(GV.cnSQLite, QStringLiteral("UPDATE Tasks SET name='Papers' WHERE id=%1").arg(task_), false, false);
    WhenModalShown<TSettingsForm>([](TSettingsForm *f) {
        // Set while the form is open, as if the user had edited a connection. The name was changed
        // by SQL behind the tree's back, so "Papers" can only appear if the tree is read again.
        ConnectionsChanged = true;
        f->reject();
    });
    m.bToolSettings->click();
    // The flag is global and would make a later test re-read its tree too.
    ConnectionsChanged = false;
    // Fetched only after the re-read, so the pointer belongs to the nodes now in the tree.
    const PTask focused = GetFocusedTask(*w.Lists()->tasks);
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->id, task_);
    EXPECT_EQ(focused->name, QStringLiteral("Papers"));

    // Private messages: 1834 sets the commands, 1424 runs (the link is closed: the start is offered).
    m.actEdit->setEnabled(false);
    // The action was switched off by hand, so only the handling of this message can have switched
    // it on again.
    platform::SendWindowMessage(&w, MESS_SetTaskActions);
    EXPECT_TRUE(m.actEdit->isEnabled());
    boxes_.clear();
    // A sent message is handled before the call returns, so the box can be checked without
    // waiting.
    platform::SendWindowMessage(&w, MESS_RunTaskManually);
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_[0].startsWith(QStringLiteral("question|ATTENTION! The service"))) << boxes_[0].toStdString();

    // Close asks (refused: the window stays and the exit flag is dropped); minimise goes to the tray.
    boxes_.clear();
    // The refused question must clear ExitFromTray, the rule that CloseQueryOutcome gives for
    // AskExit; otherwise a later use of the close box would count as an exit.
    m.ItemClose->trigger();
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_[0].contains(QStringLiteral("Close the configuration program?"))) << boxes_[0].toStdString();
    EXPECT_FALSE(w.ExitFromTray);
    EXPECT_TRUE(w.isVisible());
    // Minimising is posted, so the window is still visible right after the trigger and needs the
    // event loop to hide.
    m.ItemMinimize->trigger();
    EXPECT_TRUE(w.isVisible()); // posted
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 2000));
    EXPECT_TRUE(w.isMinimized());
}

TEST_F(MainTaskMenusTest, TreeCommandsFollowTheFocusAndMoveTasks)
{
    TMainFormSmt &w = openRecorded();
    TMainTaskMenus &m = *w.TaskMenus;
    // Init: nothing focused, the enable and pause items off, the search
    // items with their key, the run items captioned for running.
    EXPECT_FALSE(m.actEdit->isEnabled());
    // With no node focused there is nothing to enable or pause, and these items start off.
    EXPECT_FALSE(m.ItemEnable->isEnabled());
    EXPECT_FALSE(m.ItemPause->isEnabled());
    EXPECT_TRUE(m.ItemSearch->text().endsWith(QStringLiteral(" (Ctrl + F3)")));
    EXPECT_TRUE(m.JvPopupMenu->actions().contains(m.ItemSearch));
    EXPECT_EQ(m.actRun->text(), QStringLiteral("Run"));
    EXPECT_EQ(m.popMoveToGroup->title(), m.mnuMoveToGroup->title());
    // The pause items follow the run's pause and resume.
    w.Commands()->SetPauseCaptions(QStringLiteral("Resume"));
    EXPECT_EQ(m.ItemPause->text(), QStringLiteral("Resume"));
    // The narrow buttons keep their least width over a change of their action.
    for (QToolButton *button : {m.bToolSettings, w.Lists()->bToolCheckBackupLocation}) {
        // Switching the state twice leaves it as it was, yet makes the button take over its
        // action's properties again, which is when a width could be lost.
        if (QAction *action = button->defaultAction()) {
            action->setEnabled(!action->isEnabled());
            action->setEnabled(!action->isEnabled());
        }
        // A layout respects both the minimum width and the size hint, so the larger of them has to
        // reach the scaled limit.
        EXPECT_GE(std::max(button->minimumWidth(), button->sizeHint().width()),
                  MyScale(TMainTaskMenus::kMinToolButtonWidth, &w))
            << button->objectName().toStdString();
    }
    // The bar's height is derived from the run button's hint plus a scaled margin, so it follows
    // the font and the screen scale.
    EXPECT_EQ(m.ToolBar->height(), m.bToolRun->sizeHint().height() + MyScale(TMainTaskMenus::kToolBarExtraHeight, &w));

    // The top-level tasks, "Documents" first: it moves down below "Old" and back.
    focus(task_);
    // The task is the first of the top level: it can go down but not up, and has no group to
    // leave.
    EXPECT_FALSE(m.actMoveUp->isEnabled());
    EXPECT_TRUE(m.actMoveDown->isEnabled());
    EXPECT_FALSE(m.actExcludeFromGroup->isEnabled());
    m.actMoveDown->trigger();
    QCoreApplication::sendPostedEvents();
    // Only the order of the two sort values is compared, so the exact numbering may change freely.
    EXPECT_GT(stored(task_, "sort").toInt(), stored(disabled_, "sort").toInt());
    EXPECT_TRUE(m.actMoveUp->isEnabled());
    m.actMoveUp->trigger();
    QCoreApplication::sendPostedEvents();
    EXPECT_LT(stored(task_, "sort").toInt(), stored(disabled_, "sort").toInt());

    // Move to the group through the tree popup's submenu, then out again.
    QAction *item = m.popMoveToGroup->findChild<QAction *>(QStringLiteral("popTask%1").arg(group_));
    // The item's object name carries the group's id, with the prefix popTask in the tree's popup
    // and task in the menu. Both submenus must list the group.
    ASSERT_TRUE(item);
    ASSERT_TRUE(m.mnuMoveToGroup->findChild<QAction *>(QStringLiteral("task%1").arg(group_)));
    EXPECT_EQ(item->text(), QStringLiteral("Archive"));
    EXPECT_TRUE(m.popMoveToGroup->isEnabled());
    item->trigger();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(stored(task_, "parent_id").toInt(), group_);
    // The task now has a parent, so its commands are worked out again from the new place.
    focus(task_);
    EXPECT_TRUE(m.actExcludeFromGroup->isEnabled());
    // Its own group is no target: no other group is left.
    EXPECT_FALSE(m.popMoveToGroup->isEnabled());
    EXPECT_TRUE(m.popMoveToGroup->actions().isEmpty());
    m.actExcludeFromGroup->trigger();
    QCoreApplication::sendPostedEvents();
    // A parent of -1 marks the top level.
    EXPECT_EQ(stored(task_, "parent_id").toInt(), -1);

    // A group: no preview, no delete while it holds a task.
    focus(task_);
    // The submenu has been emptied and filled again since the first lookup, so the earlier pointer
    // must not be reused.
    item = m.popMoveToGroup->findChild<QAction *>(QStringLiteral("popTask%1").arg(group_));
    ASSERT_TRUE(item);
    item->trigger();
    QCoreApplication::sendPostedEvents();
    // The same result as the "group with tasks" row of the enabling table, now seen on the real
    // actions.
    focus(group_);
    EXPECT_FALSE(m.actScan->isEnabled());
    EXPECT_FALSE(m.actDel->isEnabled());
    EXPECT_TRUE(m.actRun->isEnabled());
    EXPECT_TRUE(m.actEdit->isEnabled());

    w.show();
    // popup() returns at once, unlike exec(), so the picture can be taken while the menu is open.
    m.JvPopupMenu->popup(w.mapToGlobal(QPoint(40, 80)));
    SaveTestShot(m.JvPopupMenu, QStringLiteral("MainFormSmt-JvPopupMenu"));
    m.JvPopupMenu->hide();
    m.mnuTasks->popup(w.mapToGlobal(QPoint(10, 30)));
    SaveTestShot(m.mnuTasks, QStringLiteral("MainFormSmt-mnuTasks"));
    m.mnuTasks->hide();
}

TEST_F(MainTaskMenusTest, RunChecksTheServiceAndPreviewWaitsForTheRunningTask)
{
    // The service is not installed: the run shows the panel's warning.
    GV.SrvNameInternal = QStringLiteral("VarnokMissing");
    // The service name has to be changed before the window opens, since the state is read from the
    // window right afterwards.
    TMainFormSmt &w = openRecorded();
    // Below 0 covers both a missing service and an unreachable manager, so the test holds on
    // machines with no service manager.
    ASSERT_LT(w.LastServiceState(), 0);
    focus(task_);
    boxes_.clear();
    w.TaskMenus->actRun->trigger();
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_EQ(boxes_[0], QStringLiteral("warning|") + w.lblWarningService->text());

    // While a task runs the preview is refused with its name.
    boxes_.clear();
    // The running task is pretended through this field and set back to -1, no task, before the
    // checks, so the window is idle again when it closes.
    w.Commands()->State().CurTask_inBSThread = task_;
    w.TaskMenus->actScan->trigger();
    w.Commands()->State().CurTask_inBSThread = -1;
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_EQ(boxes_[0], QStringLiteral("warning|The task \"Documents\" is running now.\r\nPlease wait ..."));
}

TEST_F(MainTaskMenusTest, RunWithTheLinkClosedOffersTheStartAndQueuesNothing)
{
    TMainFormSmt &w = openRecorded();
    // State 1 means installed but stopped, the case in which a start can be offered.
    ASSERT_EQ(w.LastServiceState(), 1);
    focus(task_);
    // The answer is queued before the click, because the box takes it while click() is still
    // running.
    answers_ << kBoxResultNo;
    w.TaskMenus->bToolRun->click();
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_[0].contains(QStringLiteral("Do it now?"))) << boxes_[0].toStdString();
    // The state is still 1 after the refusal, so the question alone started nothing.
    EXPECT_EQ(w.LastServiceState(), 1);
}

TEST_F(MainTaskMenusTest, LanguageItemsMarkTheChoiceAndSitePagesTakeTheLanguageSetting)
{
    TPrlTranslate engine;
    // InitDictionary returns the error text, so an empty string means success.
    ASSERT_EQ(engine.InitDictionary(dir_.file(QStringLiteral("qk.lng"))), QString());
    ASSERT_TRUE(engine.SetLangID(QStringLiteral("ru")));
    // GV now points to a local object; the end of the test has to undo this before the object goes
    // away.
    GV.Translator = &engine;
    TMainFormSmt &w = openRecorded();
    QMenu *languages = w.TaskMenus->mnuLanguage;
    EXPECT_TRUE(languages->title().endsWith(QStringLiteral(" (Language)")));
    QAction *ru = languages->findChild<QAction *>(QStringLiteral("ItemLangRU"));
    QAction *en = languages->findChild<QAction *>(QStringLiteral("ItemLangEN"));
    ASSERT_TRUE(ru && en);
    EXPECT_TRUE(ru->isChecked());
    EXPECT_FALSE(en->isChecked());
    EXPECT_TRUE(boxes_.isEmpty()); // marked silently
    en->trigger();
    EXPECT_TRUE(en->isChecked());
    EXPECT_FALSE(ru->isChecked());
    // The choice is stored but takes effect after a restart: the tooltip below is still Russian
    // although "en" is already saved.
    EXPECT_EQ(GetParam(QStringLiteral("Lang"), QString()), QStringLiteral("en"));
    EXPECT_EQ(boxes_.size(), 1); // the restart notice
    EXPECT_TRUE(w.TaskMenus->bToolScan->toolTip().startsWith(QStringLiteral("Предпросмотр: ")))
        << w.TaskMenus->bToolScan->toolTip().toStdString();

    // The server and the language part of the built-in page paths are settings.
    dir_.write(QStringLiteral("VarnokBackup.conf"),
               QStringLiteral("[Settings]\nCatalogueKey=\"%1\"\nServiceUnitFolder=%2\nSiteAddress=https://site.test\n"
                              "SitePagesLanguage=de\n")
                   .arg(kTestKey, dir_.file(QStringLiteral("units")))
                   .toUtf8());
    // The settings were written after the window opened, so they must be read at the click. The
    // address shows "de" although the interface is Russian and the saved language "en": the page
    // language follows its own setting.
    w.TaskMenus->ItemLicense->trigger();
    WaitForRecordedCalls(record_, 1);
    EXPECT_EQ(lastBrowserAddress(), QStringLiteral("https://site.test/de/backup-license-smt.html"));
    SaveTestShot(&w, QStringLiteral("MainFormSmt-russian"));
    // The window goes first, as it may still ask for translations while closing, and GV lets go of
    // the engine last. This cannot be left to TearDown, which runs after the local engine is
    // destroyed.
    window_->MyCleanUp();
    window_.reset();
    GV.Translator = nullptr;
}
