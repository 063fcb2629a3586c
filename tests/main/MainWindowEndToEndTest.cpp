// The whole program in one process: the real main window and data module
// on a built catalogue, the service stand-in that writes a real backup as
// the service does, and the systemd stand-in. A task is created in the
// editor (a local folder to a local folder), run, its backup shown, its
// contents opened and restored into a folder, and the backup deleted from
// disk, each step through the window's own commands.
#include "MainWindowFixture.h"
#include "TaskEditorDriver.h"

#include "catalogue/engine/RunSQLite.h"
#include "mainlists/RunLogList.h"
#include "foundation/text/Translate.h"
#include "restore/ui/BackupContentFrm.h"
#include "restore/ui/DeleteBackupFrm.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>

namespace {

QAction *windowAction(TMainFormSmt &window, const char *name)
{
    QAction *action = window.findChild<QAction *>(QString::fromLatin1(name));
    if (!action)
        ADD_FAILURE() << "no action " << name;
    return action;
}

class MainWindowEndToEndTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        savedOpeners_ = TaskFormOpeners();
        RegisterDeleteBackupForm();
    }
    void TearDown() override
    {
        TaskFormOpeners() = savedOpeners_;
        SetDeleteBackupFormMaker(nullptr);
        MainWindowFixture::TearDown();
    }
    int backupsOf(int taskId)
    {
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(GV.cnSQLite, QStringLiteral("SELECT Count(*) FROM Backups WHERE task_id=%1").arg(taskId), true, qr, true,
                  false);
        return qr->Fields(0).AsInteger();
    }
    // The files below a folder, by their paths relative to it.
    static QStringList filesBelow(const QString &folder)
    {
        QStringList files;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(folder).relativeFilePath(it.next());
        return files;
    }
    TTaskFormOpeners savedOpeners_;
};

} // namespace

