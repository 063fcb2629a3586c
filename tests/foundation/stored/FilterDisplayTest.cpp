// Filter displays in both languages, the size and date conditions taken
// apart, masks between memo and list, encrypted-file names, quota texts.
#include "foundation/stored/EncryptedFiles.h"
#include "foundation/stored/FilterDisplay.h"
#include "foundation/stored/QuotaText.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/QKError.h"
#include "support/DisplayLanguage.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <gtest/gtest.h>

namespace {

// The first five fields go to GetFF_st in this order and the last two hold the complete text
// expected for them. Rows are filled by position, so a field moved here silently shifts every row
// of the table.
struct FilterCase {
    const char *masks, *excludedObjects, *excludedAttr, *size, *date;
    const char *ru, *en;
};

// Filled parts are joined by a semicolon and two spaces, in the order masks, excluded objects,
// attributes, size, date, as the last row shows. A wholly empty filter reads "*.*", but an unknown
// date kind such as "modif;sometime" gives an empty text. The unit TB has no name here, so "= 1
// TB" ends with the space after the 1.
const FilterCase kFilters[] = {
    {"", "", "", "", "", "*.*", "*.*"},
    {"-:*.tmp;*.bak", "", "", "", "", "Маски: кроме *.tmp; *.bak", "Masks: except *.tmp; *.bak"},
    {"*.doc;*.xls", "", "", "", "", "Маски: *.doc; *.xls", "Masks: *.doc; *.xls"},
    {"@", "", "", "", "", "Маски: *.txt; *.odt", "Masks: *.txt; *.odt"},
    {"<^a.*;b$>", "", "", "", "", "Маски: ^a.*; b$", "Masks: ^a.*; b$"},
    {"", "-1", "", "", "", "Без подпапок", "Without subfolders"},
    {"", "1:Temp|2:pagefile.sys|1:<a|b>", "", "", "", "Подпапки/файлы: кроме Temp; pagefile.sys; <a|b>",
     "Subfolders/files: except Temp; pagefile.sys; <a|b>"},
    {"", "", "faReadOnly;faSysFile", "", "", "Атрибуты: кроме \"Только чтение, Системные\"",
     "Attributes: except \"Read-only, System\""},
    {"", "", "", "> 100 MB", "", "Размер > 100 Mб", "Size > 100 MB"},
    {"", "", "", "<= 5 B", "", "Размер <= 5 байт", "Size <= 5 bytes"},
    {"", "", "", "= 1 TB", "", "Размер = 1 ", "Size = 1 "},
    {"", "", "", "", "modif;age:< 7 D", "Файлы, у которых возраст < 7 дней", "Files whose age is < 7 day(s)"},
    {"", "", "", "", "create;age:>= 12 H", "Файлы, у которых возраст >= 12 часов", "Files whose age is >= 12 hours"},
    {"", "", "", "", "create;maxdate", "Один файл, у которого максимальная дата", "One file with the latest date"},
    {"", "", "", "", "modif;date:> 45292", "Файлы, у которых дата > 01.01.2024", "Files whose date is > 01.01.2024"},
    {"", "", "", "", "modif;sometime", "", ""},
    {"*.a", "-1", "faHidden", "< 2 GB", "modif;maxdate",
     "Маски: *.a;  Без подпапок;  Атрибуты: кроме \"Скрытые\";  Размер < 2 Гб;  Один файл, у которого максимальная дата",
     "Masks: *.a;  Without subfolders;  Attributes: except \"Hidden\";  Size < 2 GB;  One file with the latest date"},
};

// The test parameter is the language code. The masks source is global state, so it is set before
// each test and taken away afterwards, or it would reach the tests that follow.
class FilterDisplay : public ::testing::TestWithParam<const char *> {
protected:
    // The mask "@" stands for this list: its row in the table expects "*.txt; *.odt".
    void SetUp() override { SetGlobalMasksSource([] { return QStringLiteral("*.txt;*.odt"); }); }
    void TearDown() override { SetGlobalMasksSource({}); }
    FixedFormats formats_;
};

} // namespace

