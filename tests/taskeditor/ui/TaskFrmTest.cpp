// The task editor window driven through its widgets offscreen, on a real
// catalogue: with its choosers and property dialogs answered by the test,
// and with the program's own choosers on test drives, a share of the
// connector table and vsftpd.
#include "../../remote/LoopbackAccess.h"
#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/stores/SavedConnections.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "remote/ui/NetBrowseFrm.h"
#include "support/BoxRecorder.h"
#include "support/ConnectableShare.h"
#include "support/CatalogueBuilder.h"
#include "support/DrivesFromTable.h"
#include "support/FtpServers.h"
#include "support/ModalDriver.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "support/TestShots.h"
#include "taskeditor/TaskCatalogueFixture.h"
#include "taskeditor/ui/TaskFormTest.h"
#include "taskeditor/ui/BrowseFrm.h"
#include "taskeditor/ui/ObjectPropertiesFrm.h"
#include "taskeditor/ui/TaskFormOpeners.h"
#include "taskeditor/ui/TaskFrm.h"
#include "ui/ConnectionDialogs.h"
#include "ui/SettingsFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Drives a live task window one user step at a time and compares the widgets and the Editor state
// behind them after each step. A test first puts what it needs into the catalogue, then calls
// prepare with a task kind and an id (0 for a new task), then show, and only then clicks. Dialogs
// are answered in two ways: a function put into TaskFormOpeners or RegisterConnectionDialog
// replaces the dialog, while WhenModalAppears queues a driver for the real one. Either must be in
// place before the click that opens the dialog, because that click does not return until the
// dialog is answered.
class TaskFrmTest : public taskfixtures::TaskFormTest {
protected:
    // Reads the page keys kept under UserRole, not the captions on screen, so the result can be
    // compared with the kPage constants.
    static QStringList treePages(const TTaskForm &f)
    {
        QStringList names;
        for (int i = 0; i < f.tvPages->topLevelItemCount(); ++i)
            names << f.tvPages->topLevelItem(i)->data(0, Qt::UserRole).toString();
        return names;
    }
    // Paths come from column 0 in the order shown, so comparing this list with an expected one
    // checks the order of the rows as well as their presence.
    static QStringList sourcePaths(const TTaskForm &f)
    {
        QStringList paths;
        for (int i = 0; i < f.vtSourceData->topLevelItemCount(); ++i)
            paths << f.vtSourceData->topLevelItem(i)->text(0);
        return paths;
    }
};

// The child of parent in a chooser's tree whose text is name (or ends with it).
QModelIndex chooserRow(QAbstractItemModel *model, const QModelIndex &parent, const QString &name)
{
    // Matching by ending lets "(D:)" find a drive whatever label stands before it. The first match
    // wins, so a wanted name must not also be the ending of an earlier sibling.
    for (int r = 0; r < model->rowCount(parent); ++r)
        if (model->index(r, 0, parent).data().toString().endsWith(name))
            return model->index(r, 0, parent);
    return {};
}

// Ticks the named children of parent once they are listed.
void tickChooserRows(QTreeView *view, const QModelIndex &parent, const QStringList &names)
{
    // Expanding starts the listing, and the rows may arrive later. The wait ends when there are at
    // least as many rows as names; whether they are the right ones is checked name by name below.
    view->expand(parent);
    QAbstractItemModel *model = view->model();
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount(parent) >= names.size(); }, 10000));
    for (const QString &name : names) {
        const QModelIndex row = chooserRow(model, parent, name);
        // Collected only for the failure message, which then shows what was listed in place of the
        // missing name.
        QStringList listed;
        for (int r = 0; r < model->rowCount(parent); ++r)
            listed << model->index(r, 0, parent).data().toString();
        EXPECT_TRUE(row.isValid()) << qPrintable(name + " among " + listed.join('|'));
        model->setData(row, Qt::Checked, Qt::CheckStateRole);
    }
}

