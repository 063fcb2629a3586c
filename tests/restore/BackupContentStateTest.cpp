// The backup contents window's state over real catalogues: the rows, one
// backup's list, the summary of a full backup and two incrementals, the
// checked totals and the window's measures.
#include "catalogue/engine/SQLiteConnection.h"
#include "foundation/files/PathChain.h"
#include "foundation/text/QKError.h"
#include "restore/BackupContentState.h"
#include "restore/SummaryMerge.h"
#include "support/BackupFixture.h"
#include "support/FakeService.h"
#include "support/FilesListWriter.h"
#include "platform/DriveTable.h"
#include "foundation/stored/StoredTexts.h"
#include "support/CatalogueBuilder.h"
#include "support/FakeTranslation.h"
#include "foundation/text/CommonStrings.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Each end node's full path -> ix_link_SD; paths that occur twice are listed in dups.
QMap<QString, int> linksByPath(const PMassSourceFiles &files, QStringList *dups = nullptr, bool endNodesOnly = true)
{
    QMap<QString, int> out;
    QString path;
    for (size_t i = 0; i < files.size(); ++i) {
        if (endNodesOnly && !files[i].IsEndNode)
            continue;
        // Climbs from entry i through its parents, so the key is the full path and equal names in
        // different folders stay apart.
        GetPathByChain(files, qint64(i), 1, path, QStringLiteral("\\"));
        // Checked before the insert, which replaces an earlier value: for a repeated path the
        // later entry's link stays. With no dups list a repetition goes unnoticed.
        if (out.contains(path) && dups)
            *dups << path;
        out.insert(path, files[i].ix_link_SD);
    }
    return out;
}

class ContentState : public ::testing::Test {
protected:
    // Three runs over one changing source. dir1/b.txt is copied by all of them, a.txt, old.txt and
    // c.txt by the full one, n.txt and x.txt by the first incremental, d.txt by the second; the
    // links expected in the tests below follow from this.
    void SetUp() override
    {
        TranslateCommonStrings();
        cn_ = MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        fx_ = std::make_unique<BackupFixture>(cn_.get(), dir_.file(QStringLiteral("fx")));
        fx_->WriteFile(QStringLiteral("a.txt"), "a");
        fx_->WriteFile(QStringLiteral("old.txt"), "old");
        fx_->WriteFile(QStringLiteral("dir1/b.txt"), "b1");
        fx_->WriteFile(QStringLiteral("dir1/c.txt"), "c");
        fx_->MakeFolder(QStringLiteral("empty"));
        full_ = fx_->RunBackup(1);
        fx_->WriteFile(QStringLiteral("dir1/b.txt"), "b2-longer");
        fx_->RemoveFile(QStringLiteral("old.txt"));
        fx_->WriteFile(QStringLiteral("new/deep/n.txt"), "n");
        fx_->WriteFile(QStringLiteral("empty/x.txt"), "x");
        inc1_ = fx_->RunBackup(3);
        fx_->WriteFile(QStringLiteral("dir1/b.txt"), "b3-longer-still");
        fx_->WriteFile(QStringLiteral("dir1/d.txt"), "dd");
        inc2_ = fx_->RunBackup(3);
        // Out of creation order, so LoadRows has to sort the rows.
        state_.backups_st_in = QStringLiteral("%1,%2,%3").arg(inc2_).arg(full_).arg(inc1_);
    }
    QString src(const QString &rel) const { return fx_->SourcePath + QLatin1Char('\\') + rel; }

    // The order matters: install_ is built on dir_, and the catalogue and fixture live in that
    // folder. Members go in reverse, so the fixture is destroyed before the connection it uses,
    // and the folder last.
    TestDir dir_;
    TestInstallation install_{dir_};
    FakeTranslation russian_{QStringLiteral("ru")};
    std::unique_ptr<TSQLiteConnection> cn_;
    std::unique_ptr<BackupFixture> fx_;
    int full_ = 0, inc1_ = 0, inc2_ = 0;
    TBackupContentState state_;
};

} // namespace

