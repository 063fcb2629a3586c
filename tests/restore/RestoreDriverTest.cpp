// The restore of plain-copy backups over real folder trees: which backup
// gives back each entry, where it goes, what an existing file keeps when a
// copy fails or is cancelled, and which copy an opened entry comes from.
#include "catalogue/engine/SQLiteConnection.h"
#include "foundation/files/CopyWithProgress.h"
#include "foundation/files/ReplaceBatch.h"
#include "foundation/files/PathChain.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"
#include "restore/BackupContentState.h"
#include "restore/RestoreDriver.h"
#include "restore/RestoreProgress.h"
#include "restore/RestoreSelection.h"
#include "RestoreTestSupport.h"
#include "support/BackupFixture.h"
#include "support/CatalogueBuilder.h"
#include "support/FakeTranslation.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "foundation/text/CommonStrings.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// root C:\Data (inner "C\Data") > Docs > {a.txt, Sub > b.txt}; c.txt not copied.
PMassSourceFiles smallSelectionList(int backupId)
{
    // Entry 0, the root, is filled by hand. It needs both paths: SourcePath leads a restore back
    // to the source, and DestPath gives the name inside the backup, where "C|Data" reads as
    // C\Data.
    PMassSourceFiles f(6);
    f[0].SourcePath = QStringLiteral("C:\\Data");
    f[0].DestPath = QStringLiteral("C|Data");
    // Each entry holds one name and the index of its parent, so a full path exists only by walking
    // up. b.txt is 4, then 3 (Sub), 1 (Docs) and 0 (the root).
    auto put = [&](size_t i, const char *name, qint64 parent, bool file) {
        f[i].SourcePath = QString::fromLatin1(name);
        f[i].Parent_ix = parent;
        f[i].IsFile = file;
        f[i].IsEndNode = file;
        f[i].ix_link_SD = backupId;
        f[i].ResultAction = 1;
    };
    put(1, "Docs", 0, false);
    put(2, "a.txt", 1, true);
    put(3, "Sub", 1, false);
    put(4, "b.txt", 3, true);
    put(5, "c.txt", 1, true);
    f[5].ResultAction = 2;
    return f;
}

