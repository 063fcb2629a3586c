// The text rewrites of the upgrade steps, one table per form.
#include "catalogue/schema/OldStoredForms.h"
#include "catalogue/schema/UpgradeTexts.h"
#include "foundation/stored/JsonText.h"
#include "foundation/text/FormatSettings.h"
#include "foundation/text/QKError.h"
#include "foundation/text/SizeText.h"
#include "support/PythonJson.h"
#include "support/QtPrinters.h"
#include "support/TextLiterals.h"

#include <QHash>
#include <gtest/gtest.h>


// Feeds small hand-written texts in old stored layouts to the upgrade functions and compares the
// results with expected texts, in most cases character for character. Source lists, destination
// lists, settings strings and JSON settings are rewritten in one direction. Stored blocks and
// files lists are also packed and read back, so their reader and writer are checked against each
// other. Tables carry a name or an input per row, and the loop after each table runs the call and
// the comparison. The tests share no data, but the files-list test changes the user's number
// format for a while and must put it back.
TEST(UpgradeTexts, OldSourceListsLineByLine)
{
    // 1.6: after "objectType" lines; a blank list stays.
    EXPECT_EQ(InsertAfterObjectTypeLines(CrlfLines({"objectType=1", "fullpath=C:\\A"}), QStringLiteral("NeedCreateUNCPrefix=")),
              CrlfLines({"objectType=1", "NeedCreateUNCPrefix=", "fullpath=C:\\A"}));
    EXPECT_EQ(InsertAfterObjectTypeLines(QStringLiteral("  "), QStringLiteral("x=")), QStringLiteral("  "));
    // 4.2: ";" between excluded objects only.
    EXPECT_EQ(ExcludedObjectsWithBars(CrlfLines({"masks=a;b", "excludedObjects=C:\\x;C:\\y"})),
              CrlfLines({"masks=a;b", "excludedObjects=C:\\x|C:\\y"}));

    // 5.0: levels from the old flags.
    const struct {
        // Streamed into the assertion, so that a failure says which row broke.
        const char *name;
        QString in;
        // Second argument of the conversion. With it set, C:\Data\Docs\a.txt gets level 2, for the
        // folders Data and Docs. The two UNC rows set it against the prefix flag to show that the
        // flag decides there: prefix 1 gives 1000 with storePath false, and an empty prefix gives
        // 0 with storePath true.
        bool storePath;
        // One DestPathLevel line takes the place of the NeedCreateUNCPrefix and
        // NeedCreateThisFolder lines; the lines around them keep their order and spelling.
        QString out;
    } cases[] = {
        {"folder, create this folder",
         CrlfLines({"SourceData_Type=1", "accessParam=", "fullpath=C:\\Data\\Docs", "objectType=1", "ObjectAccessParam=",
                "NeedCreateUNCPrefix=0", "NeedCreateThisFolder=1", "IsInclusiveMask=1"}),
         false,
         CrlfLines({"SourceData_Type=1", "accessParam=", "fullpath=C:\\Data\\Docs", "objectType=1", "ObjectAccessParam=",
                "DestPathLevel=1", "IsInclusiveMask=1"})},
        {"folder without it", CrlfLines({"fullpath=C:\\Data", "objectType=1", "NeedCreateUNCPrefix=0", "NeedCreateThisFolder=0"}),
         false, CrlfLines({"fullpath=C:\\Data", "objectType=1", "DestPathLevel=0"})},
        {"store path: every level", CrlfLines({"fullpath=C:\\Data\\Docs\\a.txt", "objectType=2", "NeedCreateUNCPrefix=0"}), true,
         CrlfLines({"fullpath=C:\\Data\\Docs\\a.txt", "objectType=2", "DestPathLevel=2"})},
        {"store path, remote", CrlfLines({"fullpath=/home/x", "objectType=1", "NeedCreateUNCPrefix=0"}), true,
         CrlfLines({"fullpath=/home/x", "objectType=1", "DestPathLevel=1000"})},
        {"UNC with prefix", CrlfLines({"fullpath=\\\\srv\\share", "objectType=1", "NeedCreateUNCPrefix=1"}), false,
         CrlfLines({"fullpath=\\\\srv\\share", "objectType=1", "DestPathLevel=1000"})},
        {"UNC without", CrlfLines({"fullpath=\\\\srv\\share", "objectType=1", "NeedCreateUNCPrefix="}), true,
         CrlfLines({"fullpath=\\\\srv\\share", "objectType=1", "DestPathLevel=0"})},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConvertSourceData_50(c.in, c.storePath), c.out) << c.name;
}

