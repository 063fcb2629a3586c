/*
 * Checks how backup places are tested, shown and re-pointed, from a single place up to the whole
 * list. Local cases use folders that stand for drives, and the FTP and SFTP cases start a server
 * inside the test. The checker answers for one place, the run applies it to each place of a task,
 * and the list functions turn the outcome into marks, focus, page and message boxes. The search
 * then looks for missing copies in another folder, and its finds are written back to the
 * catalogue. Message box handler, form opener, stop flag and connection lookup are process-wide,
 * so a test that changes one must not leave it to the next.
 */
#include "DeletionFixture.h"

#include "catalogue/stores/SavedConnections.h"
#include "foundation/stored/ConnectionLookup.h"
#include "remote/AccessStrings.h"
#include "mainlists/BackupsList.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "restore/BackupComment.h"
#include "restore/BackupPlacesCheckRun.h"
#include "restore/MovedBackupSearch.h"
#include "restore/RelocatedPlaces.h"
#include "support/BackupsPageRecorder.h"
#include "support/BoxRecorder.h"
#include "restore/StoragePlaceCheck.h"
#include "support/FtpServers.h"
#include "support/SevenZipArchives.h"
#include "support/SshServers.h"

namespace {

// Gives each test a task named "Docs" and one checker. Since the checker lives as long as the
// test, its connection count runs on over all checks made in it.
class BackupPlacesTest : public DeletionTest {
protected:
    void SetUp() override
    {
        DeletionTest::SetUp();
        // RunMarksTheUnreachablePlaceAndEndsWithTheWarning leaves this flag true, and a run
        // started after it would test nothing.
        BackupCheckStopFlag() = false;
        task_ = AddTask(cn_.get(), {{"name", "Docs"}});
    }
    void TearDown() override
    {
        // Two of the tests install a lookup that holds their catalogue pointer; clearing it here
        // for all of them keeps that pointer from outliving its test.
        SetConnectionDataTypeLookup(nullptr);
        DeletionTest::TearDown();
    }
    // Packs a login to the local FTP server. The default password is the right one; passing
    // another is how tests get a refused login.
    static QString ftpAccess(quint16 port, const QString &password = PyFtpServer::password())
    {
        TFTPAccess a;
        a.Address = QStringLiteral("127.0.0.1");
        a.Port = QString::number(port);
        a.Login = PyFtpServer::user();
        a.Password = password;
        a.Timeout = 5;
        return PackFTPAccess(a);
    }
    // Login and password must equal those given to AsyncSshServer::start in the SFTP test, or
    // every SFTP place there would go untested.
    static QString sftpAccess(quint16 port)
    {
        TSFTPAccess a;
        a.Address = QStringLiteral("127.0.0.1");
        a.Port = QString::number(port);
        a.Login = QStringLiteral("tester");
        a.Password = QStringLiteral("pa#ss");
        return PackSFTPAccess(a);
    }
    // Tests one place with the shared checker, by default as a plain folder copy. The error goes
    // through a fresh string, so error_ holds the text of the last call and nothing from an
    // earlier one.
    int check(const TStoragePath &place, int isArchive = 0, int volumes = 1)
    {
        QString error;
        const int r = checker_.CheckStoragePlace(place, isArchive, volumes, error);
        error_ = error;
        return r;
    }
    // Builds a row as the search gets it. In these tests isArchive is 0 for a folder, 1 for a zip
    // and 2 for a 7z archive. Checked keeps its default, which lets the row take part in the
    // search.
    static TSearchBackup searchRow(int id, const QString &fullpath, int isArchive = 0, int volumes = 1)
    {
        TSearchBackup row;
        row.backup_id = id;
        row.fullpath = fullpath;
        row.IsArchive = quint8(isArchive);
        row.VolumeCount = volumes;
        return row;
    }

