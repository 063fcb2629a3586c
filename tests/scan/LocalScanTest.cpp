/*
 * Runs the local folder scan against real files in a temporary folder and checks the entries,
 * totals, hash and reports it gives back. Tests create files by host path, while the scan takes
 * and returns program paths with backslashes, built by p and ps; in the expected lists a trailing
 * asterisk marks an end node, a file or a kept empty folder. ScanRun carries the settings in and
 * the results out, so a fresh one is used per scan. The disk test changes the environment, drive
 * mappings and scan timings for the whole process and resets them at its end. The last two tests
 * cover where reports go: the window's thread, or the service's progress and status text.
 */
#include "catalogue/stores/Params.h"
#include "foundation/files/AccessLists.h"
#include "foundation/service/ServiceProtocol.h"
#include "foundation/service/SharedBuffers.h"
#include "foundation/text/TextLines.h"
#include "platform/DriveTable.h"
#include "scan/LocalUtils.h"
#include "support/ServiceLinkFixture.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "ScanRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utime.h>

namespace {

// Sets access and modification time alike. The ASSERT ends only this helper, so the calling test
// goes on after a failure. Call it after the content is written, since writing moves the time
// again.
void setMTime(const QString &hostPath, time_t t)
{
    const struct utimbuf times{t, t};
    ASSERT_EQ(::utime(QFile::encodeName(hostPath).constData(), &times), 0);
}

// Creates a symbolic link at "at". The target isn't checked, which is what lets a test make a
// broken link.
void link(const QString &target, const QString &at)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
}

class LocalScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Turns the host's folder into the form the scan expects. An empty answer means it has no
        // program path, and the fatal check then keeps the test body from running.
        root_ = ProgramPath(dir_.path());
        ASSERT_FALSE(root_.isEmpty());
    }
    // An empty name gives the root itself, without a trailing backslash.
    QString p(const QString &rel) const { return rel.isEmpty() ? root_ : root_ + QLatin1Char('\\') + rel; }
    QStringList ps(const QStringList &rels) const
    {
        QStringList out;
        for (const QString &r : rels)
            out << p(r);
        return out;
    }
    TestDir dir_;
    QString root_;
};

} // namespace

TEST_F(LocalScan, TreeOrderFiltersPrunedChainsAndSummary)
{
    dir_.write(QStringLiteral("src/a.txt"), "aaaa");
    dir_.write(QStringLiteral("src/b.doc"), "bb");
    dir_.write(QStringLiteral("src/Sub/c.txt"), "c");
    dir_.write(QStringLiteral("src/Sub/Deep/x.doc"), "x"); // filtered out: Deep goes with it
    dir_.write(QStringLiteral("src/Temp/t.txt"), "t");     // excluded folder
    dir_.write(QStringLiteral("src/.hid/h.txt"), "h");     // hidden folder with excluded attributes
    QDir(dir_.path()).mkpath(QStringLiteral("src/Empty"));

    ScanRun run;
    run.Objects << FolderObject(p(QStringLiteral("src")), QStringLiteral("*.txt"), QStringLiteral("1:Temp"));
    run.Objects[0].FF.ExcludedAttr = QStringLiteral("faHidden");
    // One level of the source path is kept for the destination, so the root's DestPath is just
    // "src".
    run.Objects[0].DestPathLevel = 1;
    ASSERT_EQ(run.run(), 1);
    QStringList got = run.paths();
    // The root has to stay first, so sorting starts behind it. The comparison is case-sensitive
    // and puts src\Sub before src\a.txt.
    std::sort(got.begin() + 1, got.end()); // the host's listing order within a folder is its own
    EXPECT_EQ(got, ps({QStringLiteral("src"), QStringLiteral("src\\Sub"), QStringLiteral("src\\Sub\\c.txt*"),
                       QStringLiteral("src\\a.txt*")}));
    EXPECT_EQ(run.Files[0].DestPath, QStringLiteral("src"));
    EXPECT_EQ(run.FilesCount, 2);
    // Four bytes of a.txt and one of c.txt.
    EXPECT_EQ(run.TotalSize, 5);
    EXPECT_EQ(run.Hash.size(), 32);
    const QString text = run.allText();
    EXPECT_TRUE(run.Lines.first().startsWith(QStringLiteral("0|1|[77]")));
    EXPECT_TRUE(text.contains(QStringLiteral("[243]")));
    EXPECT_TRUE(text.contains(QStringLiteral("[88]")));
    EXPECT_GE(run.ProcessReports, 1);

    // Empty folders kept as leaves when allowed; no subfolders with "-1".
    ScanRun empties;
    // No file matches this mask, yet only Empty is kept. A folder whose files were all filtered
    // out, such as Sub, doesn't count as empty.
    empties.Objects << FolderObject(p(QStringLiteral("src")), QStringLiteral("*.none"));
    empties.Objects[0].FF.IsEmptyFoldersEnabled = true;
    empties.run();
    EXPECT_EQ(empties.paths(), ps({QStringLiteral("src"), QStringLiteral("src\\Empty*")}));
    ScanRun flat;
    flat.Objects << FolderObject(p(QStringLiteral("src")), QString(), QStringLiteral("-1"));
    flat.run();
    // a.txt and b.doc lie directly in src; nothing below it is counted.
    EXPECT_EQ(flat.FilesCount, 2);
}

