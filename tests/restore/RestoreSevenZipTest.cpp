// The restore of 7z backups made by the real 7z tool: every item put where
// the files list says with its bytes, dates and read-only mark, volumes and
// passwords, and existing files kept when an item fails or is cancelled.
#include "catalogue/engine/SQLiteConnection.h"
#include "foundation/files/ArchiveVolumes.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"
#include "restore/BackupContentState.h"
#include "restore/RestoreDriver.h"
#include "restore/RestoreProgress.h"
#include "restore/RestoreSelection.h"
#include "support/BackupFixture.h"
#include "support/CatalogueBuilder.h"
#include "support/FakeTranslation.h"
#include "support/QtPrinters.h"
#include "support/SevenZipArchives.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "RestoreTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// A 7z packing and the tool's switches for it.
struct SevenZipPacking {
    QString password;
    QStringList switches;
    // Zero stands for one archive file; the volume cases pass 1024.
    int volumeKiB = 0;
};

// The caller's switches come after -mx=1, so the damage test can add -mx=0 and have the data
// stored uncompressed.
SevenZipPacking sevenZip(const QString &password, const QStringList &switches, int volumeKiB = 0)
{
    return {password, QStringList{QStringLiteral("-mx=1")} + switches, volumeKiB}; // -mx=1: fast to make
}

// A full and an incremental backup of a small tree, both packed by 7z;
// c.bin is big enough for the library to report progress inside it.
class SevenZipRestore : public ::testing::Test {
protected:
    void SetUp() override { TranslateCommonStrings(); }

