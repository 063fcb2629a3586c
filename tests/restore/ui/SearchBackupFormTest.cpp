// The window that searches for moved backups, opened by the backups page's
// button over the places its check found unreachable and driven offscreen,
// with the folder choosers answered by the test; remote places on vsftpd,
// sshd and apache.
#include "support/BackupsPageRecorder.h"
#include "../DeletionFixture.h"
#include "../PlacesServers.h"

#include "catalogue/stores/NetPath.h"
#include "catalogue/stores/Params.h"
#include "catalogue/stores/SavedConnections.h"
#include "foundation/stored/ConnectionLookup.h"
#include "foundation/system/Launch.h"
#include "remote/AccessStrings.h"
#include "restore/BackupPlacesCheckRun.h"
#include "restore/SearchBackupLogic.h"
#include "restore/RelocatedPlaces.h"
#include "restore/StoragePlaceCheck.h"
#include "remote/ui/NetBrowseFrm.h"
#include "restore/ui/SearchBackupFrm.h"
#include "support/BoxRecorder.h"
#include "support/ModalDriver.h"
#include "support/RecordedCalls.h"
#include "support/TestShots.h"
#include "taskeditor/ui/SelectFolderFrm.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

// The tests share one path: a backup is stored at a place that does not exist, RequeryBackups
// fills list_, checkPlaces marks what is unreachable, openSearch drives the window, and the stored
// places are read back. The choosers are replaced by functions that record each question in
// localAsked_ or remoteAsked_ and take the next prepared answer. An empty answer list acts as a
// user who cancels the chooser.
class SearchBackupFormTest : public BackupDeletionTest {
protected:
    // One set of servers lasts for the whole suite, so files left in a tree stay there for later
    // tests. A failed start cannot be asserted here; it is kept in failure, which the server tests
    // check first.
    static void SetUpTestSuite() { servers_ = new PlacesServers(false); }
    static void TearDownTestSuite()
    {
        delete servers_;
        servers_ = nullptr;
    }

    void SetUp() override
    {
        BackupDeletionTest::SetUp();
        // The WebDAV server's authority next to the catalogue key.
        dir_.write(QStringLiteral("VarnokBackup.conf"),
                   QStringLiteral("[Settings]\nCatalogueKey=\"%1\"\nExtraCAFile=%2\n").arg(kTestKey, servers_->ca.caFile()).toUtf8());
        // The flag is shared by the process, and a stop left over from elsewhere would cut the
        // checks short.
        BackupCheckStopFlag() = false;
        InstallConnectionDataTypeLookup(cn_.get());
        LoadParams(cn_.get()); // the program's own remote browser reads them
        RegisterSearchBackupForm();
        // Kept for TearDown, and also because one test calls the program's own choosers through
        // this copy.
        savedChoosers_ = SearchPlaceChoosers();
        SearchPlaceChoosers().LocalFolder = [this](QWidget *, const TStoragePath &current) -> std::optional<TStoragePath> {
            localAsked_ << current;
            if (localAnswers_.isEmpty())
                return std::nullopt;
            return localAnswers_.takeFirst();
        };
        SearchPlaceChoosers().RemoteFolder = [this](QWidget *, int kind, const TStoragePath &current)
            -> std::optional<TSearchFolderChoice> {
            remoteAsked_ << qMakePair(kind, current);
            if (remoteAnswers_.isEmpty())
                return std::nullopt;
            return remoteAnswers_.takeFirst();
        };
    }
    void TearDown() override
    {
        // The replacements capture this fixture, so they must be gone before it is destroyed.
        SearchPlaceChoosers() = savedChoosers_;
        SetSearchBackupFormOpener(nullptr);
        ClearParams();
        SetConnectionDataTypeLookup(nullptr);
        BackupDeletionTest::TearDown();
    }