TEST(UpgradeTexts, SourceListLayouts)
{
    // The first object carries the cases that change: type 257 (256 + 1) comes out as 1,
    // IsInclusiveMask=0 turns the mask into "-:*.tmp", and the closing bar of excludedObjects is
    // dropped. The second object has no mask lines at all, yet must still get the full set of FF
    // fields, left empty.
    const QString layout60 = CrlfLines({"SourceData_Type=1", "accessParam=", "fullpath=C:\\Data", "objectType=257",
                                    "ObjectAccessParam=", "DestPathLevel=1", "IsInclusiveMask=0", "masks=*.tmp",
                                    "excludedAttr=HS", "excludedObjects=C:\\Data\\x|", "isHidden=1", "fullpath=C:\\a.txt",
                                    "objectType=2", "ObjectAccessParam=", "DestPathLevel=0", "isHidden=0"});
    // The dashes stand on a line of their own before each object, the first included, and their
    // number is part of the compared text.
    const QString sep(40, QLatin1Char('-'));
    const QString layout61 = CrlfLines({"SourceData_Type=1", "AccessParam="}) + sep + QStringLiteral("\r\n")
                             + CrlfLines({"FullPath=C:\\Data", "ObjectType=1", "ObjectAccessParam=", "DestPathLevel=1",
                                      "FF.Masks=-:*.tmp", "FF.ExcludedAttr=HS", "FF.ExcludedObjects=C:\\Data\\x", "FF.Size=",
                                      "FF.Date=", "IsHidden=1"})
                             + sep + QStringLiteral("\r\n")
                             + CrlfLines({"FullPath=C:\\a.txt", "ObjectType=2", "ObjectAccessParam=", "DestPathLevel=0",
                                      "FF.Masks=", "FF.ExcludedAttr=", "FF.ExcludedObjects=", "FF.Size=", "FF.Date=",
                                      "IsHidden=0"});
    EXPECT_EQ(ConvertSourceData_60_to_61(layout60), layout61);
    // An FTP list has no attribute or hidden lines; "*.*" is no mask.
    EXPECT_EQ(ConvertSourceData_60_to_61(CrlfLines({"SourceData_Type=2", "accessParam=host=h", "fullpath=/d", "objectType=1",
                                                "ObjectAccessParam=", "DestPathLevel=0", "IsInclusiveMask=1", "masks=*.*",
                                                "excludedObjects="})),
              CrlfLines({"SourceData_Type=2", "AccessParam=host=h"}) + sep + QStringLiteral("\r\n")
                  + CrlfLines({"FullPath=/d", "ObjectType=1", "ObjectAccessParam=", "DestPathLevel=0", "FF.Masks=",
                           "FF.ExcludedAttr=", "FF.ExcludedObjects=", "FF.Size=", "FF.Date=", "IsHidden="}));

    // 6.6 -> 7.0: the empty-folders line, "1" for folders only.
    const QString layout66 = layout61.mid(layout61.indexOf(QLatin1String("AccessParam=")));
    // The input is the 6.1 text from its AccessParam line on, so the SourceData_Type line is not
    // part of what this step receives.
    const QString layout70 = ConvertSourceData_66_to_70(layout66);
    EXPECT_TRUE(layout70.contains(QStringLiteral("FF.Date=\r\nFF.IsEmptyFoldersEnabled=1\r\nIsHidden=1\r\n")));
    EXPECT_TRUE(layout70.contains(QStringLiteral("FF.Date=\r\nFF.IsEmptyFoldersEnabled=\r\nIsHidden=0\r\n")));
    // One AccessParam line, then twelve lines for each of the two objects: the separator, the ten
    // fields of the earlier layout and the new empty-folders line. That makes 25 line ends and
    // shows that nothing else was added or lost.
    EXPECT_EQ(layout70.count(QLatin1String("\r\n")), 1 + 2 * 12);
}

