/*
 * Pins down the date code with fixed instants and literal expected texts: file name templates,
 * calendar rules, durations as text, reading and shifting dates, and locale-dependent output. Most
 * checks run a table of rows through one function and stream the input, so a failure names its
 * row. Language is chosen by a FakeTranslation object created before the calls that depend on it,
 * and the seconds word is a global that a test must set first. The locale tests take their
 * settings as arguments instead.
 */
#include "foundation/text/CommonStrings.h"
#include "foundation/text/DateUtils.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/QKError.h"
#include "support/FakeTranslation.h"
#include "support/LocaleCases.h"
#include "support/TextLiterals.h"

#include <QFile>
#include <gtest/gtest.h>
#include <limits>

namespace {
// A Thursday with one-digit month, day, hour, minute and second, so missing zero padding shows up
// in the expected texts.
const TDateTime kThursday = EncodeDateTime(2026, 3, 5, 7, 4, 9);

// Texts keyed by the number they are looked up under. The "(s)" ending is resolved by count: 1
// gives "1 hour" and 2 gives "2 days". The seconds word is not here; it comes from Sec_st.
QMap<int, QString> englishWords()
{
    return {{332, QStringLiteral("day(s)")}, {350, QStringLiteral("hour(s)")}, {351, QStringLiteral("min.")}};
}
} // namespace

// Letter case decides the meaning: [MM] is the month 03 while [mm] is the minute 04, yet [HH] and
// [hh] both give the hour. Unknown spellings such as [Mm] or [YYY] must stay in the text as they
// are.
TEST(DateUtils, GetFnByDTExpandsPlaceholders)
{
    // No entries are supplied, so the month and weekday names expected below are the built-in
    // Russian ones.
    FakeTranslation ru(QStringLiteral("ru"));
    const TDateTime dt = EncodeDateTime(2026, 3, 5, 7, 4, 9);
    const std::pair<const char *, const char *> rows[] = {
        {"[YYYY]-[MM]-[DD] [hh].[mm]", "2026-03-05 07.04"},
        {"[yyyy][yy][YY]", "20262626"},
        {"[M]/[d]/[D]", "3/5/5"},
        {"[dd].[HH]:[H]:[h]:[m]", "05.07:7:7:4"},
        {"[SS][ss][S][s]", "090999"},
        {"Copy_[month]_[Month]", "Copy_Марта_Марта"},
        {"[DayOfWeek]-[DayOfWeek]", "Четверг-[DayOfWeek]"}, // the first only, of the given date
        {"[dayOfWeek]", "четверг"},
        {"[Mm][YYY][MONTH]", "[Mm][YYY][MONTH]"},
    };
    for (const auto &[templ, expected] : rows)
        EXPECT_EQ(GetFnByDT(u8(templ), dt), u8(expected)) << templ;
}

TEST(DateUtils, MonthAndWeekdayNamesGoThroughTranslation)
{
    // Entry 258 serves month 1 and entry 343 serves Friday; other names have no translation here.
    FakeTranslation en(QStringLiteral("en"), {{258, QStringLiteral("of January")}, {343, QStringLiteral("Friday")}});
    EXPECT_EQ(GetMonthStr(1), QStringLiteral("of January"));
    EXPECT_EQ(GetMonthStr(12), u8("Декабря")); // no English entry: the built-in text
    // A month outside 1 to 12 yields an empty text, not an error.
    EXPECT_EQ(GetMonthStr(13), QString());
    EXPECT_EQ(GetDayOfWeekStr(EncodeDateTime(2026, 3, 6)), QStringLiteral("Friday"));
}