TEST(RestoreSelection, EntriesOfABackupAndTheirPaths)
{
    const PMassSourceFiles f = smallSelectionList(7);
    // These sets hold entry indexes as a user would check them: Docs is 1, the root 0 and Sub 3.
    const QSet<qint64> docs{1}, root{0}, sub{3};
    struct Case {
        qint64 ix;
        QSet<qint64> checked;
        int backup;
        bool restored;
    } cases[] = {
        {2, docs, 7, true},  {4, docs, 7, true}, {4, sub, 7, true}, {2, sub, 7, false}, // not below Sub
        {4, docs, 8, false},                                                                 // another backup's version
        {5, docs, 7, false},                                                                 // not copied by the run
        {3, docs, 7, false},                                                                 // a folder on the way only
    };
    // An entry passes only if three things hold: it is a copied file, its ix_link_SD equals the
    // backup asked for, and it lies below a checked entry. Each false case breaks just one of
    // them.
    for (const Case &c : cases)
        EXPECT_EQ(IsRestoredFrom(f, c.ix, c.backup, c.checked), c.restored) << c.ix;

    QString error;
    // The chain 4, 3, 1, 0 is joined from the root down with the separator passed in, and the bar
    // in the root's DestPath becomes a separator too.
    EXPECT_EQ(InnerPath(f, 4, QStringLiteral("\\"), error), "C\\Data\\Docs\\Sub\\b.txt");
    // Below a chosen folder: from the checked entry down; a checked root keeps everything.
    EXPECT_EQ(RestoreTargetPath(f, 4, 2, QStringLiteral("D:\\Out"), docs, error), "D:\\Out\\Docs\\Sub\\b.txt");
    // Sub is the checked entry, so the names above it, Docs and the root, are dropped.
    EXPECT_EQ(RestoreTargetPath(f, 4, 2, QStringLiteral("D:\\Out"), sub, error), "D:\\Out\\Sub\\b.txt");
    // With the root checked, its DestPath form is used, because a drive such as "C:" could not be
    // a folder name below D:\Out.
    EXPECT_EQ(RestoreTargetPath(f, 4, 2, QStringLiteral("D:\\Out"), root, error), "D:\\Out\\C\\Data\\Docs\\Sub\\b.txt");
    // Mode 1 goes back to the source: the path starts at the root's SourcePath, and the empty
    // target folder plays no part.
    EXPECT_EQ(RestoreTargetPath(f, 4, 1, QString(), docs, error), "C:\\Data\\Docs\\Sub\\b.txt");

    // The permissions question: mode 1, local sources, a restorable entry that names a line.
    PMassSourceFiles withLines = f;
    withLines[5].Permissions = QStringLiteral("[0]"); // not copied by the run: does not count
    EXPECT_FALSE(OffersPermissions(withLines, QStringLiteral("u::rw-"), 1, ckLocal));
    // The same mark on a.txt, whose ResultAction is 1, turns the answer to true. The three calls
    // after the next one each change a single argument of that true call: the mode, the kind of
    // source, the permission text.
    withLines[2].Permissions = QStringLiteral("[0]");
    EXPECT_TRUE(OffersPermissions(withLines, QStringLiteral("u::rw-"), 1, ckLocal));
    EXPECT_FALSE(OffersPermissions(withLines, QStringLiteral("u::rw-"), 2, ckLocal));
    EXPECT_FALSE(OffersPermissions(withLines, QStringLiteral("u::rw-"), 1, ckFTP));
    EXPECT_FALSE(OffersPermissions(withLines, QString(), 1, ckLocal));

    // Names from a list never lead out of the target.
    for (const char *bad : {"..", "x\\..\\..\\y", "../y"}) {
        PMassSourceFiles crafted = f;
        // The file's own name is replaced, covering a bare "..", one in the middle of a backslash
        // path and one before a forward slash. Refusal shows as an empty path together with an
        // error text, in both modes.
        crafted[4].SourcePath = QString::fromLatin1(bad);
        for (int mode : {1, 2}) {
            EXPECT_EQ(RestoreTargetPath(crafted, 4, mode, QStringLiteral("D:\\Out"), docs, error), "") << bad;
            EXPECT_NE(error, "") << bad << " mode " << mode;
        }
    }
}

// Works on real files: each test gets its own folder, catalogue and source tree, with a full
// backup and an incremental one loaded and their roots checked. Tests then change the source or
// the copies and run driver_, reading the outcome from disk, the totals, log_ and boxes_.
class PlainRestore : public ::testing::Test {
protected:
    void SetUp() override
    {
        TranslateCommonStrings();
        cn_ = MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        fx_ = std::make_unique<BackupFixture>(cn_.get(), dir_.file(QStringLiteral("fx")));
        fx_->WriteFile(QStringLiteral("a.txt"), "a-full");
        fx_->WriteFile(QStringLiteral("dir1/b.txt"), "b-full");
        fx_->WriteFile(QStringLiteral("dir1/c.txt"), QByteArray(200000, 'c'));
        // The order matters: b.txt is rewritten between the two runs, so its current version lies
        // in the second backup while a.txt and c.txt are still provided by the first. The
        // differing contents later show which copy was used.
        full_ = fx_->RunBackup(1);
        fx_->WriteFile(QStringLiteral("dir1/b.txt"), "b-incremental");
        inc_ = fx_->RunBackup(3);
        // backups_st_in takes catalogue ids, joined by a comma. The {0, 1} passed on below are
        // positions among the rows that LoadRows fetched, so the rows must be loaded before the
        // file lists, and the lists before the roots can be checked.
        state_.backups_st_in = QStringLiteral("%1,%2").arg(full_).arg(inc_);
        ASSERT_EQ(state_.LoadRows(cn_.get()), "");
        ASSERT_EQ(state_.LoadFilesLists(cn_.get(), {0, 1}), "");
        CheckShownRoots(state_);
        RecordDriverOutput(driver_, log_, boxes_);
        // The progress object watches the same flag the state holds, so setting RestCancelled also
        // reaches a copy that is already under way.
        progress_.Cancelled = &state_.RestCancelled;
    }
    qint64 indexOf(const QString &name) const { return ShownEntryIndex(state_.ShownFilesList, name); }
    QString sourceHost(const QString &rel) const { return fx_->SourceHost + QLatin1Char('/') + rel; }
    QByteArray readHost(const QString &path) const { return ReadHostBytes(path); }
    // An empty result means that no error was logged.
    QString errorLines() const { return log_.filter(QStringLiteral("Error:")).join(QLatin1Char('\n')); }

