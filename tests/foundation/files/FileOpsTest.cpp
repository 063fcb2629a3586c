// File and folder operations on real trees in a temporary folder: times,
// emptiness, folder chains, link targets, deletion (links out of the tree,
// loops, mounts, read-only entries, an unprivileged user, cancelling) and
// the desktop trash.
#include "support/FileOpsSupport.h"
#include "support/DrivesFromTable.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/files/DeleteOps.h"
#include "foundation/files/FileTimes.h"
#include "foundation/files/FolderOps.h"

#include "foundation/files/PathText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <atomic>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Runs the file and folder operations on real trees and checks both the error text they give and
// what is left on disk. Host paths go through Prog to get the form the program uses, while the
// results are looked up by host path. The delete settings, GV.CurPath, the current folder and
// XDG_DATA_HOME belong to the whole process, so a test that changes one puts it back. Refused
// access is tested through RunAsNobody, because root passes over permission bits; those tests, and
// the ones that mount a volume, skip where the rights for it are lacking.
class FileOpsTest : public FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        // Keeps the pause between delete attempts at 1 ms, so that tests in which entries resist
        // deletion stay quick.
        DeleteSettingsRef().retryPauseMs = 1;
    }
    void TearDown() override
    {
        // Besides the pause this drops a beforeEntry hook, which may refer to local variables of a
        // test that has ended.
        DeleteSettingsRef() = DeleteSettings{};
        FolderTest::TearDown();
    }
    // The member hides the system call of the same name, hence the :: in the body. A failed
    // ASSERT_EQ leaves only this helper, and the calling test goes on.
    static void symlink(const QString &target, const QString &link)
    {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    }
    // A tree under name: files a.txt, b.txt, a read-only file and folders
    // with a read-only one among them, depth levels deep.
    QString tree(const QString &name, int depth = 3) const
    {
        // p stays relative to the test folder and grows by one level each round. With name "tree"
        // and depth 3 the files go into tree, tree/sub0 and tree/sub0/sub1, and p ends as
        // tree/sub0/sub1/sub2.
        QString p = name;
        for (int i = 0; i < depth; ++i) {
            dir_.write(p + QStringLiteral("/a.txt"), "a");
            dir_.write(p + QStringLiteral("/b.txt"), "b");
            const QString ro = dir_.write(p + QStringLiteral("/readonly.txt"), "r");
            ::chmod(QFile::encodeName(ro).constData(), 0444);
            p += QStringLiteral("/sub%1").arg(i);
        }
        // The innermost folder gets no files, so nothing has made it yet; with depth 1 it is sub0
        // itself. It must exist before sub0 becomes read-only, since without root rights nothing
        // can be added to sub0 after that.
        QDir().mkpath(dir_.file(p));
        ::chmod(QFile::encodeName(dir_.file(name + QStringLiteral("/sub0"))).constData(), 0555);
        return dir_.file(name);
    }
};

QString deleteFolder(const QString &host)
{
    std::atomic<bool> cancel{false};
    // Starts with a text no operation gives, so an empty result proves that DeleteFolder cleared
    // the error itself.
    QString error = QStringLiteral("unset");
    DeleteFolder(Prog(host), cancel, error);
    return error;
}

} // namespace

