/*
 * Checks the text functions for Windows and "/" paths, version marks in file names, paths built
 * from parent links, file sizes and date stamps. Tests mostly run a table of inputs and expected
 * results through a loop and print the input when a row fails. The paths in those tables are plain
 * text and need not exist; the file size and date stamp tests work on real files in a temporary
 * folder. Output arguments are often filled with a stale value first, so that a result which is
 * appended or left unset shows up. The date stamp test also changes the global GV and has to put
 * it back.
 */
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/files/FileSize.h"
#include "foundation/files/NetShares.h"
#include "foundation/files/PathChain.h"
#include "foundation/files/PathText.h"
#include "foundation/files/VersionedNames.h"
#include "foundation/text/QKError.h"
#include "platform/DriveTable.h"
#include "support/TempDir.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace {

QString q(const char *s)
{
    return QString::fromUtf8(s);
}

QStringList excluded(const QString &text, QChar separator)
{
    // The list starts with an entry that no expectation contains, so each use also checks that the
    // parser replaces old content, even for an empty text.
    QStringList list{QStringLiteral("left over")};
    ParseExcludedObjects(text, separator, list);
    return list;
}
const QString E; // an empty piece

} // namespace

TEST(PathText, UncAndSeparators)
{
    // A UNC path needs exactly two leading backslashes, a server and a share that is not empty:
    // "\\srv\" lacks the share, and a third leading backslash leaves the server empty.
    const struct {
        const char *path;
        bool unc;
    } uncs[] = {{"\\\\srv\\sh", true}, {"\\\\srv\\sh\\x", true}, {"\\\\srv\\", false}, {"\\\\srv", false},
                {"\\\\\\srv\\sh", false}, {"C:\\a\\b\\c", false}, {"", false}};
    for (const auto &c : uncs)
        EXPECT_EQ(IsUNCpath(q(c.path)), c.unc) << c.path;

    // Adding puts a backslash on only where none ends the text, and an empty text stays empty.
    // Deleting takes off one backslash, so two become one, but the root of a drive or a label and
    // a lone backslash keep theirs.
    const struct {
        const char *path, *add, *del;
    } slashes[] = {
        {"C:", "C:\\", "C:"},          {"C:\\", "C:\\", "C:\\"},     {"C:\\a\\", "C:\\a\\", "C:\\a"},
        {"<L>:\\", "<L>:\\", "<L>:\\"}, {"\\", "\\", "\\"},           {"", "", ""},
        {"a\\\\", "a\\\\", "a\\"},      {"\\\\srv\\sh\\", "\\\\srv\\sh\\", "\\\\srv\\sh"},
    };
    for (const auto &c : slashes) {
        EXPECT_EQ(AddSlesh(q(c.path)), q(c.add)) << c.path;
        EXPECT_EQ(DeleteSlesh(q(c.path)), q(c.del)) << c.path;
        // With a backslash as separator the custom form must agree with AddSlesh on the whole
        // table.
        EXPECT_EQ(AddSleshCustom(q(c.path), q("\\")), q(c.add)) << c.path;
    }
    EXPECT_EQ(AddSleshNET(q("/a")), q("/a/"));
    EXPECT_EQ(AddSleshNET(q("")), q(""));
    EXPECT_EQ(DeleteSleshNET(q("/a/")), q("/a"));
    // A lone "/" is the root and is kept, like the lone backslash above.
    EXPECT_EQ(DeleteSleshNET(q("/")), q("/"));
    EXPECT_EQ(DeleteSleshCustom(q("/a/"), q("/")), q("/a"));
    // EXPECT_THROW would check the type alone; the message matters here too, and ADD_FAILURE
    // covers a call that returns normally.
    try {
        AddSleshCustom(q("a"), q("|"));
        ADD_FAILURE() << "no assertion error";
    } catch (const EAssertionFailed &e) {
        EXPECT_EQ(e.message(), q("Slesh | incorrect!"));
    }
    EXPECT_THROW(ExtractFileNameCustom(q("a"), q("")), EAssertionFailed);
}