    TTask task() const { return DocsBackupTask(task_); }
    // In these tests isArchive is 0 for a folder, 1 for a .zip and 2 for a .7z.
    int backup(const QList<TStoragePath> &at, int isArchive = 0)
    {
        return AddBackup(cn_.get(), task_, {{"StoragePaths", places(at)}, {"IsArchive", isArchive}, {"VolumeCount", 1}});
    }
    // Returns the form in which a place names its connection: id 7 gives "@7;".
    QString saved(int kind, const QString &access) const
    {
        return QStringLiteral("@%1;").arg(AddConnection(cn_.get(), kind, access));
    }
    // The check of every place, as the backups page runs it; its boxes answered.
    void checkPlaces()
    {
        // The recorder answers boxes only while it lives, so its list is copied out before the
        // function ends.
        BoxRecorder boxes;
        CheckBackupLocations(list_, task(), page_, {});
        checkBoxes_ = boxes.boxes;
    }
    // An empty list also gives true, so the result means something only after RequeryBackups has
    // filled list_.
    bool allAccessible() const
    {
        for (TVTNode *node = list_.GetFirst(); node; node = list_.GetNext(node))
            if (!TBackupsModel::BackupNode(node)->backup.IsAccessible)
                return false;
        return true;
    }
    // Presses the page's button for unreachable places, which opens the
    // window over the list; the scenario runs inside, then OK (or Cancel)
    // closes it; a failed scenario always cancels.
    bool openSearch(const std::function<void(TSearchBackupForm *)> &scenario, bool ok = true)
    {
        // Registered before the button is pressed, because the press blocks until the window
        // closes. The result is true only when the window was accepted with OK.
        WhenModalShown<TSearchBackupForm>([scenario, ok](TSearchBackupForm *form) {
            scenario(form);
            // A scenario may have closed the window itself with Esc or Cancel, and then there is
            // nothing left to press.
            if (!form->isVisible())
                return;
            if (ok && !::testing::Test::HasFailure())
                QTest::mouseClick(form->btnOK, Qt::LeftButton);
            else
                form->reject();
        });
        const TTask t = task();
        return btnSpecifyLocationsClick(list_, &t, page_, 800, 1000);
    }
    // The choice button, waited for until the menu or a chooser answered.
    void clickChoice(TSearchBackupForm *form)
    {
        // Both lists are counted together, since the button may call either chooser or show the
        // menu instead. The count is taken before the click so that an immediate answer is noticed
        // too.
        const qsizetype asked = localAsked_.size() + remoteAsked_.size();
        QTest::mouseClick(form->btnBrowseSearchPath, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return localAsked_.size() + remoteAsked_.size() > asked || form->pmSearchPlace->isVisible(); }, 5000));
    }
    // The places text of a backup as the sqlcipher tool reads it, on one line.
    QString storedPlaces(int id) const
    {
        // The text is stored with one field to a line. Carriage returns are dropped and line feeds
        // become '|', giving for example "FullPath=D:\new\Full_1|AccessParam=|". The bar lets a
        // test match the end of a path and not just its beginning.
        return cli(QStringLiteral("SELECT replace(replace(CAST(StoragePaths AS TEXT), char(13), ''), char(10), '|') "
                                  "FROM Backups WHERE id=%1")
                       .arg(id));
    }
    static QStringList column(const TSearchBackupForm *form, int col)
    {
        QStringList texts;
        for (int i = 0; i < form->vt->topLevelItemCount(); ++i)
            texts << form->vt->topLevelItem(i)->text(col);
        return texts;
    }
    // A remote folder chosen through the menu item of its kind, where every
    // row is found; then OK. Returns the search's boxes.
    QList<BoxRecorder::Box> findAllOn(int kind, const QString &folder, const QString &reference)
    {
        BoxRecorder boxes;
        // The answer must be queued before the window opens. Triggering the menu item asks the
        // chooser and runs the search at once, so the rows can be checked on the following lines.
        remoteAnswers_ = {TSearchFolderChoice{folder, reference}};
        EXPECT_TRUE(openSearch([&](TSearchBackupForm *form) {
            form->ChoiceItem(kind)->trigger();
            EXPECT_EQ(form->SearchPlace().TypePath, kind);
            EXPECT_EQ(form->edSearchPath->text(), GetNetPath(kind, reference, folder, true));
            EXPECT_TRUE(form->lblAccess->text().startsWith(QStringLiteral("Параметры доступа: "))) << form->lblAccess->text().toStdString();
            for (const TSearchBackup &row : form->Rows())
                EXPECT_TRUE(row.IsAccessible) << row.fullpath.toStdString() << " " << boxes.texts().join('|').toStdString();
        }));
        return boxes.boxes;
    }
    // After OK: the catalogue holds the new places, the list rows are
    // accessible, and the next check reaches every place.
    void expectRepointedAndReachable(const QList<QPair<int, QString>> &moved)
    {
        // The path may run on past the bar, as in "/moved/w.zip|AccessParam=@7;", which checks the
        // connection together with the path.
        for (const auto &[id, path] : moved)
            EXPECT_TRUE(storedPlaces(id).contains(QStringLiteral("FullPath=") + path)) << storedPlaces(id).toStdString();
        EXPECT_TRUE(allAccessible());
        EXPECT_EQ(page_.checkPage, QStringLiteral("JvCheckBackupPage0"));
        // Cleared so that the second check has to set the page again; otherwise the old value
        // would satisfy the comparison below. The first comparison covers what OK marked, the
        // second what a fresh look at the places finds.
        page_.checkPage.clear();
        checkPlaces();
        EXPECT_TRUE(allAccessible());
        EXPECT_EQ(page_.checkPage, QStringLiteral("JvCheckBackupPage0"));
        // last() must not be called on an empty list, so the helper stops here if the check showed
        // no box.
        ASSERT_FALSE(checkBoxes_.isEmpty());
        EXPECT_EQ(checkBoxes_.last().kind, BoxKind::Info) << checkBoxes_.last().text.toStdString();
    }

    static inline PlacesServers *servers_ = nullptr;
    TSearchPlaceChoosers savedChoosers_;
    QList<TStoragePath> localAsked_, localAnswers_;
    QList<QPair<int, TStoragePath>> remoteAsked_;
    QList<TSearchFolderChoice> remoteAnswers_;
    TBackupsModel list_;
    BackupsPageRecorder page_;
    QList<BoxRecorder::Box> checkBoxes_;
};