TEST_F(MainWindowEndToEndTest, TaskCreatedRunRestoredAndItsBackupDeleted)
{
    const QByteArray bytes = QByteArray("report of the year\n").repeated(500);
    dir_.write(QStringLiteral("src/report.txt"), bytes);
    dir_.write(QStringLiteral("src/sub/notes.txt"), "notes");
    QDir().mkpath(dir_.file(QStringLiteral("backups")));
    AnswerEditorFolders(dir_.file(QStringLiteral("src")), dir_.file(QStringLiteral("backups")));

    service_->create();
    TMainFormSmt &w = open();
    w.show();
    w.btnStartServiceClick();
    ASSERT_TRUE(reaches(4));
    TTaskListsPanel &lists = *w.Lists();

    // Created in the editor; no more properties now.
    EditorBoxAnswers boxes;
    boxes.rules << EditorBoxAnswers::Rule{Tr(QStringLiteral("[169]Задание создано.<br>Настроить дополнительные свойства задания сейчас?")).left(15),
                                          kBoxResultNo, false, {}}
                << EditorBoxAnswers::Rule{QStringLiteral("\"Yearly\""), kBoxResultYes, false, {}};
    WhenModalShown<TTaskForm>([](TTaskForm *f) { FinishNewTaskWizard(f, QStringLiteral("Yearly")); });
    windowAction(w, "ItemNewTask")->trigger();
    const PTask task = GetFocusedTask(*lists.tasks);
    ASSERT_NE(task, nullptr) << boxes.texts().toStdString();
    ASSERT_EQ(task->name, QStringLiteral("Yearly"));
    const int id = task->id;

    // Run through the window's run command; the service runs it and writes the backup.
    QCoreApplication::processEvents();
    windowAction(w, "actRun")->trigger();
    ASSERT_EQ(service_->take(), id) << boxes.texts().toStdString();
    const int backupId = service_->endRun(dir_.file(QStringLiteral("VarnokBackup.tid")), id);
    ASSERT_GT(backupId, 0);
    // The Log tab follows the running service's row before the run ends, without a restart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lists.log->TopCount() == 1; }, 10000)) << statusLine(6).toStdString();
    const TLogNode *logRow = TLogModel::LogNode(lists.log->GetFirst());
    EXPECT_EQ(logRow->log.id, statusLine(6).toInt());
    EXPECT_EQ(logRow->log.backup_id, backupId);
    EXPECT_TRUE(lists.memLog->toPlainText().contains(QStringLiteral("Backup created"))) << lists.memLog->toPlainText().toStdString();
    EXPECT_EQ(service_->finish(), id);
    // The task's counters and its previous run follow the service's orders.
    PTask shown;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        shown = GetFocusedTask(*lists.tasks);
        return shown && !shown->last_started.isEmpty();
    }, 10000));
    EXPECT_TRUE(shown->BackupsCount.startsWith(QStringLiteral("1"))) << shown->BackupsCount.toStdString();
    lists.pg->setCurrentWidget(lists.tsLog);
    SaveTestShot(&w, QStringLiteral("MainFormSmt-run-logged"));
    lists.pg->setCurrentWidget(lists.tsBackups);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lists.backups->TopCount() == 1; }, 10000))
        << backupsOf(id) << " orders: " << service_->text(QStringLiteral("Poruchenia_")).toStdString()
        << " focused: " << w.Commands()->FocusedTaskId();
    const QStringList written = filesBelow(dir_.file(QStringLiteral("backups")));
    EXPECT_EQ(written.size(), 2) << written.join(' ').toStdString();
    SaveTestShot(&w, QStringLiteral("MainFormSmt-backup-shown"));

    // Its contents, restored into a folder.
    lists.backups->SetFocusedNode(lists.backups->GetFirst(), true);
    QCoreApplication::processEvents(); // the commands follow the focused row
    ASSERT_TRUE(windowAction(w, "actBackupContent")->isEnabled());
    const QString out = dir_.file(QStringLiteral("restored"));
    WhenModalShown<TBackupContentForm>([out](TBackupContentForm *form) {
        form->ChooseFolder = [out](QWidget *, const QString &) { return platform::FromHostPath(out); };
        // The first display of all files comes a moment after the window shows.
        ActWhenReady(form, [form] { return !form->lblFiles->text().isEmpty(); }, [form] {
            form->btnRestoreAllClick();
            ActWhenReady(form, [form] { return form->popupDown->isVisible(); }, [form] {
                form->popupDown->actions()[0]->trigger(); // into a folder
                form->popupDown->hide();
                ActWhenReady(form, [form] { return form->LastRestored > 0 && form->btnClose->isEnabled(); }, [form] {
                    SaveTestShot(form, QStringLiteral("TBackupContentForm-end-to-end"));
                    form->QDialog::done(0);
                });
            });
        });
    });
    // A full copy without dependants opens its contents at once.
    windowAction(w, "actBackupContent")->trigger();
    QString restoredReport, restoredNotes;
    for (const QString &f : filesBelow(out)) {
        if (f.endsWith(QStringLiteral("report.txt")))
            restoredReport = out + QLatin1Char('/') + f;
        if (f.endsWith(QStringLiteral("sub/notes.txt")))
            restoredNotes = out + QLatin1Char('/') + f;
    }
    ASSERT_FALSE(restoredReport.isEmpty()) << filesBelow(out).join(" ").toStdString() << boxes.texts().toStdString();
    QFile report(restoredReport);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_EQ(report.readAll(), bytes);
    QFile notes(restoredNotes);
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), QByteArray("notes"));

    // Deleted from disk: its folder and its row are gone.
    WhenModalShown<TDeleteBackupForm>([](TDeleteBackupForm *form) {
        EXPECT_TRUE(form->chkDeleteFromDisk->isChecked());
        form->btnYes->click();
        ActWhenReady(form, [form] { return form->btnClose->isEnabled() && !form->Deleting(); },
                     [form] { form->QDialog::done(0); });
    });
    ASSERT_TRUE(windowAction(w, "actDeleteBackup")->isEnabled());
    windowAction(w, "actDeleteBackup")->trigger();
    EXPECT_EQ(backupsOf(id), 0);
    EXPECT_TRUE(filesBelow(dir_.file(QStringLiteral("backups"))).isEmpty());
    EXPECT_TRUE(QDir(dir_.file(QStringLiteral("backups"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    // The deletion window asks the window to re-read the list.
    EXPECT_TRUE(QTest::qWaitFor([&] { return lists.backups->TopCount() == 0; }, 5000));
}