    TStoragePlaceChecker checker_;
    QString error_;
    int task_ = 0;
};

// Shows that a place must exist and also be of the right sort: a folder for a plain copy, a file
// with all its volumes for an archive.
TEST_F(BackupPlacesTest, LocalPlacesFoldersArchivesAndVolumes)
{
    QDir().mkpath(host(QStringLiteral("D:\\b\\full")));
    // The gap set lacks z02 on purpose. The folder x.zip.d carries ".zip" inside its name, to
    // catch a volume name built by replacing text in the whole path.
    for (const char *name : {"b\\set.zip", "b\\set.z01", "b\\set.z02", "b\\gap.zip", "b\\gap.z01", "b\\x.zip.d\\v.zip",
                             "b\\x.zip.d\\v.z01", "b\\one.zip"})
        makeFile(host(QStringLiteral("D:\\") + QLatin1String(name)));
    // This folder is the disk labelled USB, so "<USB>:\b\e.zip" leads to this file whatever letter
    // the disk has.
    makeFile(dir_.file(QStringLiteral("E/b/e.zip")));
    // The volume count includes the .zip itself: 3 asks for set.zip, set.z01 and set.z02.
    struct Case {
        const char *path;
        int isArchive, volumes, expected;
    } cases[] = {
        {"D:\\b\\full", 0, 1, prPresent},
        {"D:\\b\\gone", 0, 1, prMissing},
        {"D:\\b\\set.zip", 0, 1, prMissing},  // a file is no plain copy
        {"D:\\b\\full", 1, 1, prMissing},     // a folder is no archive
        {"D:\\b\\set.zip", 1, 3, prPresent},  // set.zip, set.z01, set.z02
        {"D:\\b\\gap.zip", 1, 3, prMissing},  // gap.z02 is missing
        {"D:\\b\\one.zip", 1, 1, prPresent},  // one volume: only the path
        {"D:\\b\\x.zip.d\\v.zip", 1, 2, prPresent}, // only the extension is replaced
        {"<USB>:\\b\\e.zip", 1, 1, prPresent},
    };
    for (const Case &c : cases)
        EXPECT_EQ(check(local(QLatin1String(c.path)), c.isArchive, c.volumes), c.expected) << c.path;

    // The labelled disk unplugged: its backups are missing.
    dir_.removeTree(QStringLiteral("E"));
    // The same place was present in the table above, so the removed disk alone makes the
    // difference, and the answer is missing rather than an error.
    EXPECT_EQ(check(local(QStringLiteral("<USB>:\\b\\e.zip")), 1, 1), prMissing);
}

// Follows three places of one backup through the run and into its closing text. The middle folder
// is left out on purpose, to show that the run goes on after a missing place.
TEST_F(BackupPlacesTest, RunMarksTheUnreachablePlaceAndEndsWithTheWarning)
{
    QDir().mkpath(host(QStringLiteral("D:\\one\\full")));
    QDir().mkpath(host(QStringLiteral("D:\\three\\full")));
    const int id = AddBackup(cn_.get(), task_, {{"StoragePaths", places({local(QStringLiteral("D:\\one\\full")),
                                                                          local(QStringLiteral("D:\\two\\full")),
                                                                          local(QStringLiteral("D:\\three\\full"))})}});
    const TBackupCheckOutcome out = CheckTaskBackupPlaces(cn_.get(), task_, checker_);
    // The results are indexed below, so a wrong size must end the test here.
    ASSERT_EQ(out.results.size(), 3);
    EXPECT_TRUE(out.results[0].accessible);
    EXPECT_FALSE(out.results[1].accessible);
    EXPECT_EQ(out.results[1].backupId, id);
    // The index counts from 0 within the backup, so the second place, D:\two\full, is 1.
    EXPECT_EQ(out.results[1].placeIndex, 1);
    EXPECT_EQ(out.inaccessible, 1);
    bool warning = false;
    const QString text = BackupCheckClosingText(out, QStringLiteral("Docs"), warning);
    EXPECT_TRUE(warning);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Проверка резервных копий для задания \"Docs\" завершена.\r\n\r\nЕсть недоступные")))
        << text.toStdString();

    // Stopped by the closing main window: nothing is tested, nothing shown.
    BackupCheckStopFlag() = true;
    // The flag is already set when the run begins, so it ends before the first place and even the
    // existing folders give no result.
    const TBackupCheckOutcome stopped = CheckTaskBackupPlaces(cn_.get(), task_, checker_);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_TRUE(stopped.results.isEmpty());
    // An empty text means that there is no closing box to show.
    EXPECT_TRUE(BackupCheckClosingText(stopped, QStringLiteral("Docs"), warning).isEmpty());
}

