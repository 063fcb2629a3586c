// The commands of the main window's backups and run-log pages on a real
// catalogue with real backups: the restore command and its menus, every
// action and popup item reaching its target, the Del keys, the messages.
#include "MainWindowFixture.h"

#include "mainlists/BackupsList.h"
#include "mainlists/RunLogList.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/files/FileManager.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "main/MainBackupsCommands.h"
#include "platform/DriveTable.h"
#include "platform/WindowMessages.h"
#include "restore/RelocatedPlaces.h"
#include "restore/ui/BackupContentFrm.h"
#include "restore/ui/DeleteBackupFrm.h"
#include "restore/ui/SearchBackupFrm.h"
#include "support/BackupFixture.h"
#include "support/ModalDriver.h"
#include "ui/ColumnsFrm.h"

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QUrl>
#include <QToolButton>

namespace {

// The caption expected on the item that views one backup: the translated text, then the kind,
// which is not translated.
QString viewCaption(const char *kind)
{
    return Tr(QStringLiteral("[190]Просмотр резервной копии")) + QStringLiteral(": ") + QLatin1String(kind);
}
// The caption for summing up a chain. It starts with "Full + " whichever backup is focused, so a
// focused differential copy also gives "Full + Diff".
QString combineCaption(const char *kind)
{
    return Tr(QStringLiteral("[113]Режим суммирования")) + QStringLiteral(": Full + ") + QLatin1String(kind);
}

// What one call of the contents opener was given. A backupId of 0 means that no backup row was
// focused at that moment.
struct ContentCall {
    int backupId = 0;
    TContentMode mode = TContentMode::View;
    QString columns, caption;
};

// A task "Docs" with a full backup and a differential one on it, a second
// full backup whose run is in the log, a run without a backup, and a full
// backup whose folder is gone.
class BackupsCommandsTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // A failed ASSERT in the base SetUp() only returns from that function, so without this
        // check the code below would go on without a working catalogue.
        if (HasFatalFailure())
            return;
        TSQLiteConnection *cn = GV.cnSQLite;
        fx_ = std::make_unique<BackupFixture>(cn, dir_.file(QStringLiteral("fx")));
        fx_->WriteFile(QStringLiteral("a.txt"), "a");
        // The order makes the chain: the differential copy is based on this first full one, and
        // the second full one comes after it, so nothing is based on that. The restore tests need
        // one backup of each sort.
        full1_ = fx_->RunBackup(1);
        fx_->WriteFile(QStringLiteral("a.txt"), "a2");
        diff_ = fx_->RunBackup(2);
        full2_ = fx_->RunBackup(1);
        // The run and the second full backup are linked both ways: the run names the backup here,
        // and the UPDATE below names the run in the backup. The two "go to" commands each follow
        // one direction.
        log1_ = AddLog(cn, fx_->TaskId, QStringLiteral("Info: the second full run"), {{QStringLiteral("backup_id"), full2_}});
        log2_ = AddLog(cn, fx_->TaskId, QStringLiteral("Info: a run that made nothing"));
        RunSQLite(cn, QStringLiteral("UPDATE Backups SET log_id=%1 WHERE id=%2").arg(log1_).arg(full2_), true, false);
        TStoragePath place;
        // Stored places use Windows paths, so a host path such as /tmp/x/gone gets the drive C: in
        // front and its slashes turned round. The folder is not created, which makes this backup
        // the unreachable one.
        place.FullPath = QStringLiteral("C:") + dir_.file(QStringLiteral("gone")).replace(QLatin1Char('/'), QLatin1Char('\\'));
        QString places;
        PackStoragePaths({place}, -1, places);
        gone_ = AddBackup(cn, fx_->TaskId, {{QStringLiteral("StoragePaths"), places}, {QStringLiteral("dtCreate"), 99999.0}});
        RegisterDeleteBackupForm();
    }
    void TearDown() override
    {
        // The maker is registered outside the fixture's objects and would otherwise stay in place
        // for later tests.
        SetDeleteBackupFormMaker(nullptr);
        MainWindowFixture::TearDown();
    }
    // The window shown with the task focused on the backups tab; the
    // contents window is recorded instead of opened.
    TMainFormSmt &openOnBackups()
    {
        TMainFormSmt &w = open();
        w.resize(760, 560);
        w.show();
        c_ = w.BackupsCommands();
        l_ = w.Lists();
        // The real opener is kept so that a test can put it back for a single step; the recorder
        // avoids a modal window that would block the test.
        realOpener_ = c_->OpenContent;
        c_->OpenContent = recorder_;
        // The task is focused before the tab is chosen, and the events are run last, so that the
        // list is filled by the time a test looks for its rows.
        EXPECT_TRUE(w.Commands()->FocusNode(fx_->TaskId));
        l_->pg->setCurrentWidget(l_->tsBackups);
        QCoreApplication::processEvents();
        return w;
    }
    void focusBackup(int id)
    {
        // The old selection is dropped first, so that a command working on the selected rows gets
        // just this backup. The events then let the actions' enabling catch up with the new focus.
        l_->backups->ClearSelection();
        l_->backups->SetFocusedNode(l_->backups->FindTopRow(id), true);
        QCoreApplication::processEvents();
    }
    void focusLog(int id)
    {
        // The log page has to be the current one before its row is focused, because tests go on to
        // use commands and keys of that page.
        l_->pg->setCurrentWidget(l_->tsLog);
        l_->log->ClearSelection();
        l_->log->SetFocusedNode(l_->log->FindRow(id), true);
        QCoreApplication::processEvents();
    }
    int focusedBackupId() const
    {
        const TBackupNode *n = TBackupsModel::BackupNode(l_->backups->FocusedNode());
        return n ? n->backup.id : 0;
    }
    int focusedLogId() const
    {
        const TLogNode *n = TLogModel::LogNode(l_->log->FocusedNode());
        return n ? n->log.id : 0;
    }
    QString stored(const QString &sql)
    {
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(GV.cnSQLite, sql, true, qr, true, false);
        return qr && !qr->Eof() ? qr->Fields(0).AsString() : QStringLiteral("<none>");
    }
    static void hide(QMenu *menu) { menu->hide(); }

    std::unique_ptr<BackupFixture> fx_;
    int full1_ = 0, diff_ = 0, full2_ = 0, gone_ = 0, log1_ = 0, log2_ = 0;
    TMainBackupsCommands *c_ = nullptr;
    TTaskListsPanel *l_ = nullptr;
    TMainBackupsCommands::ContentOpener realOpener_;
    QList<ContentCall> contents_;
    // The id is read from the list when the opener is called, so it tells which row the command
    // really worked on, not the one the test meant to focus.
    const TMainBackupsCommands::ContentOpener recorder_ = [this](const TBackupsModel &list, TContentMode mode,
                                                                 const QString &columns, const QString &caption,
                                                                 QWidget *) {
        const TBackupNode *n = TBackupsModel::BackupNode(list.FocusedNode());
        contents_ << ContentCall{n ? n->backup.id : 0, mode, columns, caption};
    };
};

} // namespace

