/*
 * Checks how objects met in a destination are paired with an already scanned source list. The
 * fixture scans a source tree into files_, then runs a second scan in destination mode that is
 * given a pointer to files_; verdicts, version numbers and the IsPassed mark are written into
 * those entries, while objects without a source go to a separate list. The source scan must be
 * finished and its verdicts reset before matching begins. The remaining tests cover rule reading
 * and the version pattern, and feed entries by hand to the matcher in remote mode, with a
 * simulated folder listing.
 */
#include "foundation/files/FileTimes.h"
#include "platform/FolderListing.h"
#include "scan/DestinationMatch.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "ScanRun.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

namespace {

class DestinationScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        src_ = ProgramPath(dir_.path()) + QStringLiteral("\\src");
        dst_ = ProgramPath(dir_.path()) + QStringLiteral("\\dst");
        // Both sides get the same names, and only Sub/c.txt and report.txt differ in content and
        // size. The differences in the destination are added afterwards.
        for (const char *side : {"src", "dst"}) {
            const QString s = QString::fromLatin1(side);
            dir_.write(s + QStringLiteral("/same.txt"), "same");
            dir_.write(s + QStringLiteral("/Sub/c.txt"), s == QLatin1String("src") ? "c-new" : "c");
            dir_.write(s + QStringLiteral("/report.txt"), s == QLatin1String("src") ? "report-new" : "report");
            dir_.write(s + QStringLiteral("/ro.txt"), "ro");
            dir_.write(s + QStringLiteral("/marked.txt"), "m");
            QDir(dir_.path()).mkpath(s + QStringLiteral("/EmptyDir"));
        }
        ::chmod(QFile::encodeName(dir_.file(QStringLiteral("dst/ro.txt"))).constData(), 0444);
        // The gap between v001 and v003 is deliberate: the next number has to follow the highest
        // one and not fill the hole. orphan has a version but no source file, so it has to turn up
        // as an extra object.
        dir_.write(QStringLiteral("dst/report (v001).txt"), "1");
        dir_.write(QStringLiteral("dst/report (v003).txt"), "3");
        dir_.write(QStringLiteral("dst/orphan (v002).txt"), "o");
        dir_.write(QStringLiteral("dst/extra.txt"), "x");
        QDir(dir_.path()).mkpath(QStringLiteral("dst/Gone"));
        // Sets a fixed modification time, in seconds, that a later test expects to find again in
        // VerNum.
        const struct utimbuf t{1650000000, 1650000000};
        ::utime(QFile::encodeName(dir_.file(QStringLiteral("dst/Sub/c.txt"))).constData(), &t);

        ScanRun source;
        source.Objects << FolderObject(src_);
        // Makes EmptyDir an entry of its own in the source list; the destination scan sets the
        // same option, so the two can meet.
        source.Objects[0].FF.IsEmptyFoldersEnabled = true;
        ASSERT_EQ(source.run(), 1);
        files_ = std::move(source.Files);
        // -1 leaves an entry open for judgement. Any other value is a verdict that the matching
        // has to respect, which marked.txt puts to the test.
        for (TSourceFile &e : files_)
            if (e.IsEndNode)
                e.NeedAction = -1;
        at(QStringLiteral("marked.txt")).NeedAction = 3; // judged by the previous state already
    }

    // Finds an entry by its bare name, which is unique in this tree. ADD_FAILURE does not leave
    // the function and a reference must be bound to something, so a miss returns a static dummy
    // entry.
    TSourceFile &at(const QString &name)
    {
        for (TSourceFile &e : files_)
            if (e.SourcePath == name)
                return e;
        static TSourceFile none;
        ADD_FAILURE() << name.toStdString();
        return none;
    }

    // Takes the run from the caller, so that options such as ArchBitControl can be set before and
    // Extra or DestFilesCount read afterwards. The check is an EXPECT because ASSERT needs a
    // function that returns void.
    ScanRun &match(ScanRun &run, const QString &rules)
    {
        run.Destination = true;
        run.FilesList = &files_;
        run.SyncRules = rules;
        run.Objects << FolderObject(dst_);
        run.Objects[0].FF.IsEmptyFoldersEnabled = true;
        EXPECT_EQ(run.run(), 1);
        return run;
    }

    TestDir dir_;
    QString src_, dst_;
    PMassSourceFiles files_;
};

} // namespace