TEST_F(FileOpsTest, LastWriteTimeIsSetAndReadBackCreationTimeOnlyRead)
{
    const QString file = dir_.write(QStringLiteral("f.txt"), "x");
    const QString folder = mkdir(QStringLiteral("folder"));
    // The 890 ms are there on purpose: EXPECT_DOUBLE_EQ accepts a difference of only 4 units in
    // the last place, so a time cut to whole seconds would fail.
    const TDateTime when = EncodeDateTime(2021, 3, 4, 5, 6, 7, 890);
    for (const QString &host : {file, folder}) {
        EXPECT_TRUE(SetFileDT(Prog(host), kFileDT_LastWrite, when));
        EXPECT_DOUBLE_EQ(GetFileDT(Prog(host), kFileDT_LastWrite), when);
        EXPECT_DOUBLE_EQ(GetFileDT(AddPrefixFS(Prog(host)), kFileDT_LastWrite), when) << "long-path form";
    }
    EXPECT_FALSE(SetFileDT(Prog(file), kFileDT_Creation, when)) << "creation time cannot be set";
    TSearchRec rec;
    ASSERT_TRUE(FindEntry(file, rec));
    const TDateTime created = GetFileDT(Prog(file), kFileDT_Creation);
    // Not every file system records a creation time. Where there is one it must lie within an hour
    // of now (1.0 / 24 of a day), otherwise the answer has to be 0.
    if (rec.HasCreationTime)
        EXPECT_NEAR(created, NowDT(), 1.0 / 24);
    else
        EXPECT_EQ(created, 0);
    // A missing file gives 0, the same value as a time that is not recorded, so callers cannot
    // tell the two apart by the result.
    EXPECT_EQ(GetFileDT(Prog(dir_.file(QStringLiteral("missing"))), kFileDT_LastWrite), 0);
    EXPECT_FALSE(SetFileDT(Prog(dir_.file(QStringLiteral("missing"))), kFileDT_LastWrite, when));

    // A link's own entry is read, as a listing shows it, not its target's.
    const QString link = dir_.file(QStringLiteral("link"));
    symlink(file, link);
    // The target still carries the 2021 time set in the loop above, so following the link would
    // miss the one-hour range by far.
    EXPECT_NEAR(GetFileDT(Prog(link), kFileDT_LastWrite), NowDT(), 1.0 / 24);
}

