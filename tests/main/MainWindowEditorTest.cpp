// The main window's opening of the task editor on a real catalogue: a new
// task with the question about its additional properties, the first task of
// a LocalSystem service with the configure-service hint, and a lowered
// limit on full copies that deletes exactly the oldest copies beyond it.
#include "MainWindowFixture.h"
#include "TaskEditorDriver.h"

#include "catalogue/engine/RunSQLite.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/Translate.h"
#include "restore/ui/DeleteBackupFrm.h"
#include "ui/Balloon.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QScreen>
#include <QTabWidget>

namespace {

class MainWindowEditorTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        savedOpeners_ = TaskFormOpeners();
        QDir().mkpath(dir_.file(QStringLiteral("src")));
        dir_.write(QStringLiteral("src/a.txt"), "alpha");
        QDir().mkpath(dir_.file(QStringLiteral("copies")));
        AnswerEditorFolders(dir_.file(QStringLiteral("src")), dir_.file(QStringLiteral("copies")));
    }
    void TearDown() override
    {
        DMBalloon().CancelHint();
        TaskFormOpeners() = savedOpeners_;
        TDeleteBackupForm::AutoStartMs = 10;
        SetDeleteBackupFormMaker(nullptr);
        MainWindowFixture::TearDown();
    }
    int taskIdNamed(const QString &name)
    {
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(GV.cnSQLite, QStringLiteral("SELECT id FROM Tasks WHERE name='%1'").arg(name), true, qr, true, false);
        return qr && !qr->IsEmpty() ? qr->Fields(0).AsInteger() : 0;
    }
    QList<int> backupIds(int taskId)
    {
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(GV.cnSQLite, QStringLiteral("SELECT id FROM Backups WHERE task_id=%1 ORDER BY id").arg(taskId), true, qr,
                  true, false);
        QList<int> ids;
        for (qr->First(); !qr->Eof(); qr->Next())
            ids << qr->Fields(0).AsInteger();
        return ids;
    }
    // A plain-copy backup of the task in its own folder below "copies".
    int addCopy(int taskId, int type, int fullId, double daysAgo)
    {
        const QString folder = dir_.file(QStringLiteral("copies/b%1").arg(++copies_));
        QDir().mkpath(folder);
        dir_.write(QStringLiteral("copies/b%1/a.txt").arg(copies_), "alpha");
        TStoragePath place;
        place.FullPath = platform::FromHostPath(folder);
        QString places;
        PackStoragePaths({place}, -1, places);
        return AddBackup(GV.cnSQLite, taskId,
                         {{QStringLiteral("ThisBackupType"), type}, {QStringLiteral("Backup_id_full"), fullId},
                          {QStringLiteral("StoragePaths"), places}, {QStringLiteral("dtCreate"), NowDT() - daysAgo}});
    }
    // The focused task's backups listed, with one backup checked by the user.
    static void checkBackup(TMainFormSmt &w, int backupId)
    {
        w.Lists()->pg->setCurrentWidget(w.Lists()->tsBackups);
        w.Lists()->RefreshPage(TaskPage::Backups, *GetFocusedTask(*w.Lists()->tasks));
        const QList<TBackupListRow> rows = w.Commands()->BackupRows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].backup.id == backupId)
                w.Commands()->SetBackupChecked(i, true);
    }
    // Lets the delete-backups window that is about to open delete and close;
    // listed gets the backups it was given.
    static void whenBackupsDeleted(QList<int> &listed, const QString &shot)
    {
        WhenModalAppears<TDeleteBackupForm>([&listed, shot](TDeleteBackupForm *form) {
            for (const TDeleteBackup &d : form->vt)
                listed << d.Backup_id;
            ActWhenReady(
                form, [form] { return form->btnYesPressed_out && form->btnClose->isEnabled() && !form->Deleting(); },
                [form, shot] {
                    SaveTestShot(form, shot);
                    form->QDialog::done(0);
                });
        });
    }
    void editLimit(TMainFormSmt &w, int id, int limit)
    {
        WhenModalShown<TTaskForm>([limit](TTaskForm *f) { SetCountLimitAndSave(f, limit); });
        w.AddEditTask(id, 1, QString());
    }

    // The balloon lies inside the window and the screen.
    static bool balloonInside(const QWidget &w)
    {
        const QRect balloon = DMBalloon().geometry();
        return QRect(w.mapToGlobal(QPoint(0, 0)), w.size()).contains(balloon)
               && w.screen()->availableGeometry().contains(balloon);
    }

    TTaskFormOpeners savedOpeners_;
    int copies_ = 0;
};

} // namespace

