/*
 * Exercises number texts in both directions: reading them with either decimal separator, writing
 * them under three sets of locale settings, and rounding, bits, flags and digests. Locale rows
 * hold one input and three expected texts, whose order must match TestLocales(). Most functions
 * receive the settings as an argument; FloatToSQL does not, so its test switches the user's global
 * settings and puts them back at the end.
 */
#include "foundation/text/CommonStrings.h"
#include "foundation/text/NumberUtils.h"
#include "foundation/text/QKError.h"
#include "support/LocaleCases.h"
#include "support/TempDir.h"
#include "support/TextLiterals.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {
}

TEST(NumberUtils, ReplaceToDecimalSeparatorUnderLocales)
{
    // A lone "." or "," becomes the locale's own separator. A text with both is left alone, since
    // one of them may be a grouping mark.
    const ThreeWay rows[] = {
        {"-3.5", {"-3,5", "-3.5", "-3,5"}},
        {"3,5", {"3,5", "3.5", "3,5"}},
        {"1.234,5", {"1.234,5", "1.234,5", "1.234,5"}}, // holds one separator or the other: unchanged
        {"42", {"42", "42", "42"}},
        {"-", {"-", "-", "-"}},
        {"", {"", "", ""}},
    };
    for (const ThreeWay &r : rows)
        for (int l = 0; l < 3; ++l)
            EXPECT_EQ(ReplaceToDecimalSeparator(u8(r.input), TestLocales()[l].fs), u8(r.expected[l]))
                << r.input << " " << TestLocales()[l].name;
}

TEST(NumberUtils, FloatTextsReadTheSameUnderEveryLocale)
{
    for (int l = 0; l < 3; ++l) {
        const TFormatSettings &fs = TestLocales()[l].fs;
        SCOPED_TRACE(TestLocales()[l].name);
        // Either separator is accepted whatever the locale, so a value written under one setting
        // reads the same under another.
        EXPECT_DOUBLE_EQ(MyStrToFloat(QStringLiteral("-3.5"), fs), -3.5);
        EXPECT_DOUBLE_EQ(MyStrToFloat(QStringLiteral("3,25"), fs), 3.25);
        // The check and the conversion must agree on what is refused. "inf" and "nan" are listed
        // because common number parsers accept them.
        for (const char *bad : {"", "abc", "1.2.3", "1,2.3", "inf", "nan"}) {
            EXPECT_FALSE(IsFloatNumeric(u8(bad), fs)) << bad;
            EXPECT_THROW(MyStrToFloat(u8(bad), fs), EConversionFailed) << bad;
        }
    }
}

TEST(NumberUtils, IntegerTexts)
{
    // The last value is the largest signed 64-bit integer; the first bad value after the empty
    // text is one more and must be refused, not wrapped.
    for (const char *good : {"0", "-5", "9223372036854775807"})
        EXPECT_TRUE(IsIntNumeric(u8(good))) << good;
    for (const char *bad : {"", "9223372036854775808", "1.5", "12a", "abc"})
        EXPECT_FALSE(IsIntNumeric(u8(bad))) << bad;
}

TEST(NumberUtils, FloatToSQLIsLocaleFree)
{
    // The settings are global to the process, so the old ones are kept for the end of the test.
    const TFormatSettings saved = UserFormatSettings();
    for (int l = 0; l < 3; ++l) {
        // With a comma as the user's separator, a "." in the result proves that SQL text ignores
        // these settings.
        SetUserFormatSettings(TestLocales()[l].fs);
        EXPECT_EQ(FloatToSQL(3.5), QStringLiteral("3.5"));
        EXPECT_EQ(FloatToSQL(-1234567.25), QStringLiteral("-1234567.25"));
        EXPECT_EQ(FloatToSQL(46086.2944), QStringLiteral("46086.2944"));
        EXPECT_EQ(FloatToSQL(0.1 + 0.2), QStringLiteral("0.30000000000000004")); // reads back exactly
        EXPECT_EQ(FloatToSQL(2), QStringLiteral("2"));
    }
    // EXPECT checks do not leave the test, so this is reached after a failed comparison too and
    // later tests see the old settings.
    SetUserFormatSettings(saved);
}

TEST(NumberUtils, MyFormatFloatPatternsUnderLocales)
{
    struct Row {
        const char *pattern;
        double value;
        const char *expected[3];
    };
    // "#" shows a digit only where needed, so 0.5 under "#.##" loses its leading zero; "0" always
    // shows one. Digits fill the pattern from the right and surplus ones go before the first
    // place: 123456 in "00-00" gives "1234-56". Sections split by ";" serve positive, negative and
    // zero values, and the negative one supplies its own sign. Rounding comes before grouping, so
    // 999999.5 gains a third group under "#,##0".
    const Row rows[] = {
        {"###,###,###0 ", 1234567, {"1 234 567", "1,234,567", "1.234.567"}},
        {"###,###,###0 ", 0, {"0", "0", "0"}},
        {"#,##0.00", -1234.5, {"-1 234,50", "-1,234.50", "-1.234,50"}},
        {"0.00", 0.125, {"0,13", "0.13", "0,13"}},     // an exact half rounds away from zero
        {"0.00", -0.125, {"-0,13", "-0.13", "-0,13"}},
        {"0", -0.4, {"0", "0", "0"}},                  // no "-0"
        {"0.##", 1, {"1", "1", "1"}},                  // no separator without decimals
        {"0.0#", 2.5, {"2,5", "2.5", "2,5"}},
        {"#.##", 0.5, {",5", ".5", ",5"}},
        {"00-00", 123456, {"1234-56", "1234-56", "1234-56"}},
        {"000", 7, {"007", "007", "007"}},
        {"0 'KB.'", 5, {"5 KB.", "5 KB.", "5 KB."}},
        {"0;(0);zero", -5, {"(5)", "(5)", "(5)"}},
        {"0;(0);zero", 0, {"zero", "zero", "zero"}},
        {"#,##0", 999999.5, {"1 000 000", "1,000,000", "1.000.000"}},
    };
    for (const Row &r : rows)
        for (int l = 0; l < 3; ++l)
            EXPECT_EQ(MyFormatFloat(u8(r.pattern), r.value, TestLocales()[l].fs), u8(r.expected[l]))
                << r.pattern << " " << r.value << " " << TestLocales()[l].name;
}