TEST_F(DestinationScan, CounterpartsChangesVersionsAndExtraObjects)
{
    ScanRun run;
    match(run, QStringLiteral(R"({"Replace":{"Kind":2},"Delete":1})"));
    // A destination scan collects no entries of its own; its results are in files_.
    EXPECT_TRUE(run.Files.empty());
    EXPECT_EQ(at(QStringLiteral("same.txt")).NeedAction, 0);
    EXPECT_TRUE(at(QStringLiteral("same.txt")).IsPassed);
    EXPECT_EQ(at(QStringLiteral("c.txt")).NeedAction, 2);
    EXPECT_EQ(at(QStringLiteral("ro.txt")).NeedAction, 2); // the read-only bit differs
    EXPECT_EQ(at(QStringLiteral("marked.txt")).NeedAction, 3);
    EXPECT_EQ(at(QStringLiteral("report.txt")).NeedAction, 2);
    // v003 is the highest version present, so 3 + 1.
    EXPECT_EQ(at(QStringLiteral("report.txt")).VerNum, 4);
    EXPECT_EQ(at(QStringLiteral("c.txt")).VerNum, 1); // no versions yet
    EXPECT_TRUE(at(QStringLiteral("EmptyDir")).IsPassed);
    EXPECT_EQ(at(QStringLiteral("EmptyDir")).NeedAction, 0);
    // Sorted because the order of a folder listing is not fixed. The leading 1 or 2 tells folders
    // from files.
    QStringList extra = run.Extra;
    std::sort(extra.begin(), extra.end());
    EXPECT_EQ(extra, QStringList({QStringLiteral("1: ") + dst_ + QStringLiteral("\\Gone"),
                                  QStringLiteral("2: ") + dst_ + QStringLiteral("\\extra.txt"),
                                  QStringLiteral("2: ") + dst_ + QStringLiteral("\\orphan (v002).txt")}));
    // Destination files met: every file but the three versioned copies.
    EXPECT_EQ(run.DestFilesCount, 6);
}

TEST_F(DestinationScan, ArchiveBitControlDatesAndKeptObjects)
{
    ScanRun run;
    run.ArchBitControl = true;
    match(run, QStringLiteral(R"({"Replace":{"Kind":3},"Delete":0})"));
    // The same read-only difference gives 2 without archive-bit control. c.txt stays changed
    // because its size differs.
    EXPECT_EQ(at(QStringLiteral("ro.txt")).NeedAction, 0);
    EXPECT_EQ(at(QStringLiteral("c.txt")).NeedAction, 2);
    // With "Kind" 3, VerNum holds the modification time of the destination file instead of a
    // counter. The conversion takes nanoseconds, hence the seconds times 1000000000.
    EXPECT_DOUBLE_EQ(at(QStringLiteral("c.txt")).VerNum, FileTime_to_DateTime(qint64(1650000000) * 1000000000));
    EXPECT_TRUE(run.Extra.isEmpty());

    // Absent rules act like "Delete" 0 here: extra objects are not listed. files_ still has the
    // verdicts of the first run, so only Extra is checked.
    ScanRun noRules;
    match(noRules, QStringLiteral("{}"));
    EXPECT_TRUE(noRules.Extra.isEmpty());
}

TEST(DestinationMatchRules, ReadingRulesAndTheVersionPattern)
{
    const TSyncRuleKinds none = ReadSyncRuleKinds(QStringLiteral("{}"));
    // -1 marks a rule that is absent, which keeps it apart from an explicit 0.
    EXPECT_EQ(none.ReplaceKind, -1);
    EXPECT_EQ(none.Delete, -1);
    const TSyncRuleKinds k = ReadSyncRuleKinds(QStringLiteral(R"({"Replace":{"Kind":3},"Delete":2})"));
    EXPECT_EQ(k.ReplaceKind, 3);
    EXPECT_EQ(k.Delete, 2);
    EXPECT_EQ(VersionPattern(QStringLiteral("report.txt")), QStringLiteral("report (v\?\?\?).txt"));
}