// The node of a folder below parent, each level of the path expanded and listed on the way.
QModelIndex openChooserPath(QTreeView *view, QModelIndex at, const QString &path)
{
    // Empty parts are skipped, so "/srv/tree" gives the two levels "srv" and "tree", and an empty
    // path returns the starting node itself.
    for (const QString &name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        view->expand(at);
        EXPECT_TRUE(QTest::qWaitFor([&] { return chooserRow(view->model(), at, name).isValid(); }, 10000))
            << qPrintable(name);
        // The row is looked up again after the wait and becomes the parent for the next name, so
        // each level must be listed before the one below it can be searched.
        at = chooserRow(view->model(), at, name);
    }
    return at;
}

// Builds what a chooser would hand back for one object; fields other than path and type keep their
// defaults.
TSourceData chosenObject(const QString &path, quint8 type)
{
    TSourceData sd;
    sd.FullPath = path;
    sd.ObjectType = type;
    return sd;
}

} // namespace

// The wizard's way through the pages, with every page passing its check.
class UncheckedTaskForm : public TTaskForm {
public:
    // Next asks this before leaving a page. The test using this form enters no sources or
    // storages, so the answer is fixed to let it walk on.
    bool CheckPage(const QString &, int) override { return true; }
};

// Walks forward to the last page and back again, choosing synchronisation on the way, so the set
// of pages changes while the wizard is open.
TEST_F(TaskFrmTest, WizardOfANewSynchronisationTaskSkipsTheArchivePage)
{
    // Answers are used in order: No for the first Cancel, Yes for the second.
    BoxRecorder boxes({kBoxResultNo, kBoxResultYes});
    UncheckedTaskForm f;
    prepare(f, tkTask, 0);
    f.show();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("[848]Новое задание"));
    EXPECT_EQ(f.ActivePage(), kPageTaskName);
    EXPECT_TRUE(f.pnlPicture->isVisible());
    EXPECT_FALSE(f.tvPages->isVisible());
    EXPECT_FALSE(f.btnBack->isEnabled());
    EXPECT_FALSE(f.cbGroups->isVisible()); // only the entry for no group
    // An offscreen window may never become active, and a widget in an inactive window does not
    // report focus, so focus is required only when the window is active.
    EXPECT_TRUE(f.edName->hasFocus() || !f.isActiveWindow());
    EXPECT_EQ(f.edName->text(), QStringLiteral("[383]Задание1"));
    EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("TTaskForm")));

    f.btnNext->click();
    EXPECT_EQ(f.ActivePage(), kPageBackupType);
    // Neither kind of task is chosen beforehand, though the full backup option already is; the
    // click on rbSync below is what settles the page order.
    EXPECT_FALSE(f.rbCopies->isChecked());
    EXPECT_FALSE(f.rbSync->isChecked());
    EXPECT_TRUE(f.rbFull->isChecked());
    f.rbSync->click();
    QStringList visited;
    // The page is noted after each click, so the list holds the four pages after the backup type.
    // An archive page between sources and storages would show up as an extra entry.
    for (int i = 0; i < 4; ++i) {
        f.btnNext->click();
        visited << f.ActivePage();
    }
    EXPECT_EQ(visited, (QStringList{kPageSourceData, kPageStorages, kPageSchedule, kPageNotification}));
    EXPECT_EQ(f.btnNext->text(), QStringLiteral("[514]Готово"));
    EXPECT_TRUE(f.btnNext->font().bold());
    // Two steps back from the notification page pass the schedule and reach the storages. The
    // third lands on the sources, so the archive page is left out backwards too, and the button
    // text returns from finish to next.
    f.btnBack->click();
    f.btnBack->click();
    EXPECT_EQ(f.ActivePage(), kPageStorages);
    f.btnBack->click();
    EXPECT_EQ(f.ActivePage(), kPageSourceData);
    EXPECT_EQ(f.btnNext->text(), QStringLiteral("[511]Далее >"));

    // Cancel asks first: No keeps the window, Yes closes it.
    f.btnCancel->click();
    EXPECT_TRUE(f.isVisible());
    f.btnCancel->click();
    EXPECT_FALSE(f.isVisible());
    ASSERT_EQ(boxes.boxes.size(), 2);
    EXPECT_EQ(boxes.boxes.at(0).text, QStringLiteral("[27]Отменить сделанные изменения и закрыть окно?"));
    EXPECT_EQ(boxes.boxes.at(0).caption, QStringLiteral("[34]Внимание!"));
}

