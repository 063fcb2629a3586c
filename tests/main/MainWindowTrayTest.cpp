// The main window's tray icon and menu, the progress alert's window side
// and the queue window, on a real catalogue with the service stand-ins:
// a click during the password question, the menu's enabling, the run
// items, the alert's close, fade and showing on a click, the queue window
// made once.
#include "MainWindowFixture.h"
#include "TaskEditorDriver.h"

#include "mainlists/MainWindowMessages.h"
#include "mainlists/TaskOperations.h"
#include "foundation/text/ProgramPassword.h"
#include "foundation/text/Translate.h"
#include "main/DMCommands.h"
#include "main/QueueFrm.h"
#include "platform/WindowMessages.h"
#include "ui/LoginForm.h"
#include "ui/ProgressAlert.h"
#include "ui/WindowFinder.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QTimer>
#include <QPointer>
#include <QToolButton>

namespace {

class MainWindowTrayTest : public MainWindowFixture {};

} // namespace

TEST_F(MainWindowTrayTest, ClickDuringThePasswordQuestionOnlyShowsTheLoginWindow)
{
    QString error;
    SetParam(QStringLiteral("p"), HashProgramPassword(QStringLiteral("secret")), error);
    gStart.minimize = true; // the question waits for the first showing
    TMainFormSmt &w = open();
    QTest::qWait(200); // the first tick has put the window into the tray
    ASSERT_FALSE(w.PasswordPassed());

    int logins = 0;
    bool shownAgain = false;
    QString typed;
    SetMessageBoxHandler([&](const BoxRequest &r) {
        BoxAnswer a;
        if (r.kind != BoxKind::Login)
            return a;
        ++logins;
        TLoginForm login; // the window of this question
        w.TrayClick(true);
        shownAgain = login.isVisible();
        a.result = typed.isEmpty() ? kBoxResultCancel : kBoxResultOk;
        a.inputText = typed;
        return a;
    });
    w.TrayClick(true);
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(shownAgain);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.PasswordPassed());

    // The right button leaves it to the menu.
    w.TrayClick(false);
    EXPECT_EQ(logins, 1);

    // The right password shows the program.
    typed = QStringLiteral("secret");
    w.TrayClick(true);
    EXPECT_EQ(logins, 2);
    EXPECT_TRUE(w.PasswordPassed());
    EXPECT_TRUE(w.isVisible());
}

TEST_F(MainWindowTrayTest, TheCleanUpEndsAnOpenPasswordQuestion)
{
    QString error;
    SetParam(QStringLiteral("p"), HashProgramPassword(QStringLiteral("secret")), error);
    gStart.minimize = true;
    TMainFormSmt &w = open();
    // the program ends (the updater's "NeedClose", the session's end) while the question is open
    bool cleanedUp = false, leftOpen = false;
    SetMessageBoxHandler([&](const BoxRequest &r) {
        if (r.kind != BoxKind::Login)
            return BoxAnswer{};
        QTimer::singleShot(0, &w, [&] {
            w.MyCleanUp();
            cleanedUp = true;
        });
        QTimer guard; // without the clean-up's doing the question would wait for the user
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            leftOpen = true;
            if (auto *login = qobject_cast<QDialog *>(FindTopLevelByClassName(QStringLiteral("TLoginForm"))))
                login->reject();
        });
        guard.start(20000);
        return RunLoginForm(r);
    });
    w.TrayClick(true);
    EXPECT_TRUE(cleanedUp);
    EXPECT_FALSE(leftOpen);
    EXPECT_EQ(FindTopLevelByClassName(QStringLiteral("TLoginForm")), nullptr);
    EXPECT_FALSE(w.PasswordPassed());
    window_.reset();
}