TEST_F(ContentState, RowsComeInCreationOrderAndOneBackupShowsItsOwnList)
{
    ASSERT_EQ(state_.LoadRows(cn_.get()), "");
    ASSERT_EQ(state_.Backups.size(), 3u);
    EXPECT_EQ(state_.Backups[0].id, full_);
    EXPECT_EQ(state_.Backups[2].id, inc2_);
    EXPECT_EQ(state_.SourceKind, ckLocal);
    EXPECT_EQ(state_.SourceSeparator, "\\");
    EXPECT_EQ(state_.Backups[1].fullpath_st, fx_->CopyFolders[1]);

    // The list holds row positions, not backup ids: 0 is the full backup.
    ASSERT_EQ(state_.LoadFilesLists(cn_.get(), {0}), "");
    EXPECT_EQ(state_.WhatDisplay, "ViewBackup");
    EXPECT_EQ(state_.ShownRows, 1);
    EXPECT_EQ(state_.ShownFilesList.size(), fx_->Lists[0].size());
    EXPECT_EQ(state_.ShownPermissions, BackupFixture::PermissionLine());
    for (const TSourceFile &e : state_.ShownFilesList)
        if (e.IsEndNode) {
            EXPECT_EQ(e.ix_link_SD, full_);
            EXPECT_EQ(e.NeedAction, 0) << e.SourcePath.toStdString(); // copied as new in a full backup: unchanged
        }

    // Another row alone: its list only.
    ASSERT_EQ(state_.LoadFilesLists(cn_.get(), {2}), "");
    const QMap<QString, int> links = linksByPath(state_.ShownFilesList);
    // Keys of a QMap come sorted, so the order in the files list does not matter. The second
    // incremental copied just these two files.
    EXPECT_EQ(links.keys(), (QList<QString>{src("dir1\\b.txt"), src("dir1\\d.txt")}));
    EXPECT_EQ(state_.ShownFilesList[size_t(state_.ShownFilesList.size() - 1)].NeedAction, 1); // not a full backup
}

TEST_F(ContentState, SummaryShowsTheLatestVersionOfEveryPathOnce)
{
    ASSERT_EQ(state_.LoadRows(cn_.get()), "");
    ASSERT_EQ(state_.LoadFilesLists(cn_.get(), {0, 1, 2}), "");
    EXPECT_EQ(state_.WhatDisplay, "ViewBackupSummary");
    EXPECT_EQ(state_.ShownRows, 3);
    QStringList dups;
    const QMap<QString, int> links = linksByPath(state_.ShownFilesList, &dups);
    const QMap<QString, int> expected = {
        {src("a.txt"), full_},          {src("old.txt"), full_}, // deleted later: still shown
        {src("dir1\\b.txt"), inc2_},    {src("dir1\\c.txt"), full_},
        {src("dir1\\d.txt"), inc2_},    {src("new\\deep\\n.txt"), inc1_},
        {src("empty\\x.txt"), inc1_},
    };
    EXPECT_EQ(links, expected);
    // Every element, folders too, once; the new file's folders were added.
    linksByPath(state_.ShownFilesList, &dups, false);
    EXPECT_EQ(dups, QStringList());
    const QMap<QString, int> all = linksByPath(state_.ShownFilesList, nullptr, false);
    EXPECT_TRUE(all.contains(src("new"))) << all.keys().join('\n').toStdString();
    EXPECT_TRUE(all.contains(src("new\\deep")));
    EXPECT_TRUE(all.contains(src("empty")));
    // The later entry's size is the one shown; equal permission lines became one.
    for (size_t i = 0; i < state_.ShownFilesList.size(); ++i) {
        const TSourceFile &e = state_.ShownFilesList[i];
        if (e.SourcePath == QLatin1String("b.txt")) {
            // 15 bytes, against 2 in the full backup and 9 in the first incremental.
            EXPECT_EQ(e.Size, qint64(strlen("b3-longer-still")));
        }
        if (e.IsFile) {
            // "[0]" points to the first line of ShownPermissions. Equal lines were merged into
            // one, so files from all three backups must share it.
            EXPECT_EQ(e.Permissions, "[0]");
        }
    }
    EXPECT_EQ(state_.ShownPermissions, BackupFixture::PermissionLine());
}