TEST(PathText, NamesAndExtensions)
{
    // The folder keeps its closing separator or colon, so folder plus name gives the path back:
    // "C:b" splits into "C:" and "b", and a path ending in a backslash has an empty name.
    const struct {
        const char *path, *folder, *name;
    } local[] = {{"C:\\a\\b.txt", "C:\\a\\", "b.txt"}, {"C:b", "C:", "b"}, {"b", "", "b"}, {"C:\\a\\", "C:\\a\\", ""}};
    for (const auto &c : local) {
        EXPECT_EQ(ExtractFilePathCustom(q(c.path), q("\\")), q(c.folder)) << c.path;
        EXPECT_EQ(ExtractFileNameCustom(q(c.path), q("\\")), q(c.name)) << c.path;
    }
    EXPECT_EQ(ExtractFilePathCustom(q("/d/e/f.zip"), q("/")), q("/d/e/"));
    EXPECT_EQ(ExtractFileNameCustom(q("/d/e/f.zip"), q("/")), q("f.zip"));
    EXPECT_EQ(ExtractFilePathNET(q("f.zip")), q(""));
    EXPECT_EQ(ExtractFileNameNET(q("f.zip")), q("f.zip"));

    // Only the last dot of the last path element starts an extension. The dot in "d.x\a" belongs
    // to a folder and stays, while ".profile" is all extension and leaves nothing.
    const struct {
        const char *name, *stem;
    } exts[] = {{"a.tar.gz", "a.tar"}, {"a", "a"}, {"d.x\\a", "d.x\\a"}, {".profile", ""}, {"C:\\d\\a.b", "C:\\d\\a"}};
    for (const auto &c : exts)
        EXPECT_EQ(DeleteExt(q(c.name)), q(c.stem)) << c.name;
}

TEST(PathText, LongPathPrefix)
{
    // A share path loses its two leading backslashes and gets "UNC\" after the prefix; other texts
    // just get the prefix in front, even an empty one.
    const struct {
        const char *plain, *prefixed;
    } cases[] = {
        {"C:\\x", "\\\\?\\C:\\x"},
        {"\\\\srv\\sh", "\\\\?\\UNC\\srv\\sh"},
        {"\\\\srv\\sh\\a b", "\\\\?\\UNC\\srv\\sh\\a b"},
        {"<L>:\\x", "\\\\?\\<L>:\\x"},
        {"", "\\\\?\\"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AddPrefixFS(q(c.plain)), q(c.prefixed)) << c.plain;
        EXPECT_EQ(AddPrefixFS(q(c.prefixed)), q(c.prefixed)) << c.plain; // never twice
        EXPECT_EQ(DeletePrefixFS(q(c.prefixed)), q(c.plain)) << c.plain;
    }
    // A path without the prefix passes through unchanged.
    EXPECT_EQ(DeletePrefixFS(q("C:\\x")), q("C:\\x"));
}