TEST(DateUtils, CalendarRules)
{
    // 2000 is divisible by 400 and so a leap year; 1900 is divisible by 100 but not by 400 and is
    // not.
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_EQ(DaysPerMonth(2024, 2), 29);
    // 2100 falls under the same century rule, so February has 28 days although 2100 divides by 4.
    EXPECT_EQ(DaysPerMonth(2100, 2), 28);
    EXPECT_EQ(DaysPerMonth(2026, 4), 30);
    EXPECT_EQ(MonthToNumber(QStringLiteral("Jan")), 1);
    EXPECT_EQ(MonthToNumber(QStringLiteral("Dec")), 12);
    // The lookup is case-sensitive, and 0 reports a name that was not found.
    EXPECT_EQ(MonthToNumber(QStringLiteral("dec")), 0);
    // Weekdays count from Monday as 1, so Thursday is 4 and Sunday 8 March is 7, not 0.
    EXPECT_EQ(getWeekDay(kThursday), 4);
    EXPECT_EQ(getWeekDay(EncodeDateTime(2026, 3, 8)), 7);
    EXPECT_EQ(YearOf(kThursday), 2026);
    EXPECT_EQ(HourOf(kThursday), 7);
    EXPECT_EQ(MinuteOf(kThursday), 4);
    EXPECT_EQ(SecondOf(kThursday), 9);
}

TEST(DateUtils, SecToStringWithoutWords)
{
    // The day field appears when there is at least one day: 90061 is 86400 + 3600 + 60 + 1, hence
    // "01:01:01:01". Fields are padded to two digits but not cut, as the 100 days show.
    const std::pair<qint64, const char *> rows[] = {
        {0, "00:00:00"}, {59, "00:00:59"}, {3725, "01:02:05"}, {90061, "01:01:01:01"}, {100LL * 86400 + 1, "100:00:00:01"},
    };
    for (const auto &[seconds, expected] : rows)
        EXPECT_EQ(SecToString(false, seconds), u8(expected)) << seconds;
}

TEST(DateUtils, SecToStringWithWords)
{
    // Global word used by SecToString. It is not put back afterwards, so a test that depends on it
    // has to set its own value, as the Russian one below does.
    Sec_st = QStringLiteral("sec");
    FakeTranslation en(QStringLiteral("en"), englishWords());
    // Zero parts are dropped at the end, as in 7200, but kept between two shown parts: 3605 is one
    // hour and 5 seconds with "0 min." in the middle. A duration of zero still shows its seconds.
    const std::pair<qint64, const char *> rows[] = {
        {3605, "1 hour 0 min. 5 sec"}, // minutes shown between hours and seconds
        {0, "0 sec"},
        {7200, "2 hours"},
        {125, "2 min. 5 sec"},
        {2 * 86400 + 3 * 3600 + 60 + 1, "2 days 3 hours 1 min. 1 sec"},
    };
    for (const auto &[seconds, expected] : rows)
        EXPECT_EQ(SecToString(true, seconds), u8(expected)) << seconds;
}

TEST(DateUtils, SecToStringInRussianKeepsTheWords)
{
    Sec_st = u8("сек.");
    FakeTranslation ru(QStringLiteral("ru"));
    EXPECT_EQ(SecToString(true, 3605), u8("1 час 0 мин. 5 сек."));
}

TEST(LDateTime, MyStrToDateTimeReadsFixedPositions)
{
    // The layout is day, month, year, then an optional time whose seconds are optional too;
    // without a time the result is midnight.
    EXPECT_DOUBLE_EQ(MyStrToDateTime(QStringLiteral("05.03.2026 07:04")), EncodeDateTime(2026, 3, 5, 7, 4));
    EXPECT_DOUBLE_EQ(MyStrToDateTime(QStringLiteral("05.03.2026 07:04:09")), EncodeDateTime(2026, 3, 5, 7, 4, 9));
    EXPECT_DOUBLE_EQ(MyStrToDateTime(QStringLiteral("05.03.2026")), EncodeDateTime(2026, 3, 5));
    // Each text breaks one rule: empty, a day the month lacks, letters for digits, hour 25, a
    // cut-off time, second 61 and year 0.
    for (const char *bad : {"", "31.02.2026", "xx.03.2026", "05.03.2026 25:00", "05.03.2026 7", "05.03.2026 07:04:61",
                            "05.03.0000"})
        EXPECT_THROW(MyStrToDateTime(u8(bad)), EConversionFailed) << bad;
}

