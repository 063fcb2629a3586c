// The destination page of the task editor window offscreen, on a real
// catalogue and test drives: the list of a backup task with its dialogs
// answered by the test, the free space measured in the background (drives,
// a share, the Yandex Disk stand-in, apache WebDAV), the temporary-folder
// offer, the folder of a synchronisation and the copied-task balloon.
#include "catalogue/stores/NetPath.h"
#include "catalogue/stores/Params.h"
#include "support/BoxRecorder.h"
#include "support/CatalogueBuilder.h"
#include "support/DrivesFromTable.h"
#include "support/ModalDriver.h"
#include "support/TestShots.h"
#include "taskeditor/FreeSpacePeers.h"
#include "taskeditor/FreeSpaceWorker.h"
#include "taskeditor/StoragePlaces.h"
#include "remote/ui/NetBrowseFrm.h"
#include "taskeditor/ui/SelectFolderFrm.h"
#include "taskeditor/ui/TaskFormTest.h"
#include "ui/Balloon.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using namespace taskfixtures;

TTaskRecord zipTaskWith(const TMassStoragePath &destinations)
{
    TTaskRecord t;
    t.name = QStringLiteral("Copies");
    t.BackupType = bkFull;
    t.DoArchive = akZip;
    // A stored backup task always has a template: showing the destination page gives an empty one the default.
    t.TemplateNaming = QStringLiteral("Copies_[YYYY]-[MM]-[DD] [hh]-[mm]");
    t.QuotaFullBackups = QStringLiteral("DeleteOldBackups=1#Alg=3#QuotaCount=1,10#QuotaPeriod=0,30#QuotaSize=0,2");
    t.SourceKind = ckLocal;
    t.Sources = {localFolder(QStringLiteral("C:\\Data"))};
    t.StoragePaths = destinations;
    for (int i = 0; i < t.StoragePaths.size(); ++i)
        t.StoragePaths[i].Sort = i + 1;
    return t;
}

class TaskFrmDestinationsTest : public TaskFormTest {
protected:
    void SetUp() override
    {
        TaskFormTest::SetUp();
        TaskFormOpeners().ChooseDestinationFolder = [this](QWidget *, const TDestinationFolderCall &call) {
            localCalls_ << call;
            return localAnswers_.isEmpty() ? std::nullopt : localAnswers_.takeFirst();
        };
        TaskFormOpeners().ChooseRemoteFolder = [this](QWidget *, const TRemoteFolderCall &call) {
            remoteCalls_ << call;
            return remoteAnswers_.isEmpty() ? std::nullopt : remoteAnswers_.takeFirst();
        };
    }

    // Opens on the destination page unless the test chose another.
    static void open(TTaskForm &f, int id)
    {
        TaskFormTest::open(f, id, f.NeedSelectPage_in.isEmpty() ? kPageStorages : f.NeedSelectPage_in);
    }
    // Runs the event loop until no free-space worker runs for the window.
    static bool waitMeasured(TTaskForm &f, int ms = 30000)
    {
        const bool done = QTest::qWaitFor([&] { return !f.FreeSpace->IsRunning(); }, ms);
        QCoreApplication::processEvents();
        return done;
    }
    static QStringList column(const TTaskForm &f, int c)
    {
        QStringList texts;
        for (int i = 0; i < f.vtStorages->topLevelItemCount(); ++i)
            texts << f.vtStorages->topLevelItem(i)->text(c);
        return texts;
    }
    static void focusRow(TTaskForm &f, int row) { f.vtStorages->setCurrentItem(f.vtStorages->topLevelItem(row)); }
    static TStoragePath local(const QString &path) { return StoragePlace(path); }

    TestDir drivesDir_;
    DrivesFromTable drives_{drivesDir_, QStringLiteral("D=@D|WORK|fixed;E=@E|DATA|fixed")};
    const QString ftp_ = QStringLiteral("@%1;").arg(kFtpConnection);
    QList<TDestinationFolderCall> localCalls_;
    QList<std::optional<TStoragePath>> localAnswers_;
    QList<TRemoteFolderCall> remoteCalls_;
    QList<std::optional<TRemoteFolderChoice>> remoteAnswers_;
};

} // namespace

