#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include "foundation/text/DateTime.h"

// One planned run of a task, as the planned-run calculation makes it and
// the column TimeTable of Tasks keeps it (the service marks started runs).
struct TTimeTable {
    TDateTime dt = 0;
    quint8 ThisBackupType = 0; // 0 not yet assigned, 1 full, 2 differential, 3 incremental
    int Weekday = 0;           // 1 Monday ... 7 Sunday
    QString Weekday_st;        // not stored; filled by the list that shows it
    int EvType = 0;            // the item kind that planned it: 2 fixed time, 3 interval
    QString Started;           // empty: not started; "-": missed and forgotten; else the start
};
using TMassTimeTable = QList<TTimeTable>;

// The TimeTable text: per run the five lines
//   dt=DD.MM.YYYY hh:mm / Weekday=n / EvType=n / Started=text / ThisBackupType=n
// and an empty line between two runs.

// Reads runs while a line begins "dt="; a dt that is no date-time is read
// as a day number. A run's fifth line sets ThisBackupType only when it
// begins "ThisBackupType=". A run with missing lines (the fifth included)
// or non-numeric ones raises.
void ParseTimeTable(const QString &text, TMassTimeTable &mass);
// The lines of the text (no line ends).
void PackTimeTable(const TMassTimeTable &mass, QStringList &lines);
// The whole text as it is stored: the lines of PackTimeTable, each followed
// by CR LF, written into one string.
QString TimeTableText(const TMassTimeTable &mass);