TEST_F(LocalScan, MissingAndEmptySourceFoldersAndFileObjects)
{
    QDir(dir_.path()).mkpath(QStringLiteral("empty"));
    dir_.write(QStringLiteral("one/f.bin"), "12345");
    TSourceData file;
    file.FullPath = p(QStringLiteral("one\\f.bin"));
    file.ObjectType = otFile;
    TSourceData missingFile = file;
    missingFile.FullPath = p(QStringLiteral("one\\gone.bin"));

    ScanRun run;
    // Two of the four objects don't exist, and the run still returns 1 because the others could be
    // scanned. 2 is the answer when nothing was listed, as the last run of this test shows.
    run.Objects << FolderObject(p(QStringLiteral("missing"))) << FolderObject(p(QStringLiteral("empty"))) << file
                << missingFile;
    run.Objects[1].FF.IsEmptyFoldersEnabled = true;
    ASSERT_EQ(run.run(), 1);
    EXPECT_EQ(run.paths(), QStringList({p(QStringLiteral("empty*")), p(QStringLiteral("one\\f.bin*"))}));
    // Only f.bin counts. The kept empty folder is an entry but not a file.
    EXPECT_EQ(run.FilesCount, 1);
    EXPECT_EQ(run.TotalSize, 5);
    const QString text = run.allText();
    // A missing folder is reported with code 3, a missing file with code 2 further down.
    EXPECT_TRUE(text.contains(QStringLiteral("1|0|Warning: code 3: ")));
    EXPECT_TRUE(text.contains(QStringLiteral("[78]Папка \"") + p(QStringLiteral("missing")) + QStringLiteral("\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("Warning: code 2: ")));
    EXPECT_TRUE(text.contains(QStringLiteral("[84]Файл \"") + p(QStringLiteral("one\\gone.bin"))));
    // A missing folder gets no summary of its own: one "[95]" line for the empty folder only.
    EXPECT_EQ(run.Lines.filter(QStringLiteral("[95]")).size(), 1);
    // Missing objects are reported but not handed back here; Unlisted is for folders that exist
    // and couldn't be read.
    EXPECT_TRUE(run.Unlisted.isEmpty());

    // A folder that cannot be listed for another reason is reported and handed back.
    if (::geteuid() != 0) {
        // Run only for ordinary users, because root can read a folder whatever its mode. The mode
        // is set back to 0700 afterwards, as its owner couldn't empty a folder with mode 0.
        dir_.write(QStringLiteral("locked/x.txt"), "x");
        ::chmod(QFile::encodeName(dir_.file(QStringLiteral("locked"))).constData(), 0);
        ScanRun locked;
        locked.Objects << FolderObject(p(QStringLiteral("locked")));
        EXPECT_EQ(locked.run(), 2);
        EXPECT_TRUE(locked.allText().contains(QStringLiteral("1|0|Warning: code 5: ")));
        EXPECT_EQ(locked.Unlisted, QStringList{p(QStringLiteral("locked"))});
        ::chmod(QFile::encodeName(dir_.file(QStringLiteral("locked"))).constData(), 0700);
    }

    ScanRun deleting;
    deleting.Objects << FolderObject(p(QStringLiteral("empty")));
    deleting.Objects[0].FF.IsEmptyFoldersEnabled = true;
    // With deletion on, the empty folder isn't kept as an entry even though empty folders are
    // enabled. The result is still 1, since the folder was found and listed.
    deleting.DeleteSettings = QStringLiteral("1");
    EXPECT_EQ(deleting.run(), 1);
    EXPECT_TRUE(deleting.Files.empty());

    ScanRun none;
    none.Objects << FolderObject(p(QStringLiteral("missing")));
    EXPECT_EQ(none.run(), 2);
    EXPECT_TRUE(none.Lines.last().startsWith(QStringLiteral("2|0|[244]")));
}

TEST_F(LocalScan, LinksIgnoredFollowedUnresolvableOrBackIntoThePath)
{
    dir_.write(QStringLiteral("target/t.txt"), "t");
    dir_.write(QStringLiteral("src/a.txt"), "a");
    // One link to a folder outside src, one to nothing, and one back to src itself. Following the
    // last would go on without end as src\loop\loop and so forth.
    link(dir_.file(QStringLiteral("target")), dir_.file(QStringLiteral("src/junction")));
    link(dir_.file(QStringLiteral("nowhere")), dir_.file(QStringLiteral("src/broken")));
    link(dir_.file(QStringLiteral("src")), dir_.file(QStringLiteral("src/loop")));

    ScanRun ignored;
    ignored.Objects << FolderObject(p(QStringLiteral("src")));
    ignored.run();
    // With following off, even the link that works leaves no entry.
    EXPECT_EQ(ignored.paths(), ps({QStringLiteral("src"), QStringLiteral("src\\a.txt*")}));

    ScanRun followed;
    followed.FollowLinks = true;
    followed.Objects << FolderObject(p(QStringLiteral("src")));
    ASSERT_EQ(followed.run(), 1);
    QStringList got = followed.paths();
    std::sort(got.begin(), got.end());
    // The followed link appears as an ordinary folder under its own name, with the target's file
    // below it. The other two are missing here and reported by name instead.
    EXPECT_EQ(got, ps({QStringLiteral("src"), QStringLiteral("src\\a.txt*"), QStringLiteral("src\\junction"),
                       QStringLiteral("src\\junction\\t.txt*")}));
    const QString text = followed.allText();
    EXPECT_TRUE(text.contains(QStringLiteral("[553]Символическая ссылка \"") + p(QStringLiteral("src\\broken"))));
    EXPECT_TRUE(text.contains(QStringLiteral("[553]Символическая ссылка \"") + p(QStringLiteral("src\\loop"))));
}

TEST_F(LocalScan, ExpressionAndMaskPathsExpandToExistingFolders)
{
    // Makes four years more than the expression accepts: 2008, 2009, 2025 and 2026 must be left
    // out.
    for (int y = 2008; y <= 2026; ++y)
        dir_.write(QStringLiteral("years/%1/data/f.txt").arg(y), "y");
    dir_.write(QStringLiteral("years/2015x/data/f.txt"), "y"); // the expression's own "$" holds
    QDir(dir_.path()).mkpath(QStringLiteral("years/2012-nodata"));
    dir_.write(QStringLiteral("m/alpha/f.txt"), "1");
    dir_.write(QStringLiteral("m/beta/f.txt"), "1");
    dir_.write(QStringLiteral("m/gamma.txt"), "1"); // a file: never a candidate
    dir_.write(QStringLiteral("after/f.txt"), "1");

    ScanRun run;
    // The part between the angle brackets is a regular expression for one folder name, and the
    // path goes on behind it. 1[0-9] gives 2010 to 2019 and 2[0-4] gives 2020 to 2024, so 15
    // folders, each followed by \data. The second object uses a plain mask.
    run.Objects << FolderObject(p(QStringLiteral("years\\<^20(1[0-9]|2[0-4])$>\\data")))
                << FolderObject(p(QStringLiteral("m\\*"))) << FolderObject(p(QStringLiteral("after")));
    ASSERT_EQ(run.run(), 1);
    QStringList roots;
    // Entries with parent -1 are the scanned objects themselves; files and folders below them are
    // skipped.
    for (const TSourceFile &e : run.Files)
        if (e.Parent_ix == -1)
            roots << e.SourcePath;
    QStringList expected{p(QStringLiteral("after"))};
    QStringList years;
    for (int y = 2010; y <= 2024; ++y)
        years << p(QStringLiteral("years\\%1\\data").arg(y));
    QStringList masked{p(QStringLiteral("m\\alpha")), p(QStringLiteral("m\\beta"))};
    // Expanded objects come after the objects that followed the replaced one.
    ASSERT_EQ(roots.size(), 1 + years.size() + masked.size());
    EXPECT_EQ(roots.first(), expected.first());
    // One plain object, 15 years and 2 masked folders make 18 roots. The groups have a fixed
    // order, but within a group the host's listing order decides, so each group is cut out and
    // sorted on its own.
    QStringList expandedYears = roots.mid(1, years.size());
    std::sort(expandedYears.begin(), expandedYears.end());
    EXPECT_EQ(expandedYears, years);
    QStringList expandedMasked = roots.mid(1 + years.size());
    std::sort(expandedMasked.begin(), expandedMasked.end());
    EXPECT_EQ(expandedMasked, masked);
}

TEST_F(LocalScan, SystemFolderIsRefusedInAnyLetterCase)
{
    // Varies the case and the trailing backslash, neither of which may get a path past the check.
    for (const QString &path : {QStringLiteral("c:\\Documents and Settings"), QStringLiteral("C:\\DOCUMENTS AND SETTINGS\\"),
                                QStringLiteral("C:\\USR\\"), QStringLiteral("c:\\usr")}) {
        ScanRun run;
        run.Objects << FolderObject(path);
        // The refused folder is the only object, so the run ends with 2 as it does when nothing
        // was listed.
        EXPECT_EQ(run.run(), 2) << path.toStdString(); // nothing else was listed
        EXPECT_TRUE(run.allText().contains(QStringLiteral("1|0|Warning: [503]"))) << path.toStdString();
        EXPECT_TRUE(run.Files.empty());
    }
}

TEST_F(LocalScan, MaxDateKeepsTheNewestFileWithItsFolders)
{
    const time_t base = 1700000000;
    // write returns the host path, so the file exists with its content before its time is set.
    setMTime(dir_.write(QStringLiteral("src/old.txt"), "o"), base);
    setMTime(dir_.write(QStringLiteral("src/A/B/new1.txt"), "newest"), base + 500);
    setMTime(dir_.write(QStringLiteral("src/A/mid.txt"), "m"), base + 100);
    ScanRun run;
    run.Objects << FolderObject(p(QStringLiteral("src")));
    // Keeps just the file with the latest modification time. new1.txt at base + 500 wins over
    // mid.txt at + 100 and old.txt at base.
    run.Objects[0].FF.Date = QStringLiteral("modif;maxdate");
    run.Objects[0].FF.IsEmptyFoldersEnabled = true;
    ASSERT_EQ(run.run(), 1);
    // A single chain of folders leads to the file, so the order is fixed and no sorting is needed.
    // The parents stay because the file needs them.
    EXPECT_EQ(run.paths(), ps({QStringLiteral("src"), QStringLiteral("src\\A"), QStringLiteral("src\\A\\B"),
                               QStringLiteral("src\\A\\B\\new1.txt*")}));
    EXPECT_EQ(run.FilesCount, 1);
    // The length of "newest".
    EXPECT_EQ(run.TotalSize, 6);
}

TEST_F(LocalScan, HashFollowsContentTimesAndAccessLists)
{
    const QString f = dir_.write(QStringLiteral("src/a.txt"), "a");
    dir_.write(QStringLiteral("src/S/b.txt"), "b");
    // Scans src with a fresh ScanRun and returns its hash. With acl set the access lists are read
    // as well and enter the hash; their text is handed out only when a pointer is given.
    auto hashOf = [&](bool acl, QString *aclText = nullptr) {
        ScanRun run;
        run.NeedCopyNTFS = acl;
        run.Objects << FolderObject(p(QStringLiteral("src")));
        run.run();
        if (aclText)
            *aclText = run.ACLText;
        return run.Hash;
    };
    const QString h1 = hashOf(false);
    // The hash has to repeat for an untouched tree, or the differences checked below would prove
    // nothing.
    EXPECT_EQ(hashOf(false), h1);
    // Content and size stay the same, so the time alone has to change the hash.
    setMTime(f, 1600000000);
    const QString h2 = hashOf(false);
    EXPECT_NE(h2, h1);

    QString aclText;
    const QString withAcl = hashOf(true, &aclText);
    EXPECT_FALSE(aclText.isEmpty());
    // Leaves read and write to the owner and nothing to group and others. SetACL returns an empty
    // text on success.
    ASSERT_EQ(SetACL(p(QStringLiteral("src\\a.txt")), QStringLiteral("u::rw-,g::---,o::---")), QString());
    EXPECT_NE(hashOf(true), withAcl);

    // Not asked, destination or cancelled: no hash.
    ScanRun notAsked;
    // Hash goes in as well as out: text already in it comes back unchanged, which is how a caller
    // goes without one.
    notAsked.Hash = QStringLiteral("x");
    notAsked.Objects << FolderObject(p(QStringLiteral("src")));
    notAsked.run();
    EXPECT_EQ(notAsked.Hash, QStringLiteral("x"));
    ScanRun cancelled;
    cancelled.Objects << FolderObject(p(QStringLiteral("src")));
    // Cancels from within the first reported line, while the scan is under way. The hash then ends
    // up empty, so a partial scan can't pass for a complete one.
    cancelled.OnLine = [&](const QString &) { cancelled.Cancel = true; };
    cancelled.run();
    EXPECT_EQ(cancelled.Hash, QString());
    EXPECT_TRUE(cancelled.Lines.last().contains(QStringLiteral("[284]")));
}

TEST_F(LocalScan, VanishedDiskIsAwaitedAndAnObjectOnItReportedUnreachable)
{
    dir_.write(QStringLiteral("usb/one/a.txt"), "a");
    dir_.write(QStringLiteral("usb/one/sub/s.txt"), "s");
    dir_.write(QStringLiteral("usb/two/b.txt"), "b");
    dir_.write(QStringLiteral("local/c.txt"), "c");
    const QString usb = dir_.file(QStringLiteral("usb")), away = dir_.file(QStringLiteral("usb-away"));
    // A null result means the variable wasn't set at all, which differs from an empty value. The
    // end of the test relies on this to choose between removing and restoring it.
    const QByteArray saved = qgetenv("VARNOK_DRIVES");
    qputenv("VARNOK_DRIVES", ("D=" + usb + "|STICK|removable").toUtf8());
    // Needed after each change of the variable for the drive table to take it up.
    platform::RefreshDriveMappings();
    QString error;
    // Gives a missing disk two seconds to return. The pauses set next are shortened to
    // milliseconds so that the wait stays the longest part.
    SetParam(QStringLiteral("nWaitSeconds_AppearDisk"), QStringLiteral("2"), error);
    ScanTimings().BeforeWaitDiskMs = 10;
    ScanTimings().WaitDiskPollMs = 20;
    const QString sub = QStringLiteral("D:\\one\\sub");

    // Removed while the first object is walked, never back.
    ScanTimings().BeforeListing = [&](const QString &folder) {
        // Renaming the folder behind D: stands in for pulling out the disk. It happens just before
        // one\sub is listed, so D:\one and a.txt have already been read.
        if (folder == sub)
            QDir().rename(usb, away);
    };
    ScanRun gone;
    gone.Objects << FolderObject(QStringLiteral("D:\\one")) << FolderObject(QStringLiteral("D:\\two"))
                 << FolderObject(p(QStringLiteral("local")));
    ASSERT_EQ(gone.run(), 1);
    const QString text = gone.allText();
    const qsizetype w1 = text.indexOf(QStringLiteral("1|0|Warning: [p2] [1145]Диск \"D:\\\""));
    const qsizetype w2 = text.indexOf(QStringLiteral("1|0|Warning: [1146]Ожидание появления диска в течение 2 секунд"));
    const qsizetype w3 = text.indexOf(QStringLiteral("2|0|Error: [1148]Диск \"D:\\\" не появился"));
    const qsizetype w4 = text.indexOf(QStringLiteral("1|0|Warning: [1106]Диск \"D:\\\" недоступен."));
    // The order tells the course of events: disk lost, wait announced, wait given up, then the
    // next object on that disk found unreachable. A text that is missing gives -1 and breaks the
    // chain.
    EXPECT_TRUE(w1 >= 0 && w1 < w2 && w2 < w3 && w3 < w4) << text.toStdString();
    EXPECT_EQ(gone.Inaccessible, QStringLiteral("D:\\"));
    // The scan goes on with the local folder after giving up on D:. What was read before the loss
    // stays, without sub.
    EXPECT_EQ(gone.paths(), QStringList({QStringLiteral("D:\\one"), QStringLiteral("D:\\one\\a.txt*"),
                                         p(QStringLiteral("local")), p(QStringLiteral("local\\c.txt*"))}));
    // sub is handed back because its listing was cut off; D:\two isn't, as it is covered by
    // Inaccessible.
    EXPECT_EQ(gone.Unlisted, QStringList{sub});

    // Put back in time: the folder is listed again.
    QDir().rename(away, usb);
    std::thread restorer;
    bool removed = false;
    // Replaces the first hook, which would take the disk away again. The folder is listed a second
    // time after the disk returns, so the flag limits the removal to the first call.
    ScanTimings().BeforeListing = [&](const QString &folder) {
        if (folder != sub || removed)
            return;
        removed = true;
        QDir().rename(usb, away);
        restorer = std::thread([&] {
            // 300 ms is long enough for the loss to be noticed and well within the two-second
            // wait.
            QThread::msleep(300);
            QDir().rename(away, usb);
        });
    };
    ScanRun back;
    back.Objects << FolderObject(QStringLiteral("D:\\one"));
    ASSERT_EQ(back.run(), 1);
    // The thread exists only if the hook ran. It has to be joined before it is destroyed, because
    // destroying a joinable std::thread ends the process.
    if (restorer.joinable())
        restorer.join();
    EXPECT_TRUE(back.allText().contains(QStringLiteral("0|0|[1147]Диск \"D:\\\" снова доступен.")));
    QStringList got = back.paths();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, QStringList({QStringLiteral("D:\\one"), QStringLiteral("D:\\one\\a.txt*"), sub,
                                sub + QStringLiteral("\\s.txt*")}));
    EXPECT_TRUE(back.Unlisted.isEmpty());

    // Also drops the hook, which refers to local variables of this test and must not outlive it.
    ScanTimings() = TScanTimings();
    if (saved.isNull())
        qunsetenv("VARNOK_DRIVES");
    else
        qputenv("VARNOK_DRIVES", saved);
    platform::RefreshDriveMappings();
}

TEST_F(LocalScan, WindowReportsRunOnTheWindowThreadAndAreWaitedFor)
{
    dir_.write(QStringLiteral("src/a.txt"), "a");
    // Created here, so it belongs to the test's thread; reports from the worker must arrive on
    // this one.
    QObject window;
    TScanWindow wnd;
    wnd.Window = &window;
    QStringList lines;
    bool allOnWindowThread = true;
    // Handlers write to plain local variables without a lock. That holds because they run on the
    // window's thread and the results are read after the worker is joined.
    wnd.ShowMsg = [&](int, int, const QString &text) {
        allOnWindowThread = allOnWindowThread && QThread::currentThread() == window.thread();
        lines << text;
    };
    wnd.ShowProcess = [&](int) { allOnWindowThread = allOnWindowThread && QThread::currentThread() == window.thread(); };
    PMassSourceFiles files;
    QString acl, status, hash, inaccessible;
    qint64 count = 0, destCount = 0, total = 0;
    std::atomic<bool> cancel{false}, finished{false};
    QStringList extra;
    const QString source = PackSourceData(1, {FolderObject(p(QStringLiteral("src")))}, QString());
    std::thread worker([&] {
        ScanSourceData(nullptr, source, false, false, nullptr, QString(), QString(), QString(), QString(), &wnd, files,
                       acl, &count, &destCount, &cancel, status, &total, TScanProgress(), false, false, hash,
                       inaccessible, &extra);
        finished = true;
    });
    // Keeps handling events while the worker scans. Joining at once would block the thread that
    // has to carry out the worker's reports, so the loop runs until the scan has returned.
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_TRUE(allOnWindowThread);
    EXPECT_EQ(count, 1);
    // Also shows that reports were delivered by the time the scan returned, since no events are
    // handled after the loop.
    EXPECT_FALSE(lines.filter(QStringLiteral("[88]")).isEmpty());
}

namespace {
using ServiceScan = ServiceLinkFixture;
}

TEST_F(ServiceScan, ServiceModeReportsThroughProgressAndStatusLineFour)
{
    const QString root = ProgramPath(dir_.path());
    // More than 999 files, so that the count in the status text is long enough for a thousands
    // separator.
    for (int i = 0; i < 1200; ++i)
        dir_.write(QStringLiteral("src/f%1.txt").arg(i), "12");
    ScanRun run;
    // Without a window nothing goes to Lines; the same reports are read from Progress and from the
    // shared status text.
    run.Gui = false;
    run.Objects << FolderObject(root + QStringLiteral("\\src")) << FolderObject(root + QStringLiteral("\\missing"));
    ASSERT_EQ(run.run(), 1);
    EXPECT_TRUE(run.Lines.isEmpty());
    EXPECT_EQ(run.FilesCount, 1200);
    // Looks for exactly one report per folder, however many files it holds.
    EXPECT_EQ(run.Progress.filter(QStringLiteral("[405]Папка \"") + root + QStringLiteral("\\src\"")).size(), 1);
    EXPECT_TRUE(run.Progress.filter(QStringLiteral("Warning: code 3: ")).size() == 1);
    const QStringList status = SplitTextLines(service().text(QStringLiteral("BSThread_file_")));
    // Fatal, because the next lines index the list at this position.
    ASSERT_GT(status.size(), BSLine::ProgressText);
    EXPECT_TRUE(status[BSLine::ProgressText].startsWith(QStringLiteral("[95]Объем данных: ")));
    const QString line = status[BSLine::ProgressText];
    // Skips the label itself, which is 13 characters long: 5 for "[226]", 6 for the word, then
    // colon and space.
    const QString count = line.mid(line.indexOf(QStringLiteral("[226]файлов: ")) + 13);
    // Removing what isn't a digit makes the check independent of the separator: "1,200" and "1
    // 200" both become 1200.
    EXPECT_EQ(QString(count).remove(QRegularExpression(QStringLiteral("[^0-9]"))), QStringLiteral("1200"))
        << line.toStdString();
}