TEST(PathText, DrivesLabelsAndDisks)
{
    int open = 0, close = 0;
    EXPECT_TRUE(IsVolumeNamePresent(q("<BACKUP>:\\Data"), open, close));
    // Positions count from 1: "<" is character 1, the six letters fill 2 to 7 and ">" is character
    // 8.
    EXPECT_EQ(open, 1);
    EXPECT_EQ(close, 8);
    // The brackets must come in order and a colon must follow the closing one; the first text
    // breaks the order, the second has no colon.
    EXPECT_FALSE(IsVolumeNamePresent(q(">:<x")));
    EXPECT_FALSE(IsVolumeNamePresent(q("<x>\\a")));

    // A path has a label or a drive letter, never both. The letter keeps its case and must be a
    // single Latin letter before the colon, so "1:" and "ab:" have no disk. A drive's disk ends
    // with a backslash even when the path is just "C:", while a label's or a share's does not.
    const struct {
        const char *path, *label, *letter, *disk;
    } cases[] = {
        {"<BACKUP>:\\Data\\x.zip", "BACKUP", "", "<BACKUP>"},
        {"c:\\Data", "", "c", "c:\\"},
        {"C:", "", "C", "C:\\"},
        {"1:\\x", "", "", ""},
        {"ab:\\x", "", "", ""},
        {"\\\\srv\\docs\\a\\b", "", "", "\\\\srv\\docs"},
        {"\\\\srv\\docs", "", "", "\\\\srv\\docs"},
        {"\\\\srv\\", "", "", ""},
        {"relative\\x", "", "", ""},
        {"", "", "", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ExtractVolumeName(q(c.path)), q(c.label)) << c.path;
        EXPECT_EQ(ExtractDriveLetter(q(c.path)), q(c.letter)) << c.path;
        EXPECT_EQ(ExtractDisk(q(c.path)), q(c.disk)) << c.path;
    }

    const struct {
        const char *path, *computer, *share;
    } shares[] = {{"\\\\srv\\docs\\a\\b", "srv", "docs"}, {"\\\\srv\\docs", "srv", "docs"},
                  {"\\\\srv\\", "srv", ""}, {"C:\\a\\b\\c", "kept", "kept"}};
    for (const auto &c : shares) {
        // "kept" tells an untouched output from an emptied one: a path that is not UNC leaves both
        // alone, but "\\srv\" sets the share to empty. The full path is set in both cases.
        QString computer = q("kept"), share = q("kept"), full;
        CompAndShare(q(c.path), computer, share, full);
        EXPECT_EQ(computer, q(c.computer)) << c.path;
        EXPECT_EQ(share, q(c.share)) << c.path;
        EXPECT_EQ(full, q(c.path));
    }
}

TEST(PathText, SplittingAtMasksAndExpressions)
{
    // maskPos is the place of a mask character counted from 1, as in "C:\data\*.txt", where "*" is
    // character 9. The element runs from the separator or colon before it to the next separator,
    // which stays at the start of the rest. Joining the three pieces gives the path again, and net
    // selects "/" as separator.
    const struct {
        const char *path;
        bool net;
        int maskPos;
        const char *folder, *element, *rest;
    } masks[] = {
        {"C:\\data\\*.txt\\sub\\x", false, 9, "C:\\data\\", "*.txt", "\\sub\\x"},
        {"C:\\da?a\\x", false, 6, "C:\\", "da?a", "\\x"},
        {"C:*.doc", false, 3, "C:", "*.doc", ""},
        {"/home/u*/docs", true, 8, "/home/", "u*", "/docs"},
    };
    for (const auto &c : masks) {
        QString folder, element, rest;
        SeparatePathWithMask(q(c.path), folder, element, c.net, c.maskPos, rest);
        EXPECT_EQ(QStringList({folder, element, rest}), QStringList({q(c.folder), q(c.element), q(c.rest)})) << c.path;
    }
    QString before, element, rest;
    // The position of the closing bracket, 12, is passed before that of the opening one, 6; both
    // count from 1. The characters between them are not looked at as separators or masks.
    SeparatePathWithRegEx(q("C:\\d\\<^a.*$>\\x"), before, element, 12, 6, rest);
    EXPECT_EQ(QStringList({before, element, rest}), QStringList({"C:\\d\\", "<^a.*$>", "\\x"}));
}

