// The option pages of the task editor window driven offscreen on a real
// catalogue: backup type and archive, naming of copies, quotas with the
// disk-space warning, synchronisation rules and deletion of source files.
#include "foundation/net/NetSettings.h"
#include "foundation/system/Launch.h"
#include "support/BoxRecorder.h"
#include "support/RecordedCalls.h"
#include "support/TestShots.h"
#include "taskeditor/ui/TaskFormTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Shares helpers between tests that open a TTaskForm, drive its widgets as a user would and read
// back what other widgets became, often on another page of the same window. A form opens either on
// a new task, with id 0, or on a record that save() has just stored and whose id it returns. The
// tests rely on the stored record for their starting state, so a click that toggles a box means on
// or off depending on that record. Local forms and stored records keep the steps of one test out
// of the next.
class OptionPagesTest : public taskfixtures::TaskFormTest {
protected:
    // The label is looked up by object name, the page name followed by "_Title", so it must keep
    // that name for the lookup to find it.
    static QString storagesTitle(const TTaskForm &f)
    {
        return f.Page(kPageStorages)->findChild<QLabel *>(kPageStorages + QStringLiteral("_Title"))->text();
    }
    static QStringList items(const QComboBox *box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
    // Sends the focus loss directly, because an offscreen window may never become active and real
    // focus changes cannot be relied on. sendEvent delivers before it returns, so the form has
    // already reacted when the caller reads its widgets, and the event may live on the stack.
    static void leave(QWidget *w)
    {
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(w, &out);
    }

    // A fixture member is built before the test body and destroyed after it, so the recorder
    // outlives the forms a test creates.
    BoxRecorder boxes_;
};

} // namespace

// Goes from incremental copies to synchronisation and back to full copies, watching which controls
// each mode shows or locks. The return trip matters most: it unlocks the archive types but does
// not bring back the earlier ZIP choice.
TEST_F(OptionPagesTest, SynchronisationForcesPlainCopiesUntilCopiesAreChosenAgain)
{
    TTaskForm f;
    open(f, 0, kPageBackupType);
    EXPECT_TRUE(f.lblBackupTypeDescription->text().isEmpty()); // neither mode chosen yet
    f.rbCopies->click();
    f.rbInc->click();
    // Comparing just the bracketed number at the start lets the wording behind it change without
    // breaking the test.
    EXPECT_TRUE(f.lblBackupTypeDescription->text().startsWith(QStringLiteral("[690]")));
    EXPECT_TRUE(f.spQuotaSmall->isVisible());
    EXPECT_TRUE(f.lblQuotaSmall->text().startsWith(QStringLiteral("[22]")));
    EXPECT_FALSE(f.chkAlwaysCreateFull->isVisible());
    EXPECT_TRUE(f.rbZip->isChecked());

    // The second schedule hides the count of incremental copies.
    f.chkScheduleSmall->setChecked(true);
    // setChecked emits no clicked signal, so the handler is called directly to work out again
    // which controls show.
    f.rbIncClick();
    EXPECT_FALSE(f.spQuotaSmall->isVisible());
    EXPECT_TRUE(f.chkDeleteSmallAfterFull->isVisible());
    f.chkScheduleSmall->setChecked(false);
    f.rbIncClick();
    EXPECT_TRUE(f.spQuotaSmall->isVisible());

    // One click has to move the archive choice from ZIP to plain copy, lock both archive types,
    // hide the copy types and retitle the storage page.
    f.rbSync->click();
    EXPECT_TRUE(f.rbPlainCopy->isChecked());
    EXPECT_FALSE(f.rbZip->isEnabled());
    EXPECT_FALSE(f.rb7z->isEnabled());
    EXPECT_FALSE(f.pnlCopyTypes->isVisible());
    EXPECT_TRUE(f.lblBackupTypeDescription->text().startsWith(QStringLiteral("[676]")));
    EXPECT_EQ(storagesTitle(f), QStringLiteral("[694]Конечная папка для синхронизации"));
    EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("TTaskForm_BackupType")));

    f.rbCopies->click();
    f.rbFull->click();
    EXPECT_TRUE(f.rbZip->isEnabled());
    EXPECT_TRUE(f.rb7z->isEnabled());
    // ZIP was chosen before synchronisation; the form now keeps plain copy and leaves a new choice
    // of archive to the user.
    EXPECT_TRUE(f.rbPlainCopy->isChecked());
    // This box and the count of small copies swap places: incremental showed the count and hid the
    // box, full does the reverse.
    EXPECT_TRUE(f.chkAlwaysCreateFull->isVisible());
    EXPECT_FALSE(f.spQuotaSmall->isVisible());
    EXPECT_EQ(storagesTitle(f), QStringLiteral("[468]Куда сохранять резервные копии"));
}