TEST_F(SearchBackupFormTest, LocalFoldersSearchedTwiceThenOkRepointsTheFoundPlaces)
{
    QDir().mkpath(host(QStringLiteral("D:\\keep\\Full_3")));
    QDir().mkpath(host(QStringLiteral("D:\\new\\Full_1")));
    makeFile(host(QStringLiteral("D:\\new\\arch.zip")));
    makeFile(host(QStringLiteral("D:\\new\\Full_3"))); // a file: no plain copy
    QDir().mkpath(host(QStringLiteral("D:\\other\\FULL_3")));
    const int b1 = backup({local(QStringLiteral("D:\\old\\Full_1"))});
    const int b2 = backup({local(QStringLiteral("D:\\old\\arch.zip"))}, 1);
    // This backup has two copies and only the first is missing. OK must replace that one and leave
    // the reachable copy as it is.
    const int b3 = backup({local(QStringLiteral("D:\\old\\Full_3")), local(QStringLiteral("D:\\keep\\Full_3"))});
    ASSERT_EQ(RequeryBackups(list_, task(), 0, page_), 1);
    checkPlaces();
    // Page 1 is the state with unreachable places, and page 0 appears once the check reaches
    // everything.
    ASSERT_EQ(page_.checkPage, QStringLiteral("JvCheckBackupPage1"));

    BoxRecorder boxes;
    const bool accepted = openSearch([&](TSearchBackupForm *form) {
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Расположение резервных копий"));
        EXPECT_EQ(form->size(), QSize(900, 640));
        // The third row shows the missing place alone, although its backup also has a copy in
        // D:\keep.
        EXPECT_EQ(column(form, 0), QStringList({"D:\\old\\Full_1", "D:\\old\\arch.zip", "D:\\old\\Full_3"}));
        EXPECT_EQ(form->vt->headerItem()->text(2), QStringLiteral("Новый путь"));
        EXPECT_EQ(form->edSearchPath->text(), QStringLiteral("<не выбрана>"));
        EXPECT_EQ(form->btnBrowseSearchPath->text(), QStringLiteral("Выбрать"));
        EXPECT_FALSE(form->lblAccess->isVisible());

        // No place chosen yet: the button offers the menu; searching warns.
        clickChoice(form);
        EXPECT_TRUE(form->pmSearchPlace->isVisible());
        form->pmSearchPlace->hide();
        form->StartSearch();
        for (int i = 0; i < 3; ++i)
            form->vt->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
        // There is still no folder at this point, yet the warning is about the ticks: an empty
        // selection is reported ahead of a missing folder.
        form->StartSearch();
        EXPECT_EQ(boxes.texts(), QStringList({"Папка для поиска не выбрана.", "Необходимо отметить резервные копии."}));
        for (int i = 0; i < 3; ++i)
            form->vt->topLevelItem(i)->setCheckState(0, Qt::Checked);
        // Cleared so that the count further down covers the search's own box and not these two
        // warnings.
        boxes.boxes.clear();

        // The first folder holds two of the three.
        localAnswers_ = {local(QStringLiteral("D:\\new"))};
        // Choosing a folder starts the search by itself, with no call to StartSearch.
        form->ChoiceItem(ckLocal)->trigger();
        EXPECT_EQ(localAsked_.value(0).TypePath, 0);
        EXPECT_EQ(form->edSearchPath->text(), QStringLiteral("D:\\new"));
        EXPECT_EQ(form->btnBrowseSearchPath->text(), QStringLiteral("Изменить ..."));
        EXPECT_EQ(column(form, 1), QStringList({"Найден", "Найден", "Не найден"}));
        EXPECT_EQ(column(form, 2), QStringList({"D:\\new\\Full_1", "D:\\new\\arch.zip", ""}));
        // A found row loses its tick, so the next search looks only for the one still missing.
        EXPECT_EQ(form->vt->topLevelItem(0)->checkState(0), Qt::Unchecked);
        EXPECT_EQ(form->vt->topLevelItem(2)->checkState(0), Qt::Checked);
        const QString twoOfThree = QStringLiteral("Найдено копий (2 из 3). Вы можете продолжить поиск выбрав другую папку с "
                                                  "резервными копиями. Для сохранения результата нажмите ОК.");
        EXPECT_EQ(form->lblResult->text(), twoOfThree);
        // The summary's colour tells how complete the result is: blue for a part, green for
        // everything, and red for none, as the SFTP test shows.
        EXPECT_EQ(form->lblResult->palette().color(QPalette::WindowText), QColor(Qt::blue));
        EXPECT_TRUE(form->pnlResult->isVisible());
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Info);
        EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Результат"));
        EXPECT_EQ(boxes.boxes[0].text, twoOfThree);

        // With a kind chosen the button opens its chooser again, at the place;
        // the second folder completes the set (the name differs in case).
        localAnswers_ = {local(QStringLiteral("D:\\other"))};
        clickChoice(form);
        ASSERT_EQ(localAsked_.size(), 2);
        EXPECT_EQ(localAsked_[1].FullPath, QStringLiteral("D:\\new"));
        // The second search adds to the first: the two earlier paths stay, and the new one takes
        // the spelling found on disk, FULL_3 instead of Full_3.
        EXPECT_EQ(column(form, 2), QStringList({"D:\\new\\Full_1", "D:\\new\\arch.zip", "D:\\other\\FULL_3"}));
        EXPECT_EQ(form->lblResult->text(), QStringLiteral("Все резервные копии найдены. Для сохранения результата нажмите ОК."));
        EXPECT_EQ(form->lblResult->palette().color(QPalette::WindowText), QColor(0, 0x80, 0));
        EXPECT_TRUE(SaveTestShot(form, QStringLiteral("SearchBackupForm")));
    });
    ASSERT_TRUE(accepted);

    // Compared as a whole, to show that the old place was replaced and not kept beside the new
    // one.
    EXPECT_EQ(storedPlaces(b1), QStringLiteral("FullPath=D:\\new\\Full_1|AccessParam=|"))
        << storedPlaces(b1).toStdString();
    EXPECT_TRUE(storedPlaces(b2).contains(QStringLiteral("FullPath=D:\\new\\arch.zip|")));
    EXPECT_TRUE(storedPlaces(b3).contains(QStringLiteral("FullPath=D:\\other\\FULL_3|")));
    EXPECT_TRUE(storedPlaces(b3).contains(QStringLiteral("FullPath=D:\\keep\\Full_3|")));
    // The paths are already compared above, so the list is empty and only the reachability half of
    // the helper runs.
    expectRepointedAndReachable({});
}