TEST_P(FilterDisplay, EveryPartInTheLanguage)
{
    const QString lang = QString::fromLatin1(GetParam());
    // A named local lives until the end of the test; an unnamed temporary would be gone before the
    // loop starts.
    DisplayLanguage language(lang);
    for (const FilterCase &c : kFilters) {
        // The table holds Cyrillic text, so it must be decoded as UTF-8. Any parameter other than
        // "ru" picks the English column.
        const QString expected = QString::fromUtf8(lang == QLatin1String("ru") ? c.ru : c.en);
        // The test name tells only the language, so a failure also prints the five inputs to
        // identify the row.
        EXPECT_EQ(GetFF_st(QString::fromUtf8(c.masks), QString::fromUtf8(c.excludedObjects),
                           QString::fromUtf8(c.excludedAttr), QString::fromUtf8(c.size), QString::fromUtf8(c.date)),
                  expected)
            << c.masks << " | " << c.excludedObjects << " | " << c.excludedAttr << " | " << c.size << " | " << c.date;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, FilterDisplay, ::testing::Values("ru", "en"));

TEST(FilterTexts, DayThatIsNoWholeNumberRaises)
{
    // The table shows day 45292 as 01.01.2024; with a fraction added the same condition must raise
    // instead of being rounded or cut.
    EXPECT_THROW(GetFF_st({}, {}, {}, {}, QStringLiteral("modif;date:> 45292.5")), EConversionFailed);
}

TEST(FilterTexts, SourceListCarriesTheDisplayOfEachObject)
{
    TSourceData filtered;
    filtered.FullPath = QStringLiteral("C:\\data");
    filtered.FF.Masks = QStringLiteral("*.a");
    filtered.FF.Size = QStringLiteral("> 1 KB");
    TSourceData plain;
    plain.FullPath = QStringLiteral("C:\\other");
    QString access;
    TMassSourceData objects;
    int kind = 0;
    // FF_st is not filled in above, so the texts checked below must come from packing the objects
    // and parsing them again.
    ParseSourceData(PackSourceData(ckLocal, {filtered, plain}, QString()), access, objects, kind);
    // Stops the test here on a wrong count, because the next lines index both entries.
    ASSERT_EQ(objects.size(), 2);
    EXPECT_EQ(objects[0].FF_st, QStringLiteral("[116]Маски: *.a;  [173]Размер > 1 [251]Кб")); // no language loaded
    EXPECT_EQ(objects[1].FF_st, QStringLiteral("*.*"));
}

TEST(FilterConditions, SizeAndDateTakenApart)
{
    QString op, value, unit;
    ParseSize(QStringLiteral("<= 100 MB"), op, value, unit);
    EXPECT_EQ(QStringList({op, value, unit}), QStringList({"<=", "100", "MB"}));
    // A single word is taken as the unit, not the value. The three variables still hold "<=",
    // "100" and "MB" from the call before, so this also shows that operator and value are cleared.
    ParseSize(QStringLiteral("MB"), op, value, unit);
    EXPECT_EQ(QStringList({op, value, unit}), QStringList({"", "", "MB"}));
    ParseSize(QString(), op, value, unit);
    EXPECT_EQ(QStringList({op, value, unit}), QStringList({"", "", ""}));

    struct DateCase {
        const char *text;
        bool modif;
        const char *kind, *op, *value, *unit;
    };
    // The first word alone decides modif, so "modif;later" still gives true although its kind is
    // unknown and stays empty. An empty text gives false.
    const DateCase dates[] = {
        {"modif;age:< 7 D", true, "age", "<", "7", "D"},
        {"create;date:>= 45292", false, "date", ">=", "45292", ""},
        {"create;maxdate", false, "maxdate", "", "", ""},
        {"modif;later", true, "", "", "", ""},
        {"", false, "", "", "", ""},
    };
    for (const DateCase &d : dates) {
        // Both outputs start with values no row expects, so a ParseDate that left them untouched
        // would fail.
        bool modif = !d.modif;
        QString kind = QStringLiteral("x");
        // The operator, value and unit carry over from the row before: the maxdate row must clear
        // the ">=" and "45292" left by its predecessor.
        ParseDate(QString::fromLatin1(d.text), modif, kind, op, value, unit);
        EXPECT_EQ(modif, d.modif) << d.text;
        EXPECT_EQ(QStringList({kind, op, value, unit}), QStringList({d.kind, d.op, d.value, d.unit})) << d.text;
    }
}

TEST(MaskMemo, BlankLinesAndAllFilesLeftOut)
{
    // Kept lines are joined by a bare semicolon and not trimmed, so " *.x " keeps its spaces. The
    // semicolon inside "<a;b>" stays as it is.
    EXPECT_EQ(GetMaskStr({"*.doc", "  ", "*.*", "", " *.x ", "<a;b>"}), QStringLiteral("*.doc; *.x ;<a;b>"));
    EXPECT_EQ(GetMaskStr({"*.*"}), QString());

    QStringList memo{"old"};
    SetMaskMemo(memo, QStringLiteral("*.doc;*.xls;"));
    // The old line is replaced, and the closing semicolon yields an empty last line. An empty
    // text, by contrast, gives no lines at all.
    EXPECT_EQ(memo, QStringList({"*.doc", "*.xls", ""}));
    SetMaskMemo(memo, QString());
    EXPECT_TRUE(memo.isEmpty());
}

TEST(EncryptedFiles, MarkerExtensionsAndMailNames)
{
    // Markers match at the end of the name in any letter case. The last two names match
    // differently: they begin with "encrypted_" and contain an @.
    for (const char *name : {"report.xtbl", "photo.JPG.Da_Vinci_Code", "a.lfzw75qg7", "db.mdb.mailbox@example_com",
                             "a.doc.MAILBOX@example_org", "ENCRYPTED_report@mail.doc", "encrypted_x@y"})
        EXPECT_TRUE(IsEncryptedFile(QString::fromLatin1(name))) << name;
    // Each near miss lacks one condition: no @ after the prefix, no dot before "xtbl", a marker
    // that is not last, or an @ without the prefix.
    for (const char *name : {"encrypted_report.doc", "xtbl", "notes.loki.txt", "crypto", "my@mail.doc", ""})
        EXPECT_FALSE(IsEncryptedFile(QString::fromLatin1(name))) << name;
}

TEST(EncryptedFiles, MailboxMarkersAreSettings)
{
    TestDir dir;
    TestInstallation installation(dir);
    // The setting has to be on disk before the markers are read below.
    dir.write(QStringLiteral("VarnokBackup.conf"), "[Settings]\nEncryptedFileMailMarker2=.help@mail_test\n");
    const QStringList markers = EncryptedFileMarkers();
    ASSERT_EQ(markers.size(), 11);
    // Only the second mail marker is set, so the first keeps its default, while index 5 carries
    // the new text.
    EXPECT_EQ(markers[0], QStringLiteral(".mailbox@example_com"));
    EXPECT_EQ(markers[5], QStringLiteral(".help@mail_test"));
    EXPECT_TRUE(IsEncryptedFile(QStringLiteral("a.doc.help@mail_test")));
    // The setting replaces the default instead of adding to it: this ending counted as encrypted
    // in the test above.
    EXPECT_FALSE(IsEncryptedFile(QStringLiteral("a.doc.mailbox@example_org")));
}

namespace {
// A type of this test's own, so GetEncryptedFiles must find the members by name; renaming one here
// breaks the call.
struct Elem {
    bool IsEndNode;
    bool IsFile;
    // Index of the parent in the same list, -1 for a root.
    qint64 Parent_ix;
    QString SourcePath;
    QString DestPath;
};
} // namespace

TEST(EncryptedFiles, FoundInAFilesListWithTheirFullPaths)
{
    const std::vector<Elem> files = {
        {true, true, -1, "C:\\data\\root.xtbl", {}}, // a root is never reported
        {false, false, 0, "sub", {}},
        {true, true, 1, "a.xtbl", {}},
        {true, false, 1, "folder.xtbl", {}}, // a folder
        {false, true, 1, "b.xtbl", {}},       // not an end node
        {true, true, 0, "encrypted_pay@me.txt", {}},
        {true, true, 0, "clean.txt", {}},
    };
    // The entry already present must survive, as results are appended.
    QStringList found{"kept"};
    GetEncryptedFiles(files, QStringLiteral("\\"), found);
    // Paths are built by following Parent_ix upwards: a.xtbl has parent 1, "sub", whose parent 0
    // is the root, giving root, sub and a.xtbl joined by the separator. The root's name is thus
    // part of the paths though it is not listed itself.
    EXPECT_EQ(found, QStringList({"kept", "C:\\data\\root.xtbl\\sub\\a.xtbl", "C:\\data\\root.xtbl\\encrypted_pay@me.txt"}));
}

TEST(QuotaText, ReadAndWrittenInTheFixedOrder)
{
    // Each quota is a switch and a number: "1,5" is on with 5, while "0,30" is off but keeps its
    // 30 for writing back.
    const QString text = QStringLiteral("DeleteOldBackups=1#Alg=3#QuotaCount=1,5#QuotaPeriod=0,30#QuotaSize=0,2");
    const TQuotaFullBackups q = ParseQuotaFullBackups(text);
    EXPECT_TRUE(q.DeleteOldBackups);
    EXPECT_EQ(q.Alg, 3);
    EXPECT_TRUE(q.IsQuotaCount);
    EXPECT_EQ(q.QuotaCount, 5);
    EXPECT_FALSE(q.IsQuotaPeriod);
    EXPECT_EQ(q.QuotaPeriod, 30);
    EXPECT_FALSE(q.IsQuotaSize);
    EXPECT_EQ(q.QuotaSize, 2);
    EXPECT_EQ(PackQuotaFullBackups(q), text);

    // Keys in another order and case read the same; "2," is no switch.
    const TQuotaFullBackups r =
        ParseQuotaFullBackups(QStringLiteral("quotasize=1,7#QUOTACOUNT=2,1#Alg=1#QuotaPeriod=1,9#DeleteOldBackups=0"));
    // Writing restores the fixed order and spelling, and "2,1" comes back as "0,1": switched off,
    // number kept.
    EXPECT_EQ(PackQuotaFullBackups(r),
              QStringLiteral("DeleteOldBackups=0#Alg=1#QuotaCount=0,1#QuotaPeriod=1,9#QuotaSize=1,7"));
}

TEST(QuotaText, BrokenTextsRaise)
{
    // An empty text raises a different error type from a text that is present but malformed.
    EXPECT_THROW(ParseQuotaFullBackups(QString()), EAssertionFailed);
    // In turn: a quota without its number, an Alg that is no number, and a missing QuotaSize key.
    for (const char *text : {"DeleteOldBackups=1#Alg=3#QuotaCount=1,#QuotaPeriod=0,30#QuotaSize=0,2",
                             "DeleteOldBackups=1#Alg=x#QuotaCount=1,5#QuotaPeriod=0,30#QuotaSize=0,2",
                             "DeleteOldBackups=1#Alg=3#QuotaCount=1,5#QuotaPeriod=0,30"})
        EXPECT_THROW(ParseQuotaFullBackups(QString::fromLatin1(text)), EConversionFailed) << text;
}
