/*
 * Checks the preview's worker on the calling thread, then the helper functions that decide its
 * count lines, closing texts and icon storage. A typical worker test prepares the task, runs a
 * scan and compares the marks of the files, where 0 means unchanged or not compared, 1 new, 2
 * modified and 3 deleted. A comparing run may be given the hash of an earlier run or a stored
 * previous state, and both have to be set before run(). The catalogue is read back to see what a
 * scan stores and cleans up.
 */
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/files/PathChain.h"
#include "scan/ScanThread.h"
#include "support/QtPrinters.h"
#include "PreviewFixture.h"
#include "ScanRun.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

const QString kNew = QStringLiteral("[142]Новые");
const QString kModified = QStringLiteral("[238]Измененные");
const QString kDeleted = QStringLiteral("[668]Удаленные");
// Printed where a size would otherwise stand, when the sync rules switch that kind of change off.
const QString kDisabled = QStringLiteral("([245]отключено)");

// The files hold 4, 12 and 5 bytes, 21 in all. Their names tell the part each one plays once a
// previous state is stored; without one they all count as new in a comparing scan.
class PreviewWorker : public PreviewFixture {
protected:
    void SetUp() override
    {
        PreviewFixture::SetUp();
        makeLocalTask({{QStringLiteral("same.txt"), "same"},
                       {QStringLiteral("sub/grown.txt"), "grown by now"},
                       {QStringLiteral("fresh.txt"), "fresh"}});
    }
    QString prog(const QString &name) const { return ProgramPath(root_ + QLatin1Char('/') + name); }
};

} // namespace

TEST_F(PreviewWorker, FullScanListsEveryFileStoresTheSizeAndOrdersARefresh)
{
    PreviewRun r(cn_.get(), task_, source_, true);
    r.run();
    ASSERT_GE(r.Lines.size(), 2);
    EXPECT_EQ(r.Lines[0], QStringLiteral("0|1|[194]Сканирование исходных файлов"));
    EXPECT_EQ(r.Lines[1], QStringLiteral("0|0|"));
    ASSERT_TRUE(r.w.HasResult) << r.all().toStdString();
    EXPECT_EQ(r.marks(), (QStringList{"fresh.txt=0", "grown.txt=0", "same.txt=0"}));
    EXPECT_EQ(r.w.TotalSize, 4 + 12 + 5);
    EXPECT_TRUE(r.w.ScanHash.isEmpty()) << "a full scan asks for no hash";
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT SourceDataSize FROM Tasks WHERE id=%1").arg(task_)), QStringLiteral("21"));
    EXPECT_TRUE(orders().contains(QStringLiteral("RefreshTask#task_id=%1#").arg(task_))) << orders().toStdString();
    EXPECT_FALSE(r.all().contains(kNew)) << "a full scan prints no counts";
}