// Checks that the sub-page follows the archive choice (0 for plain copy, 1 for ZIP, 2 for 7z) and
// that password controls follow the encryption box of their own archive type.
TEST_F(OptionPagesTest, ArchiveSubPagesEncryptionAndEyeButtons)
{
    const int id = save(taskfixtures::fullZip());
    TTaskForm f;
    open(f, id, kPageArchive);
    EXPECT_EQ(f.pcArchive->currentIndex(), 1);
    EXPECT_TRUE(f.edZipPassword->isEnabled());
    EXPECT_TRUE(f.cbZipEncryptMethod->isEnabled());
    EXPECT_TRUE(f.spVolumeSize->isEnabled()); // stored in volumes
    EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("TTaskForm_Archive")));

    // The button is a toggle: the first click shows the password as plain text and the second
    // masks it again.
    f.btnShowZipPwd->click();
    EXPECT_EQ(f.edZipPassword->echoMode(), QLineEdit::Normal);
    f.btnShowZipPwd->click();
    EXPECT_EQ(f.edZipPassword->echoMode(), QLineEdit::Password);
    // The stored task has encryption on, so this click turns it off, and the field, its eye button
    // and the method label must all go grey together.
    f.chkZipEncrypt->click();
    EXPECT_FALSE(f.edZipPassword->isEnabled());
    EXPECT_FALSE(f.btnShowZipPwd->isEnabled());
    EXPECT_FALSE(f.lblZipEncryptMethod->isEnabled());
    f.rbOneArchive->click();
    EXPECT_FALSE(f.spVolumeSize->isEnabled());

    f.rb7z->click();
    EXPECT_EQ(f.pcArchive->currentIndex(), 2);
    // The 7z page has an encryption box of its own, still off here although the stored ZIP task
    // was encrypted.
    EXPECT_FALSE(f.ed7zPassword->isEnabled());
    f.chk7zEncrypt->click();
    EXPECT_TRUE(f.ed7zPassword->isEnabled());
    EXPECT_TRUE(f.chkEncryptFileNames->isEnabled());
    // hasFocus() is false in a window that is not active, which can happen offscreen, so the focus
    // is checked just when the window is active.
    EXPECT_TRUE(f.ed7zPassword->hasFocus() || !f.isActiveWindow());
    f.rbPlainCopy->click();
    EXPECT_EQ(f.pcArchive->currentIndex(), 0);
}

// Checks that the proposed templates are built from the task name after characters unfit for them
// have been replaced, and that the example under the template shows the resulting archive name.
TEST_F(OptionPagesTest, TemplatesFollowTheTaskNameSafely)
{
    TTaskForm f;
    open(f, 0);
    f.edName->setText(QStringLiteral("My Task"));
    f.rbCopies->click();
    f.GoToPage(kPageStorages);
    // The indexes below count within this list: item 0 is the bare name and item 1 adds date and
    // time, which is the choice a new task starts with.
    ASSERT_EQ(f.cbTemplateNaming->count(), 19);
    EXPECT_EQ(f.cbTemplateNaming->itemText(0), QStringLiteral("My_Task"));
    EXPECT_EQ(f.cbTemplateNaming->itemText(1), QStringLiteral("My_Task_[YYYY]-[MM]-[DD] [hh]-[mm]"));
    EXPECT_EQ(f.cbTemplateNaming->currentIndex(), 1);
    // The middle of the example holds the current date and time, so only its fixed start and end
    // are compared.
    EXPECT_TRUE(f.lblBackupNameResult->text().startsWith(QStringLiteral("[1137]Пример: [1138]Архив \"My_Task_")));
    EXPECT_TRUE(f.lblBackupNameResult->text().endsWith(QStringLiteral(".zip\"")));
    EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("TTaskForm_Storages")));
    // With the date and time gone the example no longer depends on the clock and can be compared
    // whole.
    f.btnNoDateTime->click();
    EXPECT_EQ(f.edTemplateNaming->text(), QStringLiteral("My_Task"));
    EXPECT_EQ(f.lblBackupNameResult->text(), QStringLiteral("[1137]Пример: [1138]Архив \"My_Task.zip\""));

    // A "'" typed in the name becomes a double quote; neither it nor ":" or "?" reaches a template.
    TTaskForm g;
    open(g, 0);
    g.edName->clear();
    QTest::keyClicks(g.edName, QStringLiteral("It's: mine?"));
    EXPECT_EQ(g.edName->text(), QStringLiteral("It\"s: mine?"));
    // Replacing a typed character rewrites the text, and the cursor has to end up behind the last
    // character, or further keys would land in the wrong place.
    EXPECT_EQ(g.edName->cursorPosition(), g.edName->text().size());
    g.rbCopies->click();
    g.GoToPage(kPageStorages);
    // Each replaced character gives one underscore: the quote, then the colon and the space side
    // by side, then the question mark, so It"s: mine? turns into It_s__mine_.
    EXPECT_EQ(g.cbTemplateNaming->itemText(0), QStringLiteral("It_s__mine_"));
}