TEST_F(SearchBackupFormTest, CancelEscAndClearChangeNothing)
{
    // The folder really exists, so the searches below succeed and there is a result for Cancel and
    // Esc to throw away.
    QDir().mkpath(host(QStringLiteral("D:\\new\\Full_1")));
    const int b1 = backup({local(QStringLiteral("D:\\old\\Full_1"))});
    ASSERT_EQ(RequeryBackups(list_, task(), 0, page_), 1);
    checkPlaces();
    const QString before = storedPlaces(b1);
    const QString record = dir_.file(QStringLiteral("calls"));
    // The help page must not open on the desktop, so a small program records its arguments in a
    // file instead. The variables that control it are inherited by child processes and are removed
    // again after the scenario.
    LaunchProgramsRef().desktopOpener = RecordArgsProgram();
    qputenv("VARNOK_RECORD_FILE", QFile::encodeName(record));
    qputenv("VARNOK_RECORD_ACTION", "record");

    BoxRecorder boxes;
    // Found, then cleared, then Esc.
    EXPECT_FALSE(openSearch(
        [&](TSearchBackupForm *form) {
            localAnswers_ = {local(QStringLiteral("D:\\new"))};
            form->ChoiceItem(ckLocal)->trigger();
            EXPECT_TRUE(form->Rows()[0].IsAccessible);
            QTest::mouseClick(form->btnDelSearchPath, Qt::LeftButton);
            EXPECT_EQ(form->SearchPlace().TypePath, 0);
            EXPECT_EQ(form->edSearchPath->text(), QStringLiteral("<не выбрана>"));
            EXPECT_EQ(form->btnBrowseSearchPath->text(), QStringLiteral("Выбрать"));
            // A chooser cancelled, or a folder chosen empty, leaves no place.
            form->ChoiceItem(ckLocal)->trigger();
            localAnswers_ = {local(QString())};
            form->ChoiceItem(ckLocal)->trigger();
            EXPECT_EQ(form->SearchPlace().TypePath, 0);
            QTest::keyClick(form, Qt::Key_F1);
            // value(0) gives an empty result when nothing was recorded, so a missing call fails
            // the comparison and does not crash the test.
            EXPECT_EQ(WaitForRecordedCalls(record, 1).value(0).value(0),
                      QStringLiteral("https://varnok.example/ru/backup-help-smt.html#search-moved-backups"));
            EXPECT_TRUE(form->isVisible());
            // Esc closes the window inside the scenario, and openSearch then leaves it alone.
            QTest::keyClick(form, Qt::Key_Escape);
            EXPECT_FALSE(form->isVisible());
        },
        false));
    LaunchProgramsRef() = {};
    qunsetenv("VARNOK_RECORD_FILE");
    qunsetenv("VARNOK_RECORD_ACTION");
    // Found, then Cancel.
    EXPECT_FALSE(openSearch(
        [&](TSearchBackupForm *form) {
            localAnswers_ = {local(QStringLiteral("D:\\new"))};
            form->ChoiceItem(ckLocal)->trigger();
            EXPECT_TRUE(form->Rows()[0].IsAccessible);
            QTest::mouseClick(form->btnCancel, Qt::LeftButton);
        },
        false));
    EXPECT_EQ(storedPlaces(b1), before);
    // Rows found in the window must not mark the list behind it as accessible unless OK was
    // pressed.
    EXPECT_FALSE(allAccessible());
    EXPECT_EQ(page_.checkPage, QStringLiteral("JvCheckBackupPage1"));

    // Local credentials show in the access label with the password masked.
    TStoragePath share = local(QStringLiteral("\\\\srv\\backups"));
    // '#' separates fields in access strings such as the FTP one further down, so a password
    // containing it shows that no tail of it appears after the mask.
    share.AccessParam = PackAccessParam(QStringLiteral("bob"), QStringLiteral("se#cret"));
    EXPECT_EQ(SearchPlaceAccessText(share), QStringLiteral("Параметры доступа: login: bob, password: *****"));
    EXPECT_EQ(SearchPlaceAccessText(local(QStringLiteral("D:\\new"))), QString());
}

