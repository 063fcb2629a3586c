// Unpacking an update through the staging folder: what is replaced, added,
// skipped and never touched, and that a failure leaves the folder as it was.
#include "UpdaterTestSupport.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/files/FileTimes.h"
#include "foundation/text/DateTime.h"
#include "platform/DriveTable.h"
#include "support/DrivesFromTable.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "updater/UpdInstall.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// Builds small update archives, runs them through TUpdInstaller and looks at the program folder
// afterwards. The fixture's install() writes the archive, unpacks it into a staging folder inside
// the program folder and calls Commit() only if no entry failed. The first two tests then remove
// the staging folder, by Cleanup() or by destroying the installer, before they take their last
// snapshot. Paths cross between the host form for the test's own files and the drive form with
// backslashes for the installer.
const QString kUpdProduct = QStringLiteral("Varnok Backup Summit");

class UpdInstallTest : public ::testing::Test {
protected:
    QString program(const QString &rel = QString()) const { return dir_.path() + QStringLiteral("/prog/") + rel; }
    // program() ends in a slash, which is cut before the conversion; the installer gets its folder
    // with a closing backslash instead.
    QString curPath() const { return platform::FromHostPath(program().chopped(1)) + QLatin1Char('\\'); }
    void writeProgramFile(const QString &rel, const QByteArray &data) const
    {
        dir_.write(QStringLiteral("prog/") + rel, data);
    }
    // Runs the whole unpacking and the move into place; returns the commit's error.
    QString install(const QList<UpdZipEntry> &entries, TUpdInstaller *&out)
    {
        const QString zip = dir_.file(QStringLiteral("update.zip"));
        EXPECT_EQ(MakeUpdateZip(zip, entries), QString());
        // A new installer replaces the last one, so a pointer handed out by an earlier call is
        // dead from here on.
        installer_ = std::make_unique<TUpdInstaller>(curPath(), kUpdProduct, platform::FromHostPath(zip));
        installer_->Memo = [this](const TMemoLine &l) { memo_ << l.Text; };
        out = installer_.get();
        installer_->Unpack();
        // Failed entries end the run here, so nothing has been moved into the program folder.
        if (installer_->nErrors > 0)
            return QStringLiteral("entries failed");
        return installer_->Commit();
    }

    // Destroyed in reverse order: the installer goes before the folder it works in.
    TestDir dir_;
    TestInstallation installation_{dir_};
    std::unique_ptr<TUpdInstaller> installer_;
    QStringList memo_;
};

} // namespace

TEST_F(UpdInstallTest, ReplacesAddsAndLeavesTheNeverReplacedFiles)
{
    writeProgramFile(QStringLiteral("data.txt"), "old data");
    writeProgramFile(QStringLiteral("Updater"), "old updater");
    writeProgramFile(QStringLiteral("same.txt"), "same");
    // The DOS time of a ZIP entry counts in steps of two seconds, so an even second is kept
    // exactly.
    const QDateTime sameTime(QDate(2025, 3, 4), QTime(5, 6, 8));
    ASSERT_TRUE(SetFileDT(platform::FromHostPath(program("same.txt")), kFileDT_LastWrite, FromQDateTime(sameTime)));
    const QString p = kUpdProduct + QLatin1Char('/');
    TUpdInstaller *inst = nullptr;
    ASSERT_EQ(install({{p + "data.txt", "new data"},
                       {p + "sub/" + p + "new.txt", "added"}, // the product's folder twice in one name
                       {p + "bin/tool", "#!/bin/sh\n", QDateTime(), 04755},
                       {p + "Updater", "new updater"},
                       {p + "sub/updater.exe", "lower case is extracted"},
                       {p + "Updater.exe", "never"},
                       {p + "same.txt", "would change", sameTime}},
                      inst),
              QString());
    // data.txt is the one update. sub/new.txt, bin/tool and sub/updater.exe are the three
    // additions; the two top-level updater names and same.txt count as neither.
    EXPECT_EQ(inst->Updated, 1);
    EXPECT_EQ(inst->WasAdded, 3);
    inst->Cleanup();
    const QMap<QString, QByteArray> after = FolderSnapshot(program().chopped(1));
    const QMap<QString, QByteArray> expected = {
        {"data.txt", "new data"},  {"Updater", "old updater"}, {"same.txt", "same"},
        {"sub/", ""},              {"sub/new.txt", "added"},   {"sub/updater.exe", "lower case is extracted"},
        {"bin/", ""},              {"bin/tool", "#!/bin/sh\n"},
    };
    EXPECT_EQ(SnapshotText(after), SnapshotText(expected));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(program("bin/tool")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u) << "executable, without the set-id bit";
    EXPECT_EQ(memo_.filter(curPath() + QStringLiteral("sub\\new.txt")).size(), 1) << memo_.join('\n').toStdString();
    // Seven entries, four lines: as many as the update and the three additions together.
    EXPECT_EQ(memo_.size(), 4)        << memo_.join('\n').toStdString();
}