// A template that begins with the old task name has that part swapped for the new one, cleaned in
// the same way: "A_[YYYY]..." becomes "B_b_[YYYY]..." for the name "B b". The rest of the template
// is untouched.
TEST_F(OptionPagesTest, RenamingAStoredTaskCarriesItsTemplateOver)
{
    TTaskRecord t = taskfixtures::fullZip();
    t.name = QStringLiteral("A");
    t.TemplateNaming = QStringLiteral("A_[YYYY]-[MM]-[DD] [hh]-[mm]");
    TTaskForm f;
    open(f, save(t), kPageStorages);
    EXPECT_EQ(f.edTemplateNaming->text(), t.TemplateNaming);
    f.edName->setText(QStringLiteral("B b"));
    // setText moves no focus, so the loss of focus that ends the editing of the name is sent by
    // hand.
    leave(f.edName);
    EXPECT_EQ(f.edTemplateNaming->text(), QStringLiteral("B_b_[YYYY]-[MM]-[DD] [hh]-[mm]"));
    // A template of its own stays.
    f.edTemplateNaming->setText(QStringLiteral("Mine_[YYYY]"));
    // The name before this change is "B b", and "Mine_[YYYY]" does not begin with B_b, so there is
    // nothing to carry over.
    f.edName->setText(QStringLiteral("C"));
    leave(f.edName);
    EXPECT_EQ(f.edTemplateNaming->text(), QStringLiteral("Mine_[YYYY]"));
}

TEST_F(OptionPagesTest, SuffixOfSmallCopies)
{
    // A stored differential task keeps its own suffix among the differential items.
    TTaskForm f;
    open(f, save(taskfixtures::differential7z(kTopLevelParent)), kPageStorages);
    EXPECT_TRUE(f.cbAppendToTemplateNaming->isVisible());
    EXPECT_TRUE(f.lblAppendToTemplateNaming->text().startsWith(QStringLiteral("[1014]")));
    // mid(1, 2) takes items 1 and 2, leaving the first item out of the comparison.
    EXPECT_EQ(items(f.cbAppendToTemplateNaming).mid(1, 2), (QStringList{QStringLiteral(" (diff)"), QStringLiteral(" (differential)")}));
    // The stored suffix, with its leading space, matches neither of the two items above, so it
    // must come from the record and not from the list.
    EXPECT_EQ(f.edAppendToTemplateNaming->text(), QStringLiteral(" _diff"));

    // A new incremental task proposes the translated suffix and keeps the user's choice when the page shows again.
    TTaskForm g;
    open(g, 0);
    g.rbCopies->click();
    g.rbInc->click();
    g.GoToPage(kPageStorages);
    EXPECT_TRUE(g.lblAppendToTemplateNaming->text().startsWith(QStringLiteral("[769]")));
    EXPECT_EQ(g.cbAppendToTemplateNaming->currentIndex(), 3);
    // Picks an item other than the proposed one; if showing the page proposed a suffix afresh,
    // index 3 would come back and the check after the two page changes would fail.
    g.cbAppendToTemplateNaming->setCurrentIndex(1);
    g.GoToPage(kPageSchedule);
    g.GoToPage(kPageStorages);
    EXPECT_EQ(g.edAppendToTemplateNaming->text(), QStringLiteral(" (inc)"));
    // click() also works on a button whose page is not showing, provided the button is enabled, so
    // the copy type can change from here.
    g.rbFull->click();
    EXPECT_FALSE(g.cbAppendToTemplateNaming->isVisible());
}