TEST_F(ContentState, MergeDoesNotDependOnTheLaterListsOrder)
{
    PMassSourceFiles inOrder = fx_->Lists[0];
    // Both merges must start from the same prepared list, so it is copied after this call.
    PrepareFirstBackupList(inOrder, 1, full_);
    PMassSourceFiles shuffled = inOrder;
    QString permsA = BackupFixture::PermissionLine(), permsB = permsA;
    const QString laterPerms = QStringLiteral("u::rwx,g::---,o::---\r\n") + BackupFixture::PermissionLine();
    for (int b : {1, 2}) {
        PMassSourceFiles later = fx_->Lists[b];
        for (TSourceFile &e : later)
            if (e.IsFile)
                e.Permissions = QStringLiteral("[1]");
        MergeLaterBackupList(inOrder, permsA, later, laterPerms, b, true);
        // the same elements in another order, parents after their children
        const PMassSourceFiles moved = ShuffledFilesList(later, unsigned(7 + b));
        MergeLaterBackupList(shuffled, permsB, moved, laterPerms, b, true);
    }
    EXPECT_EQ(linksByPath(inOrder), linksByPath(shuffled));
    EXPECT_EQ(permsA, permsB);
    // The later entries' line was carried over once and renamed.
    EXPECT_EQ(permsA, BackupFixture::PermissionLine());
}

TEST_F(ContentState, BadIdsAndABrokenSummaryOrderAreRefused)
{
    // One bad part refuses the whole string: "3,x" fails for its x, "-4" for its sign. Refusal
    // comes as a returned text with no rows loaded.
    for (const QString &ids : {QStringLiteral(""), QStringLiteral("1) OR (1=1"), QStringLiteral("3,x"),
                               QStringLiteral("-4")}) {
        TBackupContentState s;
        s.backups_st_in = ids;
        const QString error = s.LoadRows(cn_.get());
        EXPECT_TRUE(error.startsWith(QStringLiteral("Неверный номер резервной копии"))) << ids.toStdString();
        EXPECT_EQ(s.Backups.size(), 0u);
    }
    TBackupContentState none;
    none.backups_st_in = QStringLiteral("99999");
    // A well-formed id with no row in the catalogue is a broken precondition and throws instead of
    // returning a text.
    EXPECT_THROW(none.LoadRows(cn_.get()), EAssertionFailed);

    ASSERT_EQ(state_.LoadRows(cn_.get()), "");
    EXPECT_THROW(state_.LoadFilesLists(cn_.get(), {1, 2}), EAssertionFailed); // no full backup first
}

TEST(CheckedTotals, CountFilesTheRunCopiedBelowTheCheckedEntries)
{
    // root(0) - f(1) - a.txt(2) 10, b.txt(3) 20 not copied, g(4) - c.txt(5) 40; d.txt(6) 80 at the root
    PMassSourceFiles files(7);
    // Columns are parent index, file flag, size and result; a result of 2 marks a file the run did
    // not copy.
    const struct {
        qint64 parent;
        bool file;
        qint64 size;
        int result;
    } shape[7] = {{-1, false, 0, 0}, {0, false, 0, 0}, {1, true, 10, 1}, {1, true, 20, 2},
                  {1, false, 0, 0},  {4, true, 40, 1}, {0, true, 80, 1}};
    for (size_t i = 0; i < 7; ++i) {
        files[i].Parent_ix = shape[i].parent;
        files[i].IsFile = shape[i].file;
        files[i].IsEndNode = shape[i].file;
        files[i].Size = shape[i].size;
        files[i].ResultAction = quint8(shape[i].result);
    }
    // Checking 0 takes 10 + 40 + 80 = 130 and leaves out the 20 of b.txt. {1, 4} still gives 50,
    // since c.txt, below both, is counted once.
    const struct {
        std::vector<qint64> checked;
        qint64 count, size;
    } cases[] = {
        {{}, 0, 0},          {{0}, 3, 130},    {{1}, 2, 50},  {{3}, 0, 0},
        {{1, 4}, 2, 50},     {{5, 6}, 2, 120}, {{2}, 1, 10},
    };
    for (const auto &c : cases) {
        // Starts at -1, so a function that left its outputs unset would fail for the empty list
        // too.
        qint64 count = -1, size = -1;
        CountCheckedFiles(files, c.checked, count, size);
        EXPECT_EQ(count, c.count) << c.checked.size();
        EXPECT_EQ(size, c.size) << c.checked.size();
    }
}

TEST(ContentWindowMeasures, GeometryAndBackupsPanel)
{
    // At 96 dpi the window starts at 10, 80 and is 60 narrower and 100 lower than the given size:
    // 1366 - 60 = 1306, 768 - 100 = 668. At 192 dpi all these distances double.
    EXPECT_EQ(ContentWindowGeometry(QSize(1366, 768), 96), QRect(10, 80, 1306, 668));
    EXPECT_EQ(ContentWindowGeometry(QSize(2732, 1536), 192), QRect(20, 160, 2612, 1336));
    // Rows, window height, dpi. The figures for 8 rows and 1 row differ by 182, which is 26 for
    // each of 7 rows and leaves a fixed part of 85: 85 + 8 * 26 = 293. The limit of 40 percent
    // cuts this to 267 at a height of 668.
    EXPECT_EQ(BackupsPanelHeight(8, 1000, 96), 293);
    EXPECT_EQ(BackupsPanelHeight(8, 668, 96), 267); // 40 percent of the window
    EXPECT_EQ(BackupsPanelHeight(1, 668, 96), 111);
}