// A group goes from its name straight to schedule and notification, with no source or storage page
// between them.
TEST_F(TaskFrmTest, ANewGroupHasThreePagesAndOffersTheFreeTasks)
{
    // Stored before the window is prepared and without a parent group, so it is the one row
    // expected in the list of free tasks.
    AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("Loose")}});
    BoxRecorder boxes;
    TTaskForm f;
    prepare(f, tkGroup, 0);
    f.show();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("[967]Новая группа"));
    EXPECT_EQ(f.ActivePage(), kPageGroupName);
    EXPECT_EQ(f.edGroupName->text(), QStringLiteral("[978]Группа заданий 1"));
    ASSERT_EQ(f.vtFreeTasks->topLevelItemCount(), 1);
    EXPECT_EQ(f.vtFreeTasks->topLevelItem(0)->text(0), QStringLiteral("Loose"));
    EXPECT_TRUE(f.lblFreeTasks->isVisible());
    f.btnNext->click();
    EXPECT_EQ(f.ActivePage(), kPageSchedule);
    f.btnNext->click();
    EXPECT_EQ(f.ActivePage(), kPageNotification);
    EXPECT_EQ(f.btnNext->text(), QStringLiteral("[514]Готово"));
    EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("TTaskForm_Group")));
    f.btnNext->click(); // the OK action: nothing is saved here, the window stays
    EXPECT_TRUE(f.isVisible());
    // The group's default subject uses the [GroupName] placeholder, and the placeholders stay
    // unexpanded in the record.
    EXPECT_EQ(f.Editor.Task.Subject, QStringLiteral("Varnok Backup ([CompName]): [GroupName] -[Result]"));
}

