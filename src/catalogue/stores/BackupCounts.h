#pragma once
#include <QString>

class TSQLiteConnection;

// The number of rows whose parent is the group.
int CountTasksInGroup(TSQLiteConnection *cn, int groupId);

// Recounts BackupsCountFull, BackupsCountSmall (differential and
// incremental tasks: the copies since the newest full copy) and
// BackupsSize of one task, or of every task for id 0. Synchronisation
// tasks and groups are left alone. When the task list cannot be read
// nothing changes; a count query that keeps failing raises.
void UpdateBackupsCount(int taskId, TSQLiteConnection *cn);

// The values of one field of the query's rows appended to start, each
// after "," + spacer when the text is not empty; with unique a value
// already in the list is skipped ("a, b, c" with the spacer " ").
void EnumerateElemZPT(TSQLiteConnection *cn, const QString &start, const QString &sql, const QString &fieldName,
                      const QString &spacer, bool unique, QString &result);
