#pragma once
#include "foundation/stored/MissedRuns.h"

class TSQLiteConnection;

// What the missed-runs dialog does with each missed run, without widgets.

// The choice of a row, by item index of its choice box.
enum TExpiredChoice { ecRun = 0, ecSkip = 1, ecAskLater = 2 };

// The missed runs whose schedule asks the user (expired action 2); traces
// their number. True when there is at least one.
bool InitExpiredTasks(TExpiredItems &items, TDateTime moment);

// The type cell of a row: group or task.
QString ExpiredTypeText(const TExpiredItem &item);
// The time cell: planned short date and time, for a task with the backup
// type's suffix, trimmed.
QString ExpiredTimeText(const TExpiredItem &item);
// The start information a missed run is queued with.
QString ExpiredStartInfo(const TExpiredItem &item);

// Carries out one row's choice: run queues the task or group; run and skip
// then mark the task's past unstarted runs forgotten (the chosen run as
// waiting) and store the timetable; ask later changes nothing. A timetable
// that cannot be read or written is traced and left.
void ApplyExpiredChoice(TSQLiteConnection *cn, const TExpiredItem &item, int choice, TDateTime moment);