// Checks what the user sees after a check: marks, expanded node, focus, page, button and box.
TEST_F(BackupPlacesTest, CheckOnTheBackupsListMarksExpandsAndFocusesTheFirstMissingRow)
{
    // The list functions below are given no catalogue, so the test first makes sure that the
    // global one is its own.
    ASSERT_EQ(GV.cnSQLite, cn_.get());
    QDir().mkpath(host(QStringLiteral("D:\\a")));
    QDir().mkpath(host(QStringLiteral("D:\\c")));
    const int id = AddBackup(cn_.get(), task_, {{"StoragePaths", places({local(QStringLiteral("D:\\a")), local(QStringLiteral("D:\\b")),
                                                                          local(QStringLiteral("D:\\c"))})}});
    TTask task = DocsBackupTask(task_);
    TBackupsModel list;
    BackupsPageRecorder page;
    ASSERT_EQ(RequeryBackups(list, task, 0, page), 1);
    // Collects each call of the button callback in order, so the test sees the sequence and not
    // just the last state.
    QList<bool> buttonStates;
    BoxRecorder boxes;
    CheckBackupLocations(list, task, page, [&](bool on) { buttonStates << on; });

    TVTNode *top = list.Top(0);
    // Three places make one top node and two children: D:\a is the top, D:\b is child 0 and D:\c
    // is child 1.
    ASSERT_EQ(top->children.size(), size_t(2));
    EXPECT_TRUE(TBackupsModel::BackupNode(top)->backup.IsAccessible);
    EXPECT_FALSE(TBackupsModel::BackupNode(top->Child(0))->backup.IsAccessible);
    EXPECT_TRUE(TBackupsModel::BackupNode(top->Child(1))->backup.IsAccessible);
    // The missing place is a child, so its parent has to be open for the focused row to be
    // visible.
    EXPECT_TRUE(top->expanded);
    EXPECT_EQ(list.FocusedNode(), top->Child(0));
    EXPECT_EQ(TBackupsModel::BackupNode(list.FocusedNode())->backup.id, id);
    EXPECT_EQ(page.checkPage, QStringLiteral("JvCheckBackupPage1"));
    // The button goes off for the length of the check and on again at its end; a missing second
    // call would leave it dead.
    EXPECT_EQ(buttonStates, QList<bool>({false, true}));
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Warning);
    EXPECT_TRUE(boxes.boxes[0].text.endsWith(QStringLiteral("удалить их также из списка.")));

    // A synchronisation task: the check does nothing.
    task.BackupType = 4;
    // Both recorders still hold the first check's entries, so they are emptied before the second
    // check is judged.
    boxes.boxes.clear();
    buttonStates.clear();
    CheckBackupLocations(list, task, page, [&](bool on) { buttonStates << on; });
    EXPECT_TRUE(boxes.boxes.isEmpty());
    EXPECT_TRUE(buttonStates.isEmpty());
}

// Edits the comment of the focused backup through a scripted input box and compares the list with
// the catalogue after each answer.
TEST_F(BackupPlacesTest, NoteIsStoredOnlyWhenChangedAndQuotedIntoTheStatement)
{
    const int id = AddBackup(cn_.get(), task_, {{"StoragePaths", places({local(QStringLiteral("D:\\n"))})},
                                                {"BackupComment", "old"}});
    const TTask task = DocsBackupTask(task_);
    TBackupsModel list;
    BackupsPageRecorder page;
    ASSERT_EQ(RequeryBackups(list, task, 0, page), 1);
    // EditBackupComment gets nothing but the list, so the focused row tells it which backup to
    // edit.
    list.SetFocusedNode(list.Top(0));
    // Installs a handler that answers OK with the given text. The text is captured by value
    // because the handler is called after this lambda has returned.
    const auto answer = [](const QString &text) {
        SetMessageBoxHandler([text](const BoxRequest &) {
            BoxAnswer a;
            a.result = kBoxResultOk;
            a.inputText = text;
            return a;
        });
    };
    // The same text: no statement (a changed column would show it).
    RunSQLite(cn_.get(), QStringLiteral("UPDATE Backups SET BackupComment='changed behind' WHERE id=%1").arg(id), true, false);
    // The list still holds "old" while the table says "changed behind". An update sent in spite of
    // the equal text would put "old" back into the table.
    answer(QStringLiteral("old"));
    EXPECT_FALSE(EditBackupComment(list));
    EXPECT_EQ(cli(QStringLiteral("SELECT BackupComment FROM Backups WHERE id=%1").arg(id)), QStringLiteral("changed behind"));

    // The quotes would end an unescaped SQL string early and let the rest run as a statement of
    // its own.
    answer(QStringLiteral("it's'); DROP TABLE Backups; --"));
    EXPECT_TRUE(EditBackupComment(list));
    // The handler is process-wide and would otherwise go on answering the boxes of later tests.
    SetMessageBoxHandler(nullptr);
    // Reading the whole text back shows two things: the quotes were stored as typed, and the table
    // still exists.
    EXPECT_EQ(cli(QStringLiteral("SELECT BackupComment FROM Backups WHERE id=%1").arg(id)),
              QStringLiteral("it's'); DROP TABLE Backups; --"));
    // The list row must follow without a requery, or the next edit would compare with the old
    // text.
    EXPECT_EQ(TBackupsModel::BackupNode(list.Top(0))->backup.BackupComment, QStringLiteral("it's'); DROP TABLE Backups; --"));
}