    // Runs the full backup, changes b.txt alone, runs the second one and loads both with the roots
    // checked. The ASSERTs leave just this function, so after a failure here the calling test
    // still goes on.
    void makeBackups(const SevenZipPacking &packing)
    {
        cn_ = MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        fx_ = std::make_unique<BackupFixture>(cn_.get(), dir_.file(QStringLiteral("fx")));
        fx_->WriteFile(QStringLiteral("a.txt"), "a-full");
        fx_->WriteFile(QStringLiteral("dir1/b.txt"), "b-full");
        // The same size and seed give the same bytes again, so the tests compare with a second
        // PseudoRandom call and keep no copy.
        fx_->WriteFile(QStringLiteral("dir1/c.bin"), PseudoRandom(kBigSize, 5));
        fx_->MakeFolder(QStringLiteral("empty"));
        fx_->SevenZipSwitches = packing.switches;
        fx_->RunBackup(1, {2, packing.password, packing.volumeKiB});
        fx_->WriteFile(QStringLiteral("dir1/b.txt"), "b-incremental");
        fx_->RunBackup(3, {2, packing.password, packing.volumeKiB});
        state_.backups_st_in = QStringLiteral("%1,%2").arg(fx_->BackupIds[0]).arg(fx_->BackupIds[1]);
        ASSERT_EQ(state_.LoadRows(cn_.get()), "");
        ASSERT_EQ(state_.LoadFilesLists(cn_.get(), {0, 1}), "");
        CheckShownRoots(state_);
        RecordDriverOutput(driver_, log_, boxes_);
        driver_.TempFolder = platform::FromHostPath(dir_.file(QStringLiteral("temp")));
        QDir().mkpath(dir_.file(QStringLiteral("temp")));
        // A pointer, not a copy: a callback that sets RestCancelled during a restore is seen by
        // the running transfer.
        progress_.Cancelled = &state_.RestCancelled;
    }
    // Replaces the selection that makeBackups left. CountChecked must follow, or the totals would
    // still belong to the old selection.
    void checkOnly(const QString &name)
    {
        state_.CheckedIx = {indexOf(name)};
        state_.CountChecked();
    }
    // Callers that index with the result need a name that is in the list, since -1 cast to size_t
    // lies far out of range.
    qint64 indexOf(const QString &name) const { return ShownEntryIndex(state_.ShownFilesList, name); }
    QString archiveHost(int backup) const { return platform::ToHostPath(fx_->CopyFolders[backup]); }
    QString sourceHost(const QString &rel) const { return fx_->SourceHost + QLatin1Char('/') + rel; }
    QString errorLines() const { return log_.filter(QStringLiteral("Error:")).join(QLatin1Char('\n')); }
    // Clears what an earlier restore recorded, so both lists speak of this run alone. The result
    // is the driver's error text, which stays empty when just single items failed.
    QString restoreToSource()
    {
        log_.clear();
        boxes_.clear();
        driver_.RestoreMode = rmToSource;
        return driver_.RestoreSelectedBackups({0, 1});
    }
    // Files below the host folder, relative, sorted.
    static QStringList filesBelow(const QString &host)
    {
        QStringList found;
        // Hidden files count too, so a leftover dot file would show up; folders are not listed.
        // The sorting is needed because QDirIterator promises no order.
        QDirIterator it(host, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(host).relativeFilePath(it.next());
        found.sort();
        return found;
    }

    // 3,145,728 bytes, three times the 1024 KiB volume size, so the full backup is cut into
    // several volumes.
    static constexpr qsizetype kBigSize = 3 << 20;
    // Members are built in this order and destroyed in reverse: install_ needs dir_, fx_ gets the
    // raw pointer of cn_, and driver_ is built on state_ and progress_. None may move above what
    // it uses.
    TestDir dir_;
    TestInstallation install_{dir_};
    FakeTranslation russian_{QStringLiteral("ru")};
    std::unique_ptr<TSQLiteConnection> cn_;
    std::unique_ptr<BackupFixture> fx_;
    TBackupContentState state_;
    TRestoreProgress progress_;
    TRestoreDriver driver_{state_, progress_};
    QStringList log_, boxes_;
};

struct PackingCase {
    const char *name;
    SevenZipPacking packing;
};

class SevenZipPackings : public SevenZipRestore, public ::testing::WithParamInterface<PackingCase> {};

TEST_P(SevenZipPackings, ModesOneAndTwoGiveBackEveryFileByteForByte)
{
    makeBackups(GetParam().packing);
    const TDateTime modified = EncodeDateTime(2021, 3, 4, 5, 6, 7);
    // The time and the mark go into the loaded list, not onto the source files, so a restored file
    // can have got them just from the list.
    MarkShownFiles(state_.ShownFilesList, modified, QStringLiteral("a.txt"));
    // Mode 2: the whole inner path below the chosen folder.
    const QString outHost = dir_.file(QStringLiteral("out"));
    EXPECT_EQ(RestoreIntoHostFolder(driver_, outHost, {0, 1}), "");
    // The three are a.txt, b.txt and c.bin: b.txt counts once though both backups hold it, and the
    // folder "empty" is not counted.
    ExpectCleanRestore(driver_, log_, boxes_, 3);
    QString error;
    const QString base = outHost + QLatin1Char('/') + InnerPath(state_.ShownFilesList, 0, QStringLiteral("/"), error) +
                         QLatin1Char('/');
    EXPECT_EQ(ReadHostBytes(base + QStringLiteral("a.txt")), "a-full");
    EXPECT_EQ(ReadHostBytes(base + QStringLiteral("dir1/b.txt")), "b-incremental");
    EXPECT_EQ(ReadHostBytes(base + QStringLiteral("dir1/c.bin")), PseudoRandom(kBigSize, 5));
    EXPECT_TRUE(QFileInfo(base + QStringLiteral("empty")).isDir());
    EXPECT_EQ(QFileInfo(base + QStringLiteral("dir1/b.txt")).lastModified(), ToQDateTime(modified));
    const auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    EXPECT_EQ(QFileInfo(base + QStringLiteral("a.txt")).permissions() & writeBits, 0);
    EXPECT_NE(QFileInfo(base + QStringLiteral("dir1/c.bin")).permissions() & QFileDevice::WriteOwner, 0);

    // Mode 1: changed files at the source are replaced, a read-only one too.
    fx_->WriteFile(QStringLiteral("a.txt"), "changed since");
    // The write comes first: once the owner's write bit is gone, a normal user could not change
    // the file.
    QFile::setPermissions(sourceHost(QStringLiteral("a.txt")), QFileDevice::ReadOwner);
    fx_->WriteFile(QStringLiteral("dir1/b.txt"), "changed too");
    EXPECT_EQ(restoreToSource(), "");
    EXPECT_EQ(errorLines(), "");
    EXPECT_EQ(driver_.TotalRestored, 3);
    EXPECT_EQ(ReadHostBytes(sourceHost(QStringLiteral("a.txt"))), "a-full");
    EXPECT_EQ(ReadHostBytes(sourceHost(QStringLiteral("dir1/b.txt"))), "b-incremental");
    EXPECT_EQ(QFileInfo(sourceHost(QStringLiteral("dir1/b.txt"))).lastModified(), ToQDateTime(modified));
    // Nothing but the restored files is left behind.
    EXPECT_EQ(filesBelow(fx_->SourceHost),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("dir1/b.txt"), QStringLiteral("dir1/c.bin")}));
}