    TestDir dir_;
    TestInstallation install_{dir_};
    FakeTranslation russian_{QStringLiteral("ru")};
    // fx_ works on the raw pointer of cn_, so it is declared after it and destroyed before it.
    std::unique_ptr<TSQLiteConnection> cn_;
    std::unique_ptr<BackupFixture> fx_;
    int full_ = 0, inc_ = 0;
    TBackupContentState state_;
    TRestoreProgress progress_;
    // The driver keeps references to state_ and progress_, so both must stay declared above it.
    TRestoreDriver driver_{state_, progress_};
    QStringList log_, boxes_;
};

TEST_F(PlainRestore, IntoAFolderEachEntryComesFromTheBackupOfItsVersion)
{
    // The shown dates and the read-only mark reach the restored files.
    const TDateTime modified = EncodeDateTime(2021, 3, 4, 5, 6, 7);
    MarkShownFiles(state_.ShownFilesList, modified, QStringLiteral("a.txt"));
    const QString outHost = dir_.file(QStringLiteral("out"));
    EXPECT_EQ(RestoreIntoHostFolder(driver_, outHost, {0, 1}), "");
    // Three is the number of files, a.txt, b.txt and c.txt; the folders are not counted.
    ExpectCleanRestore(driver_, log_, boxes_, 3);

    // A checked root keeps its whole inner path below the folder.
    QString error;
    const QString inner = InnerPath(state_.ShownFilesList, 0, QStringLiteral("/"), error);
    const QString base = outHost + QLatin1Char('/') + inner + QLatin1Char('/');
    EXPECT_EQ(readHost(base + QStringLiteral("a.txt")), "a-full");
    EXPECT_EQ(readHost(base + QStringLiteral("dir1/b.txt")), "b-incremental");
    EXPECT_EQ(readHost(base + QStringLiteral("dir1/c.txt")), QByteArray(200000, 'c'));
    // The files were written moments ago, so a date in 2021 can only have come from the shown
    // list.
    EXPECT_EQ(QFileInfo(base + QStringLiteral("dir1/b.txt")).lastModified(), ToQDateTime(modified));
    const auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    EXPECT_EQ(QFileInfo(base + QStringLiteral("a.txt")).permissions() & writeBits, 0);
    // b.txt stays writable, which shows that the read-only mark is applied per entry and not to
    // the whole restore.
    EXPECT_NE(QFileInfo(base + QStringLiteral("dir1/b.txt")).permissions() & QFileDevice::WriteOwner, 0);
}

TEST_F(PlainRestore, ToTheSourceAFailedEntryIsCountedAndTheOthersReplaceReadOnlyFiles)
{
    fx_->WriteFile(QStringLiteral("a.txt"), "changed since");
    // The mark is set after the new content is written, since a read-only file would refuse that
    // write.
    QFile::setPermissions(sourceHost(QStringLiteral("a.txt")), QFileDevice::ReadOwner);
    fx_->WriteFile(QStringLiteral("dir1/b.txt"), "changed too");
    // The incremental copy of b.txt is gone from the backup.
    QString error;
    const QString inner = InnerPath(state_.ShownFilesList, indexOf(QStringLiteral("b.txt")), QStringLiteral("/"), error);
    // Only the second run's copy is removed. The full backup still holds "b-full", yet the restore
    // must report an error and not quietly fall back to that older version.
    ASSERT_TRUE(QFile::remove(platform::ToHostPath(fx_->CopyFolders[1]) + QLatin1Char('/') + inner));
    driver_.RestoreMode = rmToSource;
    EXPECT_EQ(driver_.RestoreSelectedBackups({0, 1}), "");
    EXPECT_EQ(readHost(sourceHost(QStringLiteral("a.txt"))), "a-full");
    EXPECT_EQ(readHost(sourceHost(QStringLiteral("dir1/b.txt"))), "changed too"); // untouched
    EXPECT_EQ(driver_.TotalRestored, 2);
    EXPECT_EQ(driver_.TotalErrors, 1);
    EXPECT_TRUE(errorLines().contains(QStringLiteral("b.txt"))) << errorLines().toStdString();
    // However the entries fared, the user gets one closing box, here a warning; the details are in
    // the log.
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_[0].startsWith(QStringLiteral("warning:"))) << boxes_[0].toStdString();
    EXPECT_TRUE(log_.contains(Tr(QStringLiteral("[287]Ошибок")) + QStringLiteral(": 1"))) << log_.join('\n').toStdString();
}

