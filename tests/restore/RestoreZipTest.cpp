// The restore of ZIP backups made by the real zip tool: entries picked by
// their inner path, put where the files list says, existing files kept when
// an entry fails, and the lookup rules shared with 7z backups.
#include "catalogue/engine/SQLiteConnection.h"
#include "foundation/files/ArchiveVolumes.h"
#include "foundation/files/PathText.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"
#include "restore/ArchiveRestoreSelection.h"
#include "restore/BackupContentState.h"
#include "restore/RestoreDriver.h"
#include "restore/RestoreProgress.h"
#include "restore/RestoreSelection.h"
#include "RestoreTestSupport.h"
#include "support/BackupFixture.h"
#include "support/CatalogueBuilder.h"
#include "support/FakeTranslation.h"
#include "support/QtPrinters.h"
#include "support/SevenZipArchives.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// The reference search and the index both go through TInnerPathIndex::Key, so the loop proves that
// they agree, not what a key looks like. The items repeat one path in both separator styles to
// exercise duplicates.
TEST(ArchiveSelection, InnerPathLookupGivesTheWrappedLinearSearchsAnswer)
{
    const QStringList items{"a\\x", "b", "a/x", "c", "a\\x", "b\\"};
    TInnerPathIndex index;
    for (int i = 0; i < items.size(); ++i)
        index.Add(items[i], i);
    // Looks after start first, then wraps round to the items before it, and never looks at start
    // itself. For a\x, start 2 gives 4 and start 4 wraps to 0; for c, which stands only at 3,
    // start 3 gives -1.
    const auto linear = [&](const QString &path, int start) {
        const QString key = TInnerPathIndex::Key(path);
        for (int i = start + 1; i < items.size(); ++i)
            if (TInnerPathIndex::Key(items[i]) == key)
                return i;
        for (int i = 0; i < start; ++i)
            if (TInnerPathIndex::Key(items[i]) == key)
                return i;
        return -1;
    };
    // A start of -1 means a search from the top: the first loop of the reference covers the whole
    // list and its second loop has nothing to do. The path zz is in no item, so it must give -1
    // from any start.
    for (const QString &path : {QStringLiteral("a\\x"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("zz")})
        for (int start = -1; start < items.size(); ++start)
            EXPECT_EQ(index.Search(path, start), linear(path, start)) << path.toStdString() << " after " << start;
    // The one check against a fixed answer: item 0 is stored as a\x and is found by a/x, so both
    // separators have to give the same key and the lowest index has to win.
    EXPECT_EQ(index.First(QStringLiteral("a/x")), 0);
}

TEST(ArchiveSelection, ExtractFolderAndTargetsByMode)
{
    // In mode 1 the backup's kind decides: a local one gives no folder at all, an FTP one a
    // subfolder of the temporary folder. Mode 2 gives the chosen folder for both kinds tried, and
    // modes 3 and 5 give the private folder passed last.
    struct Case {
        int mode, kind;
        const char *expected;
    } cases[] = {
        {1, ckLocal, ""},
        {1, ckFTP, "T:\\tmp\\extracted"},
        {2, ckLocal, "D:\\Out"},
        {2, ckSFTP, "D:\\Out"},
        {3, ckLocal, "T:\\tmp\\restore-1"},
        {5, ckFTP, "T:\\tmp\\restore-1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ArchiveExtractFolder(c.mode, c.kind, QStringLiteral("D:\\Out"), QStringLiteral("T:\\tmp"),
                                       QStringLiteral("T:\\tmp\\restore-1")),
                  QString::fromLatin1(c.expected))
            << c.mode << " " << c.kind;

    // C:\Data > Docs > {a.txt, Sub > b.txt}; Docs checked.
    PMassSourceFiles f(5);
    f[0].SourcePath = QStringLiteral("C:\\Data");
    // The inner path is built from DestPath, where the bar stands in the place of a separator:
    // C|Data turns into C\Data in the expected lines below.
    f[0].DestPath = QStringLiteral("C|Data");
    const auto put = [&](size_t i, const char *name, qint64 parent, bool file, bool end) {
        f[i].SourcePath = QString::fromLatin1(name);
        f[i].Parent_ix = parent;
        f[i].IsFile = file;
        f[i].IsEndNode = end;
        f[i].ix_link_SD = 4;
        f[i].ResultAction = 1;
    };
    // Only entry 1 is checked later, so entries 2 to 4 must be reached through their parents. Sub
    // is a folder marked as an end node and still has to give an entry of its own; the last name,
    // "..", is the one to be refused.
    put(1, "Docs", 0, false, false);
    put(2, "a.txt", 1, true, true);
    put(3, "Sub", 1, false, true);
    put(4, "..", 3, true, true);
    // Writes an entry as inner path, target and verdict with spaces between. A refused entry has
    // both paths empty, which leaves the two leading spaces of "  refused" in the expected lists.
    const auto targets = [&](const QString &folder) {
        QStringList out;
        for (const TArchiveEntry &e : SelectArchiveEntries(f, 4, {1}, folder))
            out << QStringLiteral("%1 %2 %3").arg(e.InnerPath, e.Target).arg(e.Error.isEmpty() ? "ok" : "refused");
        return out;
    };
    // With a folder, the target starts at the checked node: Docs goes to D:\Out\Docs, without
    // C\Data, though the inner path keeps it. The entry named ".." stays in the result with an
    // error instead of being dropped, so a caller can still count it.
    EXPECT_EQ(targets(QStringLiteral("D:\\Out")),
              (QStringList{"C\\Data\\Docs\\a.txt D:\\Out\\Docs\\a.txt ok", "C\\Data\\Docs\\Sub D:\\Out\\Docs\\Sub ok",
                           "  refused"}));
    EXPECT_EQ(targets(QString()),
              (QStringList{"C\\Data\\Docs\\a.txt C:\\Data\\Docs\\a.txt ok", "C\\Data\\Docs\\Sub C:\\Data\\Docs\\Sub ok",
                           "  refused"}));
    // An entry opened on its own keeps its whole inner path below the folder, C\Data included,
    // unlike the entries of a checked selection, which start at the checked node.
    const TArchiveEntry opened = FocusedArchiveEntry(f, 2, QStringLiteral("T:\\tmp\\restore-1"));
    EXPECT_EQ(opened.Target, "T:\\tmp\\restore-1\\C\\Data\\Docs\\a.txt");
    EXPECT_TRUE(FocusedArchiveEntry(f, 4, QStringLiteral("T:\\tmp")).Target.isEmpty());
}

// The same seed gives the same bytes on each run. The buffer is filled in whole 32-bit words, so
// size has to be a multiple of 4 or the last bytes stay uninitialized; 1500000 / 4 = 375000 leaves
// no rest.
QByteArray noise(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    gen.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// makeBackups() writes the source tree, backs it up and loads the lists into state_; a test then
// adjusts the selection, the list or the archive and runs driver_. What the driver reports ends up
// in log_ and boxes_, which the tests compare along with the files on disk.
class ZipRestore : public ::testing::Test {
protected:
    void SetUp() override
    {
        TranslateCommonStrings();
        cn_ = MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        RecordDriverOutput(driver_, log_, boxes_);
        // The driver is given paths in the catalogue's form, while Qt's file calls need the host's
        // form; the conversions all through these tests keep the two apart.
        driver_.TempFolder = platform::FromHostPath(dir_.file(QStringLiteral("tmp")));
        QDir().mkpath(dir_.file(QStringLiteral("tmp")));
        // Progress watches the flag held in state_, so a callback that sets RestCancelled in the
        // middle of a run is noticed by the work in progress.
        progress_.Cancelled = &state_.RestCancelled;
    }
    // A full and an incremental backup (b.txt changed) of a small tree, both packed alike.
    void makeBackups(const BackupFixture::Packing &packing)
    {
        fx_ = std::make_unique<BackupFixture>(cn_.get(), dir_.file(QStringLiteral("fx")));
        fx_->WriteFile(QStringLiteral("a.txt"), "a-full");
        fx_->WriteFile(QStringLiteral("dir1/b.txt"), "b-full");
        fx_->WriteFile(QStringLiteral("dir1/c.bin"), big_);
        // A legal file name here, but one that would also match a.txt and b.txt if it were ever
        // taken as a pattern.
        fx_->WriteFile(QStringLiteral("dir1/*.txt"), "a star");
        fx_->RunBackup(1, packing);
        fx_->WriteFile(QStringLiteral("dir1/b.txt"), "b-incremental");
        fx_->RunBackup(3, packing);
        // The order of the ids sets the row numbers used from here on: 0 is the full backup, 1 the
        // incremental. With both loaded, b.txt has to come from row 1 and the other three files
        // from row 0.
        state_.backups_st_in = QStringLiteral("%1,%2").arg(fx_->BackupIds[0]).arg(fx_->BackupIds[1]);
        // A failed ASSERT leaves only this helper, not the test that called it, so callers must
        // test HasFatalFailure() before they go on.
        ASSERT_EQ(state_.LoadRows(cn_.get()), "");
        ASSERT_EQ(state_.LoadFilesLists(cn_.get(), {0, 1}), "");
        // Entry 0 is the root of the shown list, so this checks the whole tree: four files.
        check({0});
    }
    // The counting comes after the assignment so that the totals belong to the new selection.
    // Tests that need less than the whole tree call this again after makeBackups().
    void check(const std::vector<qint64> &ix)
    {
        state_.CheckedIx = ix;
        state_.CountChecked();
    }
    qint64 indexOf(const QString &name) const { return ShownEntryIndex(state_.ShownFilesList, name); }
    QString source(const QString &rel) const { return fx_->SourceHost + QLatin1Char('/') + rel; }
    static QByteArray readHost(const QString &path) { return ReadHostBytes(path); }
    // Every file below a folder, relative and sorted.
    static QStringList filesBelow(const QString &folder)
    {
        QStringList out;
        // The iterator promises no order, hence the sort below. Hidden files are included so that
        // a leftover with a dotted name would show up as well; folders are not listed.
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(folder).relativeFilePath(it.next());
        out.sort();
        return out;
    }
    // Joined into one string so that a comparison with "" prints the messages themselves when it
    // fails.
    QString errorLines() const { return log_.filter(QStringLiteral("Error:")).join(QLatin1Char('\n')); }
    std::string logText() const { return log_.join(QLatin1Char('\n')).toStdString(); }
    // The user's own versions of the source files, the old c.bin read-only.
    void changeSources()
    {
        fx_->WriteFile(QStringLiteral("a.txt"), "users a");
        fx_->WriteFile(QStringLiteral("dir1/b.txt"), "users b");
        fx_->WriteFile(QStringLiteral("dir1/c.bin"), "users c");
        // A successful restore has to replace a read-only file, and a failed one has to leave the
        // flag as it was; expectSourcesUntouched() checks the missing write bit for that.
        QFile::setPermissions(source(QStringLiteral("dir1/c.bin")), QFileDevice::ReadOwner);
    }
    void expectSourcesUntouched(const char *what)
    {
        EXPECT_EQ(readHost(source(QStringLiteral("a.txt"))), "users a") << what;
        EXPECT_EQ(readHost(source(QStringLiteral("dir1/b.txt"))), "users b") << what;
        EXPECT_EQ(readHost(source(QStringLiteral("dir1/c.bin"))), "users c") << what;
        EXPECT_EQ(QFileInfo(source(QStringLiteral("dir1/c.bin"))).permissions() & QFileDevice::WriteOwner, 0) << what;
        // The exact list also catches temporary or half-written files left beside the targets.
        EXPECT_EQ(filesBelow(fx_->SourceHost), (QStringList{"a.txt", "dir1/*.txt", "dir1/b.txt", "dir1/c.bin"}))
            << what;
    }

    TestDir dir_;
    TestInstallation install_{dir_};
    FakeTranslation russian_{QStringLiteral("ru")};
    std::unique_ptr<TSQLiteConnection> cn_;
    std::unique_ptr<BackupFixture> fx_;
    // Large enough for the split case: 1500000 bytes that do not shrink fill about 22.9 parts of
    // 64 KiB, so this one file runs across many volumes. It also gives the cancel test a file long
    // enough to be stopped halfway.
    const QByteArray big_ = noise(1500000, 7);
    TBackupContentState state_;
    TRestoreProgress progress_;
    // Built from state_ and progress_, so it has to be declared after both: members are
    // constructed in the order of their declaration and destroyed in reverse.
    TRestoreDriver driver_{state_, progress_};
    QStringList log_, boxes_;
};

TEST_F(ZipRestore, ModesOneAndTwoGiveEveryFileBackByteForByte)
{
    struct Case {
        const char *label;
        BackupFixture::Packing packing;
    } cases[] = {
        {"plain zip", {1, QString(), 0}},
        {"with a password", {1, QStringLiteral("s3cret pass"), 0}},
        {"split in 64 KiB parts", {1, QString(), 64}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        log_.clear();
        boxes_.clear();
        makeBackups(c.packing);
        ASSERT_FALSE(HasFatalFailure());
        const TDateTime modified = EncodeDateTime(2021, 3, 4, 5, 6, 8);
        // The date and the read-only mark are put into the loaded list after the backups were
        // made. Finding them on the restored files shows that attributes come from the list, not
        // from the archive.
        MarkShownFiles(state_.ShownFilesList, modified, QStringLiteral("a.txt"));
        // Gives each pass an output folder of its own: out-0, out-11 for the eleven characters of
        // the password, and out-64.
        const QString out = dir_.file(QStringLiteral("out-%1").arg(c.packing.Password.size() + c.packing.SplitKiB));
        EXPECT_EQ(RestoreIntoHostFolder(driver_, out, {0, 1}), "");
        // Four files, not five: b.txt lies in both backups but is restored once, in its newer
        // version.
        ExpectCleanRestore(driver_, log_, boxes_, 4);
        QString error;
        const QString base = out + QLatin1Char('/') + InnerPath(state_.ShownFilesList, 0, QStringLiteral("/"), error);
        EXPECT_EQ(readHost(base + QStringLiteral("/a.txt")), "a-full");
        EXPECT_EQ(readHost(base + QStringLiteral("/dir1/b.txt")), "b-incremental");
        EXPECT_EQ(readHost(base + QStringLiteral("/dir1/c.bin")), big_);
        EXPECT_EQ(readHost(base + QStringLiteral("/dir1/*.txt")), "a star");
        EXPECT_EQ(QFileInfo(base + QStringLiteral("/dir1/c.bin")).lastModified(), ToQDateTime(modified));
        EXPECT_EQ(QFileInfo(base + QStringLiteral("/a.txt")).permissions() & QFileDevice::WriteOwner, 0);
        EXPECT_NE(QFileInfo(base + QStringLiteral("/dir1/b.txt")).permissions() & QFileDevice::WriteOwner, 0);

        // Back to the source over changed and read-only files.
        changeSources();
        log_.clear();
        driver_.RestoreMode = rmToSource;
        EXPECT_EQ(driver_.RestoreSelectedBackups({0, 1}), "");
        EXPECT_EQ(errorLines(), "");
        // The counters start afresh with each run, so the second restore gives 4 again and not 8.
        EXPECT_EQ(driver_.TotalRestored, 4);
        EXPECT_EQ(readHost(source(QStringLiteral("a.txt"))), "a-full");
        EXPECT_EQ(readHost(source(QStringLiteral("dir1/b.txt"))), "b-incremental");
        EXPECT_EQ(readHost(source(QStringLiteral("dir1/c.bin"))), big_);
        EXPECT_EQ(QFileInfo(source(QStringLiteral("dir1/c.bin"))).lastModified(), ToQDateTime(modified));
        EXPECT_TRUE(log_.contains(Tr(QStringLiteral("[400]Извлечение файлов из архива в исходное расположение"))))
            << logText();

        if (c.packing.SplitKiB > 0) {
            // Every part is needed: a missing one is named before anything
            // is read, in its own words (not those of a missing plain copy).
            const QString part = ZipFurtherVolumeName(fx_->CopyFolders[0], 1);
            ASSERT_TRUE(QFile::remove(platform::ToHostPath(part)));
            boxes_.clear();
            const QString missing =
                Format(Tr(QStringLiteral("[10050]Резервная копия \"%s\" недоступна. Убедитесь в ее существовании на диске.")), part);
            // A missing volume stops the run as a whole and its message is the return value.
            // Failures of single entries, as in the tests below, return an empty string and show
            // only in the log and the counters.
            EXPECT_EQ(driver_.RestoreSelectedBackups({0, 1}), missing);
            EXPECT_EQ(boxes_, QStringList{QStringLiteral("error:") + missing});
        }
        // The next pass builds its fixture in the same fx folder, so the loaded state is let go
        // and the tree removed first; otherwise restored files, a read-only a.txt among them,
        // would still be there.
        state_.Release();
        dir_.removeTree(QStringLiteral("fx"));
    }
}

TEST_F(ZipRestore, OnlyThePickedEntryIsWrittenWhateverItsName)
{
    makeBackups({1, QString(), 0});
    ASSERT_FALSE(HasFatalFailure());
    const QString out = dir_.file(QStringLiteral("out"));
    driver_.RestoreMode = rmToFolder;
    driver_.Folder = platform::FromHostPath(out);
    // Replaces the selection of the whole tree made by makeBackups(). As the checked node itself,
    // the file lands directly in the folder, with no dir1 above it.
    check({indexOf(QStringLiteral("*.txt"))});
    EXPECT_EQ(driver_.RestoreSelectedBackups({0, 1}), "");
    EXPECT_EQ(filesBelow(out), QStringList{"*.txt"}); // not a mask: b.txt stays in the archive
}

TEST_F(ZipRestore, AWrongPasswordFailsEveryEntryAndKeepsTheUsersFiles)
{
    makeBackups({1, QStringLiteral("right"), 0});
    ASSERT_FALSE(HasFatalFailure());
    changeSources();
    // Only the loaded rows change; the archives stay encrypted with the first password.
    for (TBackup &b : state_.Backups)
        b.ArchivePassword = QStringLiteral("wrong");
    driver_.RestoreMode = rmToSource;
    // Even with all four entries failing, the run itself counts as carried out: the result is
    // empty, each entry has its own log line, and a single warning box closes the run.
    EXPECT_EQ(driver_.RestoreSelectedBackups({0, 1}), "");
    expectSourcesUntouched("wrong password");
    EXPECT_EQ(driver_.TotalRestored, 0);
    EXPECT_EQ(driver_.TotalErrors, 4);
    EXPECT_EQ(log_.filter(Tr(QStringLiteral("[9761]Неверный пароль."))).size(), 4) << logText();
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_[0].startsWith(QStringLiteral("warning:")));
}

TEST_F(ZipRestore, ACorruptedOrMissingEntryFailsAloneAndIsCounted)
{
    makeBackups({1, QString(), 0});
    ASSERT_FALSE(HasFatalFailure());
    changeSources();
    QFile zip(platform::ToHostPath(fx_->CopyFolders[0]));
    ASSERT_TRUE(zip.open(QIODevice::ReadWrite));
    QByteArray bytes = zip.readAll();
    // Being stored, the bytes of c.bin can be found in the archive as they are. The position lies
    // well inside the data, so the change spoils the content and leaves the zip headers readable.
    const qsizetype at = bytes.indexOf(big_.mid(700000, 64)); // stored: random bytes do not shrink
    ASSERT_GT(at, 0);
    // XOR with a nonzero value is sure to change the byte, whatever it was, and keeps the file's
    // length.
    bytes[at] = char(bytes[at] ^ 0x55);
    // readAll() left the position at the end; without the seek the changed copy would be appended
    // instead of written over the old bytes.
    zip.seek(0);
    zip.write(bytes);
    zip.close();
    // Renamed in the list alone, so the lookup asks the archive for a path it does not hold.
    state_.ShownFilesList[size_t(indexOf(QStringLiteral("a.txt")))].SourcePath = QStringLiteral("gone.txt");
    driver_.RestoreMode = rmToSource;
    EXPECT_EQ(driver_.RestoreSelectedBackups({0, 1}), "");
    EXPECT_EQ(readHost(source(QStringLiteral("dir1/c.bin"))), "users c");
    EXPECT_EQ(QFileInfo(source(QStringLiteral("dir1/c.bin"))).permissions() & QFileDevice::WriteOwner, 0);
    EXPECT_EQ(readHost(source(QStringLiteral("dir1/b.txt"))), "b-incremental");
    EXPECT_EQ(readHost(source(QStringLiteral("dir1/*.txt"))), "a star");
    // The four entries split evenly: b.txt and *.txt are restored, while gone.txt is not found and
    // c.bin fails its checksum.
    EXPECT_EQ(driver_.TotalRestored, 2);
    EXPECT_EQ(driver_.TotalErrors, 2);
    const QStringList errors = log_.filter(QStringLiteral("Error:"));
    ASSERT_EQ(errors.size(), 2) << logText();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("gone.txt"))) << logText();
    EXPECT_TRUE(errors[1].contains(QStringLiteral("c.bin")) &&
                errors[1].contains(Tr(QStringLiteral("[9762]Контрольная сумма (CRC) не совпадает."))))
        << logText();
    EXPECT_FALSE(QFileInfo::exists(source(QStringLiteral("gone.txt"))));
    EXPECT_EQ(filesBelow(fx_->SourceHost), (QStringList{"a.txt", "dir1/*.txt", "dir1/b.txt", "dir1/c.bin"}));
}

