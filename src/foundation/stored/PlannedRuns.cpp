/*
 * Turns a schedule code into the runs to come. CalcTable copies the stored runs, cuts the copy at
 * the first run ahead and hands it to the planner for the schedule's type, which appends later
 * runs day by day. The caller's list is replaced only at the very end, so an exception on the way
 * leaves it as it was. The planners count in whole days and take their times of day from a sorted
 * list without repeats. CombineTimeTables then joins two lists calculated this way.
 */
#include "foundation/stored/PlannedRuns.h"
#include "foundation/text/DateUtils.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/NumberUtils.h"
#include "foundation/text/QKError.h"

#include <QDate>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int kMinutesPerDay = 1440;

// One time of a schedule's day.
struct DayTime {
    int minute;
    int evType;
};
using DayTimes = QList<DayTime>;

// "hh:mm": hour from characters 1-2, minute from 4-5.
int minuteOfDay(const QString &hhmm)
{
    // A text that is too short becomes -1, so it fails the range check below with the same error
    // as hour 24.
    const int hour = hhmm.size() < 5 ? -1 : MyStrToInt(hhmm.mid(0, 2));
    const int minute = hhmm.size() < 5 ? -1 : MyStrToInt(hhmm.mid(3, 2));
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        throw EConversionFailed(QStringLiteral("\"%1\" is not a valid time").arg(hhmm));
    return hour * 60 + minute;
}

// The times of the items, each minute once with its first item's kind, in
// order of the day: a table of the day's minutes finds the repeats. count
// follows the times found so far (for the error context).
DayTimes dayTimesOf(const TScheduleItems &items, int &count)
{
    if (items.isEmpty())
        throw EAssertionFailed(QStringLiteral("A schedule without times of day"));
    // 0 marks a free minute, so a kind stored here must not be 0.
    std::array<quint8, kMinutesPerDay> kindAt{};
    const auto mark = [&](int minute, int kind) {
        // The first item wins: a fixed 08:00 followed by an hourly interval from 08:00 to 10:00
        // gives three times, and 08:00 stays a fixed time.
        if (kindAt[size_t(minute)] == 0) {
            kindAt[size_t(minute)] = quint8(kind);
            ++count;
        }
    };
    for (const TScheduleItem &item : items) {
        if (item.EvType == ekFixedTime) {
            mark(minuteOfDay(item.Time), ekFixedTime);
        } else if (item.EvType == ekInterval) {
            const int start = item.TimeStart.isEmpty() ? 0 : minuteOfDay(item.TimeStart);
            // Without an end the window runs to minute 1439, 23:59. A start later than the end
            // gives no times, as the loop below does not wrap past midnight.
            const int end = item.TimeEnd.isEmpty() ? kMinutesPerDay - 1 : minuteOfDay(item.TimeEnd);
            const QString &interval = item.Interval;
            // The last character is the unit and is cut off before the number is read: "2h" gives
            // 2, which becomes 120 below. A text without an "h" counts as minutes.
            int step = MyStrToInt(interval.left(interval.size() - 1));
            if (step <= 0)
                throw EAssertionFailed(QStringLiteral("An interval of 0 or less: \"%1\"").arg(interval));
            // a step of a day or more gives the start only
            if (interval.contains(QLatin1Char('h')))
                step = step >= 24 ? kMinutesPerDay : step * 60;
            // With the step capped at a day, m ends below 2880 and cannot overflow, however large
            // the stored number is.
            step = std::min(step, kMinutesPerDay);
            for (int m = start; m <= end; m += step)
                mark(m, ekInterval);
        }
    }
    DayTimes times;
    times.reserve(count);
    // Walking the table from minute 0 up yields the times sorted, whatever the order of the items.
    for (int m = 0; m < kMinutesPerDay; ++m) {
        if (kindAt[size_t(m)] != 0)
            times.append({m, kindAt[size_t(m)]});
    }
    return times;
}

DayTimes dayTimesWithContext(const TScheduleItems &items)
{
    // Declared outside the try, so that the handler can still report how many times were found
    // before the failure.
    int count = 0;
    try {
        return dayTimesOf(items, count);
    } catch (...) {
        SetHiddenText(QStringLiteral("nTimeTable=%1, TimeJArray_st=\"%2\"")
                          .arg(QString::number(count), PackScheduleItems(items)));
        throw;
    }
}