// A file gone from the backup is named as not found, whether it is the
// first of its folder or follows another there; the rest are restored.
TEST_F(PlainRestore, FilesGoneFromTheBackupAreNamedAsNotFound)
{
    fx_->WriteFile(QStringLiteral("dir2/x.txt"), "x");
    fx_->WriteFile(QStringLiteral("dir2/y.txt"), "y");
    fx_->WriteFile(QStringLiteral("dir2/z.txt"), "z");
    // A new full backup holds all the files, including dir2. The state is reloaded with this id
    // alone, so its row is 0 and its copies are in the last of CopyFolders.
    state_.backups_st_in = QString::number(fx_->RunBackup(1));
    ASSERT_EQ(state_.LoadRows(cn_.get()), "");
    ASSERT_EQ(state_.LoadFilesLists(cn_.get(), {0}), "");
    CheckShownRoots(state_);
    QString error;
    for (const char *name : {"a.txt", "y.txt"}) {
        const QString inner = InnerPath(state_.ShownFilesList, indexOf(QString::fromLatin1(name)), QStringLiteral("/"), error);
        ASSERT_TRUE(QFile::remove(platform::ToHostPath(fx_->CopyFolders.last()) + QLatin1Char('/') + inner)) << name;
    }
    const QString outHost = dir_.file(QStringLiteral("out"));
    EXPECT_EQ(RestoreIntoHostFolder(driver_, outHost, {0}), "");
    EXPECT_EQ(driver_.TotalErrors, 2);
    // Only the text before the "%s" is kept, so the filter finds the message whatever path was put
    // into it.
    const QString notFoundText = Tr(QStringLiteral("[154]Файл \"%s\" не найден.")).section(QStringLiteral("%s"), 0, 0);
    const QStringList notFound = log_.filter(QStringLiteral("Error: ") + notFoundText);
    ASSERT_EQ(notFound.size(), 2) << log_.join('\n').toStdString();
    EXPECT_TRUE(notFound[0].contains(QStringLiteral("a.txt")));
    EXPECT_TRUE(notFound[1].contains(QStringLiteral("y.txt")));
    for (const char *name : {"x.txt", "z.txt"}) {
        const QString inner = InnerPath(state_.ShownFilesList, indexOf(QString::fromLatin1(name)), QStringLiteral("/"), error);
        // Each file in dir2 contains the first letter of its own name, so "x.txt" must read "x".
        EXPECT_EQ(readHost(outHost + QLatin1Char('/') + inner), QByteArray(name, 1));
    }
}

TEST_F(PlainRestore, FolderPermissionsComeAfterTheirContentsOnEveryRestore)
{
    // dir1's stored list denies writing: set first, it would refuse its own files.
    state_.ShownPermissions = BackupFixture::PermissionLine() + QStringLiteral("\r\nu::r-x,g::r-x,o::---");
    // "[1]" points to the second line of ShownPermissions, counted from 0: the one with r-x for
    // the owner.
    state_.ShownFilesList[size_t(indexOf(QStringLiteral("dir1")))].Permissions = QStringLiteral("[1]");
    const QString dir1 = sourceHost(QStringLiteral("dir1"));
    const auto writable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    driver_.RestoreMode = rmToSource;
    driver_.RestoreACL = true;
    // The second pass meets a dir1 that was already restored once, and must again end with the
    // stored permissions.
    for (int run = 0; run < 2; ++run) {
        fx_->WriteFile(QStringLiteral("dir1/c.txt"), "changed");
        log_.clear();
        EXPECT_EQ(driver_.RestoreSelectedBackups({0, 1}), "");
        EXPECT_EQ(errorLines(), "") << run;
        // Still 3 on the second pass: the total starts afresh with each restore.
        EXPECT_EQ(driver_.TotalRestored, 3) << run;
        EXPECT_EQ(readHost(sourceHost(QStringLiteral("dir1/c.txt"))), QByteArray(200000, 'c')) << run;
        EXPECT_EQ(QFileInfo(dir1).permissions() & writable, QFileDevice::ReadOwner | QFileDevice::ExeOwner) << run;
        // Adding, renaming or removing entries needs write permission on the folder itself, so it
        // is given back before dir1 is changed again.
        QFile::setPermissions(dir1, QFileInfo(dir1).permissions() | writable);
    }
}

