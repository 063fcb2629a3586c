/*
 * Converts between calendar fields, QDateTime and the fractional day count. EncodeDateTime and
 * DecodeDateTime hold the sign and rounding rules, and the other functions go through them. No
 * time zone is kept: a QDateTime is first turned into local time, so the way back gives local time
 * too.
 */
#include "foundation/text/DateTime.h"

#include <cmath>

namespace {
// Julian day of 30 December 1899; a constant, so that day counts work during
// static initialisation too.
constexpr qint64 kJulianDayOfZero = 2415019;
} // namespace

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    // 29 December 1899 06:00 has days = -1 and time = 0.25 and is stored as -1.25, not -0.75.
    const qint64 days = QDate(year, month, day).toJulianDay() - kJulianDayOfZero;
    const double time = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / double(kMsPerDay);
    // Before the zero day the time still counts forward within the day.
    return days >= 0 ? double(days) + time : double(days) - time;
}

DateTimeParts DecodeDateTime(TDateTime dt)
{
    DateTimeParts p;
    // Truncation goes towards zero, so -1.25 splits into day -1 and, by the absolute remainder,
    // 06:00: the reverse of EncodeDateTime.
    double days = std::trunc(dt);
    qint64 ms = qint64(std::llround(std::fabs(dt - days) * double(kMsPerDay)));
    if (ms >= kMsPerDay) { // rounding reached the next day
        ms -= kMsPerDay;
        days += dt >= 0 ? 1 : -1;
    }
    const QDate date = QDate::fromJulianDay(kJulianDayOfZero + qint64(days));
    p.year = date.year();
    p.month = date.month();
    p.day = date.day();
    p.hour = int(ms / 3600000);
    p.minute = int(ms / 60000 % 60);
    p.second = int(ms / 1000 % 60);
    p.msec = int(ms % 1000);
    return p;
}

int DayOfTheWeek(TDateTime dt)
{
    const DateTimeParts p = DecodeDateTime(dt);
    return QDate(p.year, p.month, p.day).dayOfWeek();
}

TDateTime FromQDateTime(const QDateTime &qdt)
{
    const QDateTime local = qdt.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

QDateTime ToQDateTime(TDateTime dt)
{
    const DateTimeParts p = DecodeDateTime(dt);
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.msec));
}

TDateTime NowDT() { return FromQDateTime(QDateTime::currentDateTime()); }
