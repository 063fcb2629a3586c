/*
 * Covers the small string helpers: splitting and cutting, padding, quoting, file name parts, line
 * breaking and English plurals. Several of them change the caller's string or list in place, so
 * their tests check the variable after the call as well as any returned value. Much of the weight
 * is on the edges: empty text, missing separators, negative counts and widths that are too small.
 * ForceEN also depends on the current language, which makes the order of its calls matter.
 */
#include "support/FakeTranslation.h"

#include "foundation/text/QKError.h"
#include "foundation/text/StrUtils.h"
#include "platform/DriveTable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {
// The list starts with a stray entry, so every use also proves that MyParseString clears old
// content first.
QStringList parsed(const QString &text, const QString &separator)
{
    QStringList list{QStringLiteral("left over")};
    MyParseString(text, separator, list);
    return list;
}
const QString E; // an empty piece
} // namespace

TEST(StrUtils, MyParseStringKeepsEmptyPieces)
{
    const QString sc = QStringLiteral(";");
    // One separator more means one piece more: "a;b;" ends in an empty piece and ";" alone gives
    // two. Empty text is the exception and gives no pieces.
    EXPECT_EQ(parsed(QStringLiteral("a;b"), sc), QStringList({"a", "b"}));
    EXPECT_EQ(parsed(QStringLiteral("a;b;"), sc), QStringList({"a", "b", E}));
    EXPECT_EQ(parsed(QStringLiteral("a;;b"), sc), QStringList({"a", E, "b"}));
    EXPECT_EQ(parsed(sc, sc), QStringList({E, E}));
    EXPECT_EQ(parsed(QString(), sc), QStringList());
    EXPECT_EQ(parsed(QStringLiteral("abc"), sc), QStringList({"abc"}));
    // A separator of several characters is matched as a whole, so no stray "\n" is left in a
    // piece.
    EXPECT_EQ(parsed(QStringLiteral("a\r\nb\r\n"), QStringLiteral("\r\n")), QStringList({"a", "b", E}));
    EXPECT_EQ(parsed(QStringLiteral("a##b"), QStringLiteral("##")), QStringList({"a", "b"}));
}

TEST(StrUtils, LeftStrCutTakesThePieceAndItsSeparator)
{
    QString text = QStringLiteral("key=value#rest");
    // Returns what precedes the separator and removes both from the text, so repeated calls walk
    // through it.
    EXPECT_EQ(LeftStrCut(text, QStringLiteral("=")), QStringLiteral("key"));
    EXPECT_EQ(text, QStringLiteral("value#rest"));
    // A missing separator returns an empty text and leaves the source as it was; it does not hand
    // back the remainder.
    EXPECT_EQ(LeftStrCut(text, QStringLiteral(";")), QString());
    EXPECT_EQ(text, QStringLiteral("value#rest"));
    // The whole separator "#r" goes, which is why "est" is left and not "rest".
    EXPECT_EQ(LeftStrCut(text, QStringLiteral("#r")), QStringLiteral("value"));
    EXPECT_EQ(text, QStringLiteral("est"));
}

