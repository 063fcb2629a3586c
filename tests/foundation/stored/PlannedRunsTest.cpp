// Planned runs from schedule codes: every schedule kind, anchors, second
// schedules, month and year ends and daylight-saving changes, each table
// run under several time zones with identical results.
#include "foundation/stored/PlannedRuns.h"
#include "foundation/text/DateUtils.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/QKError.h"

#include "support/PlannedRun.h"
#include "support/ScheduleCodes.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>

namespace {

// UTC and Moscow have no clock change in 2026. Berlin changes on 29 March and 25 October, New York
// on 8 March and 1 November, and the cases below place runs on those days, so a calculation that
// went through local time would differ between zones.
const char *const kZones[] = {"UTC", "Europe/Berlin", "Europe/Moscow", "America/New_York"};

// Sets TZ for the process and puts the old value back at the end.
class ZoneSwitch {
public:
    ZoneSwitch()
    {
        // The value is copied because a later setenv may overwrite or free the text that getenv
        // points to.
        if (const char *old = std::getenv("TZ"))
            old_ = old;
        // Kept apart from old_, which is empty both for an unset TZ and for one set to an empty
        // text; the destructor has to restore these two differently.
        hadTZ_ = std::getenv("TZ") != nullptr;
    }
    // Being a destructor, this also runs when an exception leaves the test, so later tests in the
    // same process do not inherit the last zone.
    ~ZoneSwitch()
    {
        if (hadTZ_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    void set(const char *zone)
    {
        setenv("TZ", zone, 1);
        // Makes the C library take over the new TZ at once; not every time function rereads the
        // variable by itself.
        tzset();
    }

private:
    std::string old_;
    bool hadTZ_ = false;
};

TDateTime At(int y, int mo, int d, int h, int mi) { return EncodeDateTime(y, mo, d, h, mi); }

// A run behind that has a start text unless the caller passes another, so it does not count as
// missed. The cases store it as the anchor from which the next runs are counted.
TTimeTable Past(TDateTime dt, int type, const char *started = "01.01.2026 00:00:01")
{
    return PlannedRun(dt, DayOfTheWeek(dt), 2, QString::fromLatin1(started), type);
}

// "DD.MM.YYYY hh:mm", with " t" and the run type when the row shows types.
QString RunText(const TTimeTable &run, bool withType)
{
    QString text = MyDateTimeToStr(run.dt, false);
    if (withType)
        text += QStringLiteral(" t") + QString::number(run.ThisBackupType);
    return text;
}

// All texts as expected; or, with count set, that many with the expected
// first and last.
void ExpectTexts(const QStringList &got, const QStringList &expected, int count)
{
    // A negative count, the default, compares the whole list, order included.
    if (count < 0) {
        EXPECT_EQ(got, expected);
        return;
    }
    // This has to be an ASSERT: first() and last() must not be called on an empty list. It leaves
    // only this helper, so the caller goes on with its next case.
    ASSERT_EQ(got.size(), count);
    EXPECT_EQ(got.first(), expected.first());
    EXPECT_EQ(got.last(), expected.last());
}

struct PlanCase {
    const char *name;
    QString code;
    TDateTime moment;
    // The table as it stood before the calculation. With two schedules, each one starts from its
    // own copy of it.
    TMassTimeTable stored;
    QStringList expected;  // every run; or, with count set, the first and the last
    int count = -1;
    QString smallCode = {}; // a second schedule (differential copies)
};

// Calculates one case as text. A single schedule is calculated with run type 0 and is the result
// as it stands. With a second schedule, the first becomes the full runs (type 1) and the second
// the differential ones (type 2), and the two tables are merged.
QStringList Plan(const PlanCase &c)
{
    TMassTimeTable full = c.stored;
    const bool combined = !c.smallCode.isEmpty();
    CalcTable(full, c.code, combined ? 1 : 0, c.moment);
    TMassTimeTable result = full;
    if (combined) {
        // Taken from c.stored and not from full, which by now holds the newly planned full runs.
        TMassTimeTable small = c.stored;
        CalcTable(small, c.smallCode, 2, c.moment);
        CombineTimeTables(full, small, result, c.moment, 2);
    }
    QStringList texts;
    for (const TTimeTable &run : result) {
        // Checked for every run, so a case that names only its first and last run still has the
        // weekdays between them tested.
        EXPECT_EQ(run.Weekday, DayOfTheWeek(run.dt)) << c.name << " " << RunText(run, false).toStdString();
        texts << RunText(run, combined);
    }
    return texts;
}

// The fields follow the order of PlanCase. The last two cases write the count -1 out because
// smallCode comes after it. Where runs are only counted, the number follows from the day: the
// hourly case starts at 23:30, after that day's last run, so four days of 24 runs give 96; the
// half-hourly window holds 08:00, 08:30 and 09:00, and the fixed 08:30 adds nothing, so four days
// give 12.
QList<PlanCase> PlanCases()
{
    // In the first case 08:00 is already behind at noon, so one run is left today and four days of
    // two follow: nine in all.
    const TScheduleItems at0800and1800 = {FixedTimeItem("08:00"), FixedTimeItem("18:00")};
    // A day the month lacks gives no run, and two names for one day give one run. "30,last" yields
    // only the 28th in February 2027 and only the 30th in April. Day 31 every second month goes
    // from 31 July to 31 January, as September and November have no such day.
    const TScheduleItems at0600 = {FixedTimeItem("06:00")};
    // An anchor stays in the table and fixes the rhythm. Every 2 days from 24 February gives 18
    // March, 22 days on. Fortnightly from 13 January gives 24 March, ten weeks on, while 17 March,
    // nine weeks on, is an off week. In the merged cases a differential run needs a full run
    // before it: the one of 21 March is dropped without an anchor and kept when the full run of 15
    // March is stored. Where both fall on 22 March 22:00, the full run stands.
    return {
        {"daily twice at noon: today's evening and four more days", EveryNDaysCode(1, at0800and1800),
         At(2026, 3, 17, 12, 0), {},
         {"17.03.2026 18:00", "18.03.2026 08:00", "18.03.2026 18:00", "19.03.2026 08:00", "19.03.2026 18:00",
          "20.03.2026 08:00", "20.03.2026 18:00", "21.03.2026 08:00", "21.03.2026 18:00"}},
        {"every 2 days from an old anchor across February's end", EveryNDaysCode(2, {FixedTimeItem("08:00")}),
         At(2026, 3, 17, 12, 0), {Past(At(2026, 2, 24, 8, 0), 0)},
         {"24.02.2026 08:00", "18.03.2026 08:00", "20.03.2026 08:00", "22.03.2026 08:00", "24.03.2026 08:00",
          "26.03.2026 08:00"}},
        {"daily 02:30 over the spring change: today and four days after", EveryNDaysCode(1, {FixedTimeItem("02:30")}),
         At(2026, 3, 28, 12, 0), {},
         {"29.03.2026 02:30", "30.03.2026 02:30", "31.03.2026 02:30", "01.04.2026 02:30"}},
        {"computed inside the hour the spring change skips",
         EveryNDaysCode(1, {FixedTimeItem("02:15"), FixedTimeItem("02:45"), FixedTimeItem("03:10")}),
         At(2026, 3, 29, 2, 30), {}, {"29.03.2026 02:45", "02.04.2026 03:10"}, 14},
        {"Sundays at 02:30 over the American and the European spring change",
         EveryNWeeksCode(1, {{QStringLiteral("7"), {FixedTimeItem("02:30")}}}), At(2026, 3, 7, 12, 0), {},
         {"08.03.2026 02:30", "15.03.2026 02:30", "22.03.2026 02:30", "29.03.2026 02:30", "05.04.2026 02:30"}},
        {"hourly over the autumn change: 24 runs a day", EveryNDaysCode(1, {IntervalItem("1h")}),
         At(2026, 10, 24, 23, 30), {}, {"25.10.2026 00:00", "28.10.2026 23:00"}, 96},
        {"half-hourly window with a fixed time on the American change",
         EveryNDaysCode(1, {FixedTimeItem("08:30"), IntervalItem("30m", "08:00", "09:00")}), At(2026, 11, 1, 10, 0),
         {}, {"02.11.2026 08:00", "05.11.2026 09:00"}, 12},
        {"fortnightly Monday from a Sunday evening: the next day first",
         EveryNWeeksCode(2, {{QStringLiteral("1"), {FixedTimeItem("07:00")}}}), At(2026, 3, 15, 20, 0), {},
         {"16.03.2026 07:00", "30.03.2026 07:00", "13.04.2026 07:00", "27.04.2026 07:00", "11.05.2026 07:00"}},
        {"weekly groups over the year end",
         EveryNWeeksCode(1, {{QStringLiteral("1,3,5"), {FixedTimeItem("08:00")}},
                             {QStringLiteral("6,7"), {FixedTimeItem("10:00"), FixedTimeItem("20:00")}}}),
         At(2026, 12, 30, 12, 0), {}, {"01.01.2027 08:00", "31.01.2027 20:00"}, 33},
        {"fortnightly from an anchor ten weeks old keeps its weeks",
         EveryNWeeksCode(2, {{QStringLiteral("2"), {FixedTimeItem("09:00")}}}), At(2026, 3, 17, 12, 0),
         {Past(At(2026, 1, 13, 9, 0), 0)},
         {"13.01.2026 09:00", "24.03.2026 09:00", "07.04.2026 09:00", "21.04.2026 09:00", "05.05.2026 09:00",
          "19.05.2026 09:00"}},
        {"monthly numbered, penultimate and last days over the year end",
         EveryNMonthsCode(1, "1,15,penultimate,last", at0600), At(2026, 12, 20, 12, 0), {},
         {"30.12.2026 06:00", "31.12.2026 06:00", "01.01.2027 06:00", "15.01.2027 06:00", "30.01.2027 06:00",
          "31.01.2027 06:00", "01.02.2027 06:00", "15.02.2027 06:00", "27.02.2027 06:00", "28.02.2027 06:00",
          "01.03.2027 06:00", "15.03.2027 06:00", "30.03.2027 06:00", "31.03.2027 06:00", "01.04.2027 06:00",
          "15.04.2027 06:00", "29.04.2027 06:00", "30.04.2027 06:00"}},
        {"days 30 and last in a leap February", EveryNMonthsCode(1, "30,last", at0600), At(2028, 2, 10, 12, 0), {},
         {"29.02.2028 06:00", "30.03.2028 06:00", "31.03.2028 06:00", "30.04.2028 06:00", "30.05.2028 06:00",
          "31.05.2028 06:00", "30.06.2028 06:00"}},
        {"days 30 and last in a common February", EveryNMonthsCode(1, "30,last", at0600), At(2027, 2, 10, 12, 0), {},
         {"28.02.2027 06:00", "30.03.2027 06:00", "31.03.2027 06:00", "30.04.2027 06:00", "30.05.2027 06:00",
          "31.05.2027 06:00", "30.06.2027 06:00"}},
        {"day 31 every second month skips the short months", EveryNMonthsCode(2, "31", at0600),
         At(2026, 4, 10, 12, 0), {}, {"31.05.2026 06:00", "31.07.2026 06:00", "31.01.2027 06:00"}},
        {"every 3 months from an anchor a year old", EveryNMonthsCode(3, "5", at0600), At(2026, 3, 17, 12, 0),
         {Past(At(2025, 2, 5, 6, 0), 0)},
         {"05.02.2025 06:00", "05.05.2026 06:00", "05.08.2026 06:00", "05.11.2026 06:00", "05.02.2027 06:00",
          "05.05.2027 06:00"}},
        {"once, already past", OnceCode("01.03.2026", "10:00"), At(2026, 3, 17, 12, 0), {}, {"01.03.2026 10:00"}},
        {"once replaces other stored runs", OnceCode("31.12.2026", "23:59"), At(2026, 3, 17, 12, 0),
         {Past(At(2026, 3, 1, 10, 0), 0)}, {"31.12.2026 23:59"}},
        {"events only: the stored runs go", EventsCode({EventItem(ekPCOn, 0, true)}), At(2026, 3, 17, 12, 0),
         {Past(At(2026, 3, 1, 10, 0), 0)}, {}},
        {"no schedule text keeps the runs behind", QString(), At(2026, 3, 17, 12, 0),
         {Past(At(2026, 3, 1, 10, 0), 0), PlannedRun(At(2026, 3, 18, 10, 0), 3, 2)}, {"01.03.2026 10:00"}},
        {"full on Sundays, differential daily: begins with a full run",
         EveryNWeeksCode(1, {{QStringLiteral("7"), {FixedTimeItem("22:00")}}}), At(2026, 3, 21, 12, 0), {},
         {"22.03.2026 22:00 t1", "23.03.2026 22:00 t2", "24.03.2026 22:00 t2", "25.03.2026 22:00 t2",
          "29.03.2026 22:00 t1", "05.04.2026 22:00 t1", "12.04.2026 22:00 t1", "19.04.2026 22:00 t1"},
         -1, EveryNDaysCode(1, {FixedTimeItem("22:00")})},
        {"full and differential from their own anchors",
         EveryNWeeksCode(1, {{QStringLiteral("7"), {FixedTimeItem("22:00")}}}), At(2026, 3, 21, 12, 0),
         {Past(At(2026, 3, 15, 22, 0), 1), Past(At(2026, 3, 20, 22, 0), 2)},
         {"15.03.2026 22:00 t1", "20.03.2026 22:00 t2", "21.03.2026 22:00 t2", "22.03.2026 22:00 t1",
          "23.03.2026 22:00 t2", "24.03.2026 22:00 t2", "25.03.2026 22:00 t2", "29.03.2026 22:00 t1",
          "05.04.2026 22:00 t1", "12.04.2026 22:00 t1", "19.04.2026 22:00 t1"},
         -1, EveryNDaysCode(1, {FixedTimeItem("22:00")})},
    };
}

} // namespace

TEST(PlannedRuns, EveryScheduleKindGivesTheSameRunsInEveryTimeZone)
{
    ZoneSwitch zones;
    for (const char *zone : kZones) {
        zones.set(zone);
        // The cases are built again after each switch, so encoding their dates happens under the
        // zone being tested too.
        for (const PlanCase &c : PlanCases()) {
            SCOPED_TRACE(std::string(zone) + ": " + c.name);
            ExpectTexts(Plan(c), c.expected, c.count);
        }
    }
}

TEST(PlannedRuns, RecomputingKeepsRunsBehindAndDoesNotGrow)
{
    const QString code = EveryNDaysCode(1, {FixedTimeItem("08:00"), FixedTimeItem("18:00")});
    TMassTimeTable mass;
    EXPECT_TRUE(CalcTable(mass, code, 0, At(2026, 3, 17, 12, 0)));
    // Stops the test before mass[0] is used on a table that came out wrong.
    ASSERT_EQ(mass.size(), 9);
    mass[0].Started = QStringLiteral("17.03.2026 18:00:04"); // the service ran it

    const TDateTime later = At(2026, 3, 17, 18, 30);
    // By 18:30 the run of 18:00 is behind and keeps its place and start text. The runs ahead are
    // planned afresh up to the same last day, 21 March, as the day of the calculation has not
    // changed.
    CalcTable(mass, code, 0, later);
    const TMassTimeTable once = mass;
    // A second calculation at the same moment must change nothing; if planned runs were added to
    // those already stored, the table would grow with each call.
    CalcTable(mass, code, 0, later);
    ASSERT_EQ(mass.size(), 9); // the started run and eight ahead
    EXPECT_EQ(mass[0].Started, QStringLiteral("17.03.2026 18:00:04"));
    EXPECT_EQ(MyDateTimeToStr(mass[1].dt, false), QStringLiteral("18.03.2026 08:00"));
    EXPECT_EQ(MyDateTimeToStr(mass.last().dt, false), QStringLiteral("21.03.2026 18:00"));
    for (qsizetype i = 0; i < mass.size(); ++i)
        EXPECT_TRUE(IsEqual(mass[i], once[i])) << i;
}

// CalcTime_day spreads a list of items over one day. When two items fall on the same minute, the
// one earlier in the list gives the kind: 08:30 is kind 2 if the fixed time comes first and kind 3
// if the interval does. The result is sorted by time whatever the order of the items. For the same
// reason a fixed 12:00 beside an interval of one minute leaves 1440 entries, not 1441.
TEST(PlannedRuns, DayListKeepsEachMinuteOnceWithItsFirstKind)
{
    struct Case {
        const char *name;
        TScheduleItems items;
        QStringList times; // "hh:mm/kind"
        int count = -1;
    } cases[] = {
        {"window with its end", {IntervalItem("30m", "08:00", "09:00")}, {"08:00/3", "08:30/3", "09:00/3"}},
        {"fixed time first", {FixedTimeItem("08:30"), IntervalItem("30m", "08:00", "09:00")},
         {"08:00/3", "08:30/2", "09:00/3"}},
        {"interval first", {IntervalItem("30m", "08:00", "09:00"), FixedTimeItem("08:30")},
         {"08:00/3", "08:30/3", "09:00/3"}},
        {"in order of the day, events skipped", {FixedTimeItem("18:00"), EventItem(ekPCOff, 0, true), FixedTimeItem("07:05")},
         {"07:05/2", "18:00/2"}},
        {"hourly without a window", {IntervalItem("1h")}, {"00:00/3", "23:00/3"}, 24},
        {"every minute", {IntervalItem("1m"), FixedTimeItem("12:00")}, {"00:00/3", "23:59/3"}, 1440},
        {"11 hours", {IntervalItem("11h")}, {"00:00/3", "11:00/3", "22:00/3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList got;
        // The text is "DD.MM.YYYY hh:mm", so skipping 11 characters, the date and the blank,
        // leaves the time.
        for (const TTimeTable &t : CalcTime_day(c.items))
            got << MyDateTimeToStr(t.dt, false).mid(11) + QLatin1Char('/') + QString::number(t.EvType);
        ExpectTexts(got, c.times, c.count);
    }
    // The packed text of a list is accepted as well as the list itself.
    EXPECT_EQ(CalcTime_day(PackScheduleItems({FixedTimeItem("08:00")})).size(), 1);
    EXPECT_THROW(CalcTime_day(TScheduleItems{}), EAssertionFailed);
    // CriticalError outlives a single call, so it is emptied first; the text checked below can
    // then come only from the next failure.
    CriticalError.HiddenText.clear();
    EXPECT_THROW(CalcTime_day(TScheduleItems{FixedTimeItem("07:00"), IntervalItem("0m")}), EAssertionFailed);
    EXPECT_TRUE(CriticalError.HiddenText.startsWith(QStringLiteral("nTimeTable=1, TimeJArray_st=\"[")))
        << CriticalError.HiddenText.toStdString();
}

TEST(PlannedRuns, StoredDataTheDialogNeverWritesRaisesAndKeepsTheList)
{
    const TScheduleItems at0800 = {FixedTimeItem("08:00")};
    // One bad part refuses the whole schedule: the group for "1" is valid, yet "8,9" beside it
    // raises. Month days are matched strictly, so "05" does not pass for 5 and that list has no
    // valid day at all.
    const struct {
        const char *name;
        QString code;
    } cases[] = {
        {"NDays 0", EveryNDaysCode(0, at0800)},
        {"NDays negative", EveryNDaysCode(-3, at0800)},
        {"interval of 0", EveryNDaysCode(1, {IntervalItem("0h")})},
        {"negative interval", EveryNDaysCode(1, {IntervalItem("-5m")})},
        {"a window that gives no time", EveryNDaysCode(1, {IntervalItem("5m", "10:00", "09:00")})},
        {"events as times", EveryNDaysCode(1, {EventItem(ekPCOn, 0, true)})},
        {"time out of range", EveryNDaysCode(1, {FixedTimeItem("24:00")})},
        {"NWeeks 0", EveryNWeeksCode(0, {{QStringLiteral("1"), at0800}})},
        {"group without a weekday", EveryNWeeksCode(1, {{QStringLiteral("1"), at0800}, {QStringLiteral("8,9"), at0800}})},
        {"NMonths 0", EveryNMonthsCode(0, "1", at0800)},
        {"no valid month day", EveryNMonthsCode(1, "0,32,05,first", at0800)},
        {"once on 30 February", OnceCode("30.02.2026", "10:00")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One run behind and one ahead. A calculation that succeeds replaces the runs ahead, so
        // finding both afterwards shows that the code was refused before the list was touched.
        TMassTimeTable mass = {PlannedRun(At(2026, 3, 1, 8, 0), 7, 2), PlannedRun(At(2026, 3, 20, 8, 0), 5, 2)};
        EXPECT_THROW(CalcTable(mass, c.code, 0, At(2026, 3, 17, 12, 0)), QKError);
        EXPECT_EQ(mass.size(), 2); // the future run was not cut either
    }
}

TEST(PlannedRuns, CombiningNeedsADifferentialTypeAndSomeRuns)
{
    const TMassTimeTable one = {PlannedRun(At(2026, 3, 20, 8, 0), 5, 2)};
    TMassTimeTable merged;
    // The last argument is the type given to the small runs. 2 and 3 are accepted, 4 is refused
    // even with runs present, and two empty tables are refused even with a valid type.
    EXPECT_THROW(CombineTimeTables(one, one, merged, At(2026, 3, 17, 12, 0), 4), EAssertionFailed);
    EXPECT_THROW(CombineTimeTables({}, {}, merged, At(2026, 3, 17, 12, 0), 3), EAssertionFailed);
    // only small runs: nothing may stand before the first full run
    CombineTimeTables({}, one, merged, At(2026, 3, 17, 12, 0), 3);
    EXPECT_TRUE(merged.isEmpty());
}

TEST(PlannedRuns, FutureAndSameMinute)
{
    const TDateTime now = At(2026, 3, 17, 12, 0);
    // A TDateTime counts days, so 1/1440 is a minute and 1/86400 a second. The present moment
    // itself is not future, and neither is a forgotten run, even a day ahead.
    EXPECT_TRUE(IsFuture(PlannedRun(now + 1.0 / 1440, 2, 2), now));
    EXPECT_FALSE(IsFuture(PlannedRun(now, 2, 2), now));
    EXPECT_FALSE(IsFuture(PlannedRun(now + 1, 3, 2, QStringLiteral("-")), now));
    // Equality goes by the time to the minute and ignores the last argument, 2 against 3 here: 59
    // seconds later is still the same run, 60 seconds later is another.
    EXPECT_TRUE(IsEqual(PlannedRun(now, 2, 2), PlannedRun(now + 59.0 / 86400, 2, 3)));
    EXPECT_FALSE(IsEqual(PlannedRun(now, 2, 2), PlannedRun(now + 60.0 / 86400, 2, 2)));
}
