#pragma once
#include <QString>

#include "foundation/text/DateTime.h"

// 1 Monday ... 7 Sunday.
int getWeekDay(TDateTime dt);
bool IsLeapYear(int year);
int DaysPerMonth(int year, int month);
// "Jan" ... "Dec" (this case exactly) -> 1 ... 12; 0 for anything else.
int MonthToNumber(const QString &text);
// The month name in the genitive, translated; empty outside 1 ... 12.
QString GetMonthStr(int month);
// The weekday name of the date, translated.
QString GetDayOfWeekStr(TDateTime dt);

// Expands the date placeholders of a file or folder name template:
// [YYYY] [YY] [MM] (month) [M] [DD] [D] [hh] [h] [mm] (minute) [m] [ss] [s]
// and the names [month] [Month] [DayOfWeek] [dayOfWeek].
QString GetFnByDT(const QString &templ, TDateTime dt);
// A duration: "hh:mm:ss" (led by days and ":" when there are days), or
// with words "1 hour 0 min. 5 sec".
QString SecToString(bool words, qint64 seconds);
