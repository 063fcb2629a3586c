#pragma once
#include <QString>

class TSQLiteConnection;

// The end of a backup run as the background service leaves it, for the
// service stand-in and for tests: the task's local sources (folders and
// files of its SourceData) are copied, as a full backup, into a new
// plain-copy folder below its first storage place ("<name> <time>", each
// entry at its inner path: the root's destination sub-path + its names),
// or packed there into "<name> <time>.zip" by zip or ".7z" by 7z
// (archiveKind 0, 1, 2); the files list is stored with the Backups row,
// and a Log row names that backup (its id into logId when given). The
// task's counters (copies made, their size) and its previous run (start
// and status) are updated as the service leaves them. Returns the backup's
// id, 0 with the error text on failure.
int EndServiceRun(TSQLiteConnection *cn, int taskId, int archiveKind, QString &error, int *logId = nullptr);