TEST_F(SearchBackupFormTest, CloudKindsAreOfferedOnlyInRussian)
{
    const auto kinds = [](const TSearchBackupForm &form) {
        QList<int> found;
        // ChoiceItem gives null for a kind that the menu does not offer. The loop relies on the
        // kinds having consecutive values from ckLocal to ckCloudMail.
        for (int kind = ckLocal; kind <= ckCloudMail; ++kind)
            if (form.ChoiceItem(kind))
                found << kind;
        return found;
    };
    {
        TSearchBackupForm form;
        EXPECT_EQ(kinds(form), QList<int>({ckLocal, ckFTP, ckSFTP, ckYandex, ckWebDAV, ckCloudMail}));
        EXPECT_EQ(form.ChoiceItem(ckSFTP)->text(), QStringLiteral("Папка на SFTP (SSH)"));
        EXPECT_EQ(form.ChoiceItem(ckYandex)->text(), QStringLiteral("Папка в облаке Яндекс.Диск"));
        EXPECT_EQ(form.pmSearchPlace->actions().size(), 8); // with two separators
    }
    // The translation has to be in place before the second window is built, because the menu is
    // compared right after construction. Four kinds remain, and with one separator that makes 5
    // actions.
    FakeTranslation english(QStringLiteral("en"));
    TSearchBackupForm form;
    EXPECT_EQ(kinds(form), QList<int>({ckLocal, ckFTP, ckSFTP, ckWebDAV}));
    EXPECT_EQ(form.pmSearchPlace->actions().size(), 5);
}