// A solid archive without a password, encrypted names with a non-ASCII password that holds a
// space, and volumes with a password. The last argument ends the test's name with the case's, as
// in ".../Volumes", so GoogleTest needs the names to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SevenZipPackings,
    ::testing::Values(PackingCase{"Solid", sevenZip(QString(), {QStringLiteral("-ms=on")})},
                      PackingCase{"PasswordAndEncryptedNames",
                                  sevenZip(QStringLiteral("пароль 7"), {QStringLiteral("-ms=on"), QStringLiteral("-mhe=on")})},
                      PackingCase{"Volumes", sevenZip(QStringLiteral("pw"), {QStringLiteral("-ms=on")}, 1024)}),
    [](const ::testing::TestParamInfo<PackingCase> &info) { return std::string(info.param.name); });

TEST_F(SevenZipRestore, EveryVolumeMustBeThere)
{
    makeBackups(sevenZip(QString(), {QStringLiteral("-ms=on")}, 1024));
    const QString second = SevenZipVolumeName(fx_->CopyFolders[0], 2);
    ASSERT_TRUE(QFile::remove(platform::ToHostPath(second)));
    // Differs from the "a-full" of the backup, so a restore begun before the missing volume was
    // noticed would show here.
    fx_->WriteFile(QStringLiteral("a.txt"), "the user's own");
    // Said in its own words, not those of a missing plain copy.
    const QString missing =
        Format(Tr(QStringLiteral("[10050]Резервная копия \"%s\" недоступна. Убедитесь в ее существовании на диске.")), second);
    EXPECT_EQ(restoreToSource(), missing);
    EXPECT_EQ(boxes_, QStringList{QStringLiteral("error:") + missing});
    EXPECT_EQ(ReadHostBytes(sourceHost(QStringLiteral("a.txt"))), "the user's own");
}

TEST_F(SevenZipRestore, AWrongPasswordFailsEachItemAndKeepsTheFiles)
{
    // Names readable, data encrypted: each item fails on its own.
    makeBackups(sevenZip(QStringLiteral("right"), {QStringLiteral("-ms=off")}));
    for (TBackup &b : state_.Backups)
        b.ArchivePassword = QStringLiteral("wrong");
    fx_->WriteFile(QStringLiteral("a.txt"), "the user's own");
    // Failures of single items do not become the result; they are counted, logged and summed up in
    // one warning box.
    EXPECT_EQ(restoreToSource(), "");
    EXPECT_EQ(ReadHostBytes(sourceHost(QStringLiteral("a.txt"))), "the user's own");
    EXPECT_EQ(driver_.TotalRestored, 0);
    EXPECT_EQ(driver_.TotalErrors, 3);
    EXPECT_EQ(log_.filter(QStringLiteral("Wrong password")).size(), 3) << log_.join('\n').toStdString();
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_[0].startsWith(QStringLiteral("warning:"))) << boxes_[0].toStdString();
}

TEST_F(SevenZipRestore, AWrongPasswordForEncryptedNamesEndsTheBackup)
{
    // -mhe=on encrypts the archive's header too, so without the right password not even the names
    // can be listed and there is no item to fail on its own.
    makeBackups(sevenZip(QStringLiteral("right"), {QStringLiteral("-mhe=on")}));
    for (TBackup &b : state_.Backups)
        b.ArchivePassword = QStringLiteral("wrong");
    const QString error = restoreToSource();
    EXPECT_TRUE(error.startsWith(Format(Tr(QStringLiteral("[9775]Не удалось открыть архив \"%s\".")), fx_->CopyFolders[0])))
        << error.toStdString();
    EXPECT_EQ(boxes_, QStringList{QStringLiteral("error:") + error});
}