TEST_F(MainWindowTrayTest, MenuFollowsTheRunAndTheAlertShowsOnAClick)
{
    TMainFormSmt &w = open();
    w.show();
    TTaskCommandsBinding &c = *w.Commands();
    TProgressAlert *alert = c.Alert();
    const QStringList items{QStringLiteral("ItemTrayOpen"),   QStringLiteral("ItemTrayRun"),
                            QStringLiteral("ItemTrayProcess"), QStringLiteral("ItemTrayQueue"),
                            QStringLiteral("ItemTrayCancel"),  QStringLiteral("ItemTrayPause"),
                            QStringLiteral("ItemTrayExit")};
    QStringList names;
    for (QAction *a : w.PopupTray->actions())
        if (!a->isSeparator())
            names << a->objectName();
    EXPECT_EQ(names, items);
    EXPECT_EQ(w.PopupTray->defaultAction(), w.ItemTrayOpen);
    EXPECT_EQ(w.TrayRunMenu->actions().size(), 2);

    auto enabled = [&] {
        emit w.PopupTray->aboutToShow();
        return QList<bool>{w.ItemTrayProcess->isEnabled(), w.ItemTrayCancel->isEnabled(), w.ItemTrayPause->isEnabled()};
    };
    EXPECT_EQ(enabled(), (QList<bool>{false, false, false}));
    c.State().CurTask_inBSThread = task_;
    EXPECT_EQ(enabled(), (QList<bool>{true, true, true}));
    w.PopupTray->popup(w.mapToGlobal(QPoint(20, 20)));
    SaveTestShot(w.PopupTray, QStringLiteral("PopupTray"));
    w.PopupTray->hide();

    // A click while a task runs shows the alert at once, to stay, and
    // forgets that the user closed it.
    c.State().alertClosedByUser = true;
    w.TrayClick(true);
    EXPECT_TRUE(alert->Showing());
    EXPECT_EQ(alert->DisplayLimit(), 0);
    EXPECT_FALSE(c.State().alertClosedByUser);
    EXPECT_EQ(enabled(), (QList<bool>{false, true, true}));
    SaveTestShot(alert, QStringLiteral("TProgressAlert-tray-click"));

    // The mouse leaving it while the task runs keeps it; once nothing runs it fades.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(alert, &leave);
    QTest::qWait(50);
    EXPECT_TRUE(alert->Showing());
    c.State().CurTask_inBSThread = -1;
    QApplication::sendEvent(alert, &leave);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alert->Showing(); }, 5000));

    // Its close button: closed by the user.
    alert->ShowFor(0);
    alert->btnClose->click();
    EXPECT_FALSE(alert->Showing());
    EXPECT_TRUE(c.State().alertClosedByUser);

    // The exit item asks before closing; No keeps the window.
    answers_ << kBoxResultNo;
    w.ItemTrayExit->trigger();
    EXPECT_TRUE(boxes_.last().contains(Tr(QStringLiteral("[256]Закрыть программу настройки?")))) << boxes_.last().toStdString();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.ExitFromTray);
}

TEST_F(MainWindowTrayTest, RunItemsAskForTheServiceThenQueueTheTask)
{
    TMainFormSmt &w = open();
    ASSERT_EQ(w.LastServiceState(), 1);
    EditorBoxAnswers boxes;
    w.TrayRunMenu->actions()[0]->trigger();
    ASSERT_EQ(boxes.asked.size(), 1);
    EXPECT_EQ(boxes.asked[0].kind, BoxKind::Question);
    EXPECT_TRUE(boxes.asked[0].text.contains(GV.SrvNameDisplay)) << boxes.asked[0].text.toStdString();

    service_->create();
    w.btnStartServiceClick();
    ASSERT_TRUE(reaches(4));
    boxes.rules << EditorBoxAnswers::Rule{QStringLiteral("Documents"), kBoxResultYes, false, {}};
    w.RunTaskTray(task_);
    EXPECT_EQ(service_->take(), task_) << boxes.texts().toStdString();
}

TEST_F(MainWindowTrayTest, QueueWindowIsMadeOnceAndShownByItsMessage)
{
    TMainFormSmt &w = open();
    EXPECT_EQ(w.QueueForm(), nullptr);
    w.ItemTrayQueue->trigger();
    TQueueForm *form = w.QueueForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), GV.AppNameVer + QStringLiteral(".   ") + Tr(QStringLiteral("[956]Очередь заданий")));
    SaveTestShot(form, QStringLiteral("TQueueForm-from-tray"));
    form->hide();
    platform::PostWindowMessage(&w, MESS_ShowQueue);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->isVisible(); }, 2000));
    EXPECT_EQ(w.QueueForm(), form);
}

TEST_F(MainWindowTrayTest, PrivateMessagesReachTheirHandlers)
{
    TMainFormSmt &w = open();
    TTaskListsPanel &lists = *w.Lists();
    auto post = [&](int msg, qintptr wParam = 0) {
        platform::PostWindowMessage(&w, msg, wParam);
        QCoreApplication::processEvents();
    };
    // 1880: the task's node focused on its run-log page; an unknown task changes nothing.
    post(MESS_GotoExecutionLog, task_);
    ASSERT_NE(GetFocusedTask(*lists.tasks), nullptr);
    EXPECT_EQ(GetFocusedTask(*lists.tasks)->id, task_);
    EXPECT_EQ(lists.CurrentPage(), TaskPage::Log);
    post(MESS_GotoExecutionLog, 9999);
    EXPECT_EQ(GetFocusedTask(*lists.tasks)->id, task_);
    // 1905: the last focused id is forgotten and the details re-read.
    lists.tasks->LastFocusedId = task_;
    post(MESS_TaskFocusChanged);
    EXPECT_EQ(lists.tasks->LastFocusedId, task_) << "the focus handler remembers the node again";
    // 1833: the missed runs, only while the link to the service is open.
    const int offered = int(trace().count(QStringLiteral("ShowExpiredTasks - begin")));
    post(MESS_ShowExpiredTasks);
    EXPECT_EQ(trace().count(QStringLiteral("ShowExpiredTasks - begin")), offered + 1);
    // 1904: the editor for a new task.
    bool newTask = false;
    EditorBoxAnswers boxes;
    boxes.rules << EditorBoxAnswers::Rule{Tr(QStringLiteral("[27]Отменить сделанные изменения и закрыть окно?")),
                                          kBoxResultYes, false, {}};
    WhenModalAppears<TTaskForm>([&](TTaskForm *f) {
        newTask = f->Editor.IsNew && f->TaskType_in == 1;
        f->reject();
    });
    post(MESS_CreateTask);
    EXPECT_TRUE(newTask);
}