TEST_F(TaskFrmDestinationsTest, AddEditMoveAndDeleteThroughTheDialogs)
{
    // Two duplicate warnings, then No and Yes to the deletion.
    BoxRecorder boxes({kBoxResultOk, kBoxResultOk, kBoxResultNo, kBoxResultYes});
    TTaskForm f;
    open(f, save(zipTaskWith({local(QStringLiteral("D:\\copies"))})));
    ASSERT_EQ(f.ActivePage(), kPageStorages);
    EXPECT_TRUE(f.pnlStoragesBackup->isVisible());
    EXPECT_FALSE(f.pnlStoragesSync->isVisible());
    EXPECT_EQ(column(f, 0), QStringList{"D:\\copies"});

    // A new local folder: measured, focused; the dialog opened empty under the menu item's caption.
    localAnswers_ << local(QStringLiteral("E:\\second\\"));
    f.ItemLocalStorageClick();
    ASSERT_EQ(localCalls_.size(), 1);
    EXPECT_EQ(localCalls_.at(0).Caption, QStringLiteral("[282]Локальная / сетевая папка"));
    EXPECT_TRUE(localCalls_.at(0).Preset.FullPath.isEmpty());
    EXPECT_EQ(column(f, 0), (QStringList{"D:\\copies", "E:\\second\\"}));
    EXPECT_EQ(f.FocusedStorage(), 1);
    EXPECT_FALSE(f.btnStorageDown->isEnabled());
    EXPECT_TRUE(f.btnStorageUp->isEnabled());

    // A folder the list has (case and a trailing backslash ignored) is refused and the one there selected.
    localAnswers_ << local(QStringLiteral("d:\\COPIES\\"));
    f.ItemLocalStorageClick();
    EXPECT_EQ(f.Destinations.count(), 2);
    EXPECT_EQ(f.FocusedStorage(), 0);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes.last().text, QStringLiteral("[530]Папка \"d:\\COPIES\" уже существует в списке.<br>Выберите другую папку."));

    // Editing the second into the first selects the first and changes nothing; into a new path replaces it.
    focusRow(f, 1);
    localAnswers_ << local(QStringLiteral("D:\\copies"));
    f.btnEditStorage->click();
    EXPECT_EQ(localCalls_.last().Preset.FullPath, QStringLiteral("E:\\second\\"));
    EXPECT_EQ(column(f, 0), (QStringList{"D:\\copies", "E:\\second\\"}));
    EXPECT_EQ(f.FocusedStorage(), 0);
    focusRow(f, 1);
    localAnswers_ << local(QStringLiteral("E:\\third"));
    emit f.destinationEditRequested(); // a double click in the page tree
    EXPECT_EQ(column(f, 0), (QStringList{"D:\\copies", "E:\\third"}));
    // Cancel gives the focus to the page tree.
    f.activateWindow();
    QTest::qWaitForWindowActive(&f);
    f.vtStorages->setFocus();
    f.btnEditStorage->click();
    EXPECT_TRUE(f.tvPages->hasFocus());

    // A remote folder, and the same again: refused under its display path.
    const TRemoteFolderChoice onFtp{ckFTP, QStringLiteral("/copies"), ftp_};
    remoteAnswers_ << onFtp << onFtp;
    f.AddRemoteStorage(ckFTP);
    ASSERT_EQ(remoteCalls_.size(), 1);
    EXPECT_TRUE(remoteCalls_.at(0).SelectedConnection.isEmpty());
    f.AddRemoteStorage(ckFTP);
    EXPECT_EQ(column(f, 0).last(), QStringLiteral("ftp://ftp.example.org:21/copies"));
    EXPECT_EQ(column(f, 1).last(), QStringLiteral("User: web"));
    EXPECT_EQ(f.Destinations.count(), 3);
    EXPECT_EQ(boxes.boxes.last().text, QStringLiteral("[530]Папка \"ftp://ftp.example.org:21/copies\" уже существует в "
                                                      "списке.<br>Выберите другую папку."));

    // Moving: the first goes down, then back up.
    focusRow(f, 0);
    EXPECT_FALSE(f.btnStorageUp->isEnabled());
    f.btnStorageDown->click();
    EXPECT_EQ(column(f, 0).mid(0, 2), (QStringList{"E:\\third", "D:\\copies"}));
    EXPECT_EQ(f.FocusedStorage(), 1);
    f.btnStorageUp->click();
    EXPECT_EQ(column(f, 0).mid(0, 2), (QStringList{"D:\\copies", "E:\\third"}));

    // Del asks; No keeps the folder (first answer), Yes removes it.
    boxes.boxes.clear();
    focusRow(f, 2);
    f.vtStorages->setFocus();
    QTest::keyClick(f.vtStorages, Qt::Key_Delete);
    EXPECT_EQ(f.Destinations.count(), 3);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes.at(0).text, QStringLiteral("[802]Удалить папку \"ftp://ftp.example.org:21/copies\" из списка?"));
    EXPECT_EQ(boxes.boxes.at(0).caption, QStringLiteral("[47]Удаление"));
    QTest::keyClick(f.vtStorages, Qt::Key_Delete);
    EXPECT_EQ(column(f, 0), (QStringList{"D:\\copies", "E:\\third"}));

    ASSERT_TRUE(waitMeasured(f));
    EXPECT_FALSE(column(f, 2).contains(QString()));
    f.StateFromControls();
    const TMassStoragePath saved = f.Editor.Task.StoragePaths;
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved.at(1).FullPath, QStringLiteral("E:\\third"));
    EXPECT_EQ(saved.at(1).Sort, 2);
    EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("TTaskForm_Destinations")));
    f.btnCancel->click();
}