// Follows three chains of dependent controls: each quota box and its number, the deletion box and
// the whole quota group, and the free space check and the disk space warning.
TEST_F(OptionPagesTest, QuotasAndTheDiskSpaceWarning)
{
    TTaskForm f;
    open(f, save(taskfixtures::fullZip()), kPageStorages);
    EXPECT_TRUE(f.grpQuota->isVisible());
    // The stored task limits copies by count and not by period, so the period controls start
    // disabled and the click below switches them on.
    EXPECT_TRUE(f.spQuotaCount->isEnabled());
    EXPECT_FALSE(f.spQuotaPeriod->isEnabled());
    EXPECT_FALSE(f.lblQuotaPeriodUnit->isEnabled());
    f.chkQuotaPeriod->click();
    EXPECT_TRUE(f.spQuotaPeriod->isEnabled());
    EXPECT_TRUE(f.lblQuotaPeriodUnit->isEnabled());
    f.chkDeleteOld->click();
    EXPECT_FALSE(f.grpQuota->isVisible());
    f.chkDeleteOld->click();
    EXPECT_TRUE(f.grpQuota->isVisible());

    // F1 in the timing box opens the help of the naming and quotas.
    const QString record = dir_.file(QStringLiteral("calls"));
    // F1 now starts a recording program instead of a browser. The variables that steer it must be
    // set before the key press, because a started program takes its environment at launch.
    LaunchProgramsRef().desktopOpener = RecordArgsProgram();
    qputenv("VARNOK_RECORD_FILE", QFile::encodeName(record));
    qputenv("VARNOK_RECORD_ACTION", "record");
    QTest::keyClick(f.cbQuotaAlg, Qt::Key_F1);
    // The recorder runs as a separate process, so the test waits for its entry. value(0) yields an
    // empty list if none arrives, which fails the comparison instead of reading past the end.
    EXPECT_EQ(WaitForRecordedCalls(record, 1).value(0), QStringList{HelpPageAddress(QStringLiteral("[192]"))});
    // The launch table and the environment belong to the whole process, so they are put back here;
    // otherwise later tests would still start the recorder.
    LaunchProgramsRef() = {};
    qunsetenv("VARNOK_RECORD_FILE");
    qunsetenv("VARNOK_RECORD_ACTION");

    // The steps below toggle this box by clicks and mean the opposite if it starts unticked, hence
    // the assertion.
    ASSERT_TRUE(f.chkDiskSpaceWarning->isChecked());
    EXPECT_TRUE(f.spDiskSpaceWarning->isEnabled());
    // Without the free space check the warning has nothing to rest on, so it is both unticked and
    // disabled.
    f.chkCheckFreeSpace->setChecked(false);
    EXPECT_FALSE(f.chkDiskSpaceWarning->isChecked());
    EXPECT_FALSE(f.chkDiskSpaceWarning->isEnabled());
    EXPECT_FALSE(f.spDiskSpaceWarning->isEnabled());
    f.chkCheckFreeSpace->setChecked(true);
    EXPECT_TRUE(f.chkDiskSpaceWarning->isEnabled());
    // Switching the check back on enables the warning but leaves it unticked. This click therefore
    // ticks it, and the enabled number on the next line proves that.
    f.chkDiskSpaceWarning->click();
    EXPECT_TRUE(f.spDiskSpaceWarning->isEnabled());
    f.chkCheckFreeSpace->setChecked(false);
    f.chkCheckFreeSpace->setChecked(true);
    // The off and on above has cleared the warning once more; ticking it must leave the free space
    // check as it is.
    f.chkDiskSpaceWarning->click();
    EXPECT_TRUE(f.chkCheckFreeSpace->isChecked());
}