TEST_F(PlainRestore, ACancelledCopyLeavesTheOldFileAndStopsTheRestore)
{
    fx_->WriteFile(QStringLiteral("dir1/c.txt"), "the user's own");
    // At 4096 bytes a block, the 200000 bytes of c.txt take 49 blocks, about 2 percent each, so
    // progress is reported well before the end. In a block of 1 << 20 bytes the whole file would
    // fit at once.
    CopyProgressBlockBytes() = 4096;
    // With no minimum interval, no report is held back because the previous one was too recent.
    TRestoreProgress::UiIntervalMs() = 0;
    progress_.SetGauge = [this](int percent) {
        if (percent > 0)
            state_.RestCancelled = true; // the stop button, pressed mid-file
    };
    // Only c.txt is checked, so the cancel lands inside its copy.
    state_.CheckedIx = {indexOf(QStringLiteral("c.txt"))};
    // The totals derive from CheckedIx, so they are counted again after it changes.
    state_.CountChecked();
    driver_.RestoreMode = rmToSource;
    EXPECT_EQ(driver_.RestoreSelectedBackups({0, 1}), "");
    EXPECT_EQ(readHost(sourceHost(QStringLiteral("dir1/c.txt"))), "the user's own");
    EXPECT_EQ(driver_.TotalRestored, 0);
    EXPECT_TRUE(log_.contains(QStringLiteral("Info: ") + Tr(QStringLiteral("[284]Операция была отменена")))) << log_.join('\n').toStdString();
    EXPECT_EQ(boxes_, QStringList());
    // The block size is shared by the whole process, so it is put back for the tests that follow.
    CopyProgressBlockBytes() = 1 << 20;
}