TEST_F(SearchBackupFormTest, ProgramChoosersStartAtTheCurrentPlace)
{
    WhenModalAppears<TSelectFolderForm>([](TSelectFolderForm *form) {
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Новая папка с резервными копиями"));
        EXPECT_FALSE(form->pnlGrouping->isVisible());
        EXPECT_EQ(form->edPath->text(), QStringLiteral("D:\\new"));
        form->reject();
    });
    // Calls the program's own chooser, which SetUp had replaced. The window is rejected, so the
    // answer is empty and converts to false.
    EXPECT_FALSE(savedChoosers_.LocalFolder(nullptr, local(QStringLiteral("D:\\new"))));

    const QString reference = saved(ckFTP, QStringLiteral("FTPAddress=127.0.0.1#FTPport=1#"));
    // Only the browser's opening state is checked before it is rejected, so the test starts no FTP
    // server for this connection.
    WhenModalAppears<TNetBrowseForm>([&](TNetBrowseForm *form) {
        EXPECT_EQ(form->DataType_in, ckFTP);
        EXPECT_EQ(form->ReferrerFrom_in, 3);
        EXPECT_FALSE(form->IsShowFiles_in);
        EXPECT_EQ(form->SelectedConnection, reference);
        EXPECT_EQ(form->edPathManual->text(), QStringLiteral("/moved"));
        EXPECT_FALSE(form->CheckBoxes());
        form->reject();
    });
    EXPECT_FALSE(savedChoosers_.RemoteFolder(nullptr, ckFTP, remote(ckFTP, QStringLiteral("/moved"), reference)));
}

