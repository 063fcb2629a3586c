#pragma once
#include <QString>

#include "foundation/stored/ScheduleCode.h"
#include "foundation/stored/TimeTable.h"

// The planned-run calculation: from a schedule code and the runs stored so
// far, the runs of the next periods. Catalogue-free: the caller passes the
// moment of the calculation and reads and stores the lists.
//
// Everything works on day counts (see DateTime.h): a run is its day plus
// its time of day, so the planned wall-clock times never depend on the time
// zone or on its daylight-saving changes.

// Periods planned ahead by the every-N-days, -weeks and -months schedules.
constexpr int kPeriodsAhead = 5;

// The times of one day of a schedule: fixed times (kind 2) and the times of
// intervals (kind 3, "TimeStart" to "TimeEnd" with the end included, the
// whole day without a window); other kinds are skipped. Each run's dt is a
// time of day (the fraction of a day count) and EvType the kind of the item
// that gave it. A time of day given twice keeps its first item's kind. The
// times come in order of the day.
// Raises EAssertionFailed for an empty list and for an interval of 0 or
// less, EConversionFailed for a time that is no "hh:mm".
TMassTimeTable CalcTime_day(const TScheduleItems &times);
// The same for the JSON array text of the items.
TMassTimeTable CalcTime_day(const QString &timesJson);

// The run lies ahead: not started (nor forgotten) and later than the moment.
bool IsFuture(const TTimeTable &run, TDateTime moment);
// The two runs fall on the same minute.
bool IsEqual(const TTimeTable &a, const TTimeTable &b);

// Recomputes a list of planned runs in place: runs from the first one that
// lies ahead are dropped, runs behind stay, and the runs of the schedule's
// next periods after the moment are appended (a once schedule: the list
// becomes its one run, also when it lies in the past). anchorType picks the
// anchor, the last stored run with that ThisBackupType: 1 for the main
// schedule of a task with a second schedule, the task's backup type (2 or 3)
// for the second schedule, 0 otherwise; the periods keep the anchor's rhythm.
// True when the list was changed.
// Stored data that the schedule dialog never writes raises (an interval,
// NDays, NWeeks or NMonths of 0 or less, a weekday group without a weekday,
// month days without a valid day, a schedule without a time of day); the
// list is then unchanged.
bool CalcTable(TMassTimeTable &mass, const QString &raspisCode, quint8 anchorType, TDateTime moment);

// Merges the runs of the main schedule (full copies) and of the second
// schedule (differential or incremental copies, backupType 2 or 3), both
// computed from the same stored runs: runs ahead still unmarked get their
// type, the lists are merged in time order, a full and a small run on the
// same minute give the full run only, and the merged list begins with a
// full run. Raises EAssertionFailed for another backup type or two empty lists.
void CombineTimeTables(TMassTimeTable full, TMassTimeTable small, TMassTimeTable &merged, TDateTime moment,
                       int backupType);