TEST(VersionedNames, AddExtractDeleteAndTest)
{
    // Numbers are padded to three digits and longer ones are written in full. The mark goes before
    // the last extension only, and 32767 is the largest value a qint16 can carry.
    const struct {
        const char *name;
        int n;
        const char *versioned;
    } cases[] = {
        {"a.txt", 5, "a (v005).txt"}, {"a.txt", 42, "a (v042).txt"}, {"a.txt", 123, "a (v123).txt"},
        {"a.b.txt", 999, "a.b (v999).txt"}, {"a.txt", 1234, "a (v1234).txt"}, {"a.txt", 32767, "a (v32767).txt"},
    };
    for (const auto &c : cases) {
        const QString v = AddFileName_VerNum(q(c.name), qint16(c.n));
        EXPECT_EQ(v, q(c.versioned));
        // Reading, testing and deleting must each undo or recognise what adding wrote, so a change
        // to the format has to be made in all four functions.
        EXPECT_EQ(ExtractFileName_VerNum(v), c.n) << c.versioned;
        EXPECT_TRUE(IsFileName_Versioned(v)) << c.versioned;
        EXPECT_EQ(DeleteFileName_Version(v), q(c.name)) << c.versioned;
    }
    // Bracketed parts of the pattern are replaced and the rest is copied. Such a name counts as
    // versioned, but its number reads as 0, so 0 does not prove that a name has no version.
    const QString dated = AddFileName_ModifDate(q("r.tar.gz"), q("[YYYY]-[MM]-[DD] [hh]-[mm]"),
                                                EncodeDateTime(2026, 3, 5, 14, 7, 0, 0));
    EXPECT_EQ(dated, q("r.tar (v2026-03-05 14-07).gz"));
    EXPECT_TRUE(IsFileName_Versioned(dated));
    EXPECT_EQ(ExtractFileName_VerNum(dated), 0);
    EXPECT_EQ(DeleteFileName_Version(dated), q("r.tar.gz"));

    // Above 999 a version no longer meets a smaller one.
    EXPECT_NE(AddFileName_VerNum(q("a.txt"), 1234), AddFileName_VerNum(q("a.txt"), 234));

    // Deleting accepts more than testing does: "(v1x)" is no version, yet it is removed. A mark
    // with no extension after it, or with another ")" earlier in the name, is left alone. With two
    // openings the number comes from the last, 34, but deleting cuts from the first.
    const struct {
        const char *name;
        int n;
        bool versioned;
        const char *plain;
    } names[] = {
        {"a.txt", 0, false, "a.txt"},
        {"a (v1x).txt", 0, false, "a.txt"},
        {"a (vx1).txt", 0, false, "a.txt"},
        {"a (v007)", 0, false, "a (v007)"},
        {"a).b (v007).txt", 0, false, "a).b (v007).txt"},
        {"a (v12 (v34).txt", 34, true, "a.txt"},
    };
    for (const auto &c : names) {
        EXPECT_EQ(ExtractFileName_VerNum(q(c.name)), c.n) << c.name;
        EXPECT_EQ(IsFileName_Versioned(q(c.name)), c.versioned) << c.name;
        EXPECT_EQ(DeleteFileName_Version(q(c.name)), q(c.plain)) << c.name;
    }
}

namespace {

// Stand-alone element type with the members the path functions read. Parent_ix is the index of the
// parent in the same list, or -1 for a root; DestPath matters on roots, where "|" separates its
// folders.
struct Entry {
    qint64 Parent_ix;
    QString SourcePath;
    QString DestPath;
};

} // namespace