TEST(UpgradeTexts, DestinationsAndReferences)
{
    // A stray line does not hide the places after it.
    QList<int> stray;
    // Reports the unreadable lines through the second argument by zero-based index: fullpath,
    // TypePath and accessParam are 0 to 2, so "garbage" is 3.
    const auto places = ParseOldStoragePaths(CrlfLines({"fullpath=D:\\copies", "TypePath=1", "accessParam=", "garbage",
                                                    "fullpath=/backup", "TypePath=3", "accessParam=host=h#login=u"}),
                                             stray);
    // Must stop the test on a wrong size, because places[1] is read below.
    ASSERT_EQ(places.size(), 2);
    EXPECT_EQ(stray, QList<int>{3});
    // Checked on the parsed place, since the packed pairs carry only path and access parameters
    // and would not show a wrong type.
    EXPECT_EQ(places[1].typePath, 3);
    EXPECT_EQ(PackStoragePairs(places),
              CrlfLines({"FullPath=D:\\copies", "AccessParam=", "FullPath=/backup", "AccessParam=host=h#login=u"}));

    // Ids 1 and 12 moved at once: neither touches the other.
    const QHash<int, int> ids{{1, 12}, {12, 30}};
    // Replacing one id after the other would turn @1 into @12 and then into @30. Each reference is
    // looked up once by its old number instead. A rewritten line also gets the capital key and a
    // closing ";", while @7, which has no entry in the map, keeps its line exactly as it was.
    EXPECT_EQ(RepointReferences(QStringLiteral("accessParam=@1\r\naccessParam=@12\r\naccessParam=@7"),
                                QStringLiteral("accessParam"), ids),
              QStringLiteral("AccessParam=@12;\r\nAccessParam=@30;\r\naccessParam=@7"));
}

TEST(UpgradeTexts, SettingsStrings)
{
    // The position of a width in the old list becomes its pos, counted from 0, and each column
    // comes out visible: "100;50" gives pos 0 and pos 1.
    EXPECT_EQ(RepackColumnWidths(CrlfLines({"vtTasks:100;50", "vtLog:20"})),
              CrlfLines({"vtTasks:width=100;pos=0;vis=1#width=50;pos=1;vis=1", "vtLog:width=20;pos=0;vis=1"}));
    // Only the first line with the given name goes; the later vtSourceData:3 stays.
    EXPECT_EQ(RemoveColumnLayout(CrlfLines({"vtSourceData:1", "vtTasks:2", "vtSourceData:3"}), QStringLiteral("vtSourceData")),
              QStringLiteral("vtTasks:2\r\nvtSourceData:3"));

    // 25 lines: two records of nine; a separator stays.
    QStringList in;
    // Each line holds its own index, so the checks below can tell which lines were dropped.
    for (int i = 0; i < 25; ++i)
        in << QString::number(i);
    const QStringList cut = CutSynchResult(in.join(QStringLiteral("\r\n"))).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(cut.size(), 18);
    EXPECT_FALSE(cut.contains(QStringLiteral("3")));
    EXPECT_FALSE(cut.contains(QStringLiteral("13")));
    // Ten line ends are the separator plus the nine kept lines. The separator is not counted as a
    // line of the record, otherwise the cut would be shifted by one.
    EXPECT_EQ(CutSynchResult(QStringLiteral("-----\r\n") + in.mid(0, 10).join(QStringLiteral("\r\n"))).count(QLatin1String("\r\n")), 10);

    const struct {
        // Number of the command. It picks the entry in "1=HIDE#2=MINIMIZED", and it decides the
        // form: command 1 has a pause after it and the break flag, command 2 a pause before it and
        // no break flag.
        int n;
        TOldCommand c;
        // A limit that is empty or not a number ("abc") becomes -1, and a missing window state
        // becomes NORMAL.
        const char *out;
    } commands[] = {
        {1, {"run.bat", "1=HIDE#2=MINIMIZED", "30", "5", "1"},
         "NeedExecute=1#CommandLine=run.bat#Account=#LimitExecute=30#PauseAfterExecute=5#BreakIfNoExecute=1"
         "#WindowVisibilityState=HIDE"},
        {2, {"end.bat", "1=HIDE#2=MINIMIZED", "", "3", ""},
         "NeedExecute=1#PauseBeforeExecute=3#CommandLine=end.bat#Account=#LimitExecute=-1#WindowVisibilityState=MINIMIZED"},
        {2, {"x", "", "abc", "0", ""},
         "NeedExecute=1#PauseBeforeExecute=0#CommandLine=x#Account=#LimitExecute=-1#WindowVisibilityState=NORMAL"},
    };
    for (const auto &c : commands)
        EXPECT_EQ(PackOldCommand(c.n, c.c), QString::fromUtf8(c.out));

    // Without an Alg entry, Alg=3 is put in front of QuotaCount and the value "1,5" is kept as
    // written; an entry that is already there, as in the next check, is neither changed nor
    // doubled.
    EXPECT_EQ(QuotaWithAlg(QStringLiteral("DeleteOldBackups=1#QuotaCount=1,5")),
              QStringLiteral("DeleteOldBackups=1#Alg=3#QuotaCount=1,5"));
    EXPECT_EQ(QuotaWithAlg(QStringLiteral("DeleteOldBackups=1#Alg=1")), QStringLiteral("DeleteOldBackups=1#Alg=1"));
}