TEST_F(BackupsCommandsTest, RestoreOpensTheViewOrOffersTheMenuWhereItWasAsked)
{
    TMainFormSmt &w = openOnBackups();
    // The differential backup is a top row of its own, not a child of its full one, so the two
    // full copies, the differential one and the lost one make 4.
    EXPECT_EQ(l_->backups->TopCount(), 4);
    // The expected heights are worked out from the size hints, so they hold with whatever font and
    // style the test runs under.
    EXPECT_EQ(l_->pnlBackupsBottom->height(), l_->bToolBackupContent->sizeHint().height()
                                                  + l_->pnlBackupsCount->sizeHint().height() + 7);
    EXPECT_EQ(l_->pnlLogBottom->height(), l_->bToolDeleteLogRecord->sizeHint().height()
                                              + l_->pnlLogCount->sizeHint().height() + 7);

    // A full backup nothing is based on: the real contents window at once.
    focusBackup(full2_);
    ASSERT_TRUE(c_->actBackupContent->isEnabled());
    // The real window is opened for this one step; the recorder comes back before the menu items
    // are triggered.
    c_->OpenContent = realOpener_;
    bool shown = false;
    // Has to be set up before the click: the click does not return until the modal window is
    // closed, and the reject() in here is what closes it.
    WhenModalShown<TBackupContentForm>([&](TBackupContentForm *form) {
        shown = true;
        EXPECT_EQ(form->State.backups_st_in, QString::number(full2_));
        EXPECT_TRUE(form->State.vtBackups_ColumnSettings_in.startsWith(QStringLiteral("vtBackups:")));
        form->reject();
    });
    l_->bToolBackupContent->click();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(c_->JvPopupRestore->isVisible());

    // A full backup with a differential one: the menu 24 pixels above the button.
    c_->OpenContent = recorder_;
    focusBackup(full1_);
    l_->bToolBackupContent->click();
    ASSERT_TRUE(c_->JvPopupRestore->isVisible());
    // Measured from the button's top left corner: a button at (300, 500) on the screen puts the
    // menu at (300, 476).
    EXPECT_EQ(c_->RestoreMenuAt, l_->bToolBackupContent->mapToGlobal(QPoint(0, 0)) - QPoint(0, 24));
    EXPECT_EQ(c_->itemView->text(), viewCaption("Full"));
    EXPECT_EQ(c_->itemCombine->text(), combineCaption("Diff"));
    EXPECT_TRUE(SaveTestShotWithPopup(&w, c_->JvPopupRestore, QStringLiteral("MainFormSmt-JvPopupRestore")));
    // Combining is triggered before viewing, which fixes the order of the first two recorded calls
    // checked at the end.
    c_->itemCombine->trigger();
    c_->itemView->trigger();
    hide(c_->JvPopupRestore);

    // A double click on the differential backup: the menu 5 pixels under the mouse.
    const QModelIndex diffRow = l_->backups->IndexOf(l_->backups->FindTopRow(diff_));
    const QPoint cell = l_->vtBackups->visualRect(diffRow).center();
    // Synthetic mouse events need not move the real pointer, but the menu's place is checked
    // against QCursor::pos(), so the pointer is moved onto the cell first.
    QCursor::setPos(l_->vtBackups->viewport()->mapToGlobal(cell));
    // The single click comes first, as in a real double click, and puts the focus on the
    // differential row.
    QTest::mouseClick(l_->vtBackups->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(l_->vtBackups->viewport(), Qt::LeftButton, {}, cell);
    ASSERT_TRUE(c_->JvPopupRestore->isVisible());
    EXPECT_EQ(c_->RestoreMenuAt, QCursor::pos() + QPoint(0, 5));
    EXPECT_EQ(c_->itemView->text(), viewCaption("Diff"));
    EXPECT_EQ(c_->itemCombine->text(), combineCaption("Diff"));
    hide(c_->JvPopupRestore);

    // The popup of the list: the submenu for the chain, the single item for a lone copy.
    c_->ShowPopupBackup(l_->vtBackups->viewport()->mapToGlobal(cell));
    // The plain item and the submenu take turns: a backup that belongs to a chain shows the
    // submenu, and a lone one shows the item, as the second popup below confirms.
    EXPECT_FALSE(c_->itemRestore->isVisible());
    EXPECT_TRUE(c_->mnuRestore->menuAction()->isVisible());
    EXPECT_EQ(c_->itemRestoreSummary->text(), combineCaption("Diff"));
    EXPECT_FALSE(c_->itemDelFromList->isVisible()); // no check has found unreachable places
    EXPECT_TRUE(SaveTestShotWithPopup(&w, c_->PopupBackup, QStringLiteral("MainFormSmt-PopupBackup")));
    c_->itemRestoreSummary->trigger();
    hide(c_->PopupBackup);
    focusBackup(full2_);
    c_->ShowPopupBackup(l_->vtBackups->viewport()->mapToGlobal(QPoint(5, 5)));
    EXPECT_TRUE(c_->itemRestore->isVisible());
    EXPECT_FALSE(c_->mnuRestore->menuAction()->isVisible());
    c_->itemRestore->trigger();
    hide(c_->PopupBackup);

    // The four calls are combine and view from the button's menu, the summary from the list's
    // popup, and restore for the lone copy. The first real window bypassed the recorder, and
    // nothing was triggered in the double-click menu.
    ASSERT_EQ(contents_.size(), 4);
    EXPECT_EQ(contents_[0].backupId, full1_);
    EXPECT_EQ(contents_[0].mode, TContentMode::Summary);
    EXPECT_EQ(contents_[0].caption, combineCaption("Diff"));
    EXPECT_TRUE(contents_[0].columns.startsWith(QStringLiteral("vtBackups:")));
    EXPECT_EQ(contents_[1].backupId, full1_);
    EXPECT_EQ(contents_[1].mode, TContentMode::View);
    // Viewing passes no caption, unlike combining, which hands on the text of its menu item.
    EXPECT_TRUE(contents_[1].caption.isEmpty());
    EXPECT_EQ(contents_[2].backupId, diff_);
    EXPECT_EQ(contents_[2].mode, TContentMode::Summary);
    EXPECT_EQ(contents_[3].backupId, full2_);
    EXPECT_EQ(contents_[3].mode, TContentMode::View);
}

TEST_F(BackupsCommandsTest, EveryItemReachesItsTarget)
{
    TMainFormSmt &w = openOnBackups();
    QStringList shownItems;
    const FileManagerLauncher launcher = FileManagerLauncherRef();
    FileManagerLauncherRef().showItems = [&](const QStringList &uris) {
        shownItems << uris;
        return 0;
    };
    const QString saved = dir_.file(QStringLiteral("saved.txt"));
    // Replaces the question for a file name, which would otherwise wait for somebody to answer it.
    l_->AskLogFileName = [&] { return saved; };
    RegisterSearchBackupForm();

    // One command: before() brings the window into the needed state or prepares the answer to a
    // modal window, the item is triggered, and check() looks at the effect.
    struct Row {
        const char *name;
        QAction *item;
        std::function<void()> before;
        std::function<void()> check;
    };
    // The rows run in this order and build on each other. The note goes to the backup focused by
    // the row before it, the two "go to" rows switch pages and back, the places must be checked
    // before the items for unreachable ones appear, and deleting the run comes last because
    // earlier rows need it.
    const Row rows[] = {
        {"open folder", c_->ItemOpenFolderBackup, [&] { focusBackup(full2_); },
         [&] {
             ASSERT_EQ(shownItems.size(), 1);
             // CopyFolders counts from 0 in the order of the backups, so index 2 is the second
             // full one. The address is turned back into a local path, so the comparison does not
             // depend on how it was encoded.
             EXPECT_EQ(QUrl(shownItems[0]).toLocalFile(), platform::ToHostPath(fx_->CopyFolders.value(2)));
         }},
        {"note", c_->itemBackupComment, [&] {
             // The text and the answer are put in place beforehand, since the input box is
             // answered while the command is still running.
             inputText_ = QStringLiteral("weekly");
             answers_ << kBoxResultOk;
         },
         [&] { EXPECT_EQ(stored(QStringLiteral("SELECT BackupComment FROM Backups WHERE id=%1").arg(full2_)), QStringLiteral("weekly")); }},
        {"go to the run", c_->actGotoLog, [] {},
         [&] {
             EXPECT_EQ(l_->pg->currentWidget(), l_->tsLog);
             EXPECT_EQ(focusedLogId(), log1_);
         }},
        {"go to the backup", c_->actGotoBackup, [&] { focusLog(log1_); },
         [&] {
             EXPECT_EQ(l_->pg->currentWidget(), l_->tsBackups);
             EXPECT_EQ(focusedBackupId(), full2_);
         }},
        {"delete backups", c_->actDeleteBackup,
         [&] {
             // The window is answered with No, so this row checks what it was given (one backup,
             // deletion from the disk ticked, not automatic) and leaves the backup in place for
             // the rows that follow.
             WhenModalShown<TDeleteBackupForm>([this](TDeleteBackupForm *form) {
                 ASSERT_EQ(form->vt.size(), 1);
                 EXPECT_EQ(form->vt[0].Backup_id, full2_);
                 EXPECT_TRUE(form->chkDeleteBackupsFromDisk);
                 EXPECT_FALSE(form->AutoDelete_in);
                 form->btnNo->click();
             });
         },
         [&] { EXPECT_EQ(stored(QStringLiteral("SELECT id FROM Backups WHERE id=%1").arg(full2_)), QString::number(full2_)); }},
        {"columns", c_->itemBackupColumns,
         [&] {
             // The same window can serve different lists, so the list's name and the title tell
             // whether it was opened for the backups.
             WhenModalShown<TColumnsForm>([](TColumnsForm *form) {
                 EXPECT_EQ(form->vtName_in, QStringLiteral("vtBackups"));
                 EXPECT_EQ(form->windowTitle(), Tr(QStringLiteral("[1126]Список резервных копий")));
                 form->reject();
             });
         },
         [] {}},
        {"check the places", c_->actCheckBackupLocation, [] {},
         [&] {
             // The result page together with the enabled action shows that the check is over. It
             // has found the lost folder, so the popup now offers both items for unreachable
             // places, one of which the restore test found hidden before a check.
             EXPECT_EQ(l_->JvPagesCheckBackups->currentWidget(), l_->JvCheckBackupPage1);
             EXPECT_TRUE(c_->actCheckBackupLocation->isEnabled());
             c_->ShowPopupBackup(QPoint(10, 10));
             EXPECT_TRUE(c_->itemDelFromList->isVisible());
             EXPECT_TRUE(c_->itemSpecifyLocations->isVisible());
             hide(c_->PopupBackup);
         }},
        {"delete unreachable from the list (refused)", c_->itemDelFromList, [] {},
         [&] {
             // No answer was queued for this question and it counts as refused, so the box names
             // the task but all 4 rows stay.
             EXPECT_TRUE(boxes_.last().startsWith(QStringLiteral("question|"))) << boxes_.last().toStdString();
             EXPECT_TRUE(boxes_.last().contains(QStringLiteral("\"Docs\""))) << boxes_.last().toStdString();
             EXPECT_EQ(l_->backups->TopCount(), 4);
         }},
        {"search for moved places", c_->itemSpecifyLocations,
         [&] { WhenModalShown<TSearchBackupForm>([](TSearchBackupForm *form) { form->reject(); }); }, [] {}},
        {"save run texts", c_->actSaveLogRecord, [&] { focusLog(log1_); },
         [&] {
             QFile f(saved);
             ASSERT_TRUE(f.open(QIODevice::ReadOnly));
             EXPECT_TRUE(f.readAll().contains("the second full run"));
         }},
        {"delete runs", c_->actDeleteLogRecord, [&] { answers_ << kBoxResultYes; },
         [&] {
             EXPECT_EQ(stored(QStringLiteral("SELECT count(*) FROM Log WHERE id=%1").arg(log1_)), QStringLiteral("0"));
             EXPECT_EQ(stored(QStringLiteral("SELECT log_id FROM Backups WHERE id=%1").arg(full2_)), QString());
         }},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Has to come before the check for an enabled item, because enabling follows the focus
        // that before() sets.
        r.before();
        ASSERT_TRUE(r.item->isEnabled());
        r.item->trigger();
        // Runs what the command left queued, such as list updates, before its effect is examined.
        QCoreApplication::processEvents();
        r.check();
    }
    FileManagerLauncherRef() = launcher;
    SetSearchBackupFormOpener(nullptr);

    // The popup of the run log holds its three commands.
    focusLog(log2_);
    c_->ShowPopupLog(l_->vtLog->viewport()->mapToGlobal(QPoint(5, 5)));
    // QMenu::actions() counts separators as well as commands, so three commands can make 4
    // entries.
    EXPECT_EQ(c_->PopupLog->actions().size(), 4);
    EXPECT_FALSE(c_->actGotoBackup->isEnabled()); // that run made no backup
    EXPECT_TRUE(c_->actDeleteLogRecord->isEnabled());
    // The loop's last row deleted the first run, so one remains. The label puts a space before the
    // translated text.
    EXPECT_EQ(l_->pnlLogCount->text(), QLatin1Char(' ') + Format(Tr(QStringLiteral("[127]Записей: %d")), 1));
    EXPECT_TRUE(SaveTestShotWithPopup(&w, c_->PopupLog, QStringLiteral("MainFormSmt-PopupLog")));
    hide(c_->PopupLog);
}

TEST_F(BackupsCommandsTest, DelKeysGoThroughTheirCommandsAndTheMessages)
{
    openOnBackups();
    // Del in the backups list: the delete-backups window; Yes deletes from
    // the disk, and its message to the window re-reads the list.
    focusBackup(full2_);
    const QString copy = platform::ToHostPath(fx_->CopyFolders.value(2));
    // Confirms that the folder is there to begin with; otherwise its absence after the deletion
    // would prove nothing.
    ASSERT_TRUE(QFileInfo(copy).isDir()) << copy.toStdString();
    // Prepared before the key press, which opens the window. Yes does the deleting and leaves the
    // window open, so Close has to be clicked as well.
    WhenModalAppears<TDeleteBackupForm>([](TDeleteBackupForm *form) {
        form->btnYes->click();
        form->btnClose->click();
    });
    // Del serves both the backups list and the run log, so the focus has to be on the list whose
    // command is meant.
    l_->vtBackups->setFocus();
    QTest::keyClick(l_->vtBackups, Qt::Key_Delete);
    // The list is read again through a message, so the test waits for the count to drop from 4 to
    // 3 instead of expecting it at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return l_->backups->TopCount() == 3; }, 5000));
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(stored(QStringLiteral("SELECT count(*) FROM Backups WHERE id=%1").arg(full2_)), QStringLiteral("0"));
    EXPECT_EQ(l_->backups->FindTopRow(full2_), nullptr);

    // 1830 from elsewhere re-reads the list too.
    RunSQLite(GV.cnSQLite, QStringLiteral("DELETE FROM Backups WHERE id=%1").arg(gone_), true, false);
    platform::SendWindowMessage(window_.get(), MESS_RefreshBackups, fx_->TaskId, 0);
    EXPECT_EQ(l_->backups->TopCount(), 2);

    // 1831: the enabling follows the list as it is now.
    l_->backups->SetFocusedNode(nullptr);
    platform::SendWindowMessage(window_.get(), MESS_SetBackupsActions);
    EXPECT_FALSE(c_->actDeleteBackup->isEnabled());
    EXPECT_FALSE(c_->actBackupContent->isEnabled());
    EXPECT_TRUE(c_->actCheckBackupLocation->isEnabled());

    // Del in the run log: both selected runs go, as with the popup's item.
    focusLog(log1_);
    // Adds the second run to the selection made by focusLog(). The first run does have a backup,
    // so it is the two selected rows that switch off going to it.
    l_->log->SetSelected(l_->log->FindRow(log2_), true);
    platform::SendWindowMessage(window_.get(), MESS_SetLogButtons);
    EXPECT_FALSE(c_->actGotoBackup->isEnabled()); // two rows selected
    // Queued before the key press, because the question is asked and answered inside it.
    answers_ << kBoxResultYes;
    l_->vtLog->setFocus();
    QTest::keyClick(l_->vtLog, Qt::Key_Delete);
    // The question states how many runs will go, here 2.
    EXPECT_TRUE(boxes_.last().contains(QStringLiteral("(2)"))) << boxes_.last().toStdString();
    EXPECT_EQ(stored(QStringLiteral("SELECT count(*) FROM Log WHERE task_id=%1").arg(fx_->TaskId)), QStringLiteral("0"));
    QCoreApplication::processEvents();
    EXPECT_EQ(l_->log->TopCount(), 0);
    EXPECT_EQ(l_->pnlLogCount->text(), QLatin1Char(' ') + Format(Tr(QStringLiteral("[127]Записей: %d")), 0));
    EXPECT_FALSE(c_->actDeleteLogRecord->isEnabled());

    // 1838 shows the focused run's text.
    const int log3 = AddLog(GV.cnSQLite, fx_->TaskId, QStringLiteral("Info: a later run"));
    // AddLog() writes only to the catalogue, so the list has to be read again before it can hold
    // the new run.
    RequeryLog(*l_->log, fx_->TaskId, QStringLiteral("0"), *l_, *l_->tasks);
    // Emptied first, so that the text found afterwards must have been put there by the message.
    l_->memLog->clear();
    ASSERT_NE(l_->log->FindRow(log3), nullptr);
    platform::SendWindowMessage(window_.get(), MESS_LogFocusChanged);
    EXPECT_TRUE(l_->memLog->toPlainText().contains(QStringLiteral("a later run")));
}

TEST_F(BackupsCommandsTest, OpenFolderOnlyForLocalAndSharedPlaces)
{
    openOnBackups();
    TStoragePath ftp;
    const int connection = AddConnection(GV.cnSQLite, ckFTP, QStringLiteral("FTPAddress=ftp.example#FTPport=21#FTPlogin=bob"));
    // The place refers to its connection by id instead of holding the login: an id of 3 gives
    // "@3;".
    ftp.AccessParam = QStringLiteral("@%1;").arg(connection);
    ftp.FullPath = QStringLiteral("/copies/Docs");
    QString places;
    PackStoragePaths({ftp}, -1, places);
    // Both backups go to the window's own task rather than to "Docs", so the list holds just these
    // two and the count of 2 below is exact.
    const int remote = AddBackup(GV.cnSQLite, task_, {{QStringLiteral("StoragePaths"), places}});
    TStoragePath share;
    share.FullPath = QStringLiteral("\\\\server\\share\\Docs");
    PackStoragePaths({share}, -1, places);
    const int shared = AddBackup(GV.cnSQLite, task_, {{QStringLiteral("StoragePaths"), places}});
    ASSERT_TRUE(window_->Commands()->FocusNode(task_));
    l_->pg->setCurrentWidget(l_->tsBackups);
    QCoreApplication::processEvents();
    ASSERT_EQ(l_->backups->TopCount(), 2);
    focusBackup(remote);
    EXPECT_TRUE(TBackupsModel::BackupNode(l_->backups->FocusedNode())->backup.fullpath_st.startsWith(QStringLiteral("ftp://")))
        << TBackupsModel::BackupNode(l_->backups->FocusedNode())->backup.fullpath_st.toStdString();
    EXPECT_FALSE(c_->ItemOpenFolderBackup->isEnabled());
    // The note is kept in the catalogue, so it can be edited even when the copy itself lies on an
    // FTP server.
    EXPECT_TRUE(c_->itemBackupComment->isEnabled());
    focusBackup(shared);
    // Nothing here sets up such a share, so the command is enabled by the kind of path and not by
    // whether the place can be reached.
    EXPECT_TRUE(c_->ItemOpenFolderBackup->isEnabled());
}
