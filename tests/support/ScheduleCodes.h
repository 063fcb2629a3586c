/*
 * Packs schedules into the stored code text for tests of planned runs. The by-time builders each
 * fill a TScheduleByTime and pass it through ByTimeCode, which sets the expired-run fields;
 * EventsCode packs its items directly and leaves HasByTime at its default.
 */
#pragma once
#include "foundation/stored/ScheduleCode.h"
#include "support/ScheduleItems.h"

// Schedule code texts for tests of the planned runs.
inline QString ByTimeCode(TScheduleByTime byTime, int expiredAction = eaNothing, int pause = 1)
{
    TScheduleCode code;
    code.HasByTime = true;
    // These two assignments overwrite whatever the caller's byTime held, so a test has to pass
    // them as arguments; with the defaults the result is eaNothing and a pause of 1.
    byTime.ExpiredAction = expiredAction;
    byTime.PauseBeforeRunExpired = pause;
    code.ByTime = std::move(byTime);
    return PackScheduleCode(code, true);
}

inline QString OnceCode(const char *day, const char *time)
{
    TScheduleByTime t;
    t.ScheduleType = stOnce;
    t.Day = QString::fromLatin1(day);
    t.Time = QString::fromLatin1(time);
    return ByTimeCode(t);
}

inline QString EveryNDaysCode(int n, const TScheduleItems &times, int expiredAction = eaNothing)
{
    TScheduleByTime t;
    t.ScheduleType = stEveryNDays;
    t.NDays = n;
    t.Times = times;
    return ByTimeCode(t, expiredAction);
}

inline QString EveryNWeeksCode(int n, const QList<TWeekdayGroup> &groups)
{
    TScheduleByTime t;
    t.ScheduleType = stEveryNWeeks;
    t.NWeeks = n;
    t.Groups = groups;
    return ByTimeCode(t);
}

inline QString EveryNMonthsCode(int n, const char *numDays, const TScheduleItems &times)
{
    TScheduleByTime t;
    t.ScheduleType = stEveryNMonths;
    t.NMonths = n;
    t.NumDays = QString::fromLatin1(numDays);
    t.Times = times;
    return ByTimeCode(t);
}

inline QString EventsCode(const TScheduleItems &events)
{
    TScheduleCode code;
    code.Events = events;
    return PackScheduleCode(code, true);
}
