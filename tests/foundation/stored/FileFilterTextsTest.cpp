/*
 * Checks the texts in which file filters are stored: masks, attributes, excluded objects, size and
 * date. Each part has a pair of functions, one packing a structure into text and one reading it
 * back, and the tests run both ways so that the two agree on separators, order and limits.
 * Malformed stored text ends in a QKError, while the entry checks return a message that is empty
 * when the entry is fine. Filters share a few special characters, so many cases ask which of them
 * may stand inside an entry and which would break the text apart.
 */
#include "foundation/stored/FileFilterTexts.h"
#include "foundation/text/QKError.h"

#include <gtest/gtest.h>

namespace {
QString s(const char *text) { return QString::fromUtf8(text); }
} // namespace

// A lone "@" means the global masks, "-:" in front turns the list into exceptions, and ";"
// separates the entries. Expressions in angle brackets and masks with a folder are stored as they
// are.
TEST(FileFilterMasks, WrittenAndReadBack)
{
    const struct {
        TMaskList masks;
        const char *text;
    } cases[] = {
        {{}, ""},
        {{true, false, {}}, "@"},
        {{false, false, {s("*.doc"), s("report??.xls")}}, "*.doc;report??.xls"},
        {{false, true, {s("*.tmp"), s("*.bak")}}, "-:*.tmp;*.bak"},
        {{false, false, {s("<^backup_[0-9]+\\.(zip|7z)$>"), s("sub\\*.txt")}}, "<^backup_[0-9]+\\.(zip|7z)$>;sub\\*.txt"},
        {{false, false, {s("dir/*.log")}}, "dir/*.log"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PackMasks(c.masks), s(c.text)) << c.text;
        const TMaskList back = ParseMasks(s(c.text));
        EXPECT_EQ(back.UseGlobal, c.masks.UseGlobal) << c.text;
        EXPECT_EQ(back.Except, c.masks.Except) << c.text;
        EXPECT_EQ(back.Entries, c.masks.Entries) << c.text;
    }
    // "*.*" and empty entries are never stored.
    EXPECT_EQ(PackMasks({false, true, {s("*.*"), s(" ")}}), QString());
    // The dropped entry leaves no separator behind. When no entry remains, as in the line before,
    // the "-:" is not written either.
    EXPECT_EQ(PackMasks({false, false, {s("*.*"), s("*.a")}}), s("*.a"));
}

// A bare word is trimmed and becomes an extension mask, even with a "?" in it: "do?" turns into
// "*.do?". A dot, a star, a path separator or angle brackets show that the entry is complete, and
// it stays as typed.
TEST(FileFilterMasks, TypedMasksAndRefusals)
{
    EXPECT_EQ(NormaliseMaskEntry(s(" doc ")), s("*.doc"));
    EXPECT_EQ(NormaliseMaskEntry(s("do?")), s("*.do?"));
    for (const char *kept : {"a.b", "*x", "sub\\name", "dir/name", "<doc>"})
        EXPECT_EQ(NormaliseMaskEntry(s(kept)), s(kept));

    for (const char *ok : {"*.doc", "<a|b>", "<^x?$>"})
        EXPECT_EQ(CheckMaskEntry(s(ok)), QString()) << ok;
    EXPECT_FALSE(CheckMaskEntry(s("<^x;?$>")).isEmpty()); // ";" splits masks even inside an expression
    // Angle brackets may only enclose the whole entry, around something, and may not occur inside.
    // Line breaks and blank entries are refused too.
    for (const char *bad : {"a;b", "<a<b>", "<a>b>", "<>", "a>b", "a<b", "*.a\nb", " "})
        EXPECT_FALSE(CheckMaskEntry(s(bad)).isEmpty()) << bad;
    // Packing checks the entries again: "a;b" would be read back as two masks.
    EXPECT_THROW(PackMasks({false, false, {s("a;b")}}), QKError);
}

// Packing has one order whatever was read, so equal attributes give equal texts. Reading looks for
// each name anywhere in the text and accepts another order.
TEST(FileFilterAttributes, FixedOrderAndSubstringReading)
{
    EXPECT_EQ(PackExcludedAttr({true, false, true}), s("faReadOnly;faSysFile"));
    EXPECT_EQ(PackExcludedAttr({true, true, true}), s("faReadOnly;faHidden;faSysFile"));
    EXPECT_EQ(PackExcludedAttr({}), QString());
    const TExcludedAttr a = ParseExcludedAttr(s("faSysFile;faHidden"));
    EXPECT_TRUE(a.Hidden && a.SysFile && !a.ReadOnly);
}

