#pragma once
#include "foundation/text/DateTime.h"

#include <functional>

class TSQLiteConnection;

// Recomputes and stores the planned runs of one scheduled task or group
// (see foundation/stored/PlannedRuns.h) at the moment given. A task inside
// a scheduled group keeps its list untouched: the group's runs start it.
// Reading, computing and storing happen in one write transaction (the
// caller's, when it holds one), so a start mark the service writes
// meanwhile is never overwritten.
// False when nothing was computed (no scheduled row, a failing first
// query, a scheduled parent group). A broken schedule raises; the stored
// list is then unchanged.
bool CalcTimeTable_IfNeeded(TSQLiteConnection *cn, int id, TDateTime moment);
bool CalcTimeTable_IfNeeded(TSQLiteConnection *cn, int id);

// A write transaction of DoCalc is committed once it was held this many
// milliseconds (30), so that the service can write and the window can
// answer between batches. Tests may shorten it.
extern qint64 DoCalcBatchMs;

// Recomputes the planned runs of every scheduled task and group. A task
// whose schedule is broken is traced and left as it was; the others are
// computed. Each task is read, computed and stored inside one write
// transaction; the tasks go in batches of such transactions, and
// betweenBatches (when given) is called after each batch but the last
// (the window answers its events there); when it answers false DoCalc
// ends at once (the program is closing). Inside a caller's transaction all
// go in that one. Stops early when the session ends (the shared variable
// "IsQueryEndSession" is "1").
void DoCalc(TSQLiteConnection *cn, TDateTime moment, const std::function<bool()> &betweenBatches = {});
void DoCalc(TSQLiteConnection *cn, const std::function<bool()> &betweenBatches = {});
