#pragma once
#include <QString>

class TSQLiteConnection;

// The columns of a table that are not BLOBs, in table order, joined by
// ", ": list queries use them in place of "*" so that they never load the
// large BLOBs. False when the table cannot be read.
bool GetFieldListWithoutBLOB(TSQLiteConnection *cn, const QString &table, QString &list);

// Builds the three lists below once at start-up; true when all three were built.
bool GetFieldListWithoutBLOB_AllTables(TSQLiteConnection *cn);
extern QString FieldListWithoutBLOB_Tasks;
extern QString FieldListWithoutBLOB_Backups;
extern QString FieldListWithoutBLOB_Log;