// Entries read type:text and are split by "|", but not inside angle brackets, so "1:<a|b>" is one
// entry. The types run from 1 to 4: folder, file, and the same two for remote objects. "-1" in
// place of a list excludes all subfolders.
TEST(FileFilterExclusions, WrittenAndReadBack)
{
    const QString text = s("1:Temp|2:pagefile.sys|1:<a|b>|1:*.tmp|3:remote/dir|4:remote/f #1;x");
    const TExcludedObjects objects = ParseExcludedObjectsText(text);
    ASSERT_EQ(objects.Entries.size(), 6);
    EXPECT_EQ(objects.Entries[2].Text, s("<a|b>"));
    EXPECT_EQ(objects.Entries[4].Type, eoRemoteFolder);
    // The text after the type is taken whole; "#", ";" and blanks have no meaning in this list.
    EXPECT_EQ(objects.Entries[5].Text, s("remote/f #1;x"));
    EXPECT_EQ(PackExcludedObjects(objects), text);

    EXPECT_TRUE(ParseExcludedObjectsText(s("-1")).NoSubfolders);
    EXPECT_EQ(PackExcludedObjects({true, {}}), s("-1"));
    EXPECT_TRUE(ParseExcludedObjectsText(QString()).Entries.isEmpty());
    EXPECT_EQ(PackExcludedObjects({}), QString());

    // A type that is no number, an empty entry between two separators, and a missing type.
    for (const char *bad : {"x:foo", "1:a||2:b", ":a"}) {
        try {
            ParseExcludedObjectsText(s(bad));
            ADD_FAILURE() << bad;
        } catch (const QKError &e) {
            // The message is checked rather than just the exception, because it has to name the
            // entry and quote the whole stored text.
            EXPECT_TRUE(e.message().startsWith(QLatin1String("obj_type: i="))) << bad;
            EXPECT_TRUE(e.message().endsWith(QLatin1String(", FF.ExcludedObjects=") + s(bad))) << bad;
        }
    }
    try {
        ParseExcludedObjectsText(s("1:a|z:b"));
    } catch (const QKError &e) {
        // Entries count from 0, so the second one is reported as i=1.
        EXPECT_EQ(e.message(), s("obj_type: i=1, path=z:b, FF.ExcludedObjects=1:a|z:b"));
    }
    // An excluded file's "|" would split the entry when read back, so it is refused when written;
    // the next line does the same for a type outside 1 to 4.
    EXPECT_THROW(PackExcludedObjects({false, {{eoFile, s("a|b")}}}), QKError);
    EXPECT_THROW(PackExcludedObjects({false, {{5, s("a")}}}), QKError);
}

// The result is the index of the entry that now covers the object, whether it was added or was
// there already. Callers can select that entry in either case.
TEST(FileFilterExclusions, NoEntryInsideAnExcludedFolder)
{
    QList<TExcludedObject> entries;
    const QChar sep = QLatin1Char('\\');
    EXPECT_EQ(AddExcludedObject(entries, {eoFile, s("Docs\\a.txt")}, sep), 0);
    EXPECT_EQ(AddExcludedObject(entries, {eoFolder, s("<^tmp.*>")}, sep), 1);
    EXPECT_EQ(AddExcludedObject(entries, {eoFolder, s("Temp")}, sep), 2);
    EXPECT_EQ(AddExcludedObject(entries, {eoFolder, s("TEMP")}, sep), 2);          // equal, case ignored
    EXPECT_EQ(AddExcludedObject(entries, {eoFile, s("temp\\x\\y.txt")}, sep), 2);  // inside an excluded folder
    // "Docs\a.txt" at 0 is removed, which moves the expression to 0 and "Temp" to 1; "Docs" is
    // then appended at 2.
    EXPECT_EQ(AddExcludedObject(entries, {eoFolder, s("Docs")}, sep), 2);          // takes the place of its content
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].Text, s("<^tmp.*>"));
    EXPECT_EQ(entries[2].Text, s("Docs"));
    // "Docs" has to be followed by a separator to count as the parent, so "Docs2" becomes an entry
    // of its own.
    EXPECT_EQ(AddExcludedObject(entries, {eoFolder, s("Docs2")}, sep), 3);         // a longer name is not inside

    QList<TExcludedObject> remote;
    EXPECT_EQ(AddExcludedObject(remote, {eoRemoteFile, s("a/b")}, QLatin1Char('/')), 0);
    // Remote entries follow the same rule with "/" as separator: folder "a" replaces file "a/b",
    // and one entry remains.
    EXPECT_EQ(AddExcludedObject(remote, {eoRemoteFolder, s("a")}, QLatin1Char('/')), 0);
    EXPECT_EQ(remote.size(), 1);
}

