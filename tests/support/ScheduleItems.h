/*
 * Builds single schedule items from plain literals, filling the fields given by the arguments and
 * leaving the rest at their defaults.
 */
#pragma once
#include "foundation/stored/ScheduleCode.h"

// Short builders of schedule items for tests.
inline TScheduleItem FixedTimeItem(const char *time)
{
    TScheduleItem i;
    i.EvType = ekFixedTime;
    i.Time = QString::fromLatin1(time);
    return i;
}

inline TScheduleItem IntervalItem(const char *every, const char *from = "", const char *to = "")
{
    TScheduleItem i;
    i.EvType = ekInterval;
    i.Interval = QString::fromLatin1(every);
    // An omitted bound is stored as an empty string.
    i.TimeStart = QString::fromLatin1(from);
    i.TimeEnd = QString::fromLatin1(to);
    return i;
}

inline TScheduleItem EventItem(int kind, int pause, bool once, const char *device = "")
{
    TScheduleItem i;
    i.EvType = kind;
    i.PauseBefore = pause;
    i.OnlyOneTime = once;
    // Decoded as UTF-8, unlike the times above, so non-Latin device texts survive.
    i.DeviceInsertOn = QString::fromUtf8(device);
    return i;
}