// Drives the button for specifying locations twice with the same missing place, first cancelled
// and then confirmed.
TEST_F(BackupPlacesTest, SpecifiedLocationsArePointedToAfterOkOnly)
{
    QDir().mkpath(host(QStringLiteral("D:\\a")));
    // The backup's second place is D:\b, which does not exist; its copy lies here under the same
    // last name, by which the search finds it.
    QDir().mkpath(host(QStringLiteral("D:\\moved\\b")));
    const int id = AddBackup(cn_.get(), task_, {{"StoragePaths", places({local(QStringLiteral("D:\\a")),
                                                                          local(QStringLiteral("D:\\b"))})}});
    const TTask task = DocsBackupTask(task_);
    TBackupsModel list;
    BackupsPageRecorder page;
    ASSERT_EQ(RequeryBackups(list, task, 0, page), 1);
    {
        // The recorder takes the warning about the missing place and is gone at the end of this
        // block, before the form is opened.
        BoxRecorder boxes;
        CheckBackupLocations(list, task, page, {});
    }
    ASSERT_EQ(page.checkPage, QStringLiteral("JvCheckBackupPage1"));

    QList<TSearchBackup> offered;
    bool ok = false;
    QString caption;
    QSize size;
    // Takes the place of the search form. It captures by reference, so changing ok later switches
    // the same opener from Cancel to OK, and it must be removed before these locals go.
    SetSearchBackupFormOpener([&](QList<TSearchBackup> &rows, const QString &c, const QSize &s) {
        offered = rows;
        caption = c;
        size = s;
        // The search fills the rows in place, which is how the finds get back to the caller of the
        // form.
        if (ok)
            SearchMovedBackups(rows, local(QStringLiteral("D:\\moved")), {});
        return ok;
    });
    // Cancelled: nothing changes.
    btnSpecifyLocationsClick(list, &task, page, 600, 1000);
    // D:\a was found by the check, so just the missing place is offered.
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0].backup_id, id);
    EXPECT_EQ(offered[0].fullpath, QStringLiteral("D:\\b"));
    EXPECT_EQ(caption, QStringLiteral("Расположение резервных копий"));
    EXPECT_EQ(size, QSize(900, 480));
    // instr gives a position, or 0 for no match; the comparison turns it into "1" or "0".
    EXPECT_EQ(cli(QStringLiteral("SELECT instr(StoragePaths,'moved')>0 FROM Backups WHERE id=%1").arg(id)), QStringLiteral("0"));
    EXPECT_EQ(page.checkPage, QStringLiteral("JvCheckBackupPage1"));

    ok = true;
    btnSpecifyLocationsClick(list, &task, page, 600, 1000);
    SetSearchBackupFormOpener(nullptr);
    EXPECT_EQ(cli(QStringLiteral("SELECT instr(StoragePaths,'D:\\moved\\b')>0 FROM Backups WHERE id=%1").arg(id)),
              QStringLiteral("1"));
    // Child 0 is the second place, D:\b. Its node must show the new path and count as accessible
    // without another check by the test.
    TBackupNode *child = TBackupsModel::BackupNode(list.Top(0)->Child(0));
    EXPECT_TRUE(child->backup.IsAccessible);
    EXPECT_EQ(child->backup.fullpath_st, QStringLiteral("D:\\moved\\b"));
    // The one missing place now has a valid path, so the page for missing places goes away.
    EXPECT_EQ(page.checkPage, QStringLiteral("JvCheckBackupPage0"));
}