TEST(StrUtils, SmallTextPieces)
{
    // Inner apostrophes are doubled, as an SQL literal needs.
    EXPECT_EQ(InQuote(QStringLiteral("O'Brien's")), QStringLiteral("'O''Brien''s'"));
    EXPECT_EQ(LeftStr(QStringLiteral("abc"), 2), QStringLiteral("ab"));
    // Counts that are negative or longer than the text are tolerated and give an empty or the full
    // text.
    EXPECT_EQ(LeftStr(QStringLiteral("abc"), -1), QString());
    EXPECT_EQ(RightStr(QStringLiteral("abc"), 5), QStringLiteral("abc"));
    EXPECT_EQ(RightStr(QStringLiteral("abc"), 0), QString());
    // Pads a single digit to two places; longer and empty texts pass through.
    EXPECT_EQ(norm(QStringLiteral("7")), QStringLiteral("07"));
    EXPECT_EQ(norm(QStringLiteral("123")), QStringLiteral("123"));
    EXPECT_EQ(norm(QString()), QString());
    EXPECT_EQ(Replicate(QStringLiteral("ab"), 3), QStringLiteral("ababab"));
    EXPECT_EQ(Replicate(QStringLiteral("ab"), -2), QString());
    // The number is the total width wanted, not the count of blanks to add, so a text already
    // wider is unchanged.
    EXPECT_EQ(AddSpaces(QStringLiteral("ab"), 4), QStringLiteral("ab  "));
    EXPECT_EQ(AddSpaces(QStringLiteral("abc"), 0), QStringLiteral("abc"));
    // A doubled ampersand is removed entirely instead of leaving one, so two blanks meet.
    EXPECT_EQ(DeleteAmpersand(QStringLiteral("&Save && close")), QStringLiteral("Save  close"));
    EXPECT_EQ(DeleteBrackets(QStringLiteral("[abc]")), QStringLiteral("abc"));
    // Brackets come off as a pair; a text with just one of them keeps it.
    EXPECT_EQ(DeleteBrackets(QStringLiteral("[abc")), QStringLiteral("[abc"));
    EXPECT_EQ(DeleteBrackets(QStringLiteral("]")), QStringLiteral("]"));
    QString list;
    // The first element goes into an empty list without a comma; the second adds a comma and the
    // given blank before itself.
    AddElem(list, QStringLiteral("a"), QStringLiteral(" "));
    AddElem(list, QStringLiteral("b"), QStringLiteral(" "));
    EXPECT_EQ(list, QStringLiteral("a, b"));
    EXPECT_EQ(SymbolsCountInString(QStringLiteral("a\\b\\c"), QLatin1Char('\\')), 2);
    // Empty text counts as Latin, so callers that need content must test for it separately.
    EXPECT_TRUE(IsLatinString(QString()));
    EXPECT_FALSE(IsLatinString(QStringLiteral("abc\u00e9")));
    EXPECT_EQ(FirstLetterCase(QStringLiteral("файлов"), QStringLiteral("UPPER")), QStringLiteral("Файлов"));
    EXPECT_EQ(FirstLetterCase(QStringLiteral("Files"), QStringLiteral("LOWER")), QStringLiteral("files"));
    EXPECT_EQ(FirstLetterCase(QString(), QStringLiteral("UPPER")), QString());
    EXPECT_EQ(MyIIF(true, QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a"));
    EXPECT_EQ(MyIIF<qint64>(false, 1, 2), 2);
    EXPECT_TRUE(IsFieldTrue(QVariant(1)));
    EXPECT_FALSE(IsFieldTrue(QVariant()));
}

TEST(StrUtils, GetPrefixGivesAFileNamePart)
{
    // The text is trimmed, blanks inside become "_" and one more "_" is appended to set the prefix
    // off from what follows.
    EXPECT_EQ(GetPrefix(QStringLiteral("  My daily task ")), QStringLiteral("My_daily_task_"));
    // An apostrophe is a valid name character; characters a file name
    // cannot hold never reach the template.
    EXPECT_EQ(GetPrefix(QStringLiteral("Bob's \"docs\": a/b")), QStringLiteral("Bob's__docs___a_b_"));
}

TEST(StrUtils, FormatTextPerenossBreaksAtTheFirstBlankAfterTheWidth)
{
    // The blank at index 3 lies before width 4, so the line runs on to the one at index 7, which
    // CR LF replaces. Lines may therefore exceed the width, and words are not split.
    EXPECT_EQ(FormatTextPerenoss(QStringLiteral("aaa bbb ccc ddd eee"), 4),
              QStringLiteral("aaa bbb\r\nccc ddd\r\neee"));
    EXPECT_EQ(FormatTextPerenoss(QStringLiteral("aaaaaa "), 2), QStringLiteral("aaaaaa ")); // a blank at the end stays
    EXPECT_EQ(FormatTextPerenoss(QStringLiteral("short"), 40), QStringLiteral("short"));
}

TEST(StrUtils, ForceENOnlyForEnglish)
{
    // "(s)" is dropped for 1 and becomes "s" for 3, directly in the variable passed.
    QString one = QStringLiteral("file(s)"), many = QStringLiteral("file(s)");
    ForceEN(1, one); // no engine counts as English
    ForceEN(3, many);
    EXPECT_EQ(one, QStringLiteral("file"));
    EXPECT_EQ(many, QStringLiteral("files"));
    // Must come after the two English calls, since from here on the language is Russian and the
    // text has to stay untouched.
    FakeTranslation ru(QStringLiteral("ru"));
    QString kept = QStringLiteral("файл(s)");
    ForceEN(1, kept);
    EXPECT_EQ(kept, QStringLiteral("файл(s)"));
}