namespace {

// A remote folder listing as the remote workers see it.
class ListedFolder : public TDestFolderView {
public:
    explicit ListedFolder(QStringList names) : names_(std::move(names)) {}
    bool FileExists(const QString &name) override { return names_.contains(name); }
    // Uses the platform's own mask matching, so the wildcards act as they do in a real listing.
    QStringList FileNamesMatching(const QString &pattern) override
    {
        QStringList out;
        for (const QString &n : std::as_const(names_))
            if (platform::MatchesFileMask(n, pattern))
                out << n;
        return out;
    }
    // A recognisable text that differs from the empty permissions of the entries; a remote match
    // is not expected to ask for it.
    QString AccessList(const QString &) override { return QStringLiteral("never asked"); }

private:
    QStringList names_;
};

} // namespace

TEST(DestinationMatchRules, RemoteTwinComparesSizesAndReadsTheListing)
{
    PMassSourceFiles files(3);
    files[0].SourcePath = QStringLiteral("/src");
    files[0].Parent_ix = -1;
    files[1].SourcePath = QStringLiteral("a.txt");
    files[1].Parent_ix = 0;
    files[1].IsEndNode = files[1].IsFile = true;
    files[1].Size = 5;
    files[1].Attr = 1;
    files[1].NeedAction = -1;
    // Copies size, parent, flags and the open verdict, so b.txt also starts with 5 bytes.
    files[2] = files[1];
    files[2].SourcePath = QStringLiteral("b.txt");
    QStringList extra;
    TDestMatch m;
    m.FilesList = &files;
    m.Rules = ReadSyncRuleKinds(QStringLiteral(R"({"Replace":{"Kind":2},"Delete":1})"));
    m.DestRoot = QStringLiteral("/dst/");
    // Built from the source list, so the entries must be filled in first. The folder is passed
    // without its closing separator here, unlike DestRoot.
    m.Tops = DestinationTops(files, QStringLiteral("/dst"), QStringLiteral("/"));
    m.Remote = true;
    m.ExtraFiles = &extra;
    // Only "b (v007).txt" fits the pattern for b.txt. The other two versioned names are decoys
    // that must not influence its number.
    ListedFolder listing({QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("b (v007).txt"),
                          QStringLiteral("B.txt (v001).txt"), QStringLiteral("c (v002).txt")});
    auto entry = [](const QString &name, qint64 size) {
        TDestEntry e;
        e.FullPath = QStringLiteral("/dst/") + name;
        e.Name = name;
        e.Size = size;
        return e;
    };
    EXPECT_TRUE(MatchDestinationEntry(m, entry(QStringLiteral("a.txt"), 5), listing)); // attributes are not compared
    EXPECT_EQ(files[1].NeedAction, 0);
    // 6 bytes against 5 makes the file changed, and v007 in the listing makes the next version 8.
    EXPECT_TRUE(MatchDestinationEntry(m, entry(QStringLiteral("b.txt"), 6), listing));
    EXPECT_EQ(files[2].NeedAction, 2);
    EXPECT_EQ(files[2].VerNum, 8);
    // A versioned copy returns false and is not counted, yet without a source file it still joins
    // the extra objects. That leaves a.txt, b.txt and d.txt for the count of 3.
    EXPECT_FALSE(MatchDestinationEntry(m, entry(QStringLiteral("c (v002).txt"), 1), listing));
    EXPECT_TRUE(MatchDestinationEntry(m, entry(QStringLiteral("d.txt"), 1), listing));
    EXPECT_EQ(extra, QStringList({QStringLiteral("2: /dst/c (v002).txt"), QStringLiteral("2: /dst/d.txt")}));
    EXPECT_EQ(m.DestFilesCount, 3);
}