TEST(NumberUtils, FormatSizeUnderLocales)
{
    // These words are globals read by FormatSize. "MB." ends in a dot on purpose, to show that the
    // unit name is not treated as part of the number pattern.
    Bytes_st = QStringLiteral("bytes");
    KB_st = QStringLiteral("KB");
    MB_st = QStringLiteral("MB.");
    GB_st = QStringLiteral("GB");
    struct Row {
        int unit, decimals;
        bool withName;
        qint64 bytes;
        const char *expected[3];
    };
    // Unit 3 forces KB: 1536 / 1024 is 1.5, which without decimals rounds to 2. A negative size
    // gives an empty text, while an unknown unit such as 7 gives "0" without a name.
    const Row rows[] = {
        {0, 2, true, 1024, {"1 024 bytes", "1,024 bytes", "1.024 bytes"}},
        {0, 2, true, 1025, {"1,00 KB", "1.00 KB", "1,00 KB"}},
        {0, 1, true, 5LL * 1048576 + 524288, {"5,5 MB.", "5.5 MB.", "5,5 MB."}}, // a "." in the word stays text
        {0, 2, false, 3LL * 1073741824 / 2, {"1,50", "1.50", "1,50"}},
        {3, 0, true, 1536, {"2 KB", "2 KB", "2 KB"}},
        {1, 0, true, 1234567, {"1 234 567", "1,234,567", "1.234.567"}},
        {0, 2, true, -1, {"", "", ""}},
        {7, 0, true, 99, {"0", "0", "0"}},
    };
    for (const Row &r : rows)
        for (int l = 0; l < 3; ++l)
            EXPECT_EQ(FormatSize(r.unit, r.decimals, r.withName, r.bytes, TestLocales()[l].fs), u8(r.expected[l]))
                << r.unit << " " << r.bytes << " " << TestLocales()[l].name;
}

TEST(NumberUtils, RoundFloatRoundsHalvesAwayFromZero)
{
    // The first argument is the number of decimals. Halves move away from zero on both sides: -2.5
    // becomes -3, and -1.25 with one decimal becomes -1.3.
    EXPECT_DOUBLE_EQ(RoundFloat(0, 2.5), 3);
    EXPECT_DOUBLE_EQ(RoundFloat(0, -2.5), -3);
    EXPECT_DOUBLE_EQ(RoundFloat(0, -2.4), -2);
    EXPECT_DOUBLE_EQ(RoundFloat(1, -1.25), -1.3);
    EXPECT_DOUBLE_EQ(RoundFloat(2, 3.14159), 3.14);
    EXPECT_DOUBLE_EQ(RoundFloat(2, -3.14159), -3.14);
}

TEST(NumberUtils, FlagsAndBits)
{
    // Bits count from 0 at the low end, so 0x80000001 has just bits 31 and 0 set.
    EXPECT_TRUE(IsBitSet(0x80000001u, 31));
    EXPECT_TRUE(IsBitSet(0x80000001u, 0));
    EXPECT_FALSE(IsBitSet(0x80000001u, 1));
    EXPECT_EQ(LBoolToStr(true), QStringLiteral("1"));
    EXPECT_EQ(LBoolToInt(false), 0);
    EXPECT_TRUE(LStrToBool(QStringLiteral("1")));
    // The stored form of true is "1"; the word itself reads as false.
    EXPECT_FALSE(LStrToBool(QStringLiteral("true")));
}

TEST(NumberUtils, Md5AgreesWithMd5sum)
{
    TestDir dir;
    // The file holds the raw bytes of each text, so agreement on the Cyrillic one requires md5 to
    // hash the UTF-8 form.
    for (const char *text : {"", "abc", "Пароль: секрет ✓"}) {
        const QString file = dir.write(QStringLiteral("text.txt"), QByteArray(text));
        QProcess p;
        p.start(QStringLiteral("md5sum"), {file});
        // Stops here if md5sum cannot be run, since an empty output would make the comparison
        // meaningless.
        ASSERT_TRUE(p.waitForFinished());
        // The tool prints 32 hex digits and then the file name; md5 returns its digits in upper
        // case.
        const QString expected = QString::fromLatin1(p.readAllStandardOutput().left(32)).toUpper();
        EXPECT_EQ(md5(u8(text)), expected) << text;
    }
}