// Puts a refused FTP login in front of SFTP places, to show that the failure stays with its own
// place and that one SSH connection serves the rest.
TEST_F(BackupPlacesTest, FailedFtpLoginLeavesLaterSftpPlacesTestedAndOneSshConnection)
{
    PyFtpServer ftp;
    ASSERT_TRUE(ftp.start()) << ftp.log().toStdString();
    AsyncSshServer ssh;
    ASSERT_TRUE(ssh.start(QStringLiteral("tester"), QStringLiteral("pa#ss"))) << ssh.log().toStdString();
    // The server takes its tree as root, so this file is /b/a.zip in the places below.
    makeFile(ssh.tree() + QStringLiteral("/b/a.zip"));
    QDir().mkpath(ssh.tree() + QStringLiteral("/b/full"));
    HandToServers(ssh.tree());
    // Catalogue places name saved connections, whose kind the catalogue tells.
    InstallConnectionDataTypeLookup(cn_.get());
    // The wrong password is the word that the error text is later searched for.
    const QString wrongFtp = QStringLiteral("@%1;").arg(AddConnection(cn_.get(), ckFTP, ftpAccess(ftp.port(), QStringLiteral("wrong"))));
    const QString sftp = QStringLiteral("@%1;").arg(AddConnection(cn_.get(), ckSFTP, sftpAccess(ssh.port())));
    AddBackup(cn_.get(), task_, {{"StoragePaths", places({remote(ckFTP, QStringLiteral("/x"), wrongFtp),
                                                          remote(ckSFTP, QStringLiteral("/b/full"), sftp)})}});
    // A second backup on the same connection: its folder is missing, and it shows that the
    // connection is shared between backups too.
    AddBackup(cn_.get(), task_, {{"StoragePaths", places({remote(ckSFTP, QStringLiteral("/b/gone"), sftp)})}});
    const TBackupCheckOutcome out = CheckTaskBackupPlaces(cn_.get(), task_, checker_);

    // The FTP place is untested with the server's refusal as the run's error.
    ASSERT_EQ(out.results.size(), 2) << out.errorText.toStdString() << " " << out.results[0].accessible;
    // Untested places give no result, so the three places leave two: index 0 is /b/full and index
    // 1 is /b/gone.
    EXPECT_TRUE(out.results[0].accessible);
    EXPECT_FALSE(out.results[1].accessible);
    EXPECT_FALSE(out.errorText.isEmpty());
    EXPECT_FALSE(out.errorText.contains(QStringLiteral("wrong")));
    EXPECT_EQ(checker_.ConnectionsMade(), 2); // one FTP login, one SSH connection for both SFTP places
    // Starts as true, so the false below proves that the call has written it.
    bool warning = true;
    // After an error the text stays a single paragraph; the part about inaccessible copies, set
    // off by line breaks, is left out although /b/gone is missing.
    EXPECT_FALSE(BackupCheckClosingText(out, QStringLiteral("Docs"), warning).contains(QStringLiteral("\r\n")));
    EXPECT_FALSE(warning);

    // Archives on SFTP with their volumes.
    EXPECT_EQ(check(remote(ckSFTP, QStringLiteral("/b/a.zip"), sftp), 1, 1), prPresent);
    // With two volumes the check also asks for /b/a.z01, which was not made.
    EXPECT_EQ(check(remote(ckSFTP, QStringLiteral("/b/a.zip"), sftp), 1, 2), prMissing);
    // The single checks went through the SSH connection left open by the run, so the count has not
    // moved.
    EXPECT_EQ(checker_.ConnectionsMade(), 2);
}