TEST_F(SevenZipRestore, ADamagedItemFailsAloneAndKeepsItsFileWhileOneOfAnotherSizeIsRestored)
{
    // Not solid, so damage inside c.bin's data touches no other item.
    makeBackups(sevenZip(QString(), {QStringLiteral("-ms=off"), QStringLiteral("-mx=0")}));
    const QString full = archiveHost(0);
    {
        QFile f(full);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray data = f.readAll();
        // Stored data can be found in the archive by its own bytes, here 64 of them from offset
        // 1,572,864 of c.bin. Were it compressed, indexOf would give -1 and the ASSERT below would
        // stop the test.
        const qsizetype at = data.indexOf(PseudoRandom(kBigSize, 5).mid(kBigSize / 2, 64));
        ASSERT_GT(at, 0);
        f.seek(at);
        // Seven bytes are overwritten in place, so the archive keeps its length and offsets, and
        // the damage lies in c.bin's content alone.
        f.write("damaged");
    }
    fx_->WriteFile(QStringLiteral("dir1/c.bin"), "the user's own c");
    // a.txt changed between the scan and the packing: the list holds the
    // scanned size, the archive the packed file.
    fx_->WriteFile(QStringLiteral("a.txt"), "the user's own a");
    // The packed a.txt has 6 bytes ("a-full") while the list now says 99. The warning checked
    // below names them in that order, and the file still counts as restored.
    state_.ShownFilesList[size_t(indexOf(QStringLiteral("a.txt")))].Size = 99;
    EXPECT_EQ(restoreToSource(), "");
    EXPECT_EQ(ReadHostBytes(sourceHost(QStringLiteral("dir1/c.bin"))), "the user's own c");
    EXPECT_EQ(ReadHostBytes(sourceHost(QStringLiteral("a.txt"))), "a-full");
    EXPECT_EQ(ReadHostBytes(sourceHost(QStringLiteral("dir1/b.txt"))), "b-incremental");
    EXPECT_EQ(driver_.TotalRestored, 2);
    EXPECT_EQ(driver_.TotalErrors, 1);
    const QString errors = errorLines();
    EXPECT_TRUE(errors.contains(QStringLiteral("c.bin\", CRC")) || errors.contains(QStringLiteral("c.bin\", Data")))
        << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("a.txt"))) << errors.toStdString();
    const QStringList warnings = log_.filter(QStringLiteral("Warning: "));
    ASSERT_EQ(warnings.size(), 1) << log_.join('\n').toStdString();
    EXPECT_TRUE(warnings[0].endsWith(QStringLiteral("a.txt\", ") +
                                     Format(Tr(QStringLiteral("[9776]Размер файла в архиве (%s байт) отличается от размера в списке файлов (%s байт).")),
                                            QStringLiteral("6"), QStringLiteral("99"))))
        << warnings[0].toStdString();
    EXPECT_EQ(filesBelow(fx_->SourceHost),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("dir1/b.txt"), QStringLiteral("dir1/c.bin")}));
}

TEST_F(SevenZipRestore, ACancelMidFileKeepsTheOldFileAndStops)
{
    makeBackups(sevenZip(QString(), {QStringLiteral("-ms=on")}));
    fx_->WriteFile(QStringLiteral("dir1/c.bin"), "the user's own");
    // This setting is shared by all TRestoreProgress objects. 0 lets the gauge follow without
    // waiting, so the cancel comes inside the file; 40 is put back afterwards for the tests that
    // follow.
    TRestoreProgress::UiIntervalMs() = 0;
    // Above 0 percent a part of c.bin has been unpacked already, so the old file has to survive a
    // replacement that was begun and not finished.
    progress_.SetGauge = [this](int percent) {
        if (percent > 0)
            state_.RestCancelled = true; // the stop button, pressed mid-file
    };
    checkOnly(QStringLiteral("c.bin"));
    EXPECT_EQ(restoreToSource(), "");
    TRestoreProgress::UiIntervalMs() = 40;
    EXPECT_EQ(ReadHostBytes(sourceHost(QStringLiteral("dir1/c.bin"))), "the user's own");
    // A cancelled item counts neither as restored nor as failed, and no closing box follows.
    EXPECT_EQ(driver_.TotalRestored, 0);
    EXPECT_EQ(driver_.TotalErrors, 0);
    EXPECT_TRUE(log_.contains(QStringLiteral("Info: ") + Tr(QStringLiteral("[284]Операция была отменена"))))
        << log_.join('\n').toStdString();
    EXPECT_EQ(boxes_, QStringList());
    EXPECT_EQ(filesBelow(sourceHost(QStringLiteral("dir1"))), (QStringList{QStringLiteral("b.txt"), QStringLiteral("c.bin")}));
}