// A round trip for four kinds of stored task: load into the controls, read the controls back,
// compare. A control that loses or alters a value on the way appears as a difference.
TEST_F(TaskFrmTest, StoredTasksShowTheirValuesAndReadBackUnchanged)
{
    using namespace taskfixtures;
    TTaskRecord scheduled = group();
    // The group is saved first because the differential task needs its id as parent.
    const int groupId = save(scheduled);
    TTaskRecord ftpSync = synchronisation();
    // Moves the storage of the synchronisation task to FTP, so a remote storage goes through the
    // round trip too. A connection reference has the form "@id;".
    ftpSync.StoragePaths = {{QStringLiteral("/mirror"), ckFTP, QStringLiteral("@%1;").arg(kFtpConnection), 0}};
    TTaskRecord zip = fullZip();
    zip.SourceShadowDisks.clear();
    for (const TTaskRecord &stored : {zip, differential7z(groupId), incrementalFromFtp(), ftpSync}) {
        const int id = save(stored);
        BoxRecorder boxes;
        TTaskForm f;
        prepare(f, tkTask, id);
        // The group's entry is added by hand between prepare and show. The second window below
        // expects the shown form to have this entry selected, so it must exist by then.
        f.cbGroups->addItem(QStringLiteral("Night"), groupId);
        f.show();
        // The comparison uses the record as loaded again, not the one passed to save, so that
        // changes made by storing it do not count as faults of the window.
        const TTaskRecord loaded = LoadTaskRecord(cn_.get(), id);
        EXPECT_EQ(f.ActivePage(), kPageSourceData) << stored.name.toStdString();
        EXPECT_EQ(treePages(f).size(), 11);
        EXPECT_FALSE(f.btnNext->isVisible());
        EXPECT_TRUE(f.btnOK->isVisible());
        EXPECT_EQ(f.lblId->text(), QStringLiteral("[35]id задания: %1").arg(id));
        EXPECT_EQ(f.windowTitle(), QStringLiteral("[965]Изменение задания \"%1\"").arg(stored.name));
        EXPECT_EQ(sourcePaths(f).size(), loaded.Sources.size());
        // The test relies on the order of the kind constants: ckFTP and those above it are the
        // ones that show a connection.
        EXPECT_EQ(f.pnlSourceConnection->isVisible(), loaded.SourceKind >= ckFTP);

        // Copies the controls into Editor.Task; without this call the comparison would not test
        // what the controls hold.
        f.StateFromControls();
        TTaskRecord expected = loaded;
        // A schedule locked by the group reads back as off, whatever the task itself has stored.
        if (f.Editor.ScheduleLockedByGroup)
            expected.IsScheduled = false;
        // An empty quota is filled in by the window for backup tasks only; a synchronisation task
        // must keep it empty.
        if (expected.QuotaFullBackups.isEmpty() && !expected.IsSync()) // no quota stored: the window's defaults
            expected.QuotaFullBackups = QStringLiteral("DeleteOldBackups=1#Alg=3#QuotaCount=1,10#QuotaPeriod=0,30#QuotaSize=0,2");
        const QStringList got = written(f.Editor.Task), want = written(expected);
        // Values are compared one by one up to the shorter length so that a failure names the
        // value. The size check afterwards catches entries missing or added at the end.
        for (int i = 0; i < std::min(got.size(), want.size()); ++i)
            EXPECT_EQ(got.at(i), want.at(i)) << stored.name.toStdString();
        EXPECT_EQ(got.size(), want.size()) << stored.name.toStdString();
        f.btnCancel->click();
        EXPECT_TRUE(boxes.boxes.isEmpty()) << "no question when an existing task is cancelled";
        EXPECT_FALSE(f.isVisible());
    }

    // The tree: conditions, programs, security and other settings with the second image.
    TTaskForm f;
    prepare(f, tkTask, save(differential7z(groupId)));
    f.cbGroups->addItem(QStringLiteral("Night"), groupId);
    // Set before show, where it takes the place of the sources page as the first page of a stored
    // task.
    f.NeedSelectPage_in = kPageSchedule;
    f.show();
    EXPECT_EQ(f.ActivePage(), kPageSchedule);
    EXPECT_FALSE(f.cbGroups->isHidden());
    EXPECT_EQ(f.cbGroups->currentData().toInt(), groupId);
    // The parent group has a schedule, so the task may not choose its own: both buttons are
    // disabled, "no schedule" is ticked and the lock label explains it.
    EXPECT_FALSE(f.rbSchedule->isEnabled());
    EXPECT_FALSE(f.rbNoSchedule->isEnabled());
    EXPECT_TRUE(f.rbNoSchedule->isChecked());
    EXPECT_TRUE(f.lblScheduleLock->isVisible());
    for (int i = 0; i < f.tvPages->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = f.tvPages->topLevelItem(i);
        const QString page = item->data(0, Qt::UserRole).toString();
        const bool second = page == kPageCond || page == kPageExternalApp || page == kPageSecurity || page == kPageOther;
        EXPECT_EQ(item->data(0, Qt::UserRole + 1).toInt(), second ? 1 : 0) << page.toStdString();
    }
    // Rows count from zero, so index 5 is the sixth page, conditions. Selecting it in the tree is
    // enough to change the page.
    f.tvPages->setCurrentItem(f.tvPages->topLevelItem(5));
    EXPECT_EQ(f.ActivePage(), kPageCond);
    EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("TTaskForm_Edit")));
}