// The day list of a schedule part; one without any time of day would plan
// nothing for ever.
DayTimes scheduleDayTimes(const TScheduleItems &items)
{
    DayTimes times = dayTimesWithContext(items);
    // Items of other kinds alone, or a window that ends before it starts, leave the list empty.
    // Without an anchor, the week and month planners would then search for a first run without
    // end.
    if (times.isEmpty())
        throw EAssertionFailed(QStringLiteral("A schedule whose times give no time of day"));
    return times;
}

// Date-times of the years 1 to 9999; a stored run outside them (or no
// number at all) is no date the calculation can count from.
constexpr TDateTime kFirstDateTime = -693593.0;
constexpr TDateTime kEndDateTime = 2958466.0;

// A NaN fails both comparisons and so is not countable either.
bool isCountable(TDateTime dt) { return dt >= kFirstDateTime && dt < kEndDateTime; }

// The clamp keeps the cast within the range of qint64. Rounding down rather than towards zero puts
// -0.25 in day -1, not in day 0.
qint64 dayOf(TDateTime dt) { return qint64(std::floor(std::clamp(dt, kFirstDateTime, kEndDateTime))); }

// 1 Monday ... 7 Sunday; day 0 (30 December 1899) was a Saturday.
int weekdayOfDay(qint64 day) { return int(((day + 5) % 7 + 7) % 7) + 1; }

qint64 dayNumber(int year, int month, int day) { return qint64(std::floor(EncodeDateTime(year, month, day))); }

// The minute of a date-time as its "DD.MM.YYYY hh:mm" text shows it.
qint64 minuteKey(TDateTime dt)
{
    // Values out of range move to the bound on their side and a NaN to the first one, so the
    // arithmetic below stays defined.
    if (!isCountable(dt))
        dt = dt >= kEndDateTime ? kEndDateTime : kFirstDateTime;
    const qint64 day = dayOf(dt);
    // Rounding to milliseconds comes before the division into minutes: 08:20 may be held as a hair
    // under 30000000 ms, and cutting that off directly would give minute 499 instead of 500.
    const qint64 ms = std::llround((dt - double(day)) * double(kMsPerDay));
    return day * kMinutesPerDay + ms / 60000;
}

TTimeTable plannedRun(qint64 day, const DayTime &time)
{
    TTimeTable run;
    // Day 45000 at minute 360 gives 45000.25. Its weekday is 3, as (45000 + 5) % 7 is 2 and 1 is
    // added.
    run.dt = double(day) + time.minute / double(kMinutesPerDay);
    run.Weekday = weekdayOfDay(day);
    run.EvType = time.evType;
    return run;
}

// Appends the runs of one day that lie after the moment; true when any did.
bool appendDay(TMassTimeTable &mass, qint64 day, const DayTimes &times, TDateTime moment)
{
    bool any = false;
    // The comparison is strict, as in IsFuture: a stored run at exactly this moment was kept by
    // CalcTable and must not be appended a second time.
    for (const DayTime &t : times) {
        TTimeTable run = plannedRun(day, t);
        if (run.dt > moment) {
            mass.append(std::move(run));
            any = true;
        }
    }
    return any;
}

// The day of the last stored run of the anchor type, -1 when there is none.
qint64 anchorDay(const TMassTimeTable &mass, quint8 anchorType)
{
    // The search goes backwards to find the latest match. CalcTable has already cut the runs
    // ahead, so a planned run that is about to be recalculated cannot serve as the anchor.
    for (qsizetype i = mass.size() - 1; i >= 0; --i) {
        if (mass[i].ThisBackupType == anchorType && isCountable(mass[i].dt))
            return dayOf(mass[i].dt);
    }
    return -1;
}

// The smallest base + k * step (k >= 0) that is not before target.
qint64 stepUpTo(qint64 base, qint64 step, qint64 target)
{
    if (base >= target)
        return base;
    // The division rounds up: base 100, step 7 and target 115 give (15 + 6) / 7 = 3 steps, so 121.
    // The step must be positive, which the planners check first.
    return base + (target - base + step - 1) / step * step;
}