TEST_F(OptionPagesTest, SynchronisationRulesAndDeletingTheSources)
{
    TTaskRecord t = taskfixtures::synchronisation();
    t.SyncRules.ReplaceKind = srOverwrite;
    t.SyncRules.Delete = sdDelete;
    // Deletion of sources has to start off, as the click further down is meant to turn it on.
    t.DeleteSourceFilesSettings = {};
    TTaskForm f;
    open(f, save(t), kPageStorages);
    EXPECT_TRUE(f.pnlSyncRules->isVisible());
    EXPECT_FALSE(f.pnlQuotas->isVisible());
    // The panel grows with its contents: 33 for the choice alone, 52 once the example line shows,
    // and 80 when the template row shows as well.
    EXPECT_EQ(f.pnlSyncReplace->height(), 33);
    EXPECT_FALSE(f.pnlSyncReplaceTemplate->isVisible());
    EXPECT_FALSE(f.lblSyncReplaceResult->isVisible());

    // The enum value is used as the item index, so the order of the items must match the enum.
    f.cbSyncReplace->setCurrentIndex(srRenameByVersion);
    EXPECT_EQ(f.pnlSyncReplace->height(), 52);
    EXPECT_TRUE(f.lblSyncReplaceResult->isVisible());
    EXPECT_EQ(f.lblSyncReplaceResult->text(), QStringLiteral("[1137]Пример: \"MyFile (v001).xlsx\""));
    f.cbSyncReplace->setCurrentIndex(srRenameByDate);
    EXPECT_EQ(f.pnlSyncReplace->height(), 80);
    EXPECT_TRUE(f.pnlSyncReplaceTemplate->isVisible());
    f.cbSyncReplaceTemplate->setCurrentIndex(13); // "[YY][MM][DD]_[hh][mm][ss]"
    // The clock decides the digits, so just their shape is checked: six for the date, an
    // underscore and six for the time, as in "MyFile (v240131_090500).xlsx".
    EXPECT_TRUE(f.lblSyncReplaceResult->text().contains(QRegularExpression(QStringLiteral("\"MyFile \\(v\\d{6}_\\d{6}\\)\\.xlsx\"$"))))
        << f.lblSyncReplaceResult->text().toStdString();
    EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("TTaskForm_SyncRules")));

    // Deleting the sources sets the rule for deleted files back to "do not delete".
    f.GoToPage(kPageSourceData);
    EXPECT_TRUE(f.chkDeleteSourceFiles->isEnabled());
    EXPECT_FALSE(f.grpDeleteSource->isVisible());
    EXPECT_EQ(f.pnlSourceOptions->height(), 178);
    f.chkDeleteSourceFiles->click();
    // The record was stored with sdDelete, so the change to sdKeep comes from the click, although
    // this box belongs to the storage page.
    EXPECT_EQ(f.cbSyncDelete->currentIndex(), sdKeep);
    EXPECT_TRUE(f.grpDeleteSource->isVisible());
    // The panel grows from 178 to 291 to make room for the group that has just appeared.
    EXPECT_EQ(f.pnlSourceOptions->height(), 291);
    EXPECT_EQ(f.chkDeleteSelfFolder->text(),
              QStringLiteral("[1184]Удалять папки, указанные в задании, если они остались пустые (Data)"));
}

TEST_F(OptionPagesTest, DeletionOfSourcesFollowsTypeModeAndSourceKind)
{
    TTaskForm f;
    open(f, save(taskfixtures::fullZip()));
    // No page was passed to open(), and the visibility checks below need the source page in front.
    ASSERT_EQ(f.ActivePage(), kPageSourceData);
    EXPECT_TRUE(f.chkDeleteSourceFiles->isChecked());
    EXPECT_TRUE(f.grpDeleteSource->isVisible());
    EXPECT_FALSE(f.chkDeleteEmptyFolders->isEnabled()); // whole folders
    EXPECT_TRUE(f.chkMoveToRecycle->isEnabled());
    f.cbDeleteSourceAlgorithm->setCurrentIndex(0);
    EXPECT_TRUE(f.chkDeleteEmptyFolders->isEnabled());
    EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("TTaskForm_DeleteSources")));
    // Differential copies never delete their sources.
    f.rbDiff->click();
    EXPECT_FALSE(f.chkDeleteSourceFiles->isEnabled());
    EXPECT_FALSE(f.chkDeleteSourceFiles->isChecked());
    EXPECT_FALSE(f.grpDeleteSource->isVisible());

    // Sources on FTP cannot go to the recycle bin.
    TTaskRecord ftp = taskfixtures::incrementalFromFtp();
    // The fixture is incremental by default; it is made full here because the first half of the
    // test has shown that full copies allow deletion.
    ftp.BackupType = bkFull;
    // Every flag is stored as on, so an unticked recycle box can only be the work of the form.
    ftp.DeleteSourceFilesSettings = {true, 0, true, true, true};
    TTaskForm g;
    open(g, save(ftp));
    EXPECT_TRUE(g.chkDeleteSourceFiles->isChecked());
    EXPECT_FALSE(g.chkMoveToRecycle->isEnabled());
    EXPECT_FALSE(g.chkMoveToRecycle->isChecked());
    EXPECT_EQ(g.chkDeleteSelfFolder->toolTip(),
              QStringLiteral("[1184]Удалять папки, указанные в задании, если они остались пустые (www, robots.txt)"));
}