TEST(LDateTime, AddDateTimeUnits)
{
    // The second argument picks the unit: 0 years, 1 days, 2 hours, 3 minutes, 4 seconds. A leap
    // day is the hardest start for years, since 29 February 2025 does not exist and the result
    // must fall back to the 28th.
    const TDateTime leapDay = EncodeDateTime(2024, 2, 29, 10, 30);
    EXPECT_DOUBLE_EQ(AddDateTime(1, 0, leapDay), EncodeDateTime(2025, 2, 28, 10, 30));
    EXPECT_DOUBLE_EQ(AddDateTime(-1, 1, leapDay), EncodeDateTime(2024, 2, 28, 10, 30));
    EXPECT_DOUBLE_EQ(AddDateTime(14, 2, leapDay), EncodeDateTime(2024, 3, 1, 0, 30));
    // 10:30 is 630 minutes after midnight, so 631 back lands one minute before it, on the previous
    // day.
    EXPECT_DOUBLE_EQ(AddDateTime(-631, 3, leapDay), EncodeDateTime(2024, 2, 28, 23, 59));
    EXPECT_DOUBLE_EQ(AddDateTime(90, 4, leapDay), EncodeDateTime(2024, 2, 29, 10, 31, 30));
    // An unknown unit leaves the date unchanged.
    EXPECT_DOUBLE_EQ(AddDateTime(5, 9, leapDay), leapDay);
    // Across the zero day, where the fraction of a negative day count runs forward.
    EXPECT_DOUBLE_EQ(AddDateTime(-1, 2, EncodeDateTime(1899, 12, 30, 0, 30)), EncodeDateTime(1899, 12, 29, 23, 30));
    // An amount this large must raise an error instead of wrapping round to some plausible date.
    EXPECT_THROW(AddDateTime(std::numeric_limits<qint64>::max() / 2, 4, leapDay), QKError);
}

TEST(LDateTime, PatternsOfTheSystemLocaleTextsOfTheUser)
{
    const TFormatSettings *fs[3] = {&TestLocales()[0].fs, &TestLocales()[1].fs, &TestLocales()[2].fs};
    const char *shortDate[3] = {"05.03.2026", "3/5/2026", "05.03.2026"};
    const char *shortDateTime[3] = {"05.03.2026 07:04", "3/5/2026 7:04 AM", "05.03.2026 07:04"};
    const char *longTime[3] = {"07:04:09", "7:04:09 AM", "07:04:09"};
    for (int l = 0; l < 3; ++l) {
        SCOPED_TRACE(TestLocales()[l].name);
        EXPECT_EQ(LDateToStr(true, kThursday, *fs[l], *fs[l]), u8(shortDate[l]));
        EXPECT_EQ(LDateTimeToStr(true, kThursday, *fs[l], *fs[l]), u8(shortDateTime[l]));
        // False as the first argument selects the long form, which for times includes the seconds.
        EXPECT_EQ(LTimeToStr(false, kThursday, *fs[l], *fs[l]), u8(longTime[l]));
    }
    // Names and separators come from the user's settings, the pattern from the system's.
    EXPECT_EQ(LDateToStr(false, kThursday, *fs[1], *fs[2]), u8("Donnerstag, März 5, 2026"));
    // The month-first order belongs to the system pattern, while the dot replacing "/" is the
    // user's separator, so this is 5 March.
    EXPECT_EQ(LDateToStr(true, kThursday, *fs[1], *fs[0]), u8("3.5.2026"));
}

TEST(LDateTime, TimeFormatForPickersHasNoSeconds)
{
    // The result is in Qt's notation, where mm is the minute and AP the day half, not in the nn
    // and AMPM notation that PatternFromQt produces.
    EXPECT_EQ(LGetTimeFormat_forControls(QLocale(QStringLiteral("ru_RU"))), QStringLiteral("HH:mm"));
    EXPECT_EQ(LGetTimeFormat_forControls(QLocale(QStringLiteral("en_US"))), QStringLiteral("h:mm AP"));
    EXPECT_EQ(LGetTimeFormat_forControls(QLocale(QStringLiteral("de_DE"))), QStringLiteral("HH:mm"));
}