TEST_F(FileOpsTest, IsFolderEmptyCountsFoldersFilesAndExclusions)
{
    const QString empty = mkdir(QStringLiteral("empty"));
    const QString onlyFile = mkdir(QStringLiteral("onlyFile"));
    dir_.write(QStringLiteral("onlyFile/x.txt"), "x");
    const QString svi = mkdir(QStringLiteral("svi/System Volume Information"));
    const QString linkToFolder = mkdir(QStringLiteral("linked"));
    // A link to a folder counts as a subfolder: the folder is not empty (0) even when files are
    // left out of the count.
    symlink(empty, linkToFolder + QStringLiteral("/to-folder"));
    // Names are separated by | and must match in full. With this list the folder svi counts as
    // empty, while "1:System Volume" in the cases below excludes nothing and gives 0.
    const QString excluded = QStringLiteral("1:$RECYCLE.BIN|1:System Volume Information");
    // Expected results: 1 for empty, 0 for not empty, 3 when the path is missing or is a file. The
    // result 2, for a listing that is refused, needs another user and has its own test.
    struct Case {
        QString folder;
        bool countFiles;
        QString excluded;
        int expected;
    } cases[] = {
        {empty, true, QString(), 1},
        {onlyFile, false, QString(), 1},
        {onlyFile, true, QString(), 0},
        {dir_.file(QStringLiteral("svi")), true, excluded, 1},
        {dir_.file(QStringLiteral("svi")), true, QStringLiteral("1:System Volume"), 0},
        {linkToFolder, false, QString(), 0},
        {dir_.file(QStringLiteral("missing")), true, QString(), 3},
        {dir_.file(QStringLiteral("onlyFile/x.txt")), true, QString(), 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsFolderEmpty(Prog(c.folder), c.countFiles, c.excluded), c.expected) << c.folder.toStdString();
    (void)svi;
}

TEST_F(FileOpsTest, IsFolderEmptyReportsARefusedListing)
{
    if (!CanRunAsNobody())
        GTEST_SKIP() << "needs root to run the helper as another user";
    // Mode 0700 shuts out everyone but the owner, so the other user can find the folder but not
    // list it. The answer must be 2 and not 1, or a folder nobody could look into would pass for
    // an empty one.
    const QString closed = mkdir(QStringLiteral("closed"));
    dir_.write(QStringLiteral("closed/x"), "x");
    ::chmod(QFile::encodeName(closed).constData(), 0700);
    OpenPathForOthers(closed);
    EXPECT_EQ(RunAsNobody({QStringLiteral("empty"), Prog(closed)}), QStringLiteral("2"));
}

TEST_F(FileOpsTest, ForceDirectoriesMakesChainsAndRefusesAFileInTheWay)
{
    QString error = QStringLiteral("unset");
    const QString deep = dir_.file(QStringLiteral("a/b/c/d/e"));
    bool made = false;
    MyForceDirectories(Prog(deep), error, &made);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(QFileInfo(deep).isDir());
    EXPECT_TRUE(made);
    // A trailing backslash is accepted. Nothing is left to make on this second call, so made must
    // be set back to false while the error stays empty.
    MyForceDirectories(Prog(deep) + QLatin1Char('\\'), error, &made);
    EXPECT_TRUE(error.isEmpty()) << "an existing folder";
    EXPECT_FALSE(made);

    dir_.write(QStringLiteral("file"), "x");
    // The file stands once at the end of the path and once in the middle; both give ENOTDIR, and
    // the file itself is left as it was.
    for (const QString &name : {QStringLiteral("file"), QStringLiteral("file/below")}) {
        MyForceDirectories(Prog(dir_.file(name)), error);
        EXPECT_EQ(error, CodeErrorText(ENOTDIR)) << name.toStdString();
    }
    EXPECT_TRUE(QFileInfo(dir_.file(QStringLiteral("file"))).isFile());

    // Many creators of one chain at the same moment: each one succeeds.
    for (int round = 0; round < 20; ++round) {
        const QString chain = dir_.file(QStringLiteral("race%1/x/y/z").arg(round));
        // Sized before the threads start, so the reference each thread holds to its own element
        // stays valid and no two threads write the same string.
        std::vector<QString> errors(8);
        std::atomic<int> makers{0};
        std::vector<std::thread> threads;
        for (auto &e : errors)
            threads.emplace_back([&chain, &e, &makers] {
                bool madeIt = false;
                MyForceDirectories(Prog(chain), e, &madeIt);
                makers += madeIt;
            });
        for (auto &t : threads)
            t.join();
        for (const QString &e : errors)
            EXPECT_TRUE(e.isEmpty()) << e.toStdString();
        // Different threads may make different levels of one chain. A total of 1 therefore means
        // that the flag speaks for the last folder, z, and not for just any level made on the way.
        EXPECT_EQ(makers, 1) << "one of them made the folder";
    }
}

TEST_F(FileOpsTest, ForceDirectoriesUnderARefusedFolderReportsTheError)
{
    if (!CanRunAsNobody())
        GTEST_SKIP() << "needs root to run the helper as another user";
    // With mode 0755 the other user can enter this folder but not create anything in it, so making
    // "new" already fails with EACCES.
    const QString closed = mkdir(QStringLiteral("closed"));
    OpenPathForOthers(closed);
    ::chmod(QFile::encodeName(closed).constData(), 0755);
    EXPECT_EQ(RunAsNobody({QStringLiteral("force"), Prog(closed + QStringLiteral("/new/deeper"))}), CodeErrorText(EACCES));
}

TEST_F(FileOpsTest, OwnerOnlyFolderThatAnotherAccountMadeIsAnError)
{
    QString error;
    const QString fresh = dir_.file(QStringLiteral("work/fresh"));
    ForceOwnerOnlyFolder(Prog(fresh), error);
    EXPECT_EQ(error, QString());
    // Qt keeps the rights of each class in a hex digit of its own, for example ReadGroup 0x0040
    // and ReadOther 0x0004. The mask is therefore hexadecimal, unlike the octal 0077 of chmod, and
    // covers all rights of group and others.
    EXPECT_EQ(QFileInfo(fresh).permissions() & 0x0077, QFileDevice::Permissions());

    if (!CanRunAsNobody())
        GTEST_SKIP() << "needs root to run the helper as another user";
    // Made first by another account and open to all: the folder exists, but it cannot be closed.
    const QString theirs = mkdir(QStringLiteral("theirs"));
    OpenPathForOthers(theirs);
    ::chmod(QFile::encodeName(theirs).constData(), 0777);
    // Mode 0777 lets the other user write here, but only the owner or root may change a folder's
    // mode, hence EPERM. A folder that exists but stays open to others must not be reported as
    // success.
    EXPECT_EQ(RunAsNobody({QStringLiteral("private"), Prog(theirs)}), CodeErrorText(EPERM));
    const QString own = theirs + QStringLiteral("/own");
    // The same user succeeds one level below, because it makes and so owns that folder.
    EXPECT_EQ(RunAsNobody({QStringLiteral("private"), Prog(own)}), QString());
    EXPECT_EQ(QFileInfo(own).permissions() & 0x0077, QFileDevice::Permissions());
}

TEST_F(FileOpsTest, SymLinkTargetFollowsChainsAndReportsBrokenOnes)
{
    const QString target = dir_.write(QStringLiteral("real/file.txt"), "x");
    symlink(target, dir_.file(QStringLiteral("l1")));
    symlink(dir_.file(QStringLiteral("l1")), dir_.file(QStringLiteral("l2")));
    symlink(dir_.file(QStringLiteral("real")), dir_.file(QStringLiteral("dirlink")));
    symlink(dir_.file(QStringLiteral("nowhere")), dir_.file(QStringLiteral("dangling")));
    symlink(dir_.file(QStringLiteral("loopB")), dir_.file(QStringLiteral("loopA")));
    symlink(dir_.file(QStringLiteral("loopA")), dir_.file(QStringLiteral("loopB")));
    QString got, error;
    GetSymLinkTarget(AddPrefixFS(Prog(dir_.file(QStringLiteral("l2")))), got, error);
    // Compared with the canonical path because the temporary folder may itself lie below a link,
    // which the function would resolve as well.
    EXPECT_EQ(got, Prog(QFileInfo(target).canonicalFilePath()));
    EXPECT_TRUE(error.isEmpty());
    // Here the link is a folder in the middle of the path and the last part is a plain file; it
    // must still be resolved.
    GetSymLinkTarget(Prog(dir_.file(QStringLiteral("dirlink/file.txt"))), got, error);
    EXPECT_EQ(got, Prog(QFileInfo(target).canonicalFilePath()));
    for (const auto &[name, code] : {std::pair{"dangling", ENOENT}, std::pair{"loopA", ELOOP}}) {
        GetSymLinkTarget(Prog(dir_.file(QLatin1String(name))), got, error);
        // got still holds the target from the call before, so this also shows that a failure
        // clears it.
        EXPECT_TRUE(got.isEmpty());
        EXPECT_EQ(error, QStringLiteral("code %1: ").arg(code) + MySysErrorMessage(code)) << name;
    }
}

TEST_F(FileOpsTest, DeletionRefusesEmptyRelativeAndRootPaths)
{
    // The real delete functions run on a mapped C: and from a current
    // folder of this test: were a path let through, only the test's own
    // files would go.
    const QString keepRoot = dir_.write(QStringLiteral("C/tmp/keep.txt"), "k");
    const QString keepCurrent = dir_.write(QStringLiteral("current/relative/dir/keep.txt"), "k");
    const DrivesFromTable drives(dir_, QStringLiteral("C=@C|SYSTEM|fixed"));
    const QString savedCurrent = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.file(QStringLiteral("current"))));
    // The cases are empty and blank text, paths without a root (C:relative depends on the drive's
    // current folder), the drive's root in several spellings, the host folder that stands for C:,
    // and paths whose .. parts lead back to the root or beyond it.
    const QString cases[] = {
        QString(), QStringLiteral("   "), QStringLiteral("relative\\dir"), QStringLiteral("C:relative"),
        QStringLiteral("C:\\"), QStringLiteral("c:"), QStringLiteral("\\\\?\\C:\\"), dir_.file(QStringLiteral("C")),
        QStringLiteral("C:\\tmp\\.."), QStringLiteral("C:\\tmp\\..\\..\\.."),
    };
    for (const QString &path : cases) {
        std::atomic<bool> cancel{false};
        QString error;
        DeleteFolder(path, cancel, error);
        EXPECT_EQ(error, RefusedPathError(path)) << "DeleteFolder " << path.toStdString();
        // Deleting for good and moving to the trash must refuse with the same text; the trash is
        // no way around the check.
        SHDelete(path, false, 3, error);
        EXPECT_EQ(error, RefusedPathError(path)) << "SHDelete " << path.toStdString();
        SHDelete(path, true, 1, error);
        EXPECT_EQ(error, RefusedPathError(path)) << "SHDelete to the trash " << path.toStdString();
    }
    // The host's root is refused by the check itself; nothing is deleted to see it.
    QString error;
    EXPECT_EQ(DeletableHostPath(QStringLiteral("/"), error), QString());
    EXPECT_EQ(error, RefusedPathError(QStringLiteral("/")));
    // Set back before the test folder is cleaned up, as the current folder lies inside it.
    QDir::setCurrent(savedCurrent);
    EXPECT_TRUE(Exists(keepRoot));
    EXPECT_TRUE(Exists(keepCurrent));
}