TEST_F(SevenZipRestore, CraftedNamesWriteNothingOutsideTheTarget)
{
    makeBackups(sevenZip(QString(), {QStringLiteral("-ms=on")}));
    // Below the checked dir1 this name would climb to the test's own folder.
    state_.ShownFilesList[size_t(indexOf(QStringLiteral("b.txt")))].SourcePath = QStringLiteral("..\\..\\..\\b.txt");
    // b.txt comes along as part of dir1. From box/out/dir1 its three steps up lead to out, then
    // box, then the test's folder, so a name followed blindly would write the b.txt that the last
    // check looks for.
    checkOnly(QStringLiteral("dir1"));
    EXPECT_EQ(RestoreIntoHostFolder(driver_, dir_.file(QStringLiteral("box/out")), {0, 1}), "");
    EXPECT_EQ(driver_.TotalRestored, 1); // c.bin
    EXPECT_EQ(driver_.TotalErrors, 1);
    EXPECT_EQ(filesBelow(dir_.file(QStringLiteral("box"))), QStringList{QStringLiteral("out/dir1/c.bin")});
    EXPECT_FALSE(QFile::exists(dir_.file(QStringLiteral("b.txt"))));
}

TEST_F(SevenZipRestore, OpeningUnpacksTheFocusedEntryIntoAPrivateFolder)
{
    makeBackups(sevenZip(QString(), {QStringLiteral("-ms=on")}));
    QStringList calls;
    QString opened;
    driver_.Openers.Run = [&](const QString &f) {
        calls << QStringLiteral("run");
        opened = f;
        return 0;
    };
    driver_.Openers.TextEditor = [&](const QString &f, QString &) {
        // Reads the file at the moment of the call, which shows that it was complete before the
        // editor was asked to open it.
        calls << QStringLiteral("edit ") + QString::fromUtf8(ReadHostBytes(platform::ToHostPath(f)));
        return 0;
    };
    driver_.Openers.ShowInFolder = [&](const QString &p, bool file) {
        calls << QStringLiteral("show %1 %2").arg(QFileInfo(platform::ToHostPath(p)).fileName()).arg(file);
    };
    for (int mode : {rmOpen, rmTextEditor, rmShowInFolder}) {
        // The roots are still checked from makeBackups, yet one call per mode is expected: these
        // modes go by FocusedIx.
        driver_.RestoreMode = mode;
        driver_.FocusedIx = indexOf(QStringLiteral("b.txt"));
        EXPECT_EQ(driver_.RestoreSelectedBackups({0, 1}), "");
    }
    driver_.RestoreMode = rmOpen;
    driver_.FocusedIx = indexOf(QStringLiteral("empty"));
    // The mode is rmOpen, yet the call expected below is "show empty 0": a folder is passed to
    // ShowInFolder, with file false, and not to Run.
    state_.ShownFilesList[size_t(driver_.FocusedIx)].ix_link_SD = fx_->BackupIds[0];
    EXPECT_EQ(driver_.RestoreSelectedBackups({0, 1}), "");
    EXPECT_EQ(calls, (QStringList{QStringLiteral("run"), QStringLiteral("edit b-incremental"),
                                  QStringLiteral("show b.txt 1"), QStringLiteral("show empty 0")}));
    EXPECT_EQ(errorLines(), "");
    // The file lies in a folder of its own below the temporary folder, and
    // goes with the window.
    const QString host = platform::ToHostPath(opened);
    const QString temp = dir_.file(QStringLiteral("temp"));
    EXPECT_TRUE(host.startsWith(temp + QLatin1Char('/'))) << host.toStdString();
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Cuts the path after the folder just below temp. If temp is "/t/temp", it has 2 slashes, so
    // fields 0 to 3 of "/t/temp/k/b.txt" give "/t/temp/k", the folder that group and others may
    // not enter.
    EXPECT_EQ(QFileInfo(host.section(QLatin1Char('/'), 0, temp.count(QLatin1Char('/')) + 1)).permissions() & others, 0);
    EXPECT_EQ(ReadHostBytes(host), "b-incremental");
    // Release removes the unpacked files, so it must come after the checks that read them.
    state_.Release();
    EXPECT_EQ(filesBelow(temp), QStringList());
}

} // namespace