// Destinations of every kind but Cloud Mail read back unchanged; the free
// space shows for a drive (as statvfs reports it) and the Yandex Disk
// stand-in, and stays empty for FTP, SFTP and apache, which tells no quota.
TEST_F(TaskFrmDestinationsTest, FreeSpaceOfEachKindAndTheRoundTrip)
{
    FreeSpacePeers peers;
    const QString why = peers.start(dir_);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    const auto ref = [](int id) { return QStringLiteral("@%1;").arg(id); };
    const int yd = AddConnection(cn_.get(), ckYandex, FreeSpacePeers::YandexAccess(QStringLiteral("good-token")));
    const int wd = AddConnection(cn_.get(), ckWebDAV, peers.ApacheAccess());
    const int sftp = AddConnection(cn_.get(), ckSFTP, QStringLiteral("SFTPAddress=127.0.0.1#SFTPport=22#SFTPlogin=sam"));

    const TTaskRecord stored = zipTaskWith({local(QStringLiteral("D:\\copies")), StoragePlace(QStringLiteral("/c"), ckFTP, ftp_),
                                            StoragePlace(QStringLiteral("/s"), ckSFTP, ref(sftp)),
                                            StoragePlace(QStringLiteral("/y"), ckYandex, ref(yd)),
                                            StoragePlace(QStringLiteral("/w"), ckWebDAV, ref(wd))});
    HostFreeSpaceRange range(drivesDir_.file(QStringLiteral("D")));
    const int id = save(stored);
    TTaskForm f;
    open(f, id);
    ASSERT_TRUE(waitMeasured(f));
    const QStringList cells = column(f, 2);
    ASSERT_EQ(cells.size(), 5);
    EXPECT_TRUE(range.Holds(f.Destinations.at(0).FreeDiskSpace));
    EXPECT_EQ(cells.at(0), FreeSpaceCellText(f.Destinations.at(0).FreeDiskSpace));
    EXPECT_EQ(cells.at(1), QString());
    EXPECT_EQ(cells.at(2), QString());
    EXPECT_EQ(cells.at(3), FreeSpaceCellText(FreeSpacePeers::kYandexFreeBytes));
    EXPECT_EQ(cells.at(4), QString());
    EXPECT_EQ(column(f, 1).at(2), QStringLiteral("User: sam"));
    EXPECT_TRUE(f.chkDiskSpaceWarning->isEnabled());
    EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("TTaskForm_DestinationKinds")));

    f.StateFromControls();
    EXPECT_EQ(written(f.Editor.Task), written(LoadTaskRecord(cn_.get(), id)));
    f.btnCancel->click();

    // Only FTP and SFTP: no free space to warn of.
    TTaskForm g;
    open(g, save(zipTaskWith({StoragePlace(QStringLiteral("/c"), ckFTP, ftp_)})));
    EXPECT_FALSE(g.chkDiskSpaceWarning->isEnabled());
    ASSERT_TRUE(waitMeasured(g));
    g.btnCancel->click();
}