// The one guard of every tree removal: the home folder, the program folder
// and every folder above them, and mount points, are refused; a backup's own
// folder (also one inside the program folder) is not.
TEST_F(FileOpsTest, TheRemovalGuardRefusesFoldersThatHoldTheUsersOrTheProgramsFiles)
{
    const QString savedCurPath = GV.CurPath;
    // This makes prog the program folder for the guard. The value ends in a slash, yet prog must
    // be refused with and without one.
    GV.CurPath = dir_.file(QStringLiteral("prog")) + QLatin1Char('/');
    dir_.write(QStringLiteral("prog/VarnokBackup.tid"), "catalogue");
    dir_.write(QStringLiteral("prog/backups/full-1/a.txt"), "a");
    dir_.write(QStringLiteral("backups/full-2/b.txt"), "b");
    const QString home = QDir::homePath();
    // These are host paths, handed to the guard without Prog. The home folder is also given as
    // home/../name, which is refused only if the guard resolves the path before comparing. Being
    // inside the program folder is no reason to refuse, as full-1 shows; being that folder or
    // lying above it is.
    const struct {
        QString path;
        bool refused;
    } cases[] = {
        {QString(), true},
        {QStringLiteral("relative/dir"), true},
        {QStringLiteral("/"), true},
        {QStringLiteral("/proc"), true}, // a mount point
        {home, true},
        {QFileInfo(home).absolutePath(), true},
        {home + QStringLiteral("/../") + QFileInfo(home).fileName(), true},
        {dir_.file(QStringLiteral("prog")), true},
        {dir_.file(QStringLiteral("prog/")), true},
        {dir_.path(), true}, // above the program folder
        {dir_.file(QStringLiteral("prog/backups/full-1")), false},
        {dir_.file(QStringLiteral("backups/full-2")), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(!RemovalRefusal(c.path).isEmpty(), c.refused) << c.path.toStdString();
    // the removals themselves go through it
    std::atomic<bool> cancel{false};
    QString error;
    DeleteFolder(dir_.path(), cancel, error);
    EXPECT_EQ(error, RemovalRefusal(dir_.path()));
    // RemoveFolderTree returns its error text, empty for success. The catalogue checked next shows
    // that the refusal comes before anything is deleted.
    EXPECT_EQ(RemoveFolderTree(dir_.file(QStringLiteral("prog"))), RemovalRefusal(dir_.file(QStringLiteral("prog"))));
    EXPECT_TRUE(Exists(dir_.file(QStringLiteral("prog/VarnokBackup.tid"))));
    EXPECT_EQ(RemoveFolderTree(dir_.file(QStringLiteral("prog/backups/full-1"))), QString());
    EXPECT_FALSE(Exists(dir_.file(QStringLiteral("prog/backups/full-1"))));
    GV.CurPath = savedCurPath;
}

TEST_F(FileOpsTest, DeleteFolderRemovesDeepTreesWithReadOnlyEntries)
{
    // 300 levels hold 900 files, and the /subN parts alone add 50 + 540 + 1400 = 1990 characters
    // to the path.
    const QString root = tree(QStringLiteral("deep"), 300);
    EXPECT_EQ(deleteFolder(root), QString());
    EXPECT_FALSE(Exists(root));
    EXPECT_EQ(deleteFolder(root), QString()) << "a missing folder counts as done";
}

TEST_F(FileOpsTest, DeleteFolderNeverFollowsLinksOutOfTheTree)
{
    const QString outside = dir_.write(QStringLiteral("outside/keep.txt"), "keep");
    const QString root = tree(QStringLiteral("tree"));
    // Each link would do a different harm if followed: lose a foreign folder, lose a foreign file,
    // walk in circles, or fail on a target that does not exist. Only the links themselves may go.
    symlink(dir_.file(QStringLiteral("outside")), root + QStringLiteral("/to-outside"));
    symlink(outside, root + QStringLiteral("/sub0/file-outside"));
    symlink(root, root + QStringLiteral("/sub0/sub1/loop")); // back to the top
    symlink(dir_.file(QStringLiteral("none")), root + QStringLiteral("/dangling"));
    ::chmod(QFile::encodeName(root + QStringLiteral("/sub0")).constData(), 0755);
    EXPECT_EQ(deleteFolder(root), QString());
    EXPECT_FALSE(Exists(root));
    EXPECT_EQ(dir_.read(outside), QByteArray("keep"));

    // A link given as the folder goes itself; its target stays.
    const QString link = dir_.file(QStringLiteral("folder-link"));
    symlink(dir_.file(QStringLiteral("outside")), link);
    EXPECT_EQ(deleteFolder(link), QString());
    EXPECT_FALSE(Exists(link));
    EXPECT_EQ(dir_.read(outside), QByteArray("keep"));
}

TEST_F(FileOpsTest, DeleteFolderDoesNotEnterAnotherMountedVolume)
{
    const QString root = tree(QStringLiteral("tree"), 1);
    // The mount point is inside the tree, so the walk is bound to meet it; the file written after
    // mounting lies on the other volume and must survive.
    const QString mnt = mkdir(QStringLiteral("tree/mnt"));
    if (::mount("varnok-test", QFile::encodeName(mnt).constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount here: " << strerror(errno);
    const QString inside = mnt + QStringLiteral("/on-other-volume.txt");
    QFile f(inside);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString error = deleteFolder(root);
    // A folder that serves as a mount point cannot be removed, which gives EBUSY. That one failure
    // does not end the walk: a.txt beside it is gone all the same.
    EXPECT_EQ(error, CodeErrorText(EBUSY));
    EXPECT_TRUE(Exists(inside));
    EXPECT_FALSE(Exists(root + QStringLiteral("/a.txt")));
    ::umount(QFile::encodeName(mnt).constData());
}

TEST_F(FileOpsTest, DeleteFolderAsUnprivilegedUserKeepsWhatItMayNotDelete)
{
    if (!CanRunAsNobody())
        GTEST_SKIP() << "needs root to run the helper as another user";
    // The user's own folder, with a folder of another user deep inside
    // whose file cannot be deleted.
    const QString root = tree(QStringLiteral("home/users"));
    // The parent "home" is handed over too, because removing "users" takes write permission in the
    // folder that contains it.
    GiveToNobody(dir_.file(QStringLiteral("home")));
    // Written after the hand-over, and set to root below together with its folder. Deleting a file
    // takes write permission in its folder, so the other user cannot remove held.txt.
    const QString foreign = dir_.write(QStringLiteral("home/users/sub0/foreign/held.txt"), "h");
    ::chown(QFile::encodeName(QFileInfo(foreign).absolutePath()).constData(), 0, 0);
    ::chown(QFile::encodeName(foreign).constData(), 0, 0);
    EXPECT_EQ(RunAsNobody({QStringLiteral("delete"), Prog(root)}), CodeErrorText(EACCES));
    EXPECT_TRUE(Exists(foreign));
    EXPECT_TRUE(Exists(root));
    EXPECT_FALSE(Exists(root + QStringLiteral("/a.txt")));
    // sub0 has mode 0555, so deleting sub1 inside it works only after its owner, the user running
    // the helper, has made it writable.
    EXPECT_FALSE(Exists(root + QStringLiteral("/sub0/sub1"))) << "read-only folders of the user's own are deleted";

    ::chown(QFile::encodeName(QFileInfo(foreign).absolutePath()).constData(), kNobody, kNobody);
    ::chown(QFile::encodeName(foreign).constData(), kNobody, kNobody);
    // With the foreign folder handed over, a second run finishes what the first had to leave and
    // reports no error.
    EXPECT_EQ(RunAsNobody({QStringLiteral("delete"), Prog(root)}), QString());
    EXPECT_FALSE(Exists(root));
}

TEST_F(FileOpsTest, CancelStopsTheWalkAndReportsTheFolderNotRemoved)
{
    const QString root = mkdir(QStringLiteral("flat"));
    for (int i = 0; i < 5; ++i)
        dir_.write(QStringLiteral("flat/f%1").arg(i), "x");
    std::atomic<bool> cancel{false};
    int seen = 0;
    // Called before each entry is deleted. The third call sets cancel, and that entry must already
    // stay: 5 files less the 2 deleted leaves 3.
    DeleteSettingsRef().beforeEntry = [&](const QString &) {
        if (++seen == 3)
            cancel = true;
    };
    QString error;
    DeleteFolder(Prog(root), cancel, error);
    EXPECT_EQ(QDir(root).entryList(QDir::Files).size(), 3);
    EXPECT_EQ(error, QStringLiteral("Not removed: ") + Prog(root));

    // cancel is still true from the first call and DeleteFolder does not reset it; that is up to
    // the caller.
    DeleteFolder(Prog(root), cancel, error);
    EXPECT_EQ(QDir(root).entryList(QDir::Files).size(), 3) << "cancel set at the start: nothing is done";
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(FileOpsTest, DeleteFolderOfAFileReportsItNotRemoved)
{
    const QString file = dir_.write(QStringLiteral("plain.txt"), "x");
    // Only folders are accepted here. A plain file stays and is reported, whereas SHDelete removes
    // files as well.
    EXPECT_EQ(deleteFolder(file), QStringLiteral("Not removed: ") + Prog(file));
    EXPECT_TRUE(Exists(file));
}

TEST_F(FileOpsTest, SHDeleteRemovesFilesAndTreesAndReportsMissingOnes)
{
    const QString file = dir_.write(QStringLiteral("f.txt"), "x");
    const QString outside = dir_.write(QStringLiteral("outside/keep.txt"), "keep");
    const QString root = tree(QStringLiteral("tree"));
    symlink(dir_.file(QStringLiteral("outside")), root + QStringLiteral("/link"));
    QString error;
    SHDelete(AddPrefixFS(Prog(file)), false, 3, error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(Exists(file));
    SHDelete(Prog(root) + QLatin1Char('\\'), false, 3, error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_FALSE(Exists(root));
    EXPECT_TRUE(Exists(outside));
    // Unlike DeleteFolder, which counts a missing folder as done, SHDelete reports a missing path
    // as ENOENT.
    SHDelete(Prog(file), false, 2, error);
    EXPECT_EQ(error, CodeErrorText(ENOENT));
    // With zero attempts even the error text is left alone, so a caller cannot read success from
    // it without having cleared it first.
    error = QStringLiteral("as it was");
    SHDelete(Prog(outside), false, 0, error);
    EXPECT_EQ(error, QStringLiteral("as it was"));
    EXPECT_TRUE(Exists(outside)) << "zero attempts do nothing";
}

TEST_F(FileOpsTest, SHDeleteToTheTrashMovesEntriesWithTheirRecords)
{
    // qgetenv gives a null array for a variable that is not set, so the end of the test can tell
    // "remove it" from "set it back to an empty value".
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    // Moves the trash into the test folder, so the trash of the user running the tests is not
    // touched.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.file(QStringLiteral("data"))));
    const QString trash = dir_.file(QStringLiteral("data/Trash"));
    // Two files share one name to force a clash in the trash, and the space, # and % in it have to
    // be encoded in the record.
    const QString first = dir_.write(QStringLiteral("docs/name with #%.txt"), "1");
    const QString second = dir_.write(QStringLiteral("other/name with #%.txt"), "2");
    const QString folder = tree(QStringLiteral("folder"), 2);
    QString error;
    for (const QString &path : {first, second, folder}) {
        SHDelete(Prog(path), true, 1, error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_FALSE(Exists(path));
    }
    const QString name = QStringLiteral("name with #%.txt");
    EXPECT_EQ(dir_.read(trash + QStringLiteral("/files/") + name), QByteArray("1"));
    // The order of deletion decides the names: the first file keeps its own, the second gets .2
    // after the whole name, extension included.
    EXPECT_EQ(dir_.read(trash + QStringLiteral("/files/") + name + QStringLiteral(".2")), QByteArray("2"));
    EXPECT_TRUE(QFileInfo(trash + QStringLiteral("/files/folder/sub0/a.txt")).isFile());
    const QString info = QString::fromUtf8(dir_.read(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo")));
    const QStringList lines = info.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The record ends in a line break; skipping empty parts keeps that from counting as a fourth
    // line.
    ASSERT_EQ(lines.size(), 3) << info.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("[Trash Info]"));
    // The slash is exempt from encoding, so the path keeps its separators. The next check spells
    // out the result, so it does not rest on the same Qt function.
    EXPECT_EQ(lines[1], QStringLiteral("Path=") + QString::fromLatin1(QUrl::toPercentEncoding(first, "/")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("name%20with%20%23%25.txt")));
    ASSERT_TRUE(lines[2].startsWith(QStringLiteral("DeletionDate=")));
    // 13 is the length of "DeletionDate=". The time is local and carries no zone, and 60 seconds
    // leave room for a slow run.
    const QDateTime when = QDateTime::fromString(lines[2].mid(13), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    EXPECT_LE(qAbs(when.secsTo(QDateTime::currentDateTime())), 60);

    SHDelete(Prog(first), true, 1, error);
    EXPECT_EQ(error, CodeErrorText(ENOENT));
    if (savedData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", savedData);
}

TEST_F(FileOpsTest, TheTrashOfAnotherVolumeIsThatVolumesOwn)
{
    const QString volume = mkdir(QStringLiteral("volume"));
    // Mounted before the environment is changed, so a skip here leaves nothing to put back.
    if (::mount("varnok-test", QFile::encodeName(volume).constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount here: " << strerror(errno);
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    // The home trash is on a different volume from the file. Were it used, the file would turn up
    // under data/Trash, which the last check rules out.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.file(QStringLiteral("data"))));
    const QString file = dir_.write(QStringLiteral("volume/docs/f.txt"), "f");
    QString error;
    SHDelete(Prog(file), true, 1, error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // The folder sits at the top of the volume and carries the number of the effective user, so
    // each user has a separate one.
    const QString trash = volume + QStringLiteral("/.Trash-%1").arg(::geteuid());
    EXPECT_EQ(dir_.read(trash + QStringLiteral("/files/f.txt")), QByteArray("f"));
    // In a volume's own trash the path is stored relative to the top of the volume, docs/f.txt, so
    // the record stays right wherever the volume is mounted.
    EXPECT_TRUE(QString::fromUtf8(dir_.read(trash + QStringLiteral("/info/f.txt.trashinfo")))
                    .contains(QStringLiteral("\nPath=docs/f.txt\n")));
    EXPECT_FALSE(Exists(dir_.file(QStringLiteral("data/Trash/files/f.txt"))));
    ::umount(QFile::encodeName(volume).constData());
    if (savedData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", savedData);
}