// Guards the division in stepUpTo and the planners' loops, which would not move forward with a
// step of 0.
void requirePositive(int n, const char *name)
{
    if (n <= 0)
        throw EAssertionFailed(QStringLiteral("%1 of 0 or less: %2").arg(QLatin1String(name)).arg(n));
}

bool planOnce(TMassTimeTable &mass, const TScheduleByTime &t)
{
    // The date is read by position as "DD.MM.YYYY"; QDate::isValid then rejects a day such as
    // 31.02.
    const int day = MyStrToInt(t.Day.mid(0, 2));
    const int month = MyStrToInt(t.Day.mid(3, 2));
    const int year = MyStrToInt(t.Day.mid(6, 4));
    if (!QDate::isValid(year, month, day))
        throw EConversionFailed(QStringLiteral("\"%1\" is not a valid date").arg(t.Day));
    const qint64 runDay = dayNumber(year, month, day);
    const TTimeTable run = plannedRun(runDay, {minuteOfDay(t.Time), ekFixedTime});
    // Runs ahead are already cut, so a match here is a run that is past or has been started. It
    // stays with its stored fields, and the list does not count as changed on its account.
    if (!mass.isEmpty() && MyDateTimeToStr(mass.first().dt, true) == MyDateTimeToStr(run.dt, true))
        return false;
    mass = {run};
    return true;
}

bool planEveryNDays(TMassTimeTable &mass, const TScheduleByTime &t, quint8 anchorType, TDateTime moment)
{
    requirePositive(t.NDays, "NDays");
    const DayTimes times = scheduleDayTimes(t.Times);
    const qint64 today = dayOf(moment);
    const qint64 anchor = anchorDay(mass, anchorType);
    // With the anchor on day 100, NDays 3 and today 107, the base is day 109. Without an anchor
    // the rhythm starts today.
    qint64 base = stepUpTo(anchor >= 0 ? anchor : today, t.NDays, today);
    bool changed = false;
    // Each period counts, even one that adds nothing: a daily 08:00 schedule calculated at 09:00
    // spends its first period on today and gets four runs.
    for (int period = 0; period < kPeriodsAhead; ++period, base += t.NDays)
        changed |= appendDay(mass, base, times, moment);
    return changed;
}

bool planEveryNWeeks(TMassTimeTable &mass, const TScheduleByTime &t, quint8 anchorType, TDateTime moment)
{
    requirePositive(t.NWeeks, "NWeeks");
    struct Group {
        std::array<bool, 8> onDay{}; // by weekday number 1 ... 7
        DayTimes times;
    };
    QList<Group> groups;
    for (const TWeekdayGroup &g : t.Groups) {
        // Groups after the seventh are ignored, and their days and times are not checked.
        if (groups.size() == 7)
            break;
        Group group;
        bool anyDay = false;
        // "135" sets Monday, Wednesday and Friday; other characters are skipped.
        for (const QChar c : g.Days) {
            if (c >= QLatin1Char('1') && c <= QLatin1Char('7')) {
                group.onDay[size_t(c.unicode() - '0')] = true;
                anyDay = true;
            }
        }
        if (!anyDay)
            throw EAssertionFailed(QStringLiteral("A weekday group without a weekday: \"%1\"").arg(g.Days));
        group.times = scheduleDayTimes(g.Times);
        groups.append(std::move(group));
    }
    if (groups.isEmpty())
        throw EAssertionFailed(QStringLiteral("A weekly schedule without weekday groups"));

    const qint64 period = qint64(t.NWeeks) * 7;
    const qint64 today = dayOf(moment);
    // Weeks are handled by their Monday: on a Wednesday, weekday 3, it lies two days back.
    const qint64 thisMonday = today - (weekdayOfDay(today) - 1);
    const qint64 anchor = anchorDay(mass, anchorType);
    bool found = anchor >= 0;
    qint64 monday = found ? anchor - (weekdayOfDay(anchor) - 1) : thisMonday;
    if (found) // an old anchor steps forward by whole periods, keeping its rhythm
        monday = stepUpTo(monday, period, thisMonday);
    bool changed = false;
    // Until a first run is found the search moves by single weeks and counts nothing; from then on
    // it moves by whole periods. With no anchor, NWeeks 2 and only Mondays, a calculation on a
    // Friday finds nothing this week, takes next Monday and then every second one, five in all.
    // With an anchor the rhythm is fixed, so the current period counts even when its times are
    // over.
    for (int counted = 0; counted < kPeriodsAhead;) {
        for (int d = 1; d <= 7; ++d) {
            for (const Group &g : groups) {
                if (g.onDay[size_t(d)] && appendDay(mass, monday + d - 1, g.times, moment))
                    found = changed = true;
            }
        }
        if (found) {
            monday += period;
            ++counted;
        } else {
            monday += 7;
        }
    }
    return changed;
}