TEST_F(ZipRestore, EntriesOfAnUnsupportedMethodFailWithItsNameAndTheOthersGoOn)
{
    // makeBackups() is not used here: the test needs a single full backup, and contents that
    // shrink well, so that the packer has a reason to compress them instead of storing them.
    fx_ = std::make_unique<BackupFixture>(cn_.get(), dir_.file(QStringLiteral("fx")));
    fx_->WriteFile(QStringLiteral("a.txt"), QByteArray(50000, 'a'));
    fx_->WriteFile(QStringLiteral("dir1/b.txt"), QByteArray(50000, 'b'));
    fx_->WriteFile(QStringLiteral("dir1/c.txt"), QByteArray(50000, 'c'));
    fx_->RunBackup(1, {1, QString(), 0});
    // The backup packed again by 7z: c.txt deflated, the others in BZIP2.
    const QString zipHost = platform::ToHostPath(fx_->CopyFolders[0]);
    const QString unpacked = dir_.file(QStringLiteral("unpacked"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-q"), zipHost, QStringLiteral("-d"), unpacked}), 0);
    ASSERT_TRUE(QFile::remove(zipHost));
    // Run inside the unpacked folder so that the names in the new archive are relative, as in the
    // old one. The -xr! switch leaves c.txt out at any depth.
    ASSERT_EQ(Run7z({QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-tzip"), QStringLiteral("-mm=BZip2"),
                     QStringLiteral("-xr!c.txt"), zipHost, QStringLiteral(".")},
                    unpacked),
              "");
    QDirIterator c(unpacked, {QStringLiteral("c.txt")}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(c.hasNext());
    // The archive exists by now, so this call adds to it. Without -mm the zip default applies,
    // which makes c.txt the one entry in a supported method.
    ASSERT_EQ(Run7z({QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-tzip"), zipHost,
                     QDir(unpacked).relativeFilePath(c.next())},
                    unpacked),
              "");
    state_.backups_st_in = QString::number(fx_->BackupIds[0]);
    ASSERT_EQ(state_.LoadRows(cn_.get()), "");
    ASSERT_EQ(state_.LoadFilesLists(cn_.get(), {0}), "");
    check({0});
    fx_->WriteFile(QStringLiteral("a.txt"), "users a");
    fx_->WriteFile(QStringLiteral("dir1/c.txt"), "users c");

    driver_.RestoreMode = rmToSource;
    EXPECT_EQ(driver_.RestoreSelectedBackups({0}), "");
    EXPECT_EQ(readHost(source(QStringLiteral("a.txt"))), "users a");
    EXPECT_EQ(readHost(source(QStringLiteral("dir1/c.txt"))), QByteArray(50000, 'c'));
    EXPECT_EQ(driver_.TotalRestored, 1);
    // The failures are a.txt and b.txt, both in BZIP2. The user's a.txt must survive its failure,
    // while c.txt is replaced.
    EXPECT_EQ(driver_.TotalErrors, 2);
    const QString method = Format(Tr(QStringLiteral("[10051]Метод сжатия %s не поддерживается.")), QStringLiteral("12 (BZIP2)"));
    const QStringList errors = log_.filter(QStringLiteral("Error:"));
    ASSERT_EQ(errors.size(), 2) << logText();
    for (const QString &line : errors)
        EXPECT_TRUE(line.endsWith(QLatin1Char(' ') + method)) << line.toStdString();
    EXPECT_TRUE(log_.filter(Tr(QStringLiteral("[9762]Контрольная сумма (CRC) не совпадает."))).isEmpty()) << logText();
    EXPECT_EQ(boxes_.size(), 1) << boxes_.join('\n').toStdString(); // the closing summary only
}

TEST_F(ZipRestore, ACancelMidFileLeavesTheOldFile)
{
    makeBackups({1, QString(), 0});
    ASSERT_FALSE(HasFatalFailure());
    changeSources();
    // With no interval between updates the gauge is called at every step; otherwise a fast
    // unpacking could finish before a value between 0 and 100 is ever shown. The setting is shared
    // by all restores, so it is put back to 40 after the run.
    TRestoreProgress::UiIntervalMs() = 0;
    progress_.SetGauge = [this](int percent) {
        if (percent > 0 && percent < 100)
            state_.RestCancelled = true; // the stop button, pressed mid-file
    };
    // With c.bin as the only file, any percentage strictly between 0 and 100 falls inside it.
    check({indexOf(QStringLiteral("c.bin"))});
    driver_.RestoreMode = rmToSource;
    EXPECT_EQ(driver_.RestoreSelectedBackups({0, 1}), "");
    TRestoreProgress::UiIntervalMs() = 40;
    expectSourcesUntouched("cancel");
    EXPECT_EQ(driver_.TotalRestored, 0);
    EXPECT_TRUE(log_.contains(QStringLiteral("Info: ") + Tr(QStringLiteral("[284]Операция была отменена")))) << logText();
    // A cancel is only logged: no closing box appears, unlike in the runs that end with failed
    // entries.
    EXPECT_EQ(boxes_, QStringList());
}

TEST_F(ZipRestore, CraftedNamesWriteNothingOutsideTheTarget)
{
    makeBackups({1, QString(), 0});
    ASSERT_FALSE(HasFatalFailure());
    // Items that climb out or are absolute, next to the real ones.
    const QString archive = platform::ToHostPath(fx_->CopyFolders[0]);
    QProcess py;
    py.start(QStringLiteral("python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sys,zipfile\n"
                             "z=zipfile.ZipFile(sys.argv[1],'a')\n"
                             "for n in ['../escaped.txt','../../escaped.txt','/tmp/escaped-abs.txt']:\n"
                             "  i=zipfile.ZipInfo('x');i.filename=n;z.writestr(i,b'evil')\n"
                             "z.close()\n"),
              archive});
    ASSERT_TRUE(py.waitForFinished(30000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    // A list name that climbs out fails its entry.
    state_.ShownFilesList[size_t(indexOf(QStringLiteral("a.txt")))].SourcePath = QStringLiteral("..");

    // Two levels deep on purpose: from here ../ leads to deep and ../../ to the test's own folder,
    // so files that got out would still lie where filesBelow(dir_.path()) finds them.
    const QString out = dir_.file(QStringLiteral("deep/out"));
    driver_.RestoreMode = rmToFolder;
    driver_.Folder = platform::FromHostPath(out);
    EXPECT_EQ(driver_.RestoreSelectedBackups({0, 1}), "");
    // The added items are in no files list, so they count neither as restored nor as errors; the
    // one error is the entry renamed to "..".
    EXPECT_EQ(driver_.TotalRestored, 3);
    EXPECT_EQ(driver_.TotalErrors, 1);
    QStringList outside = filesBelow(dir_.path()).filter(QStringLiteral("escaped"));
    EXPECT_EQ(outside, QStringList());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/escaped-abs.txt")));
    EXPECT_EQ(filesBelow(out).filter(QStringLiteral("escaped")), QStringList());
    EXPECT_FALSE(QFileInfo::exists(dir_.file(QStringLiteral("deep/a.txt"))));
}

TEST_F(ZipRestore, AnOpenedEntryIsUnpackedAloneIntoAPrivateFolder)
{
    makeBackups({1, QStringLiteral("pw"), 0});
    ASSERT_FALSE(HasFatalFailure());
    QStringList calls;
    driver_.Openers.Run = [&](const QString &f) { calls << QStringLiteral("run ") + f; return 0; };
    driver_.Openers.TextEditor = [&](const QString &f, QString &) { calls << QStringLiteral("edit ") + f; return 0; };
    driver_.Openers.ShowInFolder = [&](const QString &p, bool file) { calls << QStringLiteral("show %1 %2").arg(p).arg(file); };
    const qint64 b = indexOf(QStringLiteral("b.txt"));
    for (int mode : {rmOpen, rmTextEditor, rmShowInFolder}) {
        driver_.RestoreMode = mode;
        // The focused entry decides what is opened. The whole tree is still checked from
        // makeBackups(), yet only b.txt may be unpacked.
        driver_.FocusedIx = b;
        EXPECT_EQ(driver_.RestoreSelectedBackups({0, 1}), "");
    }
    ASSERT_EQ(calls.size(), 3);
    QString error;
    const QString inner = InnerPath(state_.ShownFilesList, b, QStringLiteral("\\"), error);
    const QString tmp = dir_.file(QStringLiteral("tmp"));
    QStringList opened;
    for (const QString &call : calls) {
        // Takes the second word of the note, which drops the opener's name and the flag that
        // follows the path for "show". It relies on the path having no spaces.
        const QString path = call.section(QLatin1Char(' '), 1, 1);
        EXPECT_TRUE(path.endsWith(QLatin1Char('\\') + inner)) << call.toStdString();
        const QString host = platform::ToHostPath(path);
        EXPECT_EQ(readHost(host), "b-incremental"); // the version shown, from the incremental
        // Each opening has a folder of its own below the temporary folder, for its owner only.
        const QString own = host.left(tmp.size() + 1 + QStringLiteral("restore-").size() + 8);
        // In Qt's permission flags 0x0070 holds the group's bits and 0x0007 those of others; none
        // of them may be set.
        EXPECT_EQ(QFileInfo(own).permissions() & 0x0077, 0) << own.toStdString();
        EXPECT_EQ(filesBelow(own), QStringList{QDir(own).relativeFilePath(host)});
        opened << own;
    }
    EXPECT_TRUE(calls[0].startsWith(QStringLiteral("run ")));
    EXPECT_TRUE(calls[1].startsWith(QStringLiteral("edit ")));
    // The trailing 1 is the flag passed as true: the path to show is a file, not a folder.
    EXPECT_TRUE(calls[2].endsWith(QStringLiteral(" 1")));
    // They go when the window lets its state go.
    state_.Release();
    for (const QString &own : opened)
        EXPECT_FALSE(QFileInfo::exists(own)) << own.toStdString();
}

} // namespace
