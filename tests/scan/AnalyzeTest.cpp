/*
 * Exercises change analysis: a list of source entries is judged against a previous-state text file
 * or a scanned destination, and the verdict in NeedAction is checked, where 0 means unchanged, 1
 * new, 2 changed and 3 deleted. In the first half, HandList supplies the entries, record() and
 * prev() write the state file, and run() clears old verdicts before calling AnalyzeChanges. The
 * second half builds a real source and destination tree, scans the source and goes through
 * AnalyzeData_Sync. Deleted objects come back as entries appended to the same list, so a list that
 * is used again must first lose the entries of the earlier run.
 */
#include "foundation/files/PathChain.h"
#include "foundation/text/SizeText.h"
#include "scan/Analyze.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "ScanRun.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

namespace {

// A files list made by hand: roots with their destination, then children.
struct HandList {
    // Entries refer to their parent by position in this vector. A parent therefore has to be added
    // before its children, and nothing may be inserted in front of existing entries.
    PMassSourceFiles files;
    // Returns the index to pass as parent to add(). A root that is a file is always an end node,
    // because nothing can hang below it; a folder root becomes one only when isEnd asks for it.
    qint64 root(const QString &path, bool isFile = false, bool isEnd = false)
    {
        TSourceFile e;
        e.SourcePath = path;
        e.DestPath = QStringLiteral("data");
        e.IsFile = isFile;
        e.IsEndNode = isEnd || isFile;
        files.push_back(e);
        return qint64(files.size()) - 1;
    }
    // Only the bare name goes into SourcePath; the full path comes from following Parent_ix
    // upwards. Pass isEnd = false for a folder that will hold other entries, otherwise run() and
    // actions() treat it as an object to be judged.
    qint64 add(qint64 parent, const QString &name, bool isFile, qint64 size = 0, TDateTime date = 0, int attr = 0,
               const QString &perms = QString(), bool isEnd = true)
    {
        TSourceFile e;
        e.Parent_ix = parent;
        e.SourcePath = name;
        e.IsFile = isFile;
        e.IsEndNode = isEnd;
        e.Size = size;
        e.ModifDate = date;
        e.Attr = attr;
        e.Permissions = perms;
        files.push_back(e);
        return qint64(files.size()) - 1;
    }
    // "path=NeedAction" of every end node, in list order.
    QStringList actions(const QString &sep = QStringLiteral("\\")) const
    {
        QStringList out;
        QString p;
        for (qint64 i = 0; i < qint64(files.size()); ++i)
            if (files[size_t(i)].IsEndNode) {
                // p is overwritten for each entry. With sep "/", the entry "a.txt" below "sub"
                // below the root "/pub" gives "/pub/sub/a.txt", so sep has to fit the style of the
                // root path.
                GetPathByChain(files, i, 1, p, sep);
                out << p + QLatin1Char('=') + QString::number(files[size_t(i)].NeedAction);
            }
        return out;
    }
};

// Ten decimals of a day resolve to about 9 microseconds, fine enough to keep the sub-second
// differences the cases rely on. QString::number writes a point whatever the locale, so it is
// exchanged for the separator of the user settings: 45000.5 becomes "45000,5000000000" where that
// is a comma.
QString dateText(TDateTime d)
{
    return QString::number(d, 'f', 10).replace(QLatin1Char('.'), UserFormatSettings().DecimalSeparator);
}

// One 8-line record of a previous-state file.
QString record(bool isFile, const QString &path, TDateTime date, qint64 size, int attr = 0, const QString &perm = QStringLiteral("-"))
{
    // The order of the lines is the format: kind (1 file, 0 folder), path, a fixed text, date,
    // size, attributes, permissions, a fixed text. A path that starts with ":" is a bare name in
    // the folder of the record before it. There is no line break at the end; the caller's join
    // supplies it.
    return QStringList{isFile ? QStringLiteral("1") : QStringLiteral("0"), path, QStringLiteral("[1,7]"), dateText(date),
                       QString::number(size), QString::number(attr), perm, QStringLiteral("x")}
        .join(QStringLiteral("\r\n"));
}

// Separates the header, made of pairs of source root and destination name, from the records.
// Without this line no record is recognised.
const QString kDashes = QString(32, QLatin1Char('-'));
constexpr TDateTime kDay = 45000.5;
// TDateTime counts days, so a second is 1/86400. The cases use 0.3 and 2 of these to land on
// either side of the tolerance for dates.
constexpr TDateTime kSecond = 1.0 / 86400;

// Drives AnalyzeChanges directly. GoogleTest builds a new fixture for each test, so the folder and
// the cancel flag start fresh every time.
class Analysis : public ::testing::Test {
protected:
    // Joins header lines and whole records alike, since both are just text separated by CRLF, and
    // closes the last line too. The file name is fixed, so a second call within a test replaces
    // the earlier state.
    QString prev(const QStringList &parts)
    {
        dir_.write(QStringLiteral("prev.txt"), parts.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
        return dir_.file(QStringLiteral("prev.txt"));
    }
    // Returns the error text of the analysis, empty on success. The verdicts are left in files,
    // which may also have grown by deleted objects.
    QString run(PMassSourceFiles &files, const QString &prevFile, const QString &syncRules = QString(),
                bool archBit = false, const QString &acl = QString(), const QString &disks = QString(),
                bool writeInaccessible = false, const QStringList *unlisted = nullptr)
    {
        // -1 stands for "not judged yet". Without this reset the second pass over one list would
        // start from the verdicts of the first. Appended deleted entries are end nodes as well and
        // would be reset like source files, so a test has to remove them before it calls run()
        // again.
        for (TSourceFile &e : files)
            if (e.IsEndNode)
                e.NeedAction = -1;
        QString error;
        AnalyzeChanges(prevFile, files, acl, disks, dir_.file(QStringLiteral("inacc.txt")), writeInaccessible, archBit,
                       &cancel_, syncRules, error, unlisted);
        return error;
    }
    TestDir dir_;
    // Handed to the analysis by address. A test that sets it before the call gets a run that is
    // cancelled from the start.
    std::atomic<bool> cancel_{false};
};

} // namespace

// The judgement rules, each case one entry of a local list.
TEST_F(Analysis, LocalJudgementRules)
{
    HandList l;
    // The root takes index 0, so case i is found at files[i + 1] when the verdicts are checked.
    const qint64 r = l.root(QStringLiteral("C:\\data"));
    // The two expected values belong to the same data judged without and with archive-bit control.
    // With it, the bit 0x20 in the current attributes alone makes a file changed, which is why
    // same.txt goes from 0 to 2, while a newer date no longer counts and date.txt goes from 2 to
    // 0. Size, read-only bit and permissions count in both modes. Permissions that appear are a
    // change (newperm.txt), permissions that vanish are not (goneperm.txt).
    const struct {
        const char *name;
        qint64 size, prevSize;
        TDateTime date, prevDate;
        int attr, prevAttr;
        const char *perms, *prevPerm;
        int expected, expectedArchBit;
    } cases[] = {
        {"same.txt", 5, 5, kDay, kDay, 0x20, 0x80, "", "-", 0, 2},       // archive/normal bits only; arch bit set
        {"subsecond.txt", 5, 5, kDay + 0.3 * kSecond, kDay, 0, 0, "", "-", 0, 0},
        {"size.txt", 6, 5, kDay, kDay, 0, 0, "", "-", 2, 2},
        {"date.txt", 5, 5, kDay + 2 * kSecond, kDay, 0, 0, "", "-", 2, 0}, // dates unseen with arch-bit control
        {"readonly.txt", 5, 5, kDay, kDay, 0x01, 0, "", "-", 2, 2},
        {"newperm.txt", 5, 5, kDay, kDay, 0, 0, "[0]", "-", 2, 2},
        {"goneperm.txt", 5, 5, kDay, kDay, 0, 0, "", "[0]", 0, 0},
        {"sameperm.txt", 5, 5, kDay, kDay, 0, 0, "[0]", "[0]", 0, 0},     // ":AI(" ignored
        {"otherperm.txt", 5, 5, kDay, kDay, 0, 0, "[1]", "[0]", 2, 2},
    };
    // The texts between BEGIN ACL and END ACL are what "[0]" in a previous record points to; "[0]"
    // and "[1]" in the current entries point into the acl string below instead. So sameperm.txt
    // compares "u::rw-:(x)" with "u::rw-:AI(x)" and counts as equal, while otherperm.txt compares
    // "u::r--:(y)" with the same old text and counts as changed.
    QStringList parts{QStringLiteral("BEGIN ACL"), QStringLiteral("u::rw-:AI(x)"), QStringLiteral("END ACL"),
                      QStringLiteral("C:\\data"), QStringLiteral("data"), kDashes};
    // Entry and record are made from the same row, so no case is new and none is deleted. The list
    // keeps its length, and both passes below can use it.
    for (const auto &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        l.add(r, name, true, c.size, c.date, c.attr, QString::fromLatin1(c.perms));
        parts << record(true, QStringLiteral("C:\\data\\") + name, c.prevDate, c.prevSize, c.prevAttr, QString::fromLatin1(c.prevPerm));
    }
    const QString file = prev(parts);
    const QString acl = QStringLiteral("u::rw-:(x)\r\nu::r--:(y)");
    // One state file serves both passes; only the archive-bit flag differs.
    for (const bool archBit : {false, true}) {
        ASSERT_EQ(run(l.files, file, QString(), archBit, acl), QString());
        for (size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(l.files[i + 1].NeedAction, archBit ? cases[i].expectedArchBit : cases[i].expected)
                << cases[i].name << " archBit=" << archBit;
    }
}

// A remote list: relative records, the permission text compared as text,
// line 6 never read, new entries, deleted ones added under one parent.
TEST_F(Analysis, RemoteListWithRelativeRecordsAndDeletions)
{
    HandList l;
    const qint64 r = l.root(QStringLiteral("/pub"));
    // An inner folder, not an end node: it gets no verdict and stays out of actions(), but gives
    // the files below it their path.
    const qint64 sub = l.add(r, QStringLiteral("sub"), false, 0, 0, 0, QString(), false);
    l.add(sub, QStringLiteral("a.txt"), true, 3, kDay, 0, QStringLiteral("644"));
    l.add(sub, QStringLiteral("b.txt"), true, 3, kDay, 0, QStringLiteral("600"));
    l.add(r, QStringLiteral("new.txt"), true, 1, kDay);
    // The names with ":" continue the folder of the first record, so ":b.txt" is read as
    // /pub/sub/b.txt. Its permissions went from 644 to 600, hence the verdict 2 despite equal date
    // and size.
    const QString file = prev({QStringLiteral("/pub"), QStringLiteral("pub"), kDashes,
                               record(true, QStringLiteral("/pub/sub/a.txt"), kDay, 3, 0, QStringLiteral("644")),
                               record(true, QStringLiteral(":b.txt"), kDay, 3, 0, QStringLiteral("644")),
                               record(true, QStringLiteral(":gone1.txt"), kDay, 7, 0, QStringLiteral("644")),
                               record(true, QStringLiteral(":gone2.txt"), kDay, 8, 0, QStringLiteral("644")),
                               record(false, QStringLiteral("/pub/oldDir"), kDay, 0)});
    // Line 6 holds no number: a remote list never reads it.
    QString text = QString::fromUtf8(dir_.read(QStringLiteral("prev.txt")));
    // The pattern needs the attribute line directly before "644", so it hits the four file
    // records. The folder record has "-" there and keeps its 0.
    text.replace(QStringLiteral("\r\n0\r\n644"), QStringLiteral("\r\nnot-a-number\r\n644"));
    dir_.write(QStringLiteral("prev.txt"), text.toUtf8());

    ASSERT_EQ(run(l.files, file), QString());
    // Source entries keep their places and the deleted objects follow in the order of their
    // records.
    EXPECT_EQ(l.actions(QStringLiteral("/")),
              (QStringList{QStringLiteral("/pub/sub/a.txt=0"), QStringLiteral("/pub/sub/b.txt=2"), QStringLiteral("/pub/new.txt=1"),
                           QStringLiteral("/pub/sub/gone1.txt=3"), QStringLiteral("/pub/sub/gone2.txt=3"),
                           QStringLiteral("/pub/oldDir=3")}));
    // Root, sub, a.txt, b.txt and new.txt fill indexes 0 to 4, so the first two deleted files are
    // 5 and 6. They hang below the existing entry for sub instead of a second one made for the
    // same folder.
    EXPECT_EQ(l.files[5].Parent_ix, sub);
    EXPECT_EQ(l.files[6].Parent_ix, sub);
    EXPECT_EQ(l.files[5].Size, 7);

    // A synchronisation that does not delete leaves them out; one that does adds them.
    l.files.resize(5);
    ASSERT_EQ(run(l.files, file, QStringLiteral("{\"Delete\": 0}")), QString());
    EXPECT_EQ(l.files.size(), 5u);
    ASSERT_EQ(run(l.files, file, QStringLiteral("{\"Delete\": 1}")), QString());
    // 5 source entries plus gone1.txt, gone2.txt and oldDir. No resize is needed before this run,
    // because the one with "Delete" 0 appended nothing.
    EXPECT_EQ(l.files.size(), 8u);
}

// A folder record that is now an inner folder is not deleted; one whose
// path only occurs inside another path (not at its start) is.
TEST_F(Analysis, FolderRecordsStillHoldingContent)
{
    HandList l;
    const qint64 r = l.root(QStringLiteral("/pub"));
    const qint64 a = l.add(r, QStringLiteral("a"), false, 0, 0, 0, QString(), false);
    const qint64 b = l.add(a, QStringLiteral("b"), false, 0, 0, 0, QString(), false);
    l.add(b, QStringLiteral("c.txt"), true, 1, kDay);
    // Neither folder is an end node of the current list, so a plain lookup among the judged
    // entries would miss both. /pub/a/b is spared because the path of c.txt starts with it; no
    // current path starts with /pub/b.
    const QString file = prev({QStringLiteral("/pub"), QStringLiteral("pub"), kDashes,
                               record(false, QStringLiteral("/pub/a/b"), kDay, 0),
                               record(false, QStringLiteral("/pub/b"), kDay, 0)});
    ASSERT_EQ(run(l.files, file), QString());
    EXPECT_EQ(l.actions(QStringLiteral("/")), (QStringList{QStringLiteral("/pub/a/b/c.txt=1"), QStringLiteral("/pub/b=3")}));
}

// Without a permission block and without the dashes: no records, all new.
TEST_F(Analysis, NoBlockNoDashesMeansNoRecords)
{
    HandList l;
    const qint64 r = l.root(QStringLiteral("C:\\data"));
    l.add(r, QStringLiteral("x.txt"), true, 1, kDay);
    // The record equals the current file in date and size and would give 0 if it were read. The
    // verdict 1 shows that its lines were taken as part of the header.
    const QString file = prev({QStringLiteral("C:\\data"), QStringLiteral("data"), record(true, QStringLiteral("C:\\data\\x.txt"), kDay, 1)});
    ASSERT_EQ(run(l.files, file), QString());
    EXPECT_EQ(l.actions(), QStringList{QStringLiteral("C:\\data\\x.txt=1")});
    EXPECT_EQ(l.files.size(), 2u);
}

// Records of an unreachable disk and of folders the scan could not list are
// skipped, not deleted; without a window they go to the inaccessible-objects file.
TEST_F(Analysis, UnreachableDisksAndUnlistedFoldersAreSkipped)
{
    HandList l;
    const qint64 r = l.root(QStringLiteral("C:\\data"));
    l.add(r, QStringLiteral("x.txt"), true, 1, kDay);
    const QString d1 = record(true, QStringLiteral("D:\\other\\f.txt"), kDay, 4);
    const QString locked = record(true, QStringLiteral("C:\\data\\locked\\g.txt"), kDay, 5);
    // The order of the records matters: ":h.txt" takes its folder from d1 and so lies on D: as
    // well, while locked names its full path and leaves that folder again.
    const QString file = prev({QStringLiteral("C:\\data"), QStringLiteral("data"), QStringLiteral("D:\\other"),
                               QStringLiteral("other"), kDashes, record(true, QStringLiteral("C:\\data\\x.txt"), kDay, 1),
                               d1, record(true, QStringLiteral(":h.txt"), kDay, 6), locked});
    const QStringList unlisted{QStringLiteral("C:\\data\\locked")};
    // The disks come as one string separated by commas. The flag after it asks for the skipped
    // records to be written to inacc.txt, and unlisted names the folder whose content could not be
    // seen.
    ASSERT_EQ(run(l.files, file, QString(), false, QString(), QStringLiteral("E:\\,D:\\"), true, &unlisted), QString());
    EXPECT_EQ(l.actions(), QStringList{QStringLiteral("C:\\data\\x.txt=0")});
    // Cuts a record to its first seven lines; the eighth is not carried over to the
    // inaccessible-objects file.
    auto seven = [](const QString &rec) { return QStringList(rec.split(QStringLiteral("\r\n")).mid(0, 7)).join(QStringLiteral("\r\n")); };
    // Each skipped record has a line break before and after it, which leaves an empty line between
    // two of them. The short path ":h.txt" is copied as it was read, not expanded to its full
    // path.
    EXPECT_EQ(QString::fromUtf8(dir_.read(QStringLiteral("inacc.txt"))),
              QStringLiteral("\r\n") + seven(d1) + QStringLiteral("\r\n\r\n")
                  + seven(record(true, QStringLiteral(":h.txt"), kDay, 6)) + QStringLiteral("\r\n\r\n") + seven(locked)
                  + QStringLiteral("\r\n"));
}

// Follows two failures, a missing state file and a number that cannot be read, first as the text
// returned by AnalyzeChanges and then as the messages of the entry point.
TEST_F(Analysis, Errors)
{
    HandList l;
    const qint64 r = l.root(QStringLiteral("C:\\data"));
    l.add(r, QStringLiteral("a.txt"), true, 1, kDay);
    l.add(r, QStringLiteral("b.txt"), true, 1, kDay);
    const QString missing = dir_.file(QStringLiteral("none.txt"));
    EXPECT_EQ(run(l.files, missing), QStringLiteral("PrevFile \"%1\" not found.").arg(missing));

    // A bad number stops the reading; what was judged stays, the rest is new.
    QString bad = record(true, QStringLiteral("C:\\data\\b.txt"), kDay, 1);
    // Spoils the size line only. The leading "1" of the record has no line break before it, so the
    // pattern cannot match there.
    bad.replace(QStringLiteral("\r\n1\r\n0\r\n-"), QStringLiteral("\r\n1x\r\n0\r\n-"));
    const QString file = prev({QStringLiteral("C:\\data"), QStringLiteral("data"), kDashes,
                               record(true, QStringLiteral("C:\\data\\a.txt"), kDay, 1), bad});
    const QString error = run(l.files, file);
    // Only the start and the end of the message are fixed here. The end names the path line of the
    // record that failed, which tells the user where to look in the file.
    EXPECT_TRUE(error.startsWith(QStringLiteral("AnalyzeChanges (B-2), PrevFile=\"%1\", ").arg(file))) << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral(", line2=C:\\data\\b.txt"))) << error.toStdString();
    // a.txt was judged before the bad record and keeps its 0. b.txt was still open when reading
    // stopped, and an end node without a verdict becomes new.
    EXPECT_EQ(l.actions(), (QStringList{QStringLiteral("C:\\data\\a.txt=0"), QStringLiteral("C:\\data\\b.txt=1")}));