// The month days of "NumDays": numbers 1-31 as written ("5", not "05"),
// "penultimate" and "last".
struct MonthDays {
    std::array<bool, 32> day{};
    bool penultimate = false;
    bool last = false;
};

MonthDays monthDaysOf(const QString &numDays)
{
    MonthDays days;
    bool any = false;
    for (const QString &token : numDays.split(QLatin1Char(','))) {
        if (token == QLatin1String("penultimate")) {
            days.penultimate = any = true;
        } else if (token == QLatin1String("last")) {
            days.last = any = true;
        } else {
            bool ok = false;
            const int n = token.toInt(&ok);
            // Converting the number back to text rejects spellings such as "05" or "+5".
            if (ok && n >= 1 && n <= 31 && QString::number(n) == token)
                days.day[size_t(n)] = any = true;
        }
    }
    // Unknown parts are passed over, so "31,x" still plans day 31; only a text with no usable part
    // raises.
    if (!any)
        throw EAssertionFailed(QStringLiteral("Month days without a valid day: \"%1\"").arg(numDays));
    return days;
}

bool planEveryNMonths(TMassTimeTable &mass, const TScheduleByTime &t, quint8 anchorType, TDateTime moment)
{
    requirePositive(t.NMonths, "NMonths");
    const DayTimes times = scheduleDayTimes(t.Times);
    const MonthDays days = monthDaysOf(t.NumDays);
    const DateTimeParts now = DecodeDateTime(moment);
    // March 2024 is 2024 * 12 + 2 = 24290; dividing by 12 gives back the year, and the remainder
    // plus 1 the month.
    const qint64 thisMonth = qint64(now.year) * 12 + (now.month - 1);
    const qint64 anchor = anchorDay(mass, anchorType);
    bool found = anchor >= 0;
    // months counted from year 0, so that the year carries by itself
    qint64 month = thisMonth;
    if (found) {
        const DateTimeParts a = DecodeDateTime(double(anchor));
        // An anchor in January 2024 (24288) with NMonths 3 steps past March (24290) to April
        // (24291).
        month = stepUpTo(qint64(a.year) * 12 + (a.month - 1), t.NMonths, thisMonth);
    }
    bool changed = false;
    // As with weeks, single months are tried until a first run is found, and whole periods are
    // counted after that. A later month that lacks the wanted day still uses up a period.
    for (int counted = 0; counted < kPeriodsAhead;) {
        const int year = int(month / 12);
        const int monthOfYear = int(month % 12) + 1;
        const int n = DaysPerMonth(year, monthOfYear);
        const qint64 first = dayNumber(year, monthOfYear, 1);
        // The loop ends at the month's real length, so day 31 is left out in April rather than
        // moved to another date.
        for (int d = 1; d <= n; ++d) {
            // One condition covers all three forms, so "31,last" plans the 31st once. In a month
            // of 30 days "penultimate" is the 29th.
            const bool planned = days.day[size_t(d)] || (days.penultimate && d == n - 1) || (days.last && d == n);
            if (planned && appendDay(mass, first + d - 1, times, moment))
                found = changed = true;
        }
        if (found) {
            month += t.NMonths;
            ++counted;
        } else {
            month += 1;
        }
    }
    return changed;
}

} // namespace

// Unlike the planners, this accepts items that give no time of day and returns an empty list for
// them.
TMassTimeTable CalcTime_day(const TScheduleItems &times)
{
    TMassTimeTable day;
    for (const DayTime &t : dayTimesWithContext(times)) {
        TTimeTable run;
        // Only the fraction of a day is stored, so 06:00 becomes 0.25; no weekday is set, as no
        // date is known.
        run.dt = t.minute / double(kMinutesPerDay);
        run.EvType = t.evType;
        day.append(run);
    }
    return day;
}