// Searches one folder for rows of different kinds, then checks the summary text and its colour.
// The two names under dup differ in case alone, so the test needs a file system that tells them
// apart.
TEST_F(BackupPlacesTest, LocalSearchMatchesKindCaseAndVolumes)
{
    for (const char *name : {"new\\Full_2024", "new\\arch.zip", "new\\arch.z01", "new\\half.zip", "new\\dup\\Twice",
                             "new\\dup\\twice"})
        makeFile(host(QStringLiteral("D:\\") + QLatin1String(name)));
    QDir().mkpath(host(QStringLiteral("D:\\new\\folder_copy")));
    QDir().mkpath(host(QStringLiteral("D:\\new\\named.zip")));
    QDir().mkpath(host(QStringLiteral("D:\\new\\Mixed")));
    // The file made above gives way to a folder of the same name, since row 1 is a plain copy and
    // a file would not match it.
    QDir(host(QStringLiteral("D:\\new"))).remove(QStringLiteral("Full_2024"));
    QDir().mkpath(host(QStringLiteral("D:\\new\\Full_2024")));
    QList<TSearchBackup> rows = {
        searchRow(1, QStringLiteral("C:\\old\\Full_2024\\")),  // plain copy, trailing separator
        searchRow(2, QStringLiteral("C:\\old\\arch.zip"), 1, 2),
        searchRow(3, QStringLiteral("C:\\old\\named.zip"), 1),  // exists only as a folder
        searchRow(4, QStringLiteral("C:\\old\\mixed")),         // differs in case: found as listed
        searchRow(5, QStringLiteral("C:\\old\\half.zip"), 1, 2), // its second volume is missing
        searchRow(6, QStringLiteral("C:\\old\\folder_copy"), 1), // an archive name that is a folder
    };
    TSearchBackup unchecked = searchRow(7, QStringLiteral("C:\\old\\arch.zip"), 1, 2);
    // An unticked row is to be skipped. It names the same archive as row 2, which is found, so the
    // tick alone makes the difference.
    unchecked.Checked = false;
    rows.append(unchecked);
    // The returned text is an error message; empty means that the search ran, not that it found
    // something.
    ASSERT_TRUE(SearchMovedBackups(rows, local(QStringLiteral("D:\\new")), {}).isEmpty());

    // Each entry belongs to the row at the same index. An empty one stands for not found and for
    // not looked for; imageState tells these two apart below.
    const QStringList expected = {"D:\\new\\Full_2024", "D:\\new\\arch.zip", "", "D:\\new\\Mixed", "", "", ""};
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].StoragePath_Found.FullPath, expected[i]) << i;
        EXPECT_EQ(rows[i].IsAccessible, !expected[i].isEmpty()) << i;
    }
    EXPECT_EQ(rows[0].imageState, kImgSearchFound);
    // A found row loses its tick, so a further search in another folder passes it over and keeps
    // the find.
    EXPECT_FALSE(rows[0].Checked);
    EXPECT_EQ(rows[2].imageState, kImgSearchNotFound);
    EXPECT_EQ(rows[6].imageState, -1); // not looked for
    EXPECT_EQ(rows[1].StoragePath_Found.TypePath, ckLocal);

    TSearchSummaryColour colour;
    // The 3 are rows 1, 2 and 4. The 7 counts all rows, the unticked one included.
    EXPECT_EQ(MovedBackupsSummary(rows, colour),
              QStringLiteral("Найдено копий (3 из 7). Вы можете продолжить поиск выбрав другую папку с резервными копиями. "
                             "Для сохранения результата нажмите ОК."));
    EXPECT_EQ(colour, TSearchSummaryColour::Blue);
    // A single row is enough for the two ends: nothing found gives red, everything found gives
    // green, and a part, as above, gives blue.
    QList<TSearchBackup> none = {searchRow(1, QStringLiteral("C:\\x"))};
    MovedBackupsSummary(none, colour);
    EXPECT_EQ(colour, TSearchSummaryColour::Red);
    none[0].IsAccessible = true;
    EXPECT_TRUE(MovedBackupsSummary(none, colour).startsWith(QStringLiteral("Все резервные копии найдены. ")));
    EXPECT_EQ(colour, TSearchSummaryColour::Green);

    // Two entries differing only in case: neither is taken.
    QList<TSearchBackup> twice = {searchRow(1, QStringLiteral("C:\\old\\TWICE"), 1)};
    SearchMovedBackups(twice, local(QStringLiteral("D:\\new\\dup")), {});
    // TWICE fits both names when case is ignored and neither one exactly, so the search has no
    // ground to choose.
    EXPECT_FALSE(twice[0].IsAccessible);
}

