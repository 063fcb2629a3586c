// Destination sub-paths of sources, the system objects left out of whole
// drives.
#include "foundation/stored/DestPaths.h"
#include "foundation/stored/ExcludedObjects.h"
#include "platform/DriveTable.h"
#include "foundation/text/QKError.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

// Checks the clearing of the root's marks and the sub-path made from what is left. Level counts
// the folders kept from the right end.
TEST(DestPaths, RootMarkersAndSubPathsAtEachLevel)
{
    // A local path loses its drive colon, the brackets of a marker, or the two leading
    // backslashes, and a closing backslash as well. A remote path loses its first character
    // whatever it is, which is why "ftp:/host/dir" becomes "tp/host/dir".
    struct Clear {
        bool remote;
        const char *path;
        const char *cleared;
    } clears[] = {
        {false, "C:\\Data\\Docs\\", "C\\Data\\Docs"}, {false, "\\\\srv\\share\\d", "srv\\share\\d"},
        {false, "<BACKUP>:\\x\\y", "BACKUP\\x\\y"},  {true, "/backup/site", "backup/site"},
        {true, "ftp:/host/dir", "tp/host/dir"},
    };
    for (const Clear &c : clears)
        EXPECT_EQ(ClearSourcePath_Left(c.remote, QString::fromUtf8(c.path)), QString::fromUtf8(c.cleared)) << c.path;

    // Parts are joined by "|" and trimmed, as " Docs " shows. The file name comes on top of the
    // level: level 1 of C:\Data\Docs\a.txt gives "Docs|a.txt", level 0 just "a.txt". A level
    // deeper than the path gives the whole path, so 7 and 1000 agree for three parts.
    struct Case {
        bool remote;
        const char *path;
        bool withFileName;
        int level;
        const char *sub;
    } cases[] = {
        {false, "C:\\Data\\Docs", false, 1, "Docs"},
        {false, "C:\\Data\\Docs\\", false, 2, "Data|Docs"},
        {false, "C:\\Data\\Docs", false, 1000, "C|Data|Docs"},
        {false, "C:\\Data\\Docs", false, 7, "C|Data|Docs"},
        {false, "C:\\Data\\Docs\\a.txt", true, 1, "Docs|a.txt"},
        {false, "C:\\Data\\Docs\\a.txt", true, 0, "a.txt"},
        {false, "C:\\Data\\Docs", false, 0, ""},
        {false, "\\\\srv\\share\\ Docs ", false, 1000, "srv|share|Docs"},
        {false, "<BACKUP>:\\x\\y", false, 1000, "BACKUP|x|y"},
        {true, "/backup/site", false, 1000, "backup|site"},
        {true, "/backup/site/", false, 1, "site"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Calc_DestPath(c.remote, QString::fromUtf8(c.path), c.withFileName, c.level), QString::fromUtf8(c.sub))
            << c.path << " " << c.level;
}

// Candidates grow from the last folder towards the root. The drive or server is not offered for
// local paths, and a file's own name is left out. The backslash in "<a\d+>" belongs to the
// expression, so it must not split the part in two.
TEST(DestPaths, CandidateLevelsKeepRegularExpressionsWhole)
{
    struct Case {
        bool remote;
        const char *path;
        bool isFile;
        QStringList levels;
    } cases[] = {
        {false, "C:\\Data\\Docs", false, {"Docs", "Data\\Docs"}},
        {false, "C:\\Data\\Docs\\a.txt", true, {"Docs", "Data\\Docs"}},
        {false, "C:\\", false, {}},
        {false, "<BACKUP>:\\x\\y\\", false, {"y", "x\\y"}},
        {false, "\\\\srv\\share\\d", false, {"d", "share\\d"}},
        {false, "C:\\Data\\<a\\d+>\\x", false, {"x", "<a\\d+>\\x", "Data\\<a\\d+>\\x"}},
        {false, "C:\\<p\\w>\\<q\\d>", false, {"<q\\d>", "<p\\w>\\<q\\d>"}},
        {true, "/backup/site", false, {"site", "backup/site"}},
        {true, "/backup/site/f.txt", true, {"site", "backup/site"}},
    };
    for (const Case &c : cases) {
        // The old entry shows that the list is replaced, not added to.
        QStringList list{"stale"};
        Calc_DestPathLevels(c.remote, QString::fromUtf8(c.path), c.isFile, &list);
        EXPECT_EQ(list, c.levels) << c.path;
    }
    EXPECT_THROW(Calc_DestPathLevels(false, QStringLiteral("C:\\x"), false, nullptr), QKError);
}

// The choice is "none", the candidate levels, then "full". The old selection is looked up by its
// text first, then kept by its index if that still points at a candidate, and otherwise falls back
// to 0.
TEST(DestPaths, TheLevelChoiceCarriesItsSelectionOver)
{
    const QString none = QStringLiteral("none"), full = QStringLiteral("full");
    // For C:\Docs the old index 2, "Data\Docs", has no equal text, and in the new list 2 would
    // mean "full". Taking it over would change the choice silently, so the result is 0. "full" at
    // 3 is found by its text and moves to 2.
    const QStringList before{none, "Docs", "Data\\Docs", full};
    struct Case {
        const char *path;
        QStringList current;
        int index;
        // The old state counts just for a drive root, which stays enabled or disabled as it was.
        // Texts with no folder to choose from, such as "C" or "\\srv", disable the choice and
        // select 0.
        bool enabled;
        QStringList items;
        int selected;
        bool nowEnabled;
    } cases[] = {
        {"C", before, 2, true, {none, full}, 0, false},
        {"C:\\Data\\Docs", {}, -1, false, {none, "Docs", "Data\\Docs", full}, 0, true},
        {"C:\\Other\\Docs", before, 1, true, {none, "Docs", "Other\\Docs", full}, 1, true},  // by text
        {"C:\\Other\\Docs", before, 2, true, {none, "Docs", "Other\\Docs", full}, 2, true},  // by index
        {"C:\\Docs", before, 2, true, {none, "Docs", full}, 0, true},                        // index past the candidates
        {"C:\\Docs", before, 3, true, {none, "Docs", full}, 2, true},                        // "full" by text
        {"C:\\", before, 3, true, {none, full}, 1, true},                                     // a drive root keeps its state
        {"C:\\", before, 0, false, {none, full}, 0, false},
        {"\\\\srv", before, 3, true, {none, full}, 0, false},
    };
    for (const Case &c : cases) {
        const TDestPathLevelChoice got =
            Calc_DestPathLevels_SetComboBox(false, QString::fromUtf8(c.path), false, none, full, c.current, c.index, c.enabled);
        EXPECT_EQ(got.Items, c.items) << c.path;
        EXPECT_EQ(got.ItemIndex, c.selected) << c.path << " " << c.index;
        EXPECT_EQ(got.Enabled, c.nowEnabled) << c.path;
    }
}

// A single folder gets level 0, so its content lands straight in the destination. With two or more
// each gets level 1 and keeps its own name, which keeps their contents apart. The result counts
// folders and folder links; files do not count.
TEST(DestPaths, SyncTasksKeepOneFolderFlatAndSeveralByName)
{
    auto object = [](quint8 type) {
        TSourceData o;
        o.ObjectType = type;
        // The function sets 0 or 1, so a 5 left over marks an object it did not touch.
        o.DestPathLevel = 5;
        return o;
    };
    TMassSourceData one{object(otFolder), object(otFile), object(otFileLink)};
    EXPECT_EQ(SetDestPathLevel_forSync(one), 1);
    EXPECT_EQ(one[0].DestPathLevel, 0);
    EXPECT_EQ(one[1].DestPathLevel, 5);
    EXPECT_EQ(one[2].DestPathLevel, 5);
    TMassSourceData two{object(otFolder), object(otFolderLink)};
    EXPECT_EQ(SetDestPathLevel_forSync(two), 2);
    EXPECT_EQ(two[0].DestPathLevel, 1);
    EXPECT_EQ(two[1].DestPathLevel, 1);
}

// Known system objects are added for the root of a drive or share if they exist there with the
// right kind. Type 1 stands for a folder and 2 for a file.
TEST(ExcludedObjects, OnlyAtDriveAndShareRootsAndOnlyOnce)
{
    TestDir dir;
    QDir().mkpath(dir.file(QStringLiteral("d/$RECYCLE.BIN")));
    QDir().mkpath(dir.file(QStringLiteral("d/MSOCache")));
    // A system folder's name below the root; asking for D:\data must not pick it up.
    QDir().mkpath(dir.file(QStringLiteral("d/data/Windows")));
    dir.write(QStringLiteral("d/pagefile.sys"), "x");
    QDir().mkpath(dir.file(QStringLiteral("d/hiberfil.sys"))); // a folder of a file's name
    // The drive and the share lead to the same folder, so both kinds of root are checked against
    // the same objects.
    qputenv("VARNOK_DRIVES", QStringLiteral("D=%1").arg(dir.file(QStringLiteral("d"))).toUtf8());
    qputenv("VARNOK_SHARES", QStringLiteral("\\\\srv\\docs=%1").arg(dir.file(QStringLiteral("d"))).toUtf8());
    // The drive mappings have to be read again after the variable changes, here and once more at
    // the end, or later tests would see this drive.
    platform::RefreshDriveMappings();

    // Twelve objects are known, but three exist here in the right kind, and those are the ones
    // listed below.
    ASSERT_EQ(IntellectExcludedObjects().size(), 12u);
    QString list;
    AddIntellectExcludedObjects(QStringLiteral("D:\\data"), list);
    EXPECT_EQ(list, QString());
    AddIntellectExcludedObjects(QStringLiteral("D:"), list);
    EXPECT_EQ(list, QStringLiteral("1:$RECYCLE.BIN|1:MSOCache|2:pagefile.sys"));
    AddIntellectExcludedObjects(QStringLiteral("D:\\"), list); // again: nothing grows
    EXPECT_EQ(list, QStringLiteral("1:$RECYCLE.BIN|1:MSOCache|2:pagefile.sys"));

    QString shareList = QStringLiteral("2:pagefile.sys|1:Temp");
    AddIntellectExcludedObjects(QStringLiteral("\\\\srv\\docs"), shareList);
    // What was in the list keeps its place, even "Temp", which this folder does not have. Missing
    // objects are appended, and pagefile.sys is not doubled.
    EXPECT_EQ(shareList, QStringLiteral("2:pagefile.sys|1:Temp|1:$RECYCLE.BIN|1:MSOCache"));
    QString deeper;
    AddIntellectExcludedObjects(QStringLiteral("\\\\srv\\docs\\data"), deeper);
    EXPECT_EQ(deeper, QString());

    qunsetenv("VARNOK_DRIVES");
    qunsetenv("VARNOK_SHARES");
    platform::RefreshDriveMappings();
}