TEST(UpgradeTexts, JsonSettings)
{
    // In the sync rows the Replace value selects the kind: "1" gives 1, "ver" gives 2, and a
    // template such as "*_old" gives 3 and is the only one to add R_template. In the zip row an
    // empty encryption method becomes 0, and "mov" is put before the given "avi".
    const struct {
        const char *name;
        // The conditions rows show two inverted flags: "1" in the fourth value gives Exists false,
        // and "1" in the last gives Running false. Object type "0" becomes 2, while "1" and "2"
        // become 1. The ping text "5:20" splits into 5 packages and timeout 20, an empty one falls
        // back to 4 and 10, and "7" without a colon is used for both. The battery block has no old
        // value and gets fixed ones.
        QString json;
        const char *compact;
    } cases[] = {
        {"sync template", SyncRulesJSON(QStringLiteral("Replace=*_old|Delete=1|SyncCountMax=10")),
         R"({"Replace":{"Kind":3,"R_template":"*_old"},"Delete":1,"SyncCountMax":10})"},
        {"sync versions", SyncRulesJSON(QStringLiteral("Replace=ver|Delete=2|SyncCountMax=10")),
         R"({"Replace":{"Kind":2},"Delete":2,"SyncCountMax":10})"},
        {"sync replace", SyncRulesJSON(QStringLiteral("Replace=1|Delete=0|SyncCountMax=3")),
         R"({"Replace":{"Kind":1},"Delete":0,"SyncCountMax":3})"},
        {"conditions",
         ConditionsJSON({"1", "0", "C:\\flag", "1", "1", "srv", "5:20", "0", "app.exe", "0"}),
         R"({"CondFileObject":{"IsEnabled":true,"ObjectType":2,"ObjectPath":"C:\\flag","Exists":false},)"
         R"("CondHost":{"IsEnabled":true,"Host":"srv","Packages":5,"Timeout":20},)"
         R"("CondApp":{"IsEnabled":false,"App":"app.exe","Running":true},)"
         R"("CondBattery":{"IsEnabled":false,"BatteryPercentMin":30}})"},
        {"conditions, empty ping", ConditionsJSON({"", "1", "", "0", "", "", "", "", "", "1"}),
         R"({"CondFileObject":{"IsEnabled":false,"ObjectType":1,"ObjectPath":"","Exists":true},)"
         R"("CondHost":{"IsEnabled":false,"Host":"","Packages":4,"Timeout":10},)"
         R"("CondApp":{"IsEnabled":false,"App":"","Running":false},)"
         R"("CondBattery":{"IsEnabled":false,"BatteryPercentMin":30}})"},
        {"conditions, ping count alone", ConditionsJSON({"0", "2", "", "", "1", "srv", "7", "1", "app", "1"}),
         R"({"CondFileObject":{"IsEnabled":false,"ObjectType":1,"ObjectPath":"","Exists":true},)"
         R"("CondHost":{"IsEnabled":true,"Host":"srv","Packages":7,"Timeout":7},)"
         R"("CondApp":{"IsEnabled":true,"App":"app","Running":false},)"
         R"("CondBattery":{"IsEnabled":false,"BatteryPercentMin":30}})"},
        {"zip", ZipSettingsJSON({"6", "cGFzcw==", "", "1", "700", "avi", "1"}),
         R"({"CompressionLevel":6,"Password":"cGFzcw==","EncryptMethod":0,"VolumeSize":700,)"
         R"("DoNotCompressTypes":"mov,avi","CheckIntegrity":true})"},
    };
    for (const auto &c : cases) {
        // Compares keys, their order and values; parsing has already discarded spacing and line
        // breaks.
        EXPECT_EQ(TJSON::parse(JSONText(c.json)).dump(), std::string(c.compact)) << c.name;
        // Covers what the compact form hides, the layout of the text itself, with line ends evened
        // out first.
        EXPECT_EQ(PythonJsonRedump(c.json), WithLF(c.json)) << c.name;
    }
    // A Delete value that is not a number must raise an error rather than be stored as some
    // default.
    EXPECT_THROW(SyncRulesJSON(QStringLiteral("Replace=1|Delete=x|SyncCountMax=10")), QKError);
}

