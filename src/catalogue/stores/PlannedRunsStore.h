#pragma once
#include "foundation/text/DateTime.h"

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

// Recomputes the planned runs of every scheduled task and group. A task
// whose schedule is broken is traced and left as it was; the others are
// computed. Stops early when the session ends (the shared variable
// "IsQueryEndSession" is "1").
void DoCalc(TSQLiteConnection *cn, TDateTime moment);
void DoCalc(TSQLiteConnection *cn);