// Follows one list from empty to filled and back twice, first with local and then with remote
// objects, because the kind and the connection belong to the list only while it has rows.
TEST_F(TaskFrmTest, SourcesComeFromTheChoosersOnceAndTheKindMenuReturns)
{
    DrivesFromTable drives(dir_, QStringLiteral("D=@D|DATA|fixed"));
    // Created in the folder that serves as drive D, so that D:\Data really exists.
    QDir(dir_.file(QStringLiteral("D"))).mkpath(QStringLiteral("Data"));
    QString title;
    // The second answer is the same folder in other letter case and with a trailing backslash; it
    // must be recognised as a duplicate.
    QList<TMassSourceData> answers{{chosenObject(QStringLiteral("D:\\Data"), otFolder)},
                                   {chosenObject(QStringLiteral("d:\\data\\"), otFolder)}};
    TaskFormOpeners().ChooseLocalSources = [&](QWidget *, const QString &t) -> std::optional<TMassSourceData> {
        title = t;
        return answers.isEmpty() ? std::nullopt : std::optional<TMassSourceData>(answers.takeFirst());
    };
    int propertiesOpened = 0;
    TaskFormOpeners().LocalProperties = [&](QWidget *, const TSourceData &sd) -> std::optional<TSourceData> {
        ++propertiesOpened;
        TSourceData out = sd;
        // Marks the object hidden, which the grey text colour checked below then shows.
        out.IsHidden = true;
        return out;
    };
    BoxRecorder boxes({kBoxResultYes});
    TTaskForm f;
    prepare(f, tkTask, 0);
    f.show();
    f.GoToPage(kPageSourceData);
    EXPECT_FALSE(f.btnDeleteSource->isEnabled());
    // While the list is empty the add button offers the kinds (the clouds only in Russian).
    f.ItemLocalFilesFoldersClick();
    EXPECT_EQ(title, QStringLiteral("[900]Отметьте галочками файлы и папки"));
    EXPECT_EQ(propertiesOpened, 1); // one folder added: its properties at once
    EXPECT_EQ(sourcePaths(f), QStringList{QStringLiteral("D:\\Data")});
    EXPECT_EQ(f.vtSourceData->topLevelItem(0)->foreground(0).color(), QColor(0xB0, 0xB0, 0xB0));
    f.AddSourceClick(); // a kind is set: straight to the local chooser
    // The duplicate adds no row, and since nothing was added the properties are not opened a
    // second time.
    EXPECT_EQ(sourcePaths(f), QStringList{QStringLiteral("D:\\Data")});
    EXPECT_EQ(propertiesOpened, 1);
    EXPECT_FALSE(f.pnlSourceConnection->isVisible());
    EXPECT_FALSE(f.chkShadowCopy->isEnabled());

    f.vtSourceData->setFocus();
    f.vtSourceData->selectAll();
    EXPECT_TRUE(f.btnDeleteSource->isEnabled());
    QTest::keyClick(f.vtSourceData, Qt::Key_Delete);
    EXPECT_TRUE(sourcePaths(f).isEmpty());
    // Removing the last row resets the kind to 0, which is what allows the next add to be of
    // another kind, here FTP.
    EXPECT_EQ(f.Editor.SourceData_Type, 0);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes.at(0).text, QStringLiteral("[921]Удалить выбранные объекты из списка?"));

    // Remote objects: the connection panel shows the browser's connection.
    TaskFormOpeners().ChooseRemoteSources = [](QWidget *, const TRemoteSourceCall &call) -> std::optional<TRemoteSourceChoice> {
        // The list is empty at this point, so the browser may still change the connection.
        EXPECT_TRUE(call.IsConnectionEditable);
        return TRemoteSourceChoice{QStringLiteral("@%1;").arg(taskfixtures::kFtpConnection),
                                   {chosenObject(QStringLiteral("/robots.txt"), otFileLink)}};
    };
    f.ItemSourceNetFilesFolders(ckFTP);
    EXPECT_TRUE(f.pnlSourceConnection->isVisible());
    EXPECT_EQ(f.cbSourceConnection->currentData().toInt(), taskfixtures::kFtpConnection);
    EXPECT_TRUE(f.chkFollowSymLink->isChecked());
    EXPECT_EQ(f.vtSourceData->topLevelItem(0)->text(1), QString()); // files show no filter
    // Deleting the only remote object must also drop the connection: the panel goes and the stored
    // reference becomes empty.
    f.vtSourceData->setCurrentItem(f.vtSourceData->topLevelItem(0));
    QTest::keyClick(f.vtSourceData, Qt::Key_Delete);
    EXPECT_FALSE(f.pnlSourceConnection->isVisible());
    EXPECT_EQ(f.Editor.SourceConnection, QString());
    EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("TTaskForm_Sources")));
}