// The catalogue names such a set "set.7z" although the disk holds set.7z.001 and so on. The test
// makes sure that search and check both bridge that gap.
TEST_F(BackupPlacesTest, SevenZipVolumeSetsAreFoundByTheirFirstVolume)
{
    // Real sets made by 7z: "set.7z.001", ... and one 7z of a single volume.
    const QString folder = host(QStringLiteral("D:\\new"));
    // Without compression the 200000 bytes stay whole: three volumes of 64 KiB hold 196608, so
    // each set runs to a fourth.
    makeFile(dir_.file(QStringLiteral("data/noise.bin")), PseudoRandom(200000, 3));
    QDir().mkpath(folder);
    for (const char *archive : {"set.7z", "half.7z"})
        ASSERT_EQ(Run7z({QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-mx=0"), QStringLiteral("-v64k"),
                         folder + QLatin1Char('/') + QLatin1String(archive), QStringLiteral("noise.bin")},
                        dir_.file(QStringLiteral("data"))),
                  "");
    ASSERT_EQ(Run7z({QStringLiteral("a"), QStringLiteral("-bd"), folder + QStringLiteral("/one.7z"), QStringLiteral("noise.bin")},
                    dir_.file(QStringLiteral("data"))),
              "");
    // Taken from the disk rather than computed, as 7z adds its own headers to the data. The half
    // set has the same input and switches, so the number holds for it too.
    const int volumes = int(QDir(folder).entryList({QStringLiteral("set.7z.*")}, QDir::Files).size());
    ASSERT_GE(volumes, 3);
    // A volume from the middle goes, while half.7z.001 stays. Finding the first volume must
    // therefore not be enough.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/half.7z.002")));

    QList<TSearchBackup> rows = {
        searchRow(1, QStringLiteral("C:\\old\\set.7z"), 2, volumes),
        searchRow(2, QStringLiteral("C:\\old\\half.7z"), 2, volumes), // a volume is missing
        searchRow(3, QStringLiteral("C:\\old\\one.7z"), 2, 1),
        searchRow(4, QStringLiteral("C:\\old\\set.7z"), 2, volumes + 1), // one more volume than there are
    };
    ASSERT_EQ(SearchMovedBackups(rows, local(QStringLiteral("D:\\new")), {}), QString());
    // A find is given by the set's name without ".001", the form in which the catalogue keeps it.
    const QStringList expected = {"D:\\new\\set.7z", "", "D:\\new\\one.7z", ""};
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].StoragePath_Found.FullPath, expected[i]) << i;
        EXPECT_EQ(rows[i].IsAccessible, !expected[i].isEmpty()) << i;
    }
    // The found place is read like the place it replaces.
    EXPECT_EQ(check(rows[0].StoragePath_Found, 2, volumes), prPresent) << error_.toStdString();
}