TEST_F(SearchBackupFormTest, FtpFolderWithALinkToAFolderIsFoundAndReachedLater)
{
    ASSERT_TRUE(servers_->failure.isEmpty()) << servers_->failure.toStdString();
    const QString moved = servers_->vsftpd.tree() + QStringLiteral("/moved");
    makeFile(servers_->vsftpd.tree() + QStringLiteral("/real/Full/a.txt"));
    makeFile(moved + QStringLiteral("/b.zip"));
    // The backup's folder is only a symbolic link on the server. An FTP listing shows it as a link
    // and not as a directory, so the search has to accept it as a folder all the same.
    ASSERT_TRUE(QFile::link(servers_->vsftpd.tree() + QStringLiteral("/real/Full"), moved + QStringLiteral("/full")));
    HandToServers(servers_->vsftpd.tree());
    const QString access = servers_->ftpAccess(servers_->vsftpd.password());
    const QString reference = saved(ckFTP, access);
    const int folder = backup({local(QStringLiteral("D:\\old\\full"))});
    const int zip = backup({local(QStringLiteral("D:\\old\\b.zip"))}, 1);
    ASSERT_EQ(RequeryBackups(list_, task(), 0, page_), 1);
    checkPlaces();

    // A browser answer that names no saved connection is refused.
    {
        BoxRecorder boxes;
        // The answer holds the access string itself and not an "@id;" reference. It is refused
        // before any search, which is why the place stays unset and the row's image stays at -1.
        remoteAnswers_ = {TSearchFolderChoice{moved, access}};
        EXPECT_FALSE(openSearch(
            [&](TSearchBackupForm *form) {
                form->ChoiceItem(ckFTP)->trigger();
                EXPECT_EQ(form->SearchPlace().TypePath, 0);
                EXPECT_EQ(form->Rows()[0].imageState, -1);
            },
            false));
        EXPECT_EQ(boxes.texts(), QStringList({"Подключение к серверу не выбрано."}));
        EXPECT_EQ(boxes.boxes.value(0).kind, BoxKind::Error);
    }

    remoteAnswers_ = {TSearchFolderChoice{moved, reference}};
    BoxRecorder boxes;
    EXPECT_TRUE(openSearch([&](TSearchBackupForm *form) {
        form->ChoiceItem(ckFTP)->trigger();
        EXPECT_EQ(remoteAsked_.last().first, ckFTP);
        EXPECT_EQ(form->lblAccess->text(), QStringLiteral("Параметры доступа: User: anonymous"));
        EXPECT_TRUE(form->lblAccess->isVisible());
        EXPECT_EQ(column(form, 1), QStringList({"Найден", "Найден"})) << boxes.texts().join('|').toStdString();
        EXPECT_EQ(column(form, 2).value(0), GetNetPath(ckFTP, reference, moved + QStringLiteral("/full"), true));
        // The place is chosen again from where it is.
        clickChoice(form);
        EXPECT_EQ(remoteAsked_.last().second.FullPath, moved);
        EXPECT_EQ(remoteAsked_.last().second.AccessParam, reference);
    }));
    expectRepointedAndReachable({{folder, moved + QStringLiteral("/full|AccessParam=") + reference},
                                 {zip, moved + QStringLiteral("/b.zip|AccessParam=") + reference}});
}

