/*
 * Drives the delete dialog and the leftovers window through their own controls, against real
 * folders and a catalogue, and checks the rows, colours, boxes and files that result. The dialog
 * is modal, so its checks are registered before ShowModal and run inside its event loop, while the
 * leftovers window is shown normally and deletes in a thread that the tests wait for. Message
 * boxes are answered by a BoxRecorder, which must exist before the action that opens them. When a
 * dialog run ends, the main window gets a refresh message if its handle is set; otherwise an order
 * is left in the service's buffer.
 */
#include "../DeletionFixture.h"

#include "mainlists/ServiceFollow.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/text/StrUtils.h"
#include "platform/WindowMessages.h"
#include "restore/DeleteBackupClass.h"
#include "restore/GarbageWorker.h"
#include "restore/ui/DeleteBackupFrm.h"
#include "restore/ui/GarbageFrm.h"
#include "support/BoxRecorder.h"
#include "support/MessageSink.h"
#include "support/ModalDriver.h"
#include "support/TestShots.h"
#include "support/WindowFit.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

namespace {

class DeletionFormsTest : public BackupDeletionTest {
protected:
    void TearDown() override
    {
        // A test may have pointed this global at a MessageSink on its own stack, which is gone by
        // now.
        GV.MainForm_handle = nullptr;
        BackupDeletionTest::TearDown();
    }
    // Adds the backup to the catalogue and returns the matching dialog row. The file count goes
    // into the catalogue only and need not agree with what is on disk.
    TDeleteBackup row(const QString &path, qint64 files, quint8 type = 1)
    {
        TDeleteBackup d;
        d.Backup_id = AddBackup(cn_.get(), task_, {{"StoragePaths", places({local(path)})}, {"FilesCount", files},
                                                    {"ThisBackupType", type}});
        d.ThisBackupType = type;
        d.FullPath = d.FullPath_st = path;
        d.State_st = QStringLiteral("...");
        return d;
    }
    QString cell(TDeleteBackupForm &form, int row, int column) const
    {
        return form.vtDeleteBackup->topLevelItem(row)->text(column);
    }
};

TEST_F(DeletionFormsTest, DeleteDialogAsksRunsAndTellsTheMainWindow)
{
    makeFile(host(QStringLiteral("D:\\a\\f.txt")));
    MessageSink main;
    GV.MainForm_handle = &main;
    TDeleteBackupForm form;
    form.task_id_in = task_;
    form.chkDeleteBackupsFromDisk = true;
    form.vt = {row(QStringLiteral("D:\\a"), 1), row(QStringLiteral("<USB>:\\b"), 2)};
    form.vt << form.vt[0];
    form.vt[2].Backup_id = 999; // a backup no longer in the dialog's list
    // The qualifier picks the interface's field; a plain size would clash with the size() method
    // of QWidget.
    form.IDeleteBackupForm::size = QSize(1280, 700); // 80 % and 70 % of a 1600 x 1000 screen
    // With this tree gone the "<USB>" row has no disk to be deleted from, which leads to the
    // warning checked below.
    dir_.removeTree(QStringLiteral("E"));

    WhenModalShown<TDeleteBackupForm>([this](TDeleteBackupForm *f) {
        // The window shows its rows and controls, without a screen-high empty list.
        const QStringList faults = WindowFitFaults(f);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
        EXPECT_LT(f->height(), 500);
        EXPECT_TRUE(f->lblQuestion->isVisible());
        EXPECT_TRUE(f->chkDeleteFromDisk->isChecked());
        EXPECT_TRUE(f->vtDeleteBackup->isColumnHidden(1));
        SaveTestShot(f, QStringLiteral("TDeleteBackupForm"));
        // The whole deletion runs inside this click, so the next lines already see the finished
        // state.
        f->btnYes->click();
        EXPECT_FALSE(f->lblQuestion->isVisible());
        EXPECT_FALSE(f->btnStop->isEnabled());
        EXPECT_TRUE(f->btnClose->isEnabled());
        EXPECT_EQ(f->lblProgress->text(), QStringLiteral("Операция завершена"));
        EXPECT_EQ(cell(*f, 0, 1), QStringLiteral("Удалено"));
        EXPECT_EQ(cell(*f, 0, 2), QStringLiteral("Операция выполнена успешно"));
        EXPECT_EQ(f->vt[1].ImageState, 28);
        EXPECT_TRUE(cell(*f, 1, 2).startsWith(QStringLiteral("Warning: ")));
        // The colour follows the kind of result: blue for a warning here, red for the error in the
        // next row.
        EXPECT_EQ(f->vtDeleteBackup->topLevelItem(1)->foreground(2).color(), QColor(Qt::blue));
        EXPECT_EQ(f->vt[2].ImageState, 5);
        EXPECT_EQ(cell(*f, 2, 2), QStringLiteral("Error: Резервной копии больше нет в списке."));
        EXPECT_EQ(f->vtDeleteBackup->topLevelItem(2)->foreground(2).color(), QColor(Qt::red));
        f->btnClose->click();
    });
    form.ShowModal();
    EXPECT_TRUE(form.btnYesPressed_out);
    EXPECT_FALSE(QFileInfo::exists(host(QStringLiteral("D:\\a"))));
    // The refresh message is collected only once events are processed. Three rows were handled,
    // but a single message carrying the task's id is expected.
    QCoreApplication::processEvents();
    ASSERT_EQ(main.messages.size(), 1);
    EXPECT_EQ(main.messages[0].msg, MESS_RefreshBackups);
    EXPECT_EQ(main.messages[0].wParam, task_);
    // The task has no backup left: its previous state is reset.
    EXPECT_EQ(cli(QStringLiteral("SELECT SyncCount FROM Tasks WHERE id=%1").arg(task_)), QStringLiteral("1"));
}

TEST_F(DeletionFormsTest, StopMarksTheRunningRowAndTheRestAndLeavesAnOrder)
{
    for (int i = 0; i < 4; ++i)
        makeFile(host(QStringLiteral("D:\\big\\f%1").arg(i)));
    TDeleteBackupForm form;
    form.task_id_in = task_;
    // Nobody presses btnYes in this test; the run starts by itself once the dialog is shown.
    form.AutoDelete_in = true;
    form.chkDeleteBackupsFromDisk = true;
    form.vt = {row(QStringLiteral("D:\\big"), TDeleteBackupClass::kQuickRemovalMaxFiles, 4),
               row(QStringLiteral("D:\\next"), 1)};
    BoxRecorder boxes({kBoxResultYes});
    bool stopped = false;
    // The first progress lets the events in: Stop is pressed then.
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (form.Deleting() && !stopped) {
            // Set before the click, so that another timer tick during the click's handling cannot
            // press Stop a second time.
            stopped = true;
            form.btnStop->click();
        }
    });
    stopper.start(0);
    WhenModalShown<TDeleteBackupForm>([&](TDeleteBackupForm *f) {
        // ShowModal returns only when the dialog closes, so the close is scheduled for half a
        // second later, after the stopped state can be captured.
        QTimer::singleShot(500, f, [f] {
            SaveTestShot(f, QStringLiteral("TDeleteBackupForm_stopped"));
            f->close();
        });
    });
    form.ShowModal();
    ASSERT_TRUE(stopped);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Прервать процесс удаления?"));
    // The running row has already left the catalogue, so it gets a warning that only the list
    // entry was removed. The second row never started and has no result text.
    EXPECT_EQ(form.vt[0].State_st, QStringLiteral("Отмена"));
    EXPECT_TRUE(form.vt[0].Result_st.startsWith(QStringLiteral("Warning: Резервная копия была удалена только из списка.")));
    EXPECT_EQ(form.vt[1].State_st, QStringLiteral("Отмена"));
    EXPECT_TRUE(form.vt[1].Result_st.isEmpty());
    EXPECT_EQ(form.lblProgress->text(), QStringLiteral("Операция была отменена"));
    EXPECT_TRUE(QFileInfo::exists(host(QStringLiteral("D:\\big"))));
    // No main window: the order waits for it in the service's buffer.
    EXPECT_TRUE(link_->service().text(QStringLiteral("Poruchenia_"))
                    .contains(QStringLiteral("RefreshBackups#backup_id=0#isDeleted=1#task_id=%1#").arg(task_)));
}