    // The entry point reports it and fails.
    TScanWindow wnd;
    QStringList lines;
    // Messages and process changes go into one list, so their order relative to each other is
    // checked too.
    wnd.ShowMsg = [&](int kind, int, const QString &text) { lines << QString::number(kind) + QLatin1Char('|') + text; };
    wnd.ShowProcess = [&](int which) { lines << QStringLiteral("process ") + QString::number(which); };
    QString status;
    // Reads the same file as the direct call above, so its message has to contain exactly the same
    // error text.
    EXPECT_FALSE(AnalyzeData_Backup(file, l.files, QString(), &wnd, status, &cancel_, {}, false, QString(), QString()));
    // Has to be an ASSERT: the checks below index into lines.
    ASSERT_EQ(lines.size(), 4) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("process 0"));
    EXPECT_EQ(lines[2], QStringLiteral("1|[374]Анализ изменений.."));
    EXPECT_EQ(lines[3], QStringLiteral("2|Error: AnalyzeChanges, ") + error);
}

// A cancel stops the reading: nothing judged, the entry point still succeeds.
TEST_F(Analysis, CancelStopsTheReading)
{
    HandList l;
    const qint64 r = l.root(QStringLiteral("C:\\data"));
    l.add(r, QStringLiteral("a.txt"), true, 1, kDay);
    // Read to the end, this state would give 0 for a.txt and append gone.txt with 3. Neither
    // happens once the flag is set.
    const QString file = prev({QStringLiteral("C:\\data"), QStringLiteral("data"), kDashes,
                               record(true, QStringLiteral("C:\\data\\a.txt"), kDay, 1),
                               record(true, QStringLiteral("C:\\data\\gone.txt"), kDay, 1)});
    cancel_ = true;
    QStringList progress;
    QString status;
    // With no window, the progress text goes to the callback. Cancelling is not a failure: the
    // result is true, and status is where the caller learns of it. Unread files count as new, so a
    // caller that ignores status would see a.txt as a file to copy.
    EXPECT_TRUE(AnalyzeData_Backup(file, l.files, QString(), nullptr, status, &cancel_,
                                   [&](const QString &t) { progress << t; }, false, QString(), QString()));
    EXPECT_EQ(status, QStringLiteral("[284]Операция была отменена"));
    EXPECT_EQ(l.actions(), QStringList{QStringLiteral("C:\\data\\a.txt=1")});
    EXPECT_EQ(progress, QStringList{QStringLiteral("[374]Анализ изменений..")});
}

