/*
 * Checks the layer beneath the date and size texts: turning Qt locale patterns into the program's
 * own notation, formatting with them, and converting between calendar dates and day counts.
 * FromLocale builds the settings that FormatDateTime and FormatSize then take as an argument, so
 * these checks do not depend on the machine's locale. The size test also relies on global unit
 * words, which it assigns before its first call.
 */
#include "foundation/text/CommonStrings.h"
#include "foundation/text/FormatSettings.h"
#include "foundation/text/SizeText.h"

#include <gtest/gtest.h>

namespace {

// One formatting check; the expected text is read as UTF-8, the other two as Latin-1.
struct PatternCase {
    const char *locale;
    const char *pattern;
    const char *expected;
};

} // namespace

TEST(FormatSettings, PatternsOfQtLocalesConvert)
{
    // Minutes become nn because m means the month in the target notation. The zone letter t is
    // dropped together with the blank before it.
    EXPECT_EQ(PatternFromQt(QStringLiteral("h:mm:ss AP t")), QStringLiteral("h:nn:ss AMPM"));
    EXPECT_EQ(PatternFromQt(QStringLiteral("HH:mm:ss")), QStringLiteral("hh:nn:ss"));
    EXPECT_EQ(PatternFromQt(QStringLiteral("dd.MM.yyyy")), QStringLiteral("dd.mm.yyyy"));
    // Quoted text must pass through untouched, although its "d" would otherwise be a day.
    EXPECT_EQ(PatternFromQt(QStringLiteral("d 'de' MMMM")), QStringLiteral("d 'de' mmmm"));
}

TEST(FormatSettings, FormatDateTimeUnderLocales)
{
    // An hour after noon tells 12-hour from 24-hour output, and 7 milliseconds must appear padded
    // as 007.
    const TDateTime dt = EncodeDateTime(2026, 3, 5, 13, 4, 9, 7);
    const PatternCase cases[] = {
        {"en_US", "c", "3/5/2026 1:04:09 PM"},
        {"ru_RU", "c", "05.03.2026 13:04:09"},
        {"de_DE", "c", "05.03.2026 13:04:09"},
        {"ru_RU", "dd.mm.yyyy hh:nn:ss.zzz", "05.03.2026 13:04:09.007"},
        {"ru_RU", "hh:mm", "13:04"},          // m after an hour is the minute
        {"en_US", "yyyy-mm-dd", "2026-03-05"},
        {"en_US", "'at' h:nn am/pm", "at 1:04 pm"},
        {"en_US", "dddd, mmmm d", "Thursday, March 5"},
    };
    for (const PatternCase &c : cases) {
        const TFormatSettings fs = TFormatSettings::FromLocale(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(FormatDateTime(QString::fromLatin1(c.pattern), dt, fs), QString::fromUtf8(c.expected))
            << c.locale << " " << c.pattern;
    }
}

TEST(FormatSettings, DayCountsRoundTrip)
{
    // Day zero is 30 December 1899. 1 January 1900 is two days later and noon adds half a day,
    // giving 2.5.
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1900, 1, 1, 12), 2.5);
    // The last millisecond of a year: the smallest rounding up while decoding would carry into the
    // next day and year.
    const DateTimeParts p = DecodeDateTime(EncodeDateTime(2026, 12, 31, 23, 59, 59, 999));
    EXPECT_EQ(p.year, 2026);
    EXPECT_EQ(p.day, 31);
    EXPECT_EQ(p.second, 59);
    EXPECT_EQ(p.msec, 999);
    EXPECT_EQ(DayOfTheWeek(EncodeDateTime(2026, 3, 5)), 4); // Thursday
}

TEST(SizeText, UnitsGroupingAndDecimals)
{
    Bytes_st = QStringLiteral("bytes");
    KB_st = QStringLiteral("KB");
    MB_st = QStringLiteral("MB");
    GB_st = QStringLiteral("GB");
    const TFormatSettings ru = TFormatSettings::FromLocale(QLocale(QStringLiteral("ru_RU")));
    const TFormatSettings en = TFormatSettings::FromLocale(QLocale(QStringLiteral("en_US")));
    // Unit 0 picks the unit by size. 1024 still counts as bytes; 1025 is the first to switch, and
    // 1025 / 1024 rounds to 1.00.
    EXPECT_EQ(FormatSize(0, 2, true, 1024, en), QStringLiteral("1,024 bytes"));
    EXPECT_EQ(FormatSize(0, 2, true, 1025, ru), QStringLiteral("1,00 KB"));
    EXPECT_EQ(FormatSize(0, 2, true, 1025, en), QStringLiteral("1.00 KB"));
    EXPECT_EQ(FormatSize(0, 2, true, -1, en), QString());
    // Unit 5 divides by 1073741824, so these 1610612736 bytes give 1.50.
    EXPECT_EQ(FormatSize(5, 2, false, 3LL * 1073741824 / 2, en), QStringLiteral("1.50"));
    EXPECT_EQ(FormatSize(1, 0, true, 1234567, ru), QStringLiteral("1 234 567")); // no-break space shown as blank
    EXPECT_EQ(FormatSize(9, 0, true, 1234567, en), QStringLiteral("0"));
}