// Takes moved copies the whole way: search on the FTP server, write the new places, read them back
// and check them there.
TEST_F(BackupPlacesTest, FtpSearchFollowsFolderLinksAndFoundPlacesArePointedTo)
{
    PyFtpServer ftp;
    ASSERT_TRUE(ftp.start()) << ftp.log().toStdString();
    InstallConnectionDataTypeLookup(cn_.get());
    // The place will carry this reference, and the login stays with the saved connection.
    const QString reference = QStringLiteral("@%1;").arg(AddConnection(cn_.get(), ckFTP, ftpAccess(ftp.port())));
    makeFile(ftp.tree() + QStringLiteral("/real/Full/a.txt"));
    makeFile(ftp.tree() + QStringLiteral("/moved/b.zip"));
    makeFile(ftp.tree() + QStringLiteral("/moved/c.7z.001"));
    makeFile(ftp.tree() + QStringLiteral("/moved/c.7z.002"));
    QDir().mkpath(ftp.tree() + QStringLiteral("/moved"));
    // The copy is reachable in /moved just through this link to a folder elsewhere in the tree. A
    // failed link ends the test here, so it is not mistaken for a failed search.
    ASSERT_TRUE(QFile::link(ftp.tree() + QStringLiteral("/real/Full"), ftp.tree() + QStringLiteral("/moved/full")));
    HandToServers(ftp.tree());

    // The moved place comes second, behind one that must survive the update untouched.
    const int folder = AddBackup(cn_.get(), task_, {{"StoragePaths", places({local(QStringLiteral("D:\\keep")),
                                                                              local(QStringLiteral("D:\\old\\full"))})}});
    const int zip = AddBackup(cn_.get(), task_, {{"StoragePaths", places({local(QStringLiteral("D:\\old\\b.zip"))})},
                                                 {"IsArchive", 1}, {"VolumeCount", 1}});
    // Each row gives the backup id and the old path; the path is what tells the moved place from
    // D:\keep in the same backup.
    QList<TSearchBackup> rows = {searchRow(folder, QStringLiteral("D:\\old\\full")),
                                 searchRow(zip, QStringLiteral("D:\\old\\b.zip"), 1)};

    // A refused login: the box text names the kind, never the password; rows unchanged.
    QList<TSearchBackup> refused = rows;
    const TStoragePath wrong = remote(ckFTP, QStringLiteral("/moved"), ftpAccess(ftp.port(), QStringLiteral("bad")));
    EXPECT_EQ(SearchMovedBackups(refused, wrong, {}), QStringLiteral("Не удалось установить соединение с FTP сервером"));
    // The value -1 means not looked for, which differs from the mark for a search without success.
    EXPECT_EQ(refused[0].imageState, -1);

    const TStoragePath place = remote(ckFTP, QStringLiteral("/moved"), reference);
    ASSERT_EQ(SearchMovedBackups(rows, place, {}), QString());
    ASSERT_TRUE(rows[0].IsAccessible); // the link to a folder counts as a folder
    ASSERT_TRUE(rows[1].IsAccessible);
    EXPECT_EQ(rows[0].StoragePath_Found.FullPath, QStringLiteral("/moved/full"));
    // The find takes over the access text of the searched folder as it stands, so the catalogue
    // gets the reference and not an unpacked login.
    EXPECT_EQ(rows[0].StoragePath_Found.AccessParam, reference);
    // A 7z set of volumes, by its first volume.
    QList<TSearchBackup> sets = {searchRow(zip, QStringLiteral("D:\\old\\c.7z"), 2, 2)};
    ASSERT_EQ(SearchMovedBackups(sets, place, {}), QString());
    EXPECT_EQ(sets[0].StoragePath_Found.FullPath, QStringLiteral("/moved/c.7z"));

    // Cancelled: nothing written. OK: the places are re-pointed, the other place kept.
    EXPECT_EQ(UpdateFoundPlaces(cn_.get(), task_, rows, nullptr), 2);
    TMassStoragePath read;
    std::unique_ptr<TSQLiteQuery> qr;
    // The stored text is read straight from the table and parsed again, so the test judges what
    // was written and not what the rows hold in memory.
    RunSQLite(cn_.get(), QStringLiteral("SELECT StoragePaths FROM Backups WHERE id=%1").arg(folder), true, qr, true, false);
    ParseStoragePaths(qr->Fields(0).AsString(), read);
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].FullPath, QStringLiteral("D:\\keep"));
    EXPECT_EQ(read[1].FullPath, QStringLiteral("/moved/full"));
    // The kind changes along with the path: the place was local and is now on FTP.
    EXPECT_EQ(read[1].TypePath, ckFTP);
    // The re-pointed place keeps its position in the backup, counted from 0.
    EXPECT_EQ(read[1].Sort, 1);
    EXPECT_EQ(cli(QStringLiteral("SELECT instr(StoragePaths,'/moved/b.zip')>0 FROM Backups WHERE id=%1").arg(zip)), QStringLiteral("1"));

    // The next check reaches them.
    EXPECT_EQ(check(read[1]), prPresent) << error_.toStdString();
    // The found place can be checked directly as well, with the same archive kind and volume count
    // as its backup.
    EXPECT_EQ(check(rows[1].StoragePath_Found, 1, 1), prPresent) << error_.toStdString();
}

} // namespace