// A synchronisation against a real local destination, with versions kept
// ("Replace.Kind" 2) and deletions ("Delete" 1).
class SyncAnalysis : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ProgramPath gives the path in the form the analysis works with, joined by backslashes,
        // while dir_ takes names relative to the temporary folder with forward slashes. Both forms
        // name the same files.
        src_ = ProgramPath(dir_.path()) + QStringLiteral("\\src");
        dst_ = ProgramPath(dir_.path()) + QStringLiteral("\\dst");
        // same.txt has equal content on both sides, report.txt differs in size (10 bytes against
        // 6) and has one kept version, and Gone/new.txt exists in the source alone. The
        // destination also holds extra.txt and Empty, which have no source.
        dir_.write(QStringLiteral("src/same.txt"), "same");
        dir_.write(QStringLiteral("src/report.txt"), "report-new");
        dir_.write(QStringLiteral("src/Gone/new.txt"), "n");
        dir_.write(QStringLiteral("dst/src/same.txt"), "same");
        dir_.write(QStringLiteral("dst/src/report.txt"), "report");
        dir_.write(QStringLiteral("dst/src/report (v002).txt"), "2");
        dir_.write(QStringLiteral("dst/src/extra.txt"), "x");
        QDir(dir_.path()).mkpath(QStringLiteral("dst/src/Gone"));
        QDir(dir_.path()).mkpath(QStringLiteral("dst/src/Empty"));
        ScanRun source;
        source.Objects << FolderObject(src_);
        // Has to be set before the scan. At this level the folder's own name is kept in the
        // destination, so the counterparts lie below dst/src and not directly in dst.
        source.Objects[0].DestPathLevel = 1;
        ASSERT_EQ(source.run(), 1);
        // Takes only the file list out of the scan; source.Objects is still needed for the packed
        // source data on the next line.
        files_ = std::move(source.Files);
        sourceData_ = PackSourceData(1, source.Objects, QString());
        dest_.FullPath = dst_;
        dest_.TypePath = ckLocal;
    }
    // An empty prevFile leads to mode "A", where the verdicts come from scanning the destination;
    // a given one leads to mode "B", which starts from the recorded state. Verdicts stay in files_
    // and messages pile up in lines_ from one call to the next.
    bool run(const QString &prevFile, const QString &rules)
    {
        TScanWindow wnd;
        wnd.ShowMsg = [&](int kind, int bold, const QString &text) {
            lines_ << QString::number(kind) + QLatin1Char('|') + QString::number(bold) + QLatin1Char('|') + text;
        };
        QString status;
        return AnalyzeData_Sync(nullptr, prevFile, sourceData_, false, files_, QString(), rules, &wnd, status, dest_, &cancel_,
                                {}, false, false, 1, QString(), QString(), dir_.file(QStringLiteral("tmp/extra.txt")),
                                false, &destCount_);
    }
    // Compares bare names, so it finds the first entry of that name in any folder. -9 lies outside
    // the verdicts in use and means that the list has no such entry.
    int actionOf(const QString &name)
    {
        for (const TSourceFile &e : files_)
            if (e.SourcePath == name)
                return e.NeedAction;
        return -9;
    }
    TestDir dir_;
    QString src_, dst_, sourceData_;
    PMassSourceFiles files_;
    TStoragePath dest_;
    QStringList lines_;
    std::atomic<bool> cancel_{false};
    qint64 destCount_ = 0;
};