// The only destination on a share offers archiving in the temporary folder
// first, once; a second destination never does.
TEST_F(TaskFrmDestinationsTest, ALoneShareOffersTheTemporaryFolderOnce)
{
    qputenv("VARNOK_SHARES", QStringLiteral("\\\\nas\\copies=%1").arg(drivesDir_.file(QStringLiteral("E"))).toUtf8());
    SetIniParams(cn_.get(), {{QStringLiteral("TempFolder"), QStringLiteral("D:\\temp")}});
    LoadParams(cn_.get());
    for (const int answer : {kBoxResultYes, kBoxResultNo}) {
        BoxRecorder boxes({answer});
        TTaskForm f;
        open(f, save(zipTaskWith({})));
        EXPECT_FALSE(f.chkArchToTempFirst->isVisible());
        EXPECT_EQ(f.vtStorages->height(), 110);
        localAnswers_ << local(QStringLiteral("\\\\nas\\copies\\week"));
        f.ItemLocalStorageClick();
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_TRUE(boxes.boxes.at(0).text.startsWith(
            QStringLiteral("[1176]Возможно, задание будет выполняться быстрее, если сначала сжать файлы во временной")));
        EXPECT_TRUE(boxes.boxes.at(0).text.contains(QStringLiteral("D:\\temp")));
        EXPECT_EQ(boxes.boxes.at(0).caption, QStringLiteral("[34]Внимание!"));
        EXPECT_TRUE(f.chkArchToTempFirst->isVisible());
        EXPECT_EQ(f.vtStorages->height(), 90);
        EXPECT_EQ(f.chkArchToTempFirst->isChecked(), answer == kBoxResultYes);
        localAnswers_ << local(QStringLiteral("E:\\more"));
        f.ItemLocalStorageClick();
        EXPECT_EQ(boxes.boxes.size(), 1);
        ASSERT_TRUE(waitMeasured(f));
        EXPECT_FALSE(column(f, 2).at(0).isEmpty()) << "the share's free space";
        // A plain copy never archives anywhere.
        f.rbPlainCopy->setChecked(true);
        f.SetIsArchToTempFirst();
        EXPECT_FALSE(f.chkArchToTempFirst->isVisible());
        f.btnCancel->click();
    }
    qunsetenv("VARNOK_SHARES");
}