// Two separate marks are tested by two edits, each changing one field: first the path level alone,
// then the path alone.
TEST_F(TaskFrmTest, EditingTheSourcesOfASynchronisationTaskSetsItsMarks)
{
    TTaskForm f;
    prepare(f, tkTask, save(taskfixtures::synchronisation()));
    f.show();
    TaskFormOpeners().LocalProperties = [](QWidget *, const TSourceData &sd) -> std::optional<TSourceData> {
        TSourceData out = sd;
        out.DestPathLevel = 3;
        return out;
    };
    f.vtSourceData->setCurrentItem(f.vtSourceData->topLevelItem(0));
    // Return on the current row opens its properties, the same way in as EditSourceClick below.
    QTest::keyClick(f.vtSourceData, Qt::Key_Return);
    EXPECT_TRUE(f.Editor.DestPathLevelChanged);
    // Checked before the second edit, since that one is meant to set this mark.
    EXPECT_FALSE(f.Editor.SourcePathChanged);
    TaskFormOpeners().LocalProperties = [](QWidget *, const TSourceData &sd) -> std::optional<TSourceData> {
        TSourceData out = sd;
        out.FullPath = QStringLiteral("C:\\Elsewhere");
        return out;
    };
    f.EditSourceClick();
    EXPECT_TRUE(f.Editor.SourcePathChanged);
    EXPECT_EQ(sourcePaths(f), QStringList{QStringLiteral("C:\\Elsewhere")});
}

TEST_F(TaskFrmTest, ConnectionEditsHostTestAndTheSenderBox)
{
    using namespace taskfixtures;
    // A second task on the same FTP connection, needed for the dialog's note that more than one
    // task uses it.
    save(incrementalFromFtp());
    TTaskRecord stored = incrementalFromFtp();
    stored.EmailNotifyType = ntAlways;
    stored.EmailNotifyConnection = QStringLiteral("@%1;").arg(kSmtpConnection);
    TTaskForm f;
    prepare(f, tkTask, save(stored));
    f.show();
    EXPECT_EQ(f.cbSMTP->currentData().toInt(), kSmtpConnection);
    // The entry with data 0 stands for a new connection, so 0 can't be the id of a listed one.
    EXPECT_EQ(f.cbSMTP->itemData(f.cbSMTP->count() - 1).toInt(), 0); // the new-connection entry last
    EXPECT_TRUE(f.btnEditSMTP->isEnabled());

    QList<ConnectionDialogCall> calls;
    // Registering returns the opener that was there before. It is put back after the click so that
    // the replacement, which refers to locals of this test, does not outlive it.
    const ConnectionDialogOpener before = RegisterConnectionDialog(ckFTP, [&](const ConnectionDialogCall &call) {
        calls << call;
        // Changes the stored row behind "@7;" but returns the same reference, so the change can be
        // noticed only through ConnectionsChanged, not through a new reference.
        RunSQLite(GV.cnSQLite, QStringLiteral("UPDATE Connections SET AccessParam='FTPAddress=changed' WHERE id=7"), true, false);
        return std::optional<QString>(call.reference);
    });
    // This flag is global, so it is cleared first; a true value afterwards can only come from this
    // edit.
    ConnectionsChanged = false;
    f.btnEditSourceConnection->click();
    RegisterConnectionDialog(ckFTP, before);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.at(0).reference, QStringLiteral("@7;"));
    EXPECT_TRUE(calls.at(0).note.startsWith(QLatin1String("[893]"))) << "two tasks use the connection";
    EXPECT_TRUE(ConnectionsChanged);
    ConnectionsChanged = false;

    // The new-connection entry opens the SMTP dialog at once; Cancel clears the choice.
    const ConnectionDialogOpener smtpBefore =
        RegisterConnectionDialog(ckSMTP, [](const ConnectionDialogCall &) { return std::optional<QString>(); });
    // Setting the index from code does not send activated, which Qt keeps for choices by the user,
    // so the signal is emitted by hand.
    f.cbSMTP->setCurrentIndex(f.cbSMTP->count() - 1);
    emit f.cbSMTP->activated(f.cbSMTP->count() - 1);
    EXPECT_EQ(f.cbSMTP->currentIndex(), -1);
    EXPECT_FALSE(f.btnEditSMTP->isEnabled());
    RegisterConnectionDialog(ckSMTP, smtpBefore);

    BoxRecorder boxes;
    f.chkCondHost->click(); // the host condition's controls follow its box
    // Entered with the leading backslashes of a network name; the message below shows the bare
    // address, so they are removed before use.
    f.edCondHost->setText(QStringLiteral("\\\\127.0.0.1"));
    f.spCondTimeout->setValue(2);
    // The click returns with the host test finished, which is why the button, the wait label and
    // the message can be checked at once without waiting.
    f.btnTestHost->click();
    EXPECT_TRUE(f.btnTestHost->isEnabled());
    EXPECT_FALSE(f.lblHostWait->isVisible());
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("[682]Машина \"127.0.0.1\" доступна.")});
}