TEST_F(SyncAnalysis, ModeAScansTheDestination)
{
    // The messages are printed when this fails, since the return value alone does not give the
    // reason.
    ASSERT_TRUE(run(QString(), QStringLiteral("{\"Replace\": {\"Kind\": 2}, \"Delete\": 1}"))) << lines_.join('\n').toStdString();
    EXPECT_EQ(actionOf(QStringLiteral("same.txt")), 0);
    EXPECT_EQ(actionOf(QStringLiteral("report.txt")), 2);
    EXPECT_EQ(actionOf(QStringLiteral("new.txt")), 1);
    for (const TSourceFile &e : files_) {
        if (e.SourcePath == QLatin1String("report.txt"))
            EXPECT_EQ(e.VerNum, 3);
    }
    // same.txt, report.txt and extra.txt. The versioned copy of report.txt is not counted, nor are
    // the folders.
    EXPECT_EQ(destCount_, 3);
    // "Gone" receives a copy: not an extra object, and not counted.
    const QString extra = QString::fromUtf8(dir_.read(QStringLiteral("tmp/extra.txt")));
    QStringList extraLines = extra.split(QStringLiteral("\r\n"));
    // Heading, rule, two objects and the empty piece after the last line break.
    ASSERT_EQ(extraLines.size(), 5) << extra.toStdString();
    EXPECT_EQ(extraLines[0], QStringLiteral("[702]Лишние файлы в конечной папке (будут удалены), [178]объектов: 2"));
    EXPECT_EQ(extraLines[1], QString(51, QLatin1Char('-')));
    EXPECT_EQ(extraLines[4], QString());
    // The order in which a folder is listed is not fixed, so the object lines are sorted before
    // comparing. They start with 1 for a folder and 2 for a file.
    extraLines = extraLines.mid(2, 2);
    extraLines.sort();
    EXPECT_EQ(extraLines, (QStringList{QStringLiteral("1: ") + dst_ + QStringLiteral("\\src\\Empty"),
                                       QStringLiteral("2: ") + dst_ + QStringLiteral("\\src\\extra.txt")}));
    EXPECT_TRUE(lines_.contains(QStringLiteral("0|1|[240]Сканирование конечной папки \"%1\"").arg(dst_)));
    EXPECT_TRUE(lines_.last().startsWith(QStringLiteral("0|0|[376]Анализ изменений завершен. [277]Время операции: ")));
}