TEST(FileFilterExclusions, NamesHoldingFilterSyntaxAreRefused)
{
    // Linux names may hold what the filter syntax uses; such names cannot be written.
    for (const char *name : {"a|b", "<x>", "a<b", "c>d", "star*", "what?", "new\nline"})
        EXPECT_FALSE(CheckExcludedPath(s("Docs\\") + s(name), QLatin1Char('\\')).isEmpty()) << name;
    // A ";" is allowed here although it is refused in masks, since exclusions are split by "|"
    // alone.
    for (const char *name : {"a#b", "a;b", "a=b", "Ünïcode", "a b"})
        EXPECT_EQ(CheckExcludedPath(s("Docs\\") + s(name), QLatin1Char('\\')), QString()) << name;
    // Excluded paths are relative to the source, so one that starts with its separator is refused.
    EXPECT_FALSE(CheckExcludedPath(s("\\abs"), QLatin1Char('\\')).isEmpty());
    EXPECT_FALSE(CheckExcludedPath(s("/abs"), QLatin1Char('/')).isEmpty());
    // Masks may use the wildcards and expressions that are refused in paths. Outside brackets "|"
    // would still end the entry.
    EXPECT_EQ(CheckExcludedMask(s("*.tmp")), QString());
    EXPECT_EQ(CheckExcludedMask(s("<^(a|b)$>")), QString());
    EXPECT_FALSE(CheckExcludedMask(s("a|*.tmp")).isEmpty());
    EXPECT_FALSE(CheckExcludedMask(s("<a>b>")).isEmpty());
}

// Operator, number and unit are separated by exactly one space. Sizes go from 0 to 99999, so
// 100000 is refused and a larger unit has to be used.
TEST(FileFilterConditions, SizeAndDate)
{
    EXPECT_EQ(PackSizeFilter({s("<"), 100, s("MB")}), s("< 100 MB"));
    EXPECT_EQ(PackSizeFilter({s(">="), 99999, s("B")}), s(">= 99999 B"));
    for (const TSizeFilter &bad : {TSizeFilter{s("=>"), 1, s("KB")}, TSizeFilter{s("<"), 100000, s("KB")},
                                   TSizeFilter{s("<"), -1, s("KB")}, TSizeFilter{s("<"), 1, s("TB")}})
        EXPECT_THROW(PackSizeFilter(bad), QKError);
    TSizeFilter size;
    // An empty text means that no filter is set, which is false and not an error; the date reader
    // does the same.
    EXPECT_FALSE(ReadSizeFilter(QString(), size));
    ASSERT_TRUE(ReadSizeFilter(s("= 0 GB"), size));
    EXPECT_EQ(size.Op, s("="));
    EXPECT_EQ(size.Value, 0);
    EXPECT_EQ(size.Unit, s("GB"));
    for (const char *bad : {"100 MB", "< x MB", "< 100", "<  100 MB"})
        EXPECT_THROW(ReadSizeFilter(s(bad), size), QKError) << bad;

    // The first word tells the modification date from the creation date, then comes the kind. An
    // age has operator, number and unit, a fixed date has no unit, and "maxdate" stands alone.
    const struct {
        TDateFilter date;
        const char *text;
    } dates[] = {
        {{true, dfAge, s("<"), 7, s("D")}, "modif;age:< 7 D"},
        {{false, dfAge, s(">="), 999, s("H")}, "create;age:>= 999 H"},
        {{true, dfDate, s(">="), 45000, {}}, "modif;date:>= 45000"},
        {{false, dfMaxDate, {}, 0, {}}, "create;maxdate"},
    };
    for (const auto &d : dates) {
        EXPECT_EQ(PackDateFilter(d.date), s(d.text));
        TDateFilter back;
        ASSERT_TRUE(ReadDateFilter(s(d.text), back)) << d.text;
        // Packing again compares the whole structure at once, as two different filters would give
        // different texts.
        EXPECT_EQ(PackDateFilter(back), s(d.text));
    }
    // Ages stop at 999, which the table above still accepts, and "M" is not one of their units.
    EXPECT_THROW(PackDateFilter({true, dfAge, s("<"), 1000, s("D")}), QKError);
    EXPECT_THROW(PackDateFilter({true, dfAge, s("<"), 1, s("M")}), QKError);
    TDateFilter date;
    EXPECT_FALSE(ReadDateFilter(QString(), date));
    for (const char *bad : {"modif;age:< 7", "modif;soon", "modif", "create;date:< x"})
        EXPECT_THROW(ReadDateFilter(s(bad), date), QKError) << bad;
}

// Filters choose among the contents of folders, so a single file must not carry any over.
TEST(FileFilterConditions, FileObjectsHaveNoFilter)
{
    TSourceData file;
    file.ObjectType = otFile;
    // Every text is filled and the flag is false, so each field has to change for the checks below
    // to pass.
    file.FF = {s("*.a"), s("faHidden"), s("-1"), s("< 1 KB"), s("create;maxdate"), false};
    file.FF_st = s("shown");
    ClearFileObjectFilters(file);
    EXPECT_TRUE(file.FF.Masks.isEmpty() && file.FF.ExcludedAttr.isEmpty() && file.FF.ExcludedObjects.isEmpty()
                && file.FF.Size.isEmpty() && file.FF.Date.isEmpty() && file.FF_st.isEmpty());
    EXPECT_TRUE(file.FF.IsEmptyFoldersEnabled);
}
