#pragma once
#include <QString>

#include "foundation/text/DateTime.h"

class TSQLiteConnection;

// The catalogue side of the task commands: switching a task on or off,
// copying a task or group row, deleting a task with its rows. Statements
// run with the program's retries; failures raise.

// Stores IsEnabled. A task or group switched on while scheduled forgets
// the planned runs it missed while it was off (they are marked skipped),
// then its planned runs are computed again at the moment given.
void SetTaskEnabled(TSQLiteConnection *cn, int id, bool enabled, bool scheduled, TDateTime moment);

// The id of a task or group with exactly this name; -1 when none.
int TaskIdByName(TSQLiteConnection *cn, const QString &name);
// The sort value after the last child of the parent (1 when it has none).
int NextSortInParent(TSQLiteConnection *cn, int parentId);

// Copies the row of task or group id under the new name in one
// transaction and returns the new id. Every column that is not NULL is
// copied exactly as stored (also REAL and integer values), except: id,
// last_started and last_status are left empty, sort becomes newSort, and
// for a task the backup counters become 0, SyncCount 1 and, unless it is
// a synchronisation task, TemplateNaming takes the new name's prefix in
// front of its placeholders. SourceData and StoragePaths are written as
// plain text. BLOB columns are not copied. A failure rolls back and raises.
// The planned runs of the copy are computed when it is scheduled.
int CopyTaskRow(TSQLiteConnection *cn, int id, const QString &newName, int newSort);

// Deletes the task's run-log rows, unlinks its pending deletions, and
// deletes its backups' rows and the task row, all in one transaction: a
// failure rolls everything back and raises, so nothing is half deleted.
void DeleteTaskRows(TSQLiteConnection *cn, int id);