TEST_F(TaskFrmDestinationsTest, SynchronisationFolderAndTheCopiedTaskBalloon)
{
    BoxRecorder boxes;
    TTaskForm f;
    f.NeedShowBalloon_in = true;
    open(f, save(synchronisation()));
    EXPECT_TRUE(f.pnlStoragesSync->isVisible());
    EXPECT_FALSE(f.pnlStoragesBackup->isVisible());
    EXPECT_EQ(f.edUpdatePath->text(), QStringLiteral("F:\\Mirror"));
    EXPECT_FALSE(f.edUpdatePath->isReadOnly());
    EXPECT_EQ(f.btnSelectUpdatePath->text(), QStringLiteral("[928]Изменить ..."));
    EXPECT_FALSE(f.btnSelectUpdatePath->font().bold());
    EXPECT_FALSE(f.lblUpdatePathAccess->isVisible());
    EXPECT_FALSE(f.NeedShowBalloon_in);
    ASSERT_TRUE(QTest::qWaitFor([] { return DMBalloon().isVisible(); }, 5000));
    EXPECT_EQ(DMBalloon().lblHeader->text(), QStringLiteral("[34]Внимание!"));
    EXPECT_TRUE(DMBalloon().lblText->text().startsWith(QStringLiteral("[241]Для скопированного задания")));
    EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("TTaskForm_SyncFolder")));

    // Typing stores the local path; the browse button opens the folder dialog of the kind.
    f.edUpdatePath->selectAll();
    QTest::keyClicks(f.edUpdatePath, QStringLiteral("E:\\Typed"));
    EXPECT_EQ(f.Editor.UpdatePath.FullPath, QStringLiteral("E:\\Typed"));
    localAnswers_ << local(QStringLiteral("E:\\Chosen"));
    f.btnSelectUpdatePath->click();
    EXPECT_FALSE(DMBalloon().isVisible());
    ASSERT_EQ(localCalls_.size(), 1);
    EXPECT_EQ(localCalls_.at(0).Caption, QStringLiteral("[297]Конечная папка"));
    EXPECT_EQ(localCalls_.at(0).Preset.FullPath, QStringLiteral("E:\\Typed"));
    EXPECT_EQ(f.edUpdatePath->text(), QStringLiteral("E:\\Chosen"));

    // Clearing: nothing chosen, and the browse button offers the kinds.
    f.btnClearUpdatePath->click();
    EXPECT_EQ(f.edUpdatePath->text(), QStringLiteral("[799]<не выбрана>"));
    EXPECT_TRUE(f.edUpdatePath->isReadOnly());
    EXPECT_EQ(f.Editor.UpdatePath.TypePath, 0);
    EXPECT_EQ(f.btnSelectUpdatePath->text(), QStringLiteral("[57]Выбрать"));
    EXPECT_TRUE(f.btnSelectUpdatePath->font().bold());
    f.btnSelectUpdatePath->click();
    ASSERT_TRUE(f.pmStorageKinds->isVisible());
    QAction *ftpItem = nullptr;
    for (QAction *a : f.pmStorageKinds->actions())
        if (a->data().toInt() == ckFTP)
            ftpItem = a;
    ASSERT_NE(ftpItem, nullptr);
    EXPECT_EQ(ftpItem->text(), QStringLiteral("[183]Папка на FTP"));
    f.pmStorageKinds->hide();
    remoteAnswers_ << TRemoteFolderChoice{ckFTP, QStringLiteral("/mirror"), ftp_};
    ftpItem->trigger();
    EXPECT_EQ(f.edUpdatePath->text(), QStringLiteral("ftp://ftp.example.org:21/mirror"));
    EXPECT_TRUE(f.edUpdatePath->isReadOnly());
    EXPECT_EQ(f.lblUpdatePathAccess->text(), QStringLiteral("[217]Параметры доступа: User: web"));
    EXPECT_TRUE(f.lblUpdatePathAccess->isVisible());
    EXPECT_FALSE(f.chkDiskSpaceWarning->isEnabled());
    // Changing it again opens the browser on the folder's connection and path.
    remoteAnswers_ << TRemoteFolderChoice{ckFTP, QStringLiteral("/mirror2"), ftp_};
    f.btnSelectUpdatePath->click();
    ASSERT_EQ(remoteCalls_.size(), 2);
    EXPECT_EQ(remoteCalls_.at(1).SelectedConnection, ftp_);
    EXPECT_EQ(remoteCalls_.at(1).PathManual, QStringLiteral("/mirror"));
    f.StateFromControls();
    ASSERT_EQ(f.Editor.Task.StoragePaths.size(), 1);
    EXPECT_EQ(f.Editor.Task.StoragePaths.at(0).FullPath, QStringLiteral("/mirror2"));
    EXPECT_EQ(f.Editor.Task.StoragePaths.at(0).TypePath, ckFTP);
    EXPECT_TRUE(boxes.boxes.isEmpty());
    f.btnCancel->click();

    // Remote sources cannot synchronise to a server.
    TTaskRecord fromFtp = incrementalFromFtp();
    fromFtp.BackupType = bkSync;
    fromFtp.SyncRules = synchronisation().SyncRules;
    TTaskForm g;
    open(g, save(fromFtp));
    g.AddRemoteStorage(ckWebDAV);
    EXPECT_EQ(remoteCalls_.size(), 2);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes.at(0).text, QStringLiteral("[671]Программа не поддерживает синхронизацию между серверами."));
    g.btnCancel->click();
}