TEST_F(UpdInstallTest, AFailureLeavesTheProgramFolderAsItWas)
{
    writeProgramFile(QStringLiteral("a.txt"), "old a");
    // With x a file, x/c.txt cannot be moved into place, and a.txt has to end up with its old
    // content all the same.
    writeProgramFile(QStringLiteral("x"), "a file where the update wants a folder");
    const QMap<QString, QByteArray> before = FolderSnapshot(program().chopped(1));
    const QString p = kUpdProduct + QLatin1Char('/');
    struct Case {
        const char *what;
        QList<UpdZipEntry> entries;
        // True when the fault shows while unpacking, false when it shows in Commit().
        bool entryErrors;
    };
    const QList<Case> cases = {
        {"an entry leaving the folder", {{p + "a.txt", "new a"}, {"../evil.txt", "out"}}, true},
        {"a deeper escape", {{p + "a.txt", "new a"}, {p + "sub/../../evil.txt", "out"}}, true},
        // absolute names are refused, not made relative inside the program folder
        {"an absolute name", {{p + "a.txt", "new a"}, {"/" + p + "abs.txt", "abs"}}, true},
        {"a name with a drive", {{p + "a.txt", "new a"}, {"C:/" + p + "drive.txt", "drive"}}, true},
        {"a move that fails after another one", {{p + "a.txt", "new a"}, {p + "x/c.txt", "c"}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TUpdInstaller *inst = nullptr;
        EXPECT_NE(install(c.entries, inst), QString());
        EXPECT_EQ(inst->nErrors > 0, c.entryErrors);
        installer_.reset(); // cleans the staging folder up
        EXPECT_EQ(SnapshotText(FolderSnapshot(program().chopped(1))), SnapshotText(before));
        // From the program folder, sub/../../evil.txt leads to evil.txt beside it, which is the
        // place looked at here.
        EXPECT_FALSE(QFile::exists(dir_.file(QStringLiteral("evil.txt"))));
    }
}

// A volume that leaves the drive table between unpacking and clean-up: the
// staging folder's program path no longer leads anywhere, and the clean-up
// removes nothing (neither that folder nor the current folder).
TEST_F(UpdInstallTest, CleanupWithItsVolumeUnmappedRemovesNothing)
{
    // Held by pointer so that the drive can vanish at a chosen moment while the installer is still
    // alive.
    auto drives = std::make_unique<DrivesFromTable>(dir_, QStringLiteral("D=@D|DATA|fixed"));
    dir_.write(QStringLiteral("D/prog/a.txt"), "old a");
    const QString zip = dir_.file(QStringLiteral("update.zip"));
    ASSERT_EQ(MakeUpdateZip(zip, {{kUpdProduct + QStringLiteral("/a.txt"), "new a"}}), QString());
    TUpdInstaller inst(QStringLiteral("D:\\prog\\"), kUpdProduct, platform::FromHostPath(zip));
    inst.Unpack();
    const QStringList staged = QDir(dir_.file(QStringLiteral("D/prog"))).entryList({QStringLiteral(".update-*")},
                                                                                      QDir::Dirs | QDir::Hidden);
    // Exactly one staging folder, hidden by its leading dot, hence the Hidden filter above; its
    // name is used again at the end.
    ASSERT_EQ(staged.size(), 1);
    // the folder a removal of an empty path would take
    const QString cwd = dir_.file(QStringLiteral("cwd"));
    dir_.write(QStringLiteral("cwd/VarnokBackup.tid"), "catalogue");
    const QString savedCwd = QDir::currentPath();
    // The current folder belongs to the whole process, so it is put back before the first check
    // that follows.
    ASSERT_TRUE(QDir::setCurrent(cwd));
    drives.reset();
    inst.Cleanup();
    QDir::setCurrent(savedCwd);
    EXPECT_EQ(dir_.read(QStringLiteral("cwd/VarnokBackup.tid")), "catalogue");
    EXPECT_TRUE(QFileInfo(dir_.file(QStringLiteral("D/prog/")) + staged.first()).isDir());
    EXPECT_EQ(dir_.read(QStringLiteral("D/prog/a.txt")), "old a");
}