TEST_F(PreviewWorker, ComparingScanMarksChangesAgainstTheStoredStateAndCleansUp)
{
    // The dates of the files as a scan sees them, so that "same.txt" is unchanged.
    PreviewRun first(cn_.get(), task_, source_, true);
    first.run();
    ASSERT_TRUE(first.w.HasResult);
    TDateTime sameDate = 0, grownDate = 0;
    // Entries below the root carry just their own name, which is why grown.txt is found without
    // its folder "sub".
    for (const TSourceFile &e : first.w.Result) {
        if (e.SourcePath == QLatin1String("same.txt"))
            sameDate = e.ModifDate;
        if (e.SourcePath == QLatin1String("grown.txt"))
            grownDate = e.ModifDate;
    }
    // Each file record sets up one outcome: same.txt agrees in date and size, grown.txt keeps its
    // date but had 5 bytes against 12 now, and gone.txt has no file any more. fresh.txt is left
    // out, so it counts as new.
    storePrevState(task_, PrevHeader({ProgramPath(root_)}) + PrevRecord(true, prog("same.txt"), sameDate, 4)
                              + PrevRecord(false, prog("sub"), grownDate, 0)
                              + PrevRecord(true, prog("sub/grown.txt"), grownDate, 5)
                              + PrevRecord(true, prog("gone.txt"), sameDate, 7));

    PreviewRun r(cn_.get(), task_, source_, false);
    QString error;
    // Writes the stored state to a file and puts its path into the worker, so it has to come
    // before run(). The file and its row in Garbage exist from here until the run removes both.
    LoadPreviewPrevState(cn_.get(), task_, r.w.PrevFile, error);
    ASSERT_EQ(error, QString());
    const QString prevHost = platform::ToHostPath(r.w.PrevFile);
    EXPECT_EQ(r.w.PrevFile, PreviewPrevFile(task_));
    EXPECT_TRUE(r.w.PrevFile.endsWith(QStringLiteral("Prev_UI_task%1.txt").arg(task_)));
    ASSERT_TRUE(QFileInfo::exists(prevHost));
    EXPECT_EQ(QFile::permissions(prevHost) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_EQ(garbageRows(), 1) << "the previous state is a pending deletion while the scan runs";

    r.run();
    ASSERT_TRUE(r.w.HasResult) << r.all().toStdString();
    EXPECT_EQ(r.marks(), (QStringList{"fresh.txt=1", "gone.txt=3", "grown.txt=2", "same.txt=0"}));
    EXPECT_FALSE(r.w.ScanHash.isEmpty());
    // The position is not fixed, so the first count line is searched for; it must be at least 1
    // because the line before it is read too.
    const int at = int(r.Lines.indexOf(PreviewCountLine(kNew, "1", PreviewSize(5))));
    ASSERT_GE(at, 1) << r.all().toStdString();
    EXPECT_EQ(r.Lines[at - 1], QStringLiteral("0|0|"));
    EXPECT_EQ(r.Lines.mid(at, 3), (QStringList{PreviewCountLine(kNew, "1", PreviewSize(5)),
                                               PreviewCountLine(kModified, "1", PreviewSize(12)),
                                               PreviewCountLine(kDeleted, "1", PreviewSize(7))}));
    EXPECT_EQ(r.w.Changes, 2) << "a backup does not count deleted files as changes";
    EXPECT_FALSE(QFileInfo::exists(prevHost));
    EXPECT_EQ(garbageRows(), 0);
}

TEST_F(PreviewWorker, ComparingScanWithoutStoredStateShowsEverythingNew)
{
    PreviewRun r(cn_.get(), task_, source_, false);
    QString error;
    LoadPreviewPrevState(cn_.get(), task_, r.w.PrevFile, error);
    ASSERT_EQ(error, QString());
    EXPECT_EQ(r.w.PrevFile, QString());
    EXPECT_EQ(garbageRows(), 0);
    r.run();
    ASSERT_TRUE(r.w.HasResult) << r.all().toStdString();
    EXPECT_EQ(r.marks(), (QStringList{"fresh.txt=1", "grown.txt=1", "same.txt=1"}));
    EXPECT_EQ(r.w.Changes, 3);
}

TEST_F(PreviewWorker, UnchangedHashShowsNoListAndAnEmptySourceReportsNoFiles)
{
    PreviewRun first(cn_.get(), task_, source_, false);
    first.run();
    // An empty hash would make the comparison in the next run meaningless.
    ASSERT_FALSE(first.w.ScanHash.isEmpty());

    PreviewRun same(cn_.get(), task_, source_, false);
    // Both runs see the same untouched files, so the second arrives at this hash and ends without
    // a list.
    same.w.PrevSourceHash = first.w.ScanHash;
    same.run();
    EXPECT_FALSE(same.w.HasResult);
    EXPECT_EQ(same.Lines.mid(same.Lines.size() - 2),
              (QStringList{"0|0|", "1|0|[197]Исходные данные полностью остались прежними с момента создания предыдущей копии."}));

    QDir().mkpath(dir_.file(QStringLiteral("empty")));
    const QString empty = PackSourceData(1, {FolderObject(ProgramPath(dir_.file(QStringLiteral("empty"))))}, QString());
    for (const bool full : {true, false}) {
        PreviewRun none(cn_.get(), task_, empty, full);
        none.run();
        EXPECT_FALSE(none.w.HasResult);
        EXPECT_EQ(none.Lines.mid(none.Lines.size() - 2),
                  (QStringList{"0|0|", "1|0|[73]Файлов для резервного копирования не найдено"}))
            << none.all().toStdString();
    }
}

TEST_F(PreviewWorker, SyncWithoutSyncCountMaxScansTheDestinationAndShowsDeleteDisabled)
{
    PreviewRun first(cn_.get(), task_, source_, false);
    first.run();

    // Lies under dest/src, the place of the source folder in the destination, and has no source
    // file. With Delete at 0 it must show up neither in the marks nor as a count.
    dir_.write(QStringLiteral("dest/src/extra.txt"), "extra");
    PreviewRun r(cn_.get(), task_, source_, false);
    r.w.IsSync = true;
    r.w.SyncRules = QStringLiteral(R"({"Replace":{"Kind":1},"Delete":0})");
    // Rules without SyncCountMax make the destination scan due even at a count of 0.
    r.w.SyncCount = 0;
    r.w.PrevSourceHash = first.w.ScanHash; // equal, yet the destination must be scanned
    r.w.DestinationFolder.FullPath = ProgramPath(dir_.file(QStringLiteral("dest")));
    r.w.ExtraFiles_File = PreviewExtraFilesFile(task_);
    r.run();
    ASSERT_TRUE(r.w.HasResult) << r.all().toStdString();
    EXPECT_FALSE(r.all().contains(QStringLiteral("[197]")));
    EXPECT_EQ(r.marks(), (QStringList{"fresh.txt=1", "grown.txt=1", "same.txt=1"}));
    EXPECT_TRUE(r.Lines.contains(PreviewCountLine(kNew, "3", PreviewSize(21)))) << r.all().toStdString();
    EXPECT_TRUE(r.Lines.contains(PreviewCountLine(kDeleted, "", kDisabled))) << r.all().toStdString();
}

TEST_F(PreviewWorker, CancelledScanLeavesNothingAndTheNextScanRunsNormally)
{
    const QString sizeSql = QStringLiteral("SELECT ifnull(SourceDataSize,'null') FROM Tasks WHERE id=%1").arg(task_);
    const QString sizeBefore = sqlValue(sizeSql);
    PreviewRun cancelled(cn_.get(), task_, source_, true);
    // Called from inside run() at each report line, so the request is raised at the very first one
    // and the scan is cut short at a repeatable point, without timers or a second thread.
    cancelled.OnLine = [&](const QString &) { cancelled.w.Cancel = true; };
    cancelled.run();
    EXPECT_FALSE(cancelled.w.HasResult);
    EXPECT_EQ(sqlValue(sizeSql), sizeBefore);
    EXPECT_FALSE(orders().contains(QStringLiteral("RefreshTask"))) << "a cancelled scan stores nothing";

    PreviewRun again(cn_.get(), task_, source_, true);
    again.run();
    EXPECT_TRUE(again.w.HasResult);
    EXPECT_EQ(again.marks().size(), 3);
}

// Works on the counting and rule functions alone, with no catalogue. A backup's changes are the
// new and modified files, 2 + 1 = 3, while sync adds the deleted ones, 2 + 1 + 4 = 7, even for
// kinds the rules switch off.
TEST(PreviewCounts, LinesByTaskKindAndRules)
{
    TScanCounts c;
    c.New = 2;
    c.NewSize = 10;
    c.Modified = 1;
    c.ModifiedSize = 3;
    c.Deleted = 4;
    c.DeletedSize = 0;
    struct Case {
        bool sync;
        const char *rules;
        QStringList lines;
        qint64 changes;
    } cases[] = {
        // A backup prints its sizes and deleted count whatever its (absent) rules say.
        {false, "", {PreviewCountLine(kNew, "2", PreviewSize(10)), PreviewCountLine(kModified, "1", PreviewSize(3)),
                     PreviewCountLine(kDeleted, "4", "")}, 3},
        {true, R"({"Replace":{"Kind":1},"Delete":1})",
         {PreviewCountLine(kNew, "2", PreviewSize(10)), PreviewCountLine(kModified, "1", PreviewSize(3)),
          PreviewCountLine(kDeleted, "4", "")}, 7},
        {true, R"({"Replace":{"Kind":0},"Delete":0})",
         {PreviewCountLine(kNew, "2", PreviewSize(10)), PreviewCountLine(kModified, "1", kDisabled),
          PreviewCountLine(kDeleted, "", kDisabled)}, 7},
    };
    for (const Case &k : cases) {
        qint64 changes = 0;
        QStringList got;
        for (const TScanLine &l : ScanCountLines(c, k.sync, QString::fromUtf8(k.rules), changes))
            got << QString::number(l.Kind) + QLatin1Char('|') + QString::number(int(l.Bold)) + QLatin1Char('|') + l.Text;
        EXPECT_EQ(got, k.lines) << k.rules;
        EXPECT_EQ(changes, k.changes) << k.rules;
    }

    qint64 changes = 0;
    const QList<TScanLine> none = ScanCountLines(TScanCounts{}, false, QString(), changes);
    // Three count lines and the note. With no new files the first line has no size after its
    // count, just the padding to 8 characters.
    ASSERT_EQ(none.size(), 4);
    EXPECT_EQ(none[0].Text, (kNew + QStringLiteral(": ")).leftJustified(13) + QStringLiteral("0       "));
    EXPECT_EQ(none[3], (TScanLine{1, false, QStringLiteral("[710]Изменений не найдено")}));

    const struct {
        int count;
        const char *rules;
        bool scan;
    } dest[] = {{0, "", true}, {0, R"({"Delete":1})", true}, {2, R"({"SyncCountMax":3})", false},
                {3, R"({"SyncCountMax":3})", true}};
    // Without SyncCountMax a count of 0 already calls for the scan; with a limit of 3, a count of
    // 2 waits and 3 is due.
    for (const auto &d : dest)
        EXPECT_EQ(NeedScanDestination(d.count, QString::fromUtf8(d.rules)), d.scan) << d.rules << " " << d.count;
}

// The fourth argument picks how encrypted files are treated: 0 gives no warning, 1 asks for their
// deletion, 2 says they are skipped. The second decides whether the line about the list page
// appears. Of the two files b.txt.da_vinci_code is the one counted, hence the (1).
TEST(PreviewEnd, PlanByNodesEncryptedFilesAndScanChoice)
{
    PMassSourceFiles l(3);
    l[0].SourcePath = QStringLiteral("C:\\src");
    l[1].Parent_ix = 0;
    l[1].SourcePath = QStringLiteral("a.txt");
    l[1].IsFile = l[1].IsEndNode = true;
    l[2].Parent_ix = 0;
    l[2].SourcePath = QStringLiteral("b.txt.da_vinci_code");
    l[2].IsFile = l[2].IsEndNode = true;
    const QString tab = QStringLiteral("[76]Список файлов");
    const TScanLine go{0, true, QStringLiteral("[90]Для просмотра списка файлов перейдите на вкладку \"[76]Список файлов\"")};
    const TScanLine warn{2, false, QStringLiteral("[34]Внимание!")};
    const QString found = QStringLiteral("[532]В исходной папке обнаружены файлы, зашифрованные вирусом-шифровальщиком (1)");
    const TScanLine path{0, false, QStringLiteral("C:\\src\\b.txt.da_vinci_code")};
    const TScanLine empty{0, false, QString()};

    TScanEndPlan p = PlanScanEnd(l, true, tab, 0, QStringLiteral("\\"), true);
    EXPECT_EQ(p.Lines, (QList<TScanLine>{empty, go}));
    EXPECT_TRUE(p.ActivateListPage);
    EXPECT_FALSE(PlanScanEnd(l, true, tab, 0, QStringLiteral("\\"), false).ActivateListPage);

    p = PlanScanEnd(l, true, tab, 1, QStringLiteral("\\"), true);
    EXPECT_EQ(p.Lines, (QList<TScanLine>{empty, go, empty, warn,
                                         {2, false, found + QStringLiteral(". [519]Удалите их, чтобы программа могла выполнять это задание.")},
                                         path}));
    EXPECT_FALSE(p.ActivateListPage) << "encrypted files keep the log in front";

    p = PlanScanEnd(l, false, tab, 2, QStringLiteral("\\"), true);
    EXPECT_EQ(p.Lines, (QList<TScanLine>{empty, warn, {1, false, found + QStringLiteral(". [545]Эти файлы будут пропущены.")}, path}));
    EXPECT_FALSE(p.ActivateListPage);
}

// Of two entries, index 1 is the last that exists: 2 and -1 fall outside, and an empty path is
// refused even with a good index.
TEST(PreviewIcons, ResultIsStoredOnlyForAPathInsideTheList)
{
    PMassSourceFiles l(2);
    const struct {
        const char *path;
        qint64 ix;
        bool stored;
    } cases[] = {{"C:\\a.lnk", 1, true}, {"", 1, false}, {"C:\\a.lnk", 2, false}, {"C:\\a.lnk", -1, false}};
    for (const auto &c : cases) {
        // Set back each round, since the first case stores 7 and the refused ones must leave -1.
        l[1].ImageIndex = -1;
        EXPECT_EQ(TakeIconResult(l, QString::fromLatin1(c.path), c.ix, 7), c.stored) << c.path << " " << c.ix;
        EXPECT_EQ(l[1].ImageIndex, c.stored ? 7 : -1);
    }
}