// Destinations that have space (on D: or E:) and ones that cannot have any
// (FTP, an unknown drive) are added, edited, moved and deleted through the
// window while workers measure: no value lands in another destination. No
// step waits for a worker, and closing does not wait either: while a worker
// is held inside one measurement that only the server's end finishes, every
// step and the closing return, and that same measurement is still held.
TEST_F(TaskFrmDestinationsTest, ChangesWhileMeasuringNeverMisplaceAValueNorBlock)
{
    BoxRecorder boxes({kBoxResultYes});
    SilentDavServer silent;
    ASSERT_TRUE(silent.start()) << silent.log().toStdString();
    const QString held = silent.Reference(cn_.get());
    auto *rng = QRandomGenerator::global();
    TMassStoragePath start;
    for (int n = 0; n < 6; ++n)
        start << local(QStringLiteral("D:\\start%1").arg(n));
    TTaskForm f;
    open(f, save(zipTaskWith(start)));
    const auto hasSpace = [](const TStorageItem &i) {
        return i.Data.TypePath == ckLocal && !i.Data.FullPath.startsWith(QLatin1Char('Q'));
    };
    bool misplaced = false;
    const auto show = f.FreeSpace->OnStored;
    f.FreeSpace->OnStored = [&](int i) {
        misplaced = misplaced || (!hasSpace(f.Destinations.at(i)) && f.Destinations.at(i).FreeDiskSpace != -1);
        show(i);
    };
    const auto randomLocal = [&](int n) {
        const char *drives[] = {"D", "E", "Q"};
        return local(QStringLiteral("%1:\\p%2").arg(QLatin1String(drives[rng->bounded(3)])).arg(n));
    };
    const auto randomStep = [&](int n) {
        const int count = f.Destinations.count();
        if (count > 0)
            focusRow(f, rng->bounded(count));
        switch (rng->bounded(6)) {
        case 0:
            localAnswers_ = {randomLocal(n)};
            f.ItemLocalStorageClick();
            break;
        case 1:
            remoteAnswers_ = {TRemoteFolderChoice{ckFTP, QStringLiteral("/f%1").arg(n), ftp_}};
            f.AddRemoteStorage(ckFTP);
            break;
        case 2:
            if (count > 1)
                f.btnDeleteStorage->click();
            break;
        case 3: f.btnStorageUp->click(); break;
        case 4: f.btnStorageDown->click(); break;
        default:
            if (count > 0 && f.Destinations.at(f.FocusedStorage()).Data.TypePath == ckLocal) {
                localAnswers_ = {randomLocal(n)};
                f.btnEditStorage->click();
            }
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    };
    for (int n = 0; n < 300; ++n)
        randomStep(n);
    ASSERT_TRUE(waitMeasured(f));
    EXPECT_FALSE(misplaced);
    for (int i = 0; i < f.Destinations.count(); ++i) {
        const TStorageItem &d = f.Destinations.at(i);
        EXPECT_EQ(hasSpace(d), d.FreeDiskSpace > 0) << d.Data.FullPath.toStdString();
        EXPECT_EQ(f.vtStorages->topLevelItem(i)->text(0), d.Folder_st);
        EXPECT_EQ(f.vtStorages->topLevelItem(i)->text(2), FreeSpaceCellText(d.FreeDiskSpace));
    }

    // The silent server's destination added: its worker stays in it.
    remoteAnswers_ = {TRemoteFolderChoice{ckWebDAV, QStringLiteral("/held"), held}};
    f.AddRemoteStorage(ckWebDAV);
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.accepted() == 1; }, 30000)) << silent.log().toStdString();
    for (int n = 300; n < 360; ++n)
        randomStep(n);
    EXPECT_TRUE(silent.holdsOne()) << "a step waited for the worker: " << silent.log().toStdString();

    // Closing while all are measured again returns with the worker still held.
    f.RefreshFreeDiskSpace_StartThread(-1);
    f.btnCancel->click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(silent.holdsOne()) << "closing waited for the worker: " << silent.log().toStdString();
    silent.stop();
    ASSERT_TRUE(waitMeasured(f, 60000));
    EXPECT_FALSE(misplaced);
}

// The program's own dialogs behind the openers: the folder dialog gives a
// local destination, the remote browser opens for one folder of the kind.
TEST_F(TaskFrmDestinationsTest, TheProgramsDialogsOpenAsTheDestinationsNeed)
{
    BoxRecorder boxes;
    QDir().mkpath(drivesDir_.file(QStringLiteral("E/real")));
    WhenModalAppears<TSelectFolderForm>([](TSelectFolderForm *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("caption")); // no blank shows in the task bar
        d->edPath->setText(QStringLiteral("E:\\real"));
        d->btnOK->click();
    });
    const std::optional<TStoragePath> chosen = saved_.ChooseDestinationFolder(nullptr, {QStringLiteral(" caption"), {}});
    ASSERT_TRUE(chosen.has_value()) << qPrintable(boxes.texts().join('|'));
    EXPECT_EQ(chosen->FullPath, QStringLiteral("E:\\real"));
    EXPECT_EQ(chosen->TypePath, ckLocal);

    WhenModalAppears<TNetBrowseForm>([](TNetBrowseForm *d) {
        EXPECT_EQ(d->DataType_in, ckWebDAV);
        EXPECT_EQ(d->ReferrerFrom_in, 2);
        EXPECT_FALSE(d->IsShowFiles_in);
        EXPECT_TRUE(d->IsConnectionEditable_in);
        EXPECT_FALSE(d->CheckBoxes());
        EXPECT_EQ(d->edPathManual->text(), QStringLiteral("/preset"));
        d->btnCancel->click();
    });
    EXPECT_FALSE(saved_.ChooseRemoteFolder(nullptr, {ckWebDAV, QString(), QStringLiteral("/preset")}).has_value());
}