TEST(PathChain, ModesSeparatorsAndErrors)
{
    // 0 root C:\src, 1 docs, 2 a.txt; 3 root C:\ (ends with the joint), 4 x; 5 root with no sub-path, 6 y
    const std::vector<Entry> files = {
        {-1, "C:\\src", "Copies|2024"}, {0, "docs", ""}, {1, "a.txt", ""}, {-1, "C:\\", ""},
        {3, "x", ""},                   {-1, "/home/u", ""}, {5, "y", ""},
    };
    // Mode 1 starts from the root's SourcePath, mode 2 from its DestPath with each "|" turned into
    // the separator. A root that already ends with the separator gets no second one, giving
    // "C:\x", and an empty DestPath adds none, giving "x" alone.
    const struct {
        int index, mode;
        const char *sep, *path;
    } cases[] = {
        {2, 1, "\\", "C:\\src\\docs\\a.txt"},
        {2, 2, "\\", "Copies\\2024\\docs\\a.txt"},
        {2, 2, "/", "Copies/2024/docs/a.txt"},
        {0, 1, "\\", "C:\\src"},
        {0, 2, "\\", "Copies\\2024"},
        {4, 1, "\\", "C:\\x"},
        {4, 2, "\\", "x"},
        {6, 1, "/", "/home/u/y"},
    };
    for (const auto &c : cases) {
        QString path = q("stale");
        GetPathByChain(files, c.index, c.mode, path, q(c.sep));
        EXPECT_EQ(path, q(c.path)) << c.index << " mode " << c.mode;
    }

    // A list of pointers, as the scanners keep it, works the same.
    std::vector<std::unique_ptr<Entry>> owned;
    // These pointers do not own their entries. They stay valid while owned grows, because the
    // entries live on the heap and only the smart pointers move.
    std::vector<Entry *> pointers;
    for (const Entry &e : files) {
        owned.push_back(std::make_unique<Entry>(e));
        pointers.push_back(owned.back().get());
    }
    QString path;
    GetPathByChain(pointers, 2, 1, path, q("\\"));
    EXPECT_EQ(path, q("C:\\src\\docs\\a.txt"));

    // The list has seven entries, so 7 is the first index past its end.
    EXPECT_THROW(GetPathByChain(files, 7, 1, path, q("\\")), std::out_of_range);
    EXPECT_THROW(GetPathByChain(files, -1, 1, path, q("\\")), std::out_of_range);
    // Entries 0 and 1 are each other's parent; the walk must end with an exception instead of
    // running forever.
    const std::vector<Entry> circle = {{1, "a", ""}, {0, "b", ""}};
    EXPECT_THROW(GetPathByChain(circle, 0, 1, path, q("\\")), std::out_of_range);
    const std::vector<Entry> dangling = {{5, "a", ""}};
    EXPECT_THROW(GetPathByChain(dangling, 0, 1, path, q("\\")), std::out_of_range);
}

TEST(PathChain, TargetPathsRejectNamesThatLeaveTheFolder)
{
    // Joined into a path, these names would climb out of the target folder, add a level or start
    // again at another drive, label or share.
    const char *const unsafe[] = {"..", "a\\..\\..\\b", "a/b", "C:", "c:evil", "<L>:", "\\\\srv\\sh"};
    for (const char *name : unsafe) {
        const std::vector<Entry> files = {{-1, "C:\\src", "Copies"}, {0, name, ""}};
        QString path, error;
        EXPECT_FALSE(GetTargetPathByChain(files, 1, 2, path, q("\\"), error)) << name;
        // A refusal leaves no partial path behind that a caller could use by mistake, and the
        // error quotes the name.
        EXPECT_TRUE(path.isEmpty());
        EXPECT_TRUE(error.contains(q(name))) << error.toStdString();
    }
    QString path, error;
    // The root's destination is checked part by part after splitting at "|", so ".." is refused
    // there as well.
    const std::vector<Entry> badDest = {{-1, "C:\\src", "Copies|..|.."}, {0, "a", ""}};
    EXPECT_FALSE(GetTargetPathByChain(badDest, 1, 2, path, q("\\"), error));

    // Names a Linux scan can bring are fine; so is the root's full source path.
    const std::vector<Entry> fine = {{-1, "C:\\src", "Copies|2024"}, {0, "ab:c..d", ""}, {1, "...", ""}};
    EXPECT_TRUE(GetTargetPathByChain(fine, 2, 2, path, q("\\"), error)) << error.toStdString();
    EXPECT_EQ(path, q("Copies\\2024\\ab:c..d\\..."));
    // Mode 1 begins with "C:\src", which would fail as an entry name; the root's source path is
    // therefore exempt from the check.
    EXPECT_TRUE(GetTargetPathByChain(fine, 2, 1, path, q("\\"), error));
    EXPECT_EQ(path, q("C:\\src\\ab:c..d\\..."));

    // A server's name with "\": taken where asked for when every part is a
    // safe name, else refused; refused with its own reason by default.
    struct Case {
        // With the flag each part between backslashes is checked by itself. "\a" and "a\\b" have
        // an empty part, "a\C:" has a drive as a part, and "a\b/c" contains the real separator.
        const char *name;
        bool taken;
    } const backslash[] = {{"a\\b.txt", true}, {"a\\..\\b", false}, {"\\a", false}, {"a\\\\b", false},
                           {"a\\C:", false},   {"a\\b/c", false}};
    for (const Case &c : backslash) {
        const std::vector<Entry> files = {{-1, "/src", "Copies"}, {0, c.name, ""}};
        EXPECT_EQ(GetTargetPathByChain(files, 1, 1, path, q("/"), error, true), c.taken) << c.name;
        if (c.taken) {
            EXPECT_EQ(path, q("/src/") + q(c.name));
        }
        EXPECT_FALSE(GetTargetPathByChain(files, 1, 1, path, q("/"), error)) << c.name;
        // Only a name that the flag would have let through gets this reason; the others are
        // refused for what is wrong with them in either case.
        EXPECT_EQ(error.startsWith(q("[10052]")), c.taken) << error.toStdString();
    }
}