class GarbageFormTest : public DeletionFormsTest {
protected:
    int addRow(const QString &path, int attempts = 1)
    {
        return AddGarbage(cn_.get(), {{"task_id", task_}, {"fullpath", path}, {"ObjectType", 1}, {"Attempts", attempts}});
    }
    // Keeps the event loop running for up to 20 seconds. The outcome of the wait is not returned,
    // so a test that depends on it has to check Deleting() itself.
    static void waitIdle(TGarbageForm &form) { QTest::qWaitFor([&form] { return !form.Deleting(); }, 20000); }
};

TEST_F(GarbageFormTest, DeletesFromDiskOrFromTheListOnly)
{
    makeFile(host(QStringLiteral("D:\\left\\x")));
    dir_.removeTree(QStringLiteral("E"));
    const int left = addRow(QStringLiteral("D:\\left"));
    const int stuck = addRow(QStringLiteral("<USB>:\\stuck"), 3);
    AddGarbage(cn_.get(), {{"fullpath", QStringLiteral("D:\\making")}, {"IsCreatingBackup", 1}});
    TGarbageForm form(QStringLiteral("&Leftovers"));
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Leftovers"));
    ASSERT_EQ(form.vtGarbage->topLevelItemCount(), 2); // the backup in the making is not listed
    EXPECT_EQ(form.lblCheckedCount->text(), QStringLiteral("Выбрано объектов: 0"));
    EXPECT_FALSE(form.btnDelete->isEnabled());
    EXPECT_EQ(form.ItemOf(stuck)->foreground(0).color(), QColor(Qt::red)); // tried more than once

    {
        // The inner scope ends this recorder before the next one is created with its own answers.
        BoxRecorder none;
        form.Delete(false); // nothing ticked or focused
        ASSERT_EQ(none.boxes.size(), 1);
        EXPECT_EQ(none.boxes[0].text, QStringLiteral("Отметьте галочками файлы и папки"));
    }
    form.SelectAll();
    EXPECT_EQ(form.lblCheckedCount->text(), QStringLiteral("Выбрано объектов: 2"));
    EXPECT_TRUE(form.lblCheckedCount->font().bold());
    // The second answer is there for a closing "done" box. The test expects that box not to
    // appear, so only the first answer is used.
    BoxRecorder boxes({kBoxResultYes, kBoxResultOk});
    form.Delete(false);
    EXPECT_TRUE(form.pnlWait->isVisible());
    // Delete returns while its thread is still working, so the rows and files can be checked only
    // after this wait.
    waitIdle(form);
    ASSERT_FALSE(form.Deleting());
    EXPECT_EQ(boxes.boxes.value(0).text, QStringLiteral("Выбрано объектов: 2\r\n\r\nУдалить выбранные файлы с диска?"));
    // The stuck row stays ticked with its error, so no "done" box.
    EXPECT_EQ(boxes.boxes.size(), 1);
    EXPECT_FALSE(form.ItemOf(left));
    ASSERT_TRUE(form.ItemOf(stuck));
    EXPECT_TRUE(form.ItemOf(stuck)->text(3).startsWith(QStringLiteral("Диск")));
    // The row began with 3 attempts and this failed run adds one.
    EXPECT_EQ(form.ItemOf(stuck)->text(1), QStringLiteral("4"));
    EXPECT_FALSE(QFileInfo::exists(host(QStringLiteral("D:\\left"))));
    const QStringList faults = WindowFitFaults(&form);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(form.vtGarbage->viewport()->height(), 3 * form.vtGarbage->sizeHintForRow(0)) << "rows are visible";
    SaveTestShot(&form, QStringLiteral("TGarbageForm"));

    BoxRecorder fromList({kBoxResultYes});
    // With true, only the list entry is removed. The stuck row is still ticked from the previous
    // run, so nothing has to be selected again, and the list is already empty when the call
    // returns.
    form.Delete(true);
    EXPECT_EQ(form.vtGarbage->topLevelItemCount(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Garbage")), 1); // the one in the making
    form.close();
}

TEST_F(GarbageFormTest, ClosingMidRunStopsTheThreadAndRefreshWaits)
{
    for (int i = 0; i < 40; ++i) {
        makeFile(host(QStringLiteral("D:\\slow%1\\f").arg(i)));
        addRow(QStringLiteral("D:\\slow%1").arg(i));
    }
    // Forty folders at 50 ms or more each make at least two seconds of work, so the run is still
    // going when the window is closed.
    DeleteSettingsRef().beforeEntry = [](const QString &) { QThread::msleep(50); }; // a slow disk
    TGarbageForm form(QStringLiteral("Leftovers"));
    form.show();
    form.SelectAll();
    BoxRecorder boxes({kBoxResultYes});
    form.Delete(false);
    ASSERT_TRUE(form.Deleting());
    // A refresh order during the run is ignored.
    platform::SendWindowMessage(&form, MESS_RefreshGarbage);
    form.close();
    // No wait is needed here: close() returns only after the run has ended.
    EXPECT_FALSE(form.Deleting());
    EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM Garbage")), 0);
    EXPECT_EQ(boxes.boxes.size(), 1); // no "done" box after a cancel
}

} // namespace