TEST_F(MainWindowEditorTest, FirstTaskReopensOnOtherSettingsAndShowsTheServiceHint)
{
    RunSQLite(GV.cnSQLite, QStringLiteral("DELETE FROM Tasks"), true, false);
    TMainFormSmt &w = open();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_EQ(w.Lists()->tasks->TopCount(), 0);
    // The first tick invites to create a task: the balloon is below the create
    // button, inside the window and the screen, and leaves the service's state readable.
    w.FirstTimerTimer();
    {
        TBalloon &invite = DMBalloon();
        ASSERT_TRUE(invite.isVisible());
        EXPECT_EQ(invite.lblHeader->text(), Tr(QStringLiteral("[584]Создание нового задания")));
        const QRect button(w.bToolCreate->mapToGlobal(QPoint(0, 0)), w.bToolCreate->size());
        EXPECT_TRUE(balloonInside(w));
        EXPECT_GT(invite.geometry().top(), button.bottom());
        EXPECT_TRUE(invite.geometry().right() >= button.left() && invite.geometry().left() <= button.right());
        EXPECT_FALSE(invite.geometry().intersects(QRect(w.pnlManageService->mapToGlobal(QPoint(0, 0)),
                                                        w.pnlManageService->size())));
    }

    QString reopenedOn;
    EditorBoxAnswers boxes;
    const QString created = Tr(QStringLiteral("[169]Задание создано.<br>Настроить дополнительные свойства задания сейчас?"));
    boxes.rules << EditorBoxAnswers::Rule{created.left(15), kBoxResultYes, true, [&] {
        WhenModalShown<TTaskForm>([&](TTaskForm *f) {
            reopenedOn = f->ActivePage();
            f->reject();
        });
    }};
    bool inviteGone = false;
    WhenModalShown<TTaskForm>([&](TTaskForm *f) {
        inviteGone = !DMBalloon().isVisible(); // the editor takes its place
        FinishNewTaskWizard(f, QStringLiteral("Photos"));
    });
    w.AddEditTask(0, 1, QString());
    EXPECT_TRUE(inviteGone);

    const int id = taskIdNamed(QStringLiteral("Photos"));
    ASSERT_NE(id, 0) << boxes.texts().toStdString();
    EXPECT_EQ(boxes.count(created.left(15)), 1);
    const BoxRequest &question = boxes.asked[boxes.asked.size() - 1];
    EXPECT_EQ(question.buttons, 3);
    EXPECT_EQ(question.checkCaption, Tr(QStringLiteral("[1011]Больше не спрашивать")));
    EXPECT_EQ(GetParam(QStringLiteral("ConfirmAdditionalNotDefined"), QString()), QStringLiteral("0"));
    EXPECT_EQ(StoredIniValue(GV.cnSQLite, QStringLiteral("ConfirmAdditionalNotDefined")), QStringLiteral("0"));
    EXPECT_EQ(reopenedOn, kPageOther);
    // The new task is focused, in the tree and in the tray's run menu.
    ASSERT_NE(GetFocusedTask(*w.Lists()->tasks), nullptr);
    EXPECT_EQ(GetFocusedTask(*w.Lists()->tasks)->id, id);
    ASSERT_EQ(w.TrayRunMenu->actions().size(), 1);
    EXPECT_EQ(w.TrayRunMenu->actions()[0]->data().toInt(), id);
    // The configure-service hint points at its button for two minutes.
    TBalloon &hint = DMBalloon();
    EXPECT_TRUE(hint.isVisible());
    EXPECT_EQ(hint.lblHeader->text(), Tr(QStringLiteral("[826]Настройка службы")));
    EXPECT_TRUE(hint.lblText->text().contains(QStringLiteral("Varnok Backup Summit"))) << hint.lblText->text().toStdString();
    const QList<QTimer *> timers = hint.findChildren<QTimer *>();
    ASSERT_FALSE(timers.isEmpty());
    EXPECT_EQ(timers[0]->interval(), 120000);
    EXPECT_TRUE(balloonInside(w));
    SaveTestShot(&hint, QStringLiteral("Balloon-configure-service"));

    // Switched off, the question is not asked again for the next task.
    WhenModalShown<TTaskForm>([](TTaskForm *f) { FinishNewTaskWizard(f, QStringLiteral("Music")); });
    w.AddEditTask(0, 1, QString());
    EXPECT_NE(taskIdNamed(QStringLiteral("Music")), 0);
    EXPECT_EQ(boxes.count(created.left(15)), 1);

    // Nor after a restart: the answer is in the catalogue.
    DMBalloon().CancelHint();
    window_.reset();
    ClearParams();
    LoadParams(GV.cnSQLite);
    TMainFormSmt &again = open();
    again.show();
    WhenModalShown<TTaskForm>([](TTaskForm *f) { FinishNewTaskWizard(f, QStringLiteral("Video")); });
    again.AddEditTask(0, 1, QString());
    EXPECT_NE(taskIdNamed(QStringLiteral("Video")), 0);
    EXPECT_EQ(boxes.count(created.left(15)), 1);
}