TEST_F(SearchBackupFormTest, SftpUnreachableServerThenFoundOnTheRightOne)
{
    ASSERT_TRUE(servers_->failure.isEmpty()) << servers_->failure.toStdString();
    const QString moved = servers_->sshd.tree() + QStringLiteral("/sftp-moved");
    QDir().mkpath(moved + QStringLiteral("/Full_S"));
    makeFile(moved + QStringLiteral("/s.7z"));
    HandToServers(moved);
    // A free port has no server listening, so the connection fails although the reference itself
    // is valid. This differs from the FTP test, where the reference is refused.
    const QString nowhere = saved(ckSFTP, SshdKeyAccessAt(TestServer::FreePort(), servers_->sshKey, 5));
    const QString reference = saved(ckSFTP, SshdKeyAccess(servers_->sshd, servers_->sshKey, 5));
    const int folder = backup({local(QStringLiteral("D:\\old\\Full_S"))});
    const int archive = backup({local(QStringLiteral("D:\\old\\s.7z"))}, 2);
    ASSERT_EQ(RequeryBackups(list_, task(), 0, page_), 1);
    checkPlaces();

    // No server on the port: the error box, rows untouched, the summary of none found.
    {
        BoxRecorder boxes;
        remoteAnswers_ = {TSearchFolderChoice{moved, nowhere}};
        EXPECT_FALSE(openSearch(
            [&](TSearchBackupForm *form) {
                form->ChoiceItem(ckSFTP)->trigger();
                EXPECT_EQ(form->Rows()[0].imageState, -1);
                EXPECT_EQ(form->lblResult->palette().color(QPalette::WindowText), QColor(Qt::red));
                EXPECT_TRUE(form->isEnabled());
            },
            false));
        // The order matters: the connection error comes first, and the summary still follows with
        // 0 of 2.
        ASSERT_EQ(boxes.boxes.size(), 2);
        EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Error);
        EXPECT_TRUE(boxes.boxes[0].text.startsWith(QStringLiteral("Unable to connect to SSH server. ")))
            << boxes.boxes[0].text.toStdString();
        EXPECT_TRUE(boxes.boxes[1].text.startsWith(QStringLiteral("Найдено копий (0 из 2).")));
    }

    // The failed attempt ended in Cancel and changed nothing, so the window opens again over the
    // same two unreachable places.
    findAllOn(ckSFTP, moved, reference);
    expectRepointedAndReachable({{folder, moved + QStringLiteral("/Full_S|AccessParam=") + reference},
                                 {archive, moved + QStringLiteral("/s.7z|AccessParam=") + reference}});
}

TEST_F(SearchBackupFormTest, WebDavFolderAndArchiveFoundAndReachedLater)
{
    ASSERT_TRUE(servers_->failure.isEmpty()) << servers_->failure.toStdString();
    // The folder is full_w on the server but Full_W in the catalogue. The search ignores case, and
    // the saved place must take the server's spelling, since later requests go to exactly that
    // path.
    QDir().mkpath(servers_->apache.tree() + QStringLiteral("/moved/full_w"));
    makeFile(servers_->apache.tree() + QStringLiteral("/moved/w.zip"));
    HandToServers(servers_->apache.tree());
    const QString reference = saved(ckWebDAV, servers_->davAccess());
    const int folder = backup({local(QStringLiteral("D:\\old\\Full_W"))});
    const int zip = backup({local(QStringLiteral("D:\\old\\w.zip"))}, 1);
    ASSERT_EQ(RequeryBackups(list_, task(), 0, page_), 1);
    checkPlaces();

    const QList<BoxRecorder::Box> boxes = findAllOn(ckWebDAV, QStringLiteral("/moved"), reference);
    ASSERT_FALSE(boxes.isEmpty());
    // The closing box must not reveal the password that belongs to the saved connection.
    EXPECT_FALSE(boxes.last().text.contains(kPlacesWebPassword));
    expectRepointedAndReachable({{folder, QStringLiteral("/moved/full_w|AccessParam=") + reference},
                                 {zip, QStringLiteral("/moved/w.zip|AccessParam=") + reference}});
}

} // namespace