TEST_F(SyncAnalysis, ModeBDeletedObjectsFallBackWhenNotInTheDestination)
{
    // The previous state knows two files gone from the source; one of them is still in the destination.
    dir_.write(QStringLiteral("dst/src/old.txt"), "o");
    QStringList parts{src_, QStringLiteral("src"), kDashes};
    QString p;
    // Records every current end node with its own date, size and attributes, so that the state by
    // itself finds no change. The verdict 2 for report.txt below can then only come from the
    // comparison with the destination.
    for (qint64 i = 0; i < qint64(files_.size()); ++i)
        if (files_[size_t(i)].IsEndNode) {
            GetPathByChain(files_, i, 1, p, QStringLiteral("\\"));
            const TSourceFile &e = files_[size_t(i)];
            parts << record(true, p, e.ModifDate, e.Size, e.Attr);
        }
    parts << record(true, src_ + QStringLiteral("\\old.txt"), kDay, 1) << record(true, src_ + QStringLiteral("\\older.txt"), kDay, 1);
    dir_.write(QStringLiteral("prev.txt"), parts.join(QStringLiteral("\r\n")).toUtf8());
    ASSERT_TRUE(run(dir_.file(QStringLiteral("prev.txt")), QStringLiteral("{\"Replace\": {\"Kind\": 2}, \"Delete\": 1}")));
    EXPECT_EQ(actionOf(QStringLiteral("old.txt")), 3);
    // The entry stays in the list, but there is nothing left to delete in the destination, so its
    // action falls back from 3 to 0.
    EXPECT_EQ(actionOf(QStringLiteral("older.txt")), 0);
    EXPECT_EQ(actionOf(QStringLiteral("report.txt")), 2);
    // The message carries the mode letter and the rules exactly as they were passed in.
    EXPECT_TRUE(lines_.contains(QStringLiteral("3|0|B,{\"Replace\": {\"Kind\": 2}, \"Delete\": 1}"))) << lines_.join('\n').toStdString();

    // Without a destination scan (mode "B", no version numbering) "Delete" 0 adds nothing.
    files_.erase(std::remove_if(files_.begin(), files_.end(), [](const TSourceFile &e) { return e.NeedAction == 3; }), files_.end());
    ASSERT_TRUE(run(dir_.file(QStringLiteral("prev.txt")), QStringLiteral("{\"Delete\": 0}")));
    EXPECT_EQ(actionOf(QStringLiteral("old.txt")), -9);
}

