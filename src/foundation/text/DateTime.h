#pragma once
#include <QDateTime>

// Date-times are day counts since 30 December 1899, local wall-clock time,
// with the time of day as the fraction (the stored form of the catalogue).
using TDateTime = double;

// Milliseconds in a day.
constexpr qint64 kMsPerDay = 86400000;

struct DateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, msec = 0;
};

TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int msec = 0);
// Splits a day count; the time of day is rounded to the millisecond.
DateTimeParts DecodeDateTime(TDateTime dt);
// Day of week 1 Monday ... 7 Sunday.
int DayOfTheWeek(TDateTime dt);

TDateTime NowDT();
TDateTime FromQDateTime(const QDateTime &qdt); // local wall-clock fields
QDateTime ToQDateTime(TDateTime dt);           // as local time
