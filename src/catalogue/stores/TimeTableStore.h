#pragma once
#include "foundation/stored/TimeTable.h"

class TSQLiteConnection;

// Stores the planned runs of a task into Tasks.TimeTable in the compressed
// text form (each line followed by CR LF); an empty table stores NULL.
void SaveTimeTable(TSQLiteConnection *cn, int taskId, const TMassTimeTable &mass);
// The same for the text of the runs (TimeTableText).
void StoreTimeTableText(TSQLiteConnection *cn, int taskId, const QString &text);
// The same for that text already compressed (none: NULL).
void StoreTimeTableData(TSQLiteConnection *cn, int taskId, const QByteArray &data);