TEST(UpgradeTexts, OldStoredForms)
{
    // Every byte maps to a character and back, 0x98 (undefined in
    // windows-1251) included.
    QByteArray all(256, '\0');
    for (int b = 0; b < 256; ++b)
        all[b] = char(b);
    // Stored bytes may hold any value, so a byte lost here would damage an old text on its way
    // through the conversion.
    EXPECT_EQ(TextToAnsi(AnsiToText(all)), all);
    EXPECT_EQ(AnsiToText("\xc0\xe1"), QStringLiteral("Аб"));

    const QString text = QStringLiteral("Строка 1\r\nLine 2\r\n");
    // The packed form is the word "compressed", a semicolon, the length of the packed piece, "#"
    // and the piece itself.
    const QByteArray block = PackBlockForm_old(text);
    EXPECT_TRUE(block.startsWith("compressed;"));
    EXPECT_EQ(GetBlobText_old(block), text);
    // Without the "compressed;" prefix the bytes are read as windows-1251 text.
    EXPECT_EQ(GetBlobText_old(TextToAnsi(text)), text); // a plain old text
    // The length 5 matches the five bytes given, so this row gets past the length check and fails
    // in the inflating. Like the row after it, it gives an empty text and not an exception.
    EXPECT_EQ(GetBlobText_old("compressed;5#xxxxx"), QString()); // a piece that does not inflate
    EXPECT_EQ(GetBlobText_old("compressed;99#x"), QString());   // a length past the end
    EXPECT_EQ(GetBlobText_old(QByteArray()), QString());
}

namespace {

// What a files-list entry of the old list carries, one line each.
QString oldFilesOKEntries(const PMassSourceFiles &files)
{
    // Turning a list into one text lets whole lists be compared at once and makes a failure
    // readable. The time is written with up to 15 significant digits and, as arg() does without
    // %L, with a point whatever the user's format is.
    QStringList out;
    for (const TSourceFile &f : files)
        out << QStringLiteral("%1 > %2 file=%3 t=%4 size=%5 attr=%6 perm=%7 result=%8")
                   .arg(f.SourcePath, f.DestPath)
                   .arg(f.IsFile)
                   .arg(f.ModifDate, 0, 'g', 15)
                   .arg(f.Size)
                   .arg(f.Attr)
                   .arg(f.Permissions)
                   .arg(f.ResultAction);
    return out.join(QLatin1Char('\n'));
}

} // namespace