TEST_F(MainWindowTrayTest, WithoutATrayTheWindowMinimisesToTheTaskBar)
{
    trayAvailable_ = false;
    TMainFormSmt &w = open();
    w.show();
    // The close question's minimise choice, and a remembered "minimise".
    QString error;
    SetParam(QStringLiteral("RememberedActionOnClose"), QStringLiteral("2"), error);
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isMinimized());
    SaveTestShot(&w, QStringLiteral("MainFormSmt-no-tray"));
    w.ShowProg();
    EXPECT_FALSE(w.isMinimized());

    // The tray goes away while the window is hidden in it: the task bar takes it.
    trayAvailable_ = true;
    w.ToTray();
    EXPECT_TRUE(w.isHidden());
    trayAvailable_ = false;
    w.ServiceStateTimerTimer();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isMinimized());
    EXPECT_TRUE(trace().contains(QStringLiteral("Tray: the system tray went away; the window is minimised to the task bar")));
}

TEST_F(MainWindowTrayTest, ALockedProgramAsksItsPasswordWhenRestoredFromTheTaskBar)
{
    trayAvailable_ = false;
    QString error;
    SetParam(QStringLiteral("p"), HashProgramPassword(QStringLiteral("secret")), error);
    SetParam(QStringLiteral("LockOnMinimizeToTray"), QStringLiteral("1"), error);
    answers_ << kBoxResultOk;
    inputText_ = QStringLiteral("secret");
    TMainFormSmt &w = open();
    ASSERT_TRUE(w.PasswordPassed());
    w.show();
    QCoreApplication::processEvents();
    w.ToTray(); // minimised: locked
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.isMinimized());
    EXPECT_FALSE(w.PasswordPassed());

    // Restored by the task bar and refused: minimised again.
    int logins = 0;
    bool hiddenMeanwhile = false;
    QString typed = QStringLiteral("wrong");
    SetMessageBoxHandler([&](const BoxRequest &r) {
        BoxAnswer a;
        if (r.kind != BoxKind::Login)
            return a;
        ++logins;
        hiddenMeanwhile = w.centralWidget()->isHidden();
        a.result = typed == QLatin1String("wrong") ? kBoxResultCancel : kBoxResultOk;
        a.inputText = typed;
        return a;
    });
    w.setWindowState(Qt::WindowNoState);
    ASSERT_TRUE(QTest::qWaitFor([&] { return logins == 1; }, 5000));
    EXPECT_TRUE(hiddenMeanwhile);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.isMinimized(); }, 5000));
    EXPECT_FALSE(w.PasswordPassed());

    // The right password lets it back.
    typed = QStringLiteral("secret");
    w.setWindowState(Qt::WindowNoState);
    ASSERT_TRUE(QTest::qWaitFor([&] { return logins == 2; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.PasswordPassed());
    EXPECT_FALSE(w.isMinimized());
    EXPECT_FALSE(w.centralWidget()->isHidden());
    SaveTestShot(&w, QStringLiteral("MainFormSmt-unlocked-from-task-bar"));
}

TEST_F(MainWindowTrayTest, TheCleanUpLeavesTheQueueWindowWhoseQuestionIsOpen)
{
    TMainFormSmt &w = open();
    w.Commands()->State().CurTask_inBSThread = task_;
    QPointer<TQueueForm> form = w.ShowQueueForm();
    // The session ends while the queue window asks whether to cancel the run.
    bool asked = false;
    SetMessageBoxHandler([&](const BoxRequest &) {
        asked = true;
        w.MyCleanUp();
        return BoxAnswer{kBoxResultYes};
    });
    form->btnCancelCurrentTaskClick();
    EXPECT_TRUE(asked);
    ASSERT_TRUE(form); // its own code ran on to its end
    EXPECT_TRUE(form->isHidden());
    EXPECT_EQ(w.QueueForm(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(form);
}