TEST(PathText, ParseExcludedObjectsKeepsSeparatorsInsideRegularExpressions)
{
    const QChar bar = QLatin1Char('|');
    EXPECT_EQ(excluded(QStringLiteral("1:a|<x|y>|2:b"), bar), QStringList({"1:a", "<x|y>", "2:b"}));
    // Empty pieces at the start and in the middle are kept, but a closing separator adds none, so
    // four pieces come out and not five.
    EXPECT_EQ(excluded(QStringLiteral("|a||b|"), bar), QStringList({E, "a", E, "b"}));
    EXPECT_EQ(excluded(QString(), bar), QStringList());
}

TEST(FileSize, MyGetFileSizeOfFilesOnly)
{
    TestDir dir;
    const QString file = dir.write(QStringLiteral("five.bin"), "12345");
    const QString windowsForm = platform::FromHostPath(file);
    // An empty path would make the size checks below say nothing about the file, so the test stops
    // here.
    ASSERT_FALSE(windowsForm.isEmpty());
    EXPECT_EQ(MyGetFileSize(windowsForm), 5);
    EXPECT_EQ(MyGetFileSize(QStringLiteral("\\\\?\\") + windowsForm), 5);
    // A folder gives -1 just as a missing file does.
    EXPECT_EQ(MyGetFileSize(platform::FromHostPath(dir.path())), -1);
    EXPECT_EQ(MyGetFileSize(windowsForm + QStringLiteral(".missing")), -1);
}

TEST(VersionedNames, LDateTimeFull)
{
    TestDir dir;
    // Sends the error lines to a file the test can read back. GV is global, so the name is cleared
    // at the end; otherwise later tests would keep writing to this folder.
    GV.TraceLogFileName = dir.file(QStringLiteral("trace.log"));
    EXPECT_EQ(LDateTimeFull(EncodeDateTime(2026, 3, 5, 7, 4, 9)), QStringLiteral("05032026-070409"));
    // Day and month have two digits but the year is not padded: 25, 11 and 987 give "2511987".
    EXPECT_EQ(LDateTimeFull(EncodeDateTime(987, 11, 25, 23, 0, 0)), QStringLiteral("2511987-230000"));
    EXPECT_EQ(LDateTimeFull(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("00000-000000"));
    // Date and time are converted separately. The day number is out of range and gives zeros,
    // while the fraction 0.5 is still noon, so "120000" survives.
    EXPECT_EQ(LDateTimeFull(1e9 + 0.5), QStringLiteral("00000-120000"));
    const QByteArray trace = dir.read(QStringLiteral("trace.log"));
    EXPECT_TRUE(trace.contains("<<< Error. LDateTimeFull(1), dtmDateTime=nan"));
    // (1) marks a failed date and (2) a failed time, so a NaN leaves both lines.
    EXPECT_TRUE(trace.contains("<<< Error. LDateTimeFull(2), dtmDateTime=nan"));
    EXPECT_TRUE(trace.contains("<<< Error. LDateTimeFull(1), dtmDateTime=1000000000.5"));
    GV.TraceLogFileName.clear();
}