TEST(UpgradeTexts, OldFilesList)
{
    // Layout 6 with a compact record, both decimal separators, a hidden
    // file, a folder and the old "drive|" prefix.
    const QString layout6 = CrlfLines({"BackupPath=", "nFiles=4", "",
                                       "C:\\Data\\a.txt", "Data|a.txt", "45000,5", "10", "0", "",
                                       "b.txt", ":", "45000.25", "20", "1", "",
                                       "C:\\Data\\Sub", "Data|Sub|", "45001", "0", "0", "",
                                       "D|C:\\Other\\c.txt", "Other|c.txt", "45002", "30", "0", ""});
    // A record is source, place in the copy, time, size, hidden flag and an empty line. The ":" of
    // the second record means "same folders as the record before", so b.txt becomes C:\Data\b.txt
    // and Data|b.txt. A place that ends in "|" marks a folder, and the hidden flag adds 2 to the
    // attribute 32, giving 34.
    const PMassSourceFiles files = ParseFilesOK(layout6, kFilesOKLayout6);
    EXPECT_EQ(oldFilesOKEntries(files),
              QStringLiteral("C:\\Data\\a.txt > Data|a.txt file=1 t=45000.5 size=10 attr=32 perm= result=1\n"
                             "C:\\Data\\b.txt > Data|b.txt file=1 t=45000.25 size=20 attr=34 perm= result=1\n"
                             "C:\\Data\\Sub > Data|Sub| file=0 t=45001 size=0 attr=32 perm= result=1\n"
                             "C:\\Other\\c.txt > Other|c.txt file=1 t=45002 size=30 attr=32 perm= result=1"));

    // Written in the user's number format, compactly where it can be; read
    // back in both layouts to the same entries.
    const TFormatSettings savedFormats = UserFormatSettings();
    TFormatSettings comma = savedFormats;
    comma.DecimalSeparator = QLatin1Char(',');
    // The writer takes the decimal separator from this shared setting, so both texts must be
    // packed before the saved one is put back.
    SetUserFormatSettings(comma);
    PMassSourceFiles withPermissions = files;
    // Layout 7 adds a permissions line to the record; this entry has a value there and the others
    // show the "-" written for an empty one.
    withPermissions[1].Permissions = QStringLiteral("3");
    withPermissions.push_back(files[0]);
    withPermissions.back().ResultAction = 2; // not written
    const QString layout7 = PackFilesOK_old(withPermissions, kFilesOKLayout7);
    const QString written6 = PackFilesOK_old(files, kFilesOKLayout6);
    SetUserFormatSettings(savedFormats);
    // The fifth entry is missing and nFiles counts only the four written. b.txt is compact because
    // both its folders match the entry before; c.txt comes from another folder and is written in
    // full.
    EXPECT_EQ(layout7, CrlfLines({"BackupPath=", "nFiles=4", "",
                                  "C:\\Data\\a.txt", "Data|a.txt", "45000,5", "10", "0", "-", "",
                                  "b.txt", ":", "45000,25", "20", "1", "3", "",
                                  "C:\\Data\\Sub", "Data|Sub|", "45001", "0", "0", "-", "",
                                  "C:\\Other\\c.txt", "Other|c.txt", "45002", "30", "0", "-", ""}));
    // Read after the format was restored, so the comma in the times has to be understood whatever
    // the user's separator is.
    EXPECT_EQ(oldFilesOKEntries(ParseFilesOK(written6, kFilesOKLayout6)), oldFilesOKEntries(files));
    // The entry with result 2 was never written, so it has to leave the expected list too.
    withPermissions.pop_back();
    EXPECT_EQ(oldFilesOKEntries(ParseFilesOK(layout7, kFilesOKLayout7)), oldFilesOKEntries(withPermissions));

    // Remote paths are cut at "/"; a file whose place in the copy differs
    // from its folder's stays a full record.
    const PMassSourceFiles remote = ParseFilesOK(
        CrlfLines({"BackupPath=", "nFiles=2", "", "/home/u/a", "u|a", "1", "1", "0", "", "b", ":", "2", "2", "0", ""}),
        kFilesOKLayout6);
    ASSERT_EQ(remote.size(), 2u);
    EXPECT_EQ(remote[1].SourcePath, QStringLiteral("/home/u/b"));
    EXPECT_EQ(remote[1].DestPath, QStringLiteral("u|b"));
    // The source folder still matches the entry before, but the place in the copy does not. A
    // compact record would be read back as Data|b.txt and lose "Elsewhere".
    PMassSourceFiles moved = files;
    moved[1].DestPath = QStringLiteral("Elsewhere|b.txt");
    EXPECT_EQ(oldFilesOKEntries(ParseFilesOK(PackFilesOK_old(moved, kFilesOKLayout6), kFilesOKLayout6)),
              oldFilesOKEntries(moved));

    // Each text breaks one rule of the reader. A compact record in first place has no earlier
    // folder to borrow, and a size of "1.5" is refused although a time may have decimals.
    const struct {
        const char *name;
        QString text;
    } broken[] = {
        {"no count", CrlfLines({"BackupPath=", "", ""})},
        {"more records than lines", CrlfLines({"BackupPath=", "nFiles=2", "", "C:\\a", "a", "1", "1", "0", ""})},
        {"compact record first", CrlfLines({"BackupPath=", "nFiles=1", "", "a", ":", "1", "1", "0", ""})},
        {"time not a number", CrlfLines({"BackupPath=", "nFiles=1", "", "C:\\a", "a", "x", "1", "0", ""})},
        {"size not a number", CrlfLines({"BackupPath=", "nFiles=1", "", "C:\\a", "a", "1", "1.5", "0", ""})},
        {"empty", QString()},
    };
    // Any standard exception will do: what counts is that a damaged list fails as a whole instead
    // of giving back a shortened one.
    for (const auto &c : broken)
        EXPECT_THROW(ParseFilesOK(c.text, kFilesOKLayout6), std::exception) << c.name;
}