TMassTimeTable CalcTime_day(const QString &timesJson)
{
    TScheduleItems items;
    try {
        items = ParseScheduleItems(timesJson);
    } catch (...) {
        SetHiddenText(QStringLiteral("nTimeTable=0, TimeJArray_st=\"%1\"").arg(timesJson));
        throw;
    }
    // Called outside the try, so that the context set there for a failed calculation, with its
    // real count, is not overwritten by the one above.
    return CalcTime_day(items);
}

bool IsFuture(const TTimeTable &run, TDateTime moment) { return run.Started.isEmpty() && run.dt > moment; }

// Equality means the same clock minute, not a small distance: 10:00:05 equals 10:00:50, but
// 10:00:59 differs from 10:01:00.
bool IsEqual(const TTimeTable &a, const TTimeTable &b) { return minuteKey(a.dt) == minuteKey(b.dt); }

bool CalcTable(TMassTimeTable &mass, const QString &raspisCode, quint8 anchorType, TDateTime moment)
{
    TMassTimeTable runs = mass;
    bool changed = false;
    // Everything from the first run ahead is cut, and that counts as a change even if the planner
    // then appends identical runs.
    for (qsizetype i = 0; i < runs.size(); ++i) {
        if (IsFuture(runs[i], moment)) {
            runs.resize(i);
            changed = true;
            break;
        }
    }
    // A blank code plans nothing but keeps the runs behind; a code without a by-time part clears
    // those as well.
    if (!raspisCode.trimmed().isEmpty()) {
        const TScheduleCode code = ParseScheduleCode(raspisCode);
        if (!code.HasByTime) {
            changed |= !runs.isEmpty();
            runs.clear();
        } else {
            const TScheduleByTime &t = code.ByTime;
            // The |= operator evaluates its right side in any case, so the planner runs even when
            // the cut has already set changed; || would skip it.
            switch (t.ScheduleType) {
            case stOnce: changed |= planOnce(runs, t); break;
            case stEveryNDays: changed |= planEveryNDays(runs, t, anchorType, moment); break;
            case stEveryNWeeks: changed |= planEveryNWeeks(runs, t, anchorType, moment); break;
            case stEveryNMonths: changed |= planEveryNMonths(runs, t, anchorType, moment); break;
            default: break; // plans nothing
            }
        }
    }
    mass = std::move(runs);
    return changed;
}

// Both lists come in by value: marking them leaves the caller's lists alone, and merged may be one
// of the lists passed in.
void CombineTimeTables(TMassTimeTable full, TMassTimeTable small, TMassTimeTable &merged, TDateTime moment,
                       int backupType)
{
    if (backupType != 2 && backupType != 3)
        throw EAssertionFailed(QStringLiteral("CombineTimeTables: backup type %1").arg(backupType));
    if (full.isEmpty() && small.isEmpty())
        throw EAssertionFailed(QStringLiteral("CombineTimeTables: both lists are empty"));
    const auto mark = [moment](TMassTimeTable &mass, int type) {
        for (TTimeTable &run : mass) {
            // A type that is already set stays, and so does the 0 of a run that is past or
            // started.
            if (run.ThisBackupType == 0 && IsFuture(run, moment))
                run.ThisBackupType = quint8(type);
        }
    };
    mark(full, 1);
    mark(small, backupType);

    TMassTimeTable result;
    result.reserve(full.size() + small.size());
    // Runs before the first full one are dropped, so without any full run the merged list is
    // empty.
    const auto put = [&result](const TTimeTable &run) {
        // the merged list begins with a full run
        if (!result.isEmpty() || run.ThisBackupType == 1)
            result.append(run);
    };
    qsizetype i = 0, j = 0;
    while (i < full.size() || j < small.size()) {
        if (j == small.size()) {
            put(full[i++]);
        } else if (i == full.size()) {
            put(small[j++]);
        } else {
            // Both lists must be in time order. Stored runs that occur in both meet here with
            // equal keys and are taken once, from the full list.
            const qint64 f = minuteKey(full[i].dt), s = minuteKey(small[j].dt);
            if (f == s) {
                put(full[i++]);
                ++j;
            } else if (s > f) {
                put(full[i++]);
            } else {
                put(small[j++]);
            }
        }
    }
    merged = std::move(result);
}