// A restore to the source killed in the middle of its batch: the new copy
// of a.txt took a.txt's place, swapping out the folder that stands there
// now, and the other copy still waits under a temporary name. The next
// restore into that place leaves no temporary name, puts the folder back
// and restores every file whole.
TEST_F(PlainRestore, TheRestoreAfterAKilledOneLeavesNothingBehind)
{
    ASSERT_TRUE(QFile::remove(sourceHost(QStringLiteral("a.txt"))));
    fx_->WriteFile(QStringLiteral("a.txt/inside.txt"), "a folder of the user's");
    fx_->WriteFile(QStringLiteral("dir1/b.txt"), "changed since");
    fx_->WriteFile(QStringLiteral("dir1/c.txt"), "changed too");
    driver_.RestoreMode = rmToSource;
    // The restore runs in a forked child, so the kill takes only that process. The parent's driver
    // and lists stay as they were, and what the child did survives only on disk.
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(120);
        // One hour, far beyond the 120 second alarm. If the hook never fires, the child ends by
        // SIGALRM or by exit code 1, and the signal check below fails.
        ReplaceBatchMaxMillis() = qint64(3600) * 1000; // no flush but the batch's last (a slow machine's)
        // Called once a new file has taken its target name. SIGKILL cannot be caught, so no
        // destructor or cleanup runs in the child.
        ReplaceBatchRenamedHook() = [](const QString &target) {
            if (target.endsWith(QStringLiteral("/a.txt")))
                ::raise(SIGKILL);
        };
        driver_.RestoreSelectedBackups({0, 1});
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    const auto temporaryNames = [this] {
        QStringList names;
        // The names start with a dot, so hidden entries must be asked for, and subfolders too,
        // because c.txt waits inside dir1.
        QDirIterator it(fx_->SourceHost, {QStringLiteral(".~vb*")}, QDir::AllEntries | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            names << it.next();
        return names;
    };
    // (the full backup's batch: a.txt and c.txt; b.txt is the incremental's)
    ASSERT_EQ(temporaryNames().size(), 2) << "the folder swapped out, c.txt waiting";

    log_.clear();
    boxes_.clear();
    // This is the child's call repeated by the parent, which can learn of the broken batch only
    // from what lies on disk.
    EXPECT_EQ(driver_.RestoreSelectedBackups({0, 1}), "");
    EXPECT_EQ(temporaryNames(), QStringList());
    EXPECT_EQ(readHost(sourceHost(QStringLiteral("a.txt/inside.txt"))), "a folder of the user's");
    EXPECT_EQ(readHost(sourceHost(QStringLiteral("dir1/b.txt"))), "b-incremental");
    EXPECT_EQ(readHost(sourceHost(QStringLiteral("dir1/c.txt"))), QByteArray(200000, 'c'));
    EXPECT_EQ(driver_.TotalRestored, 2);
    EXPECT_EQ(driver_.TotalErrors, 1) << "a.txt: a folder stands in its way";
}

TEST_F(PlainRestore, AnOpenedEntryIsTheCopyOfTheBackupThatProvidesIt)
{
    QStringList calls;
    // The openers only record their calls, so no program is started; returning 0 stands for
    // success.
    driver_.Openers.Run = [&](const QString &f) { calls << QStringLiteral("run ") + f; return 0; };
    driver_.Openers.TextEditor = [&](const QString &f, QString &) { calls << QStringLiteral("edit ") + f; return 0; };
    driver_.Openers.ShowInFolder = [&](const QString &p, bool file) {
        calls << QStringLiteral("show %1 %2").arg(p).arg(file);
    };
    const qint64 b = indexOf(QStringLiteral("b.txt")), dir1 = indexOf(QStringLiteral("dir1"));
    QString error;
    const QString inner = InnerPath(state_.ShownFilesList, b, QStringLiteral("\\"), error);
    // The openers get the path in its Windows form, with backslashes; ToHostPath is needed
    // wherever the test itself touches the file.
    const QString inIncremental = fx_->CopyFolders[1] + QLatin1Char('\\') + inner;
    for (int mode : {rmOpen, rmTextEditor, rmShowInFolder}) {
        driver_.RestoreMode = mode;
        driver_.FocusedIx = b;
        EXPECT_EQ(driver_.RestoreSelectedBackups({0, 1}), "");
    }
    // A folder is shown, and the text editor leaves it alone.
    driver_.FocusedIx = dir1;
    // The folder is tied to the full backup, so the path shown must lie in CopyFolders[0].
    state_.ShownFilesList[size_t(dir1)].ix_link_SD = full_;
    for (int mode : {rmTextEditor, rmOpen}) {
        driver_.RestoreMode = mode;
        EXPECT_EQ(driver_.RestoreSelectedBackups({0, 1}), "");
    }
    const QString dirInFull = fx_->CopyFolders[0] + QLatin1Char('\\') +
                              InnerPath(state_.ShownFilesList, dir1, QStringLiteral("\\"), error);
    // Five restores give four calls: three for b.txt, none for the text editor on dir1, and one
    // "show" for opening it. The last digit is the file flag, 1 for a file and 0 for a folder.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("run ") + inIncremental, QStringLiteral("edit ") + inIncremental,
                                  QStringLiteral("show %1 1").arg(inIncremental), QStringLiteral("show %1 0").arg(dirInFull)}));
    // A file missing from the backup is named, not opened.
    ASSERT_TRUE(QFile::remove(platform::ToHostPath(inIncremental)));
    driver_.RestoreMode = rmOpen;
    driver_.FocusedIx = b;
    boxes_.clear();
    EXPECT_EQ(driver_.RestoreSelectedBackups({0, 1}), "");
    EXPECT_EQ(boxes_, QStringList{QStringLiteral("warning:") + Format(Tr(QStringLiteral("[154]Файл \"%s\" не найден.")), inIncremental)});
}

} // namespace