TEST(ServiceRunEnd, TheServiceStandInEndsARunAsTheServiceDoes)
{
    TestDir dir;
    TestInstallation install(dir);
    FakeTranslation russian(QStringLiteral("ru"));
    const QString db = dir.file(QStringLiteral("VarnokBackup.tid"));
    dir.write(QStringLiteral("src/a.txt"), "alpha");
    dir.write(QStringLiteral("src/sub/b.txt"), "beta");
    int taskId = 0;
    {
        // In a block of its own, so the connection is closed before the service opens the same
        // catalogue file.
        auto cn = MakeTestCatalogue(db, CatalogueShape::Current);
        TSourceData object;
        object.FullPath = platform::FromHostPath(dir.file(QStringLiteral("src")));
        object.DestPathLevel = 1;
        TStoragePath place;
        place.FullPath = platform::FromHostPath(dir.file(QStringLiteral("store")));
        QString storagePaths;
        PackStoragePaths({place}, -1, storagePaths);
        taskId = AddTask(cn.get(), {{QStringLiteral("name"), QStringLiteral("Docs")},
                                    {QStringLiteral("SourceData"), PackSourceData(ckLocal, {object}, QString())},
                                    {QStringLiteral("StoragePaths"), storagePaths}});
    }
    // The process id in the name keeps test processes running side by side apart.
    FakeService service(QStringLiteral("_restore_%1").arg(QCoreApplication::applicationPid()));
    service.create();
    // lister is the outside program and its argument that list the archive, empty for a plain
    // copy. The archive cases need unzip and 7z on the machine.
    const struct {
        const char *kind;
        int isArchive;
        QStringList lister;
    } cases[] = {{"copy", 0, {}},
                 {"zip", 1, {QStringLiteral("unzip"), QStringLiteral("-l")}},
                 {"7z", 2, {QStringLiteral("7z"), QStringLiteral("l")}}};
    for (const auto &c : cases) {
        // Returns the id of the backup it wrote; the test stops without one, as the id is loaded
        // below.
        const int id = service.endRun(db, taskId, QString::fromLatin1(c.kind));
        ASSERT_GT(id, 0) << c.kind;
        EXPECT_TRUE(service.text(QStringLiteral("Poruchenia_"))
                        .contains(QStringLiteral("RefreshBackups#task_id=%1").arg(taskId)));
        // Opened anew after each run and closed at the end of the pass, before the next run
        // writes.
        auto cn = OpenTestCatalogue(db);
        TBackupContentState s;
        s.backups_st_in = QString::number(id);
        ASSERT_EQ(s.LoadRows(cn.get()), "");
        EXPECT_EQ(s.Backups[0].IsArchive, c.isArchive);
        EXPECT_EQ(s.Backups[0].FilesCount, 2);
        ASSERT_EQ(s.LoadFilesLists(cn.get(), {0}), "");
        const QMap<QString, int> links = linksByPath(s.ShownFilesList);
        const QString src = platform::FromHostPath(dir.file(QStringLiteral("src")));
        EXPECT_EQ(links.keys(), (QList<QString>{src + QStringLiteral("\\a.txt"), src + QStringLiteral("\\sub\\b.txt")}));
        const QString copy = platform::ToHostPath(s.Backups[0].fullpath_st);
        if (c.lister.isEmpty()) {
            QFile f(copy + QStringLiteral("/src/sub/b.txt"));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << copy.toStdString();
            EXPECT_EQ(f.readAll(), "beta");
        } else {
            // Archives are checked by name in the listing of an independent program, not by
            // content; waitForFinished also fails if the program cannot start.
            QProcess p;
            p.start(c.lister[0], {c.lister[1], copy});
            ASSERT_TRUE(p.waitForFinished(30000));
            EXPECT_TRUE(QString::fromLocal8Bit(p.readAllStandardOutput()).contains(QStringLiteral("src/sub/b.txt")))
                << c.kind;
        }
    }
}