TEST_F(SyncAnalysis, MissingOrEmptyDestinationMakesEverythingNew)
{
    // The path is changed after SetUp, so the source list is intact and only the destination is
    // missing.
    dest_.FullPath = dst_ + QStringLiteral("\\nowhere");
    ASSERT_TRUE(run(QString(), QStringLiteral("{\"Delete\": 1}")));
    for (const TSourceFile &e : files_) {
        if (e.IsEndNode)
            EXPECT_EQ(e.NeedAction, 1);
    }
    EXPECT_TRUE(lines_.contains(QStringLiteral("1|0|[457]Конечной папки \"%1\" не существует. Она будет создана автоматически. "
                                               "[1008]Все исходные файлы будут скопированы в конечную папку.")
                                    .arg(dest_.FullPath)))
        << lines_.join('\n').toStdString();
    QDir(dir_.path()).mkpath(QStringLiteral("dst/empty"));
    dest_.FullPath = dst_ + QStringLiteral("\\empty");
    // lines_ keeps growing across runs; clearing it ties the next message to the second one.
    lines_.clear();
    ASSERT_TRUE(run(QString(), QStringLiteral("{\"Delete\": 1}")));
    EXPECT_TRUE(lines_.join('\n').contains(QStringLiteral("[206]Конечная папка \"%1\" пустая.").arg(dest_.FullPath)));
    // Neither a missing nor an empty destination has extra objects, so no list of them is written.
    EXPECT_FALSE(QFile::exists(dir_.file(QStringLiteral("tmp/extra.txt"))));
}