// Here the real browse and properties windows run, so each driver must be queued before the call
// that opens its window.
TEST_F(TaskFrmTest, TheProgramsChoosersAddLocalAndShareSources)
{
    DrivesFromTable drives(dir_, QStringLiteral("D=@D|DATA|fixed"));
    QDir(dir_.file(QStringLiteral("D"))).mkpath(QStringLiteral("Data"));
    QDir(dir_.file(QStringLiteral("share"))).mkpath(QStringLiteral("sub"));
    // Opening for writing creates an empty file; its content does not matter.
    QFile(dir_.file(QStringLiteral("D/notes.txt"))).open(QIODevice::WriteOnly);
    ConnectableShare share(QStringLiteral("files"), QStringLiteral("task"), dir_.file(QStringLiteral("share")),
                           QStringLiteral("alice"), QStringLiteral("Pa55word"));
    BoxRecorder boxes;
    TTaskForm f;
    prepare(f, tkTask, 0);
    f.show();
    f.GoToPage(kPageSourceData);
    EXPECT_TRUE(f.lblSourceHint->text().startsWith(QStringLiteral("[507]")));
    EXPECT_TRUE(f.lblSourceHint->text().contains(QStringLiteral("\"[26]Добавить\"")));
    EXPECT_TRUE(f.lblSourceHint->text().contains(QStringLiteral("\"[928]Изменить...\"")));

    // Two objects ticked on the drive: both added, no properties dialog.
    WhenModalAppears<TBrowseForm>([](TBrowseForm *b) {
        // Drives are listed in the background, so the row is awaited before it is passed on as a
        // parent.
        EXPECT_TRUE(QTest::qWaitFor([b] { return chooserRow(b->vtLocal->model(), {}, "(D:)").isValid(); }, 10000));
        tickChooserRows(b->vtLocal, chooserRow(b->vtLocal->model(), {}, "(D:)"), {"Data", "notes.txt"});
        b->btnOK->click();
        // If OK was refused the window is still open. Rejecting it ends the modal loop, so the
        // test fails on the checks below and does not hang.
        if (b->isVisible())
            b->reject();
    });
    f.ItemLocalFilesFoldersClick();
    EXPECT_EQ(sourcePaths(f), (QStringList{"D:\\Data", "D:\\notes.txt"})) << qPrintable(boxes.texts().join('|'));
    EXPECT_EQ(f.Editor.SourceData_Type, ckLocal);

    // A share typed on the network page with its login: one folder, so its properties open at once.
    QString propertiesPath;
    WhenModalAppears<TBrowseForm>([&propertiesPath](TBrowseForm *b) {
        // Queued while the browser is still open: both windows run inside the one AddSourceClick
        // call below, and the test gets no turn between them.
        WhenModalAppears<TObjectPropertiesForm>([&propertiesPath](TObjectPropertiesForm *p) {
            propertiesPath = p->edPath->text();
            p->btnOK->click();
            if (p->isVisible())
                p->reject();
        });
        b->btnNetworkClick();
        b->cbNetFolder->setEditText(QStringLiteral("\\\\files\\task"));
        b->edLogin->setText(QStringLiteral("alice"));
        b->edPassword->setText(QStringLiteral("Pa55word"));
        QTest::keyClick(b->cbNetFolder->lineEdit(), Qt::Key_Return);
        if (b->isVisible())
            b->reject();
    });
    // The kind is already local after the first add, so this goes straight to the browser.
    f.AddSourceClick();
    EXPECT_EQ(propertiesPath, QStringLiteral("\\\\files\\task"));
    // The share was added last but is expected first, so the list is not in order of adding.
    EXPECT_EQ(sourcePaths(f), (QStringList{"\\\\files\\task", "D:\\Data", "D:\\notes.txt"}))
        << qPrintable(boxes.texts().join('|'));
    const TSourceData *added = nullptr;
    for (const TSourceList::TNode &n : f.Editor.Sources.Nodes())
        if (n.SD.FullPath == QLatin1String("\\\\files\\task"))
            added = &n.SD;
    // Stops the test here when no node has the path, before the pointer is used.
    ASSERT_TRUE(added);
    // The login typed in the browser is kept with the object itself, in packed form, not as a
    // saved connection.
    EXPECT_EQ(added->ObjectAccessParam, PackAccessParam(QStringLiteral("alice"), QStringLiteral("Pa55word")));
}