TEST_F(MainWindowEditorTest, LoweredLimitDeletesExactlyTheOldestFullCopiesWithTheirDependants)
{
    RegisterDeleteBackupForm();
    TDeleteBackupForm::AutoStartMs = 1;
    QString error;
    SetParam(QStringLiteral("ConfirmAdditionalNotDefined"), QStringLiteral("0"), error);
    TMainFormSmt &w = open();
    w.show();
    EditorBoxAnswers boxes;
    const QString limitText = Tr(QStringLiteral("[1089]Вы установили ограничение по количеству полных копий: %d<br>"
                                                "Сейчас создано полных копий: %d<br><br>Удалить старые резервные копии?"))
                                  .left(20);
    boxes.rules << EditorBoxAnswers::Rule{limitText, kBoxResultYes, false, {}};
    WhenModalShown<TTaskForm>([](TTaskForm *f) { FinishNewTaskWizard(f, QStringLiteral("Photos")); });
    w.AddEditTask(0, 1, QString());
    const int id = taskIdNamed(QStringLiteral("Photos"));
    ASSERT_NE(id, 0) << boxes.texts().toStdString();
    editLimit(w, id, 5);
    EXPECT_EQ(boxes.count(limitText), 0) << boxes.texts().toStdString();

    // Four full copies, oldest first; the two oldest have dependants.
    const int full1 = addCopy(id, 1, 0, 40), inc1 = addCopy(id, 3, full1, 39);
    const int full2 = addCopy(id, 1, 0, 30), diff2 = addCopy(id, 2, full2, 29);
    const int full3 = addCopy(id, 1, 0, 20);
    const int full4 = addCopy(id, 1, 0, 10);
    // The user ticked the newest copy earlier: it is not one of the listed ones.
    checkBackup(w, full4);

    QList<int> listed;
    whenBackupsDeleted(listed, QStringLiteral("TDeleteBackupForm-limit"));
    editLimit(w, id, 2);
    ASSERT_EQ(boxes.count(limitText), 1) << boxes.texts().toStdString();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (QList<int>{full1, inc1, full2, diff2}));
    const BoxRequest *asked = nullptr;
    for (const BoxRequest &r : boxes.asked)
        if (r.text.contains(limitText))
            asked = &r;
    EXPECT_TRUE(asked->text.contains(QStringLiteral(": 2")) && asked->text.contains(QStringLiteral(": 4")))
        << asked->text.toStdString();
    EXPECT_EQ(asked->caption, Tr(QStringLiteral("[47]Удаление")));
    EXPECT_EQ(backupIds(id), (QList<int>{full3, full4}));
    for (int n : {1, 2, 3, 4})
        EXPECT_FALSE(QDir(dir_.file(QStringLiteral("copies/b%1").arg(n))).exists()) << n;
    EXPECT_TRUE(QDir(dir_.file(QStringLiteral("copies/b5"))).exists());
    EXPECT_TRUE(QDir(dir_.file(QStringLiteral("copies/b6"))).exists());

    // Raising the limit offers nothing.
    editLimit(w, id, 3);
    EXPECT_EQ(boxes.count(limitText), 1);
    EXPECT_EQ(backupIds(id), (QList<int>{full3, full4}));
}

// Deleting a task with "delete its backups" ticked: a full copy the user
// had checked before stays checked, so every copy leaves the disk along with
// the rows.
TEST_F(MainWindowEditorTest, DeletingATaskWithItsBackupsDeletesEveryCopy)
{
    RegisterDeleteBackupForm();
    TDeleteBackupForm::AutoStartMs = 1;
    const int id = AddTask(GV.cnSQLite, {{QStringLiteral("name"), QStringLiteral("Photos")}});
    const int full1 = addCopy(id, 1, 0, 40), inc1 = addCopy(id, 3, full1, 39), full2 = addCopy(id, 1, 0, 30);
    TMainFormSmt &w = open();
    w.show();
    ASSERT_TRUE(w.Commands()->FocusNode(id));
    checkBackup(w, full1);

    EditorBoxAnswers boxes;
    boxes.rules << EditorBoxAnswers::Rule{QStringLiteral("Photos"), kBoxResultYes, true, {}};
    QList<int> listed;
    whenBackupsDeleted(listed, QStringLiteral("TDeleteBackupForm-task-deleted"));
    w.Commands()->Operations().actDelExecute();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (QList<int>{full1, inc1, full2})) << boxes.texts().toStdString();
    EXPECT_EQ(taskIdNamed(QStringLiteral("Photos")), 0);
    EXPECT_TRUE(backupIds(id).isEmpty());
    for (int n : {1, 2, 3})
        EXPECT_FALSE(QDir(dir_.file(QStringLiteral("copies/b%1").arg(n))).exists()) << n;
}