TEST_F(TaskFrmTest, TheRemoteBrowserAddsSourcesFromAnFtpServer)
{
    VsftpdServer vsftpd;
    ASSERT_TRUE(vsftpd.start()) << qPrintable(vsftpd.log());
    ASSERT_TRUE(QDir(vsftpd.tree()).mkpath(QStringLiteral("Docs")));
    QFile(vsftpd.tree() + QStringLiteral("/b.txt")).open(QIODevice::WriteOnly);
    // Called after the folder and the file exist, so that both are covered.
    HandToServers(vsftpd.tree());
    // The connection is stored before the browser opens, so that its id can be found among the
    // choices there.
    const int id = AddConnection(cn_.get(), ckFTP, LoopbackFTPAccess(vsftpd.port(), QStringLiteral("anonymous"), vsftpd.password()), QStringLiteral("loopback"));

    BoxRecorder boxes;
    TTaskForm f;
    prepare(f, tkTask, 0);
    f.show();
    f.GoToPage(kPageSourceData);
    // The server shows the host's folders: its tree is reached from "/".
    const QString tree = vsftpd.tree();
    WhenModalAppears<TNetBrowseForm>([id, tree](TNetBrowseForm *b) {
        EXPECT_TRUE(b->cbConnections->isEnabled()) << "no sources yet: the connection may be chosen";
        const int row = b->cbConnections->findData(id);
        b->cbConnections->setCurrentIndex(row);
        emit b->cbConnections->activated(row);
        b->btnConnect->click();
        // Rows alone are not enough: the browser must also have stopped being busy before its tree
        // is opened further. On a timeout its log is printed.
        EXPECT_TRUE(QTest::qWaitFor([b] { return b->vtNetFiles->model()->rowCount() > 0 && !b->Busy(); }, 30000))
            << qPrintable(b->memLog->toPlainText());
        // The first row is the root "/". From there each folder of the server's path is opened in
        // turn, and the two entries are ticked in the last one.
        tickChooserRows(b->vtNetFiles, openChooserPath(b->vtNetFiles, b->vtNetFiles->model()->index(0, 0), tree),
                        {"Docs", "b.txt"});
        b->btnOK->click();
        if (b->isVisible())
            b->reject();
    });
    f.ItemSourceNetFilesFolders(ckFTP);
    EXPECT_EQ(sourcePaths(f), (QStringList{tree + "/Docs", tree + "/b.txt"})) << qPrintable(boxes.texts().join('|'));
    EXPECT_EQ(f.Editor.SourceData_Type, ckFTP);
    // The task keeps a reference to the saved connection by id, not a copy of its access data.
    EXPECT_EQ(f.Editor.SourceConnection, QStringLiteral("@%1;").arg(id));
    EXPECT_TRUE(f.pnlSourceConnection->isVisible());
    EXPECT_EQ(f.cbSourceConnection->currentData().toInt(), id);
}
