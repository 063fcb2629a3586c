#pragma once
#include <QList>

class TSQLiteConnection;

using TMassOldBackups = QList<int>;

// The full copies of a task beyond the number to keep, oldest first, each
// followed by the copies that depend on it (Backup_id_full). fullCount is
// the number of full copies of the task. Statements run with retries.
void Enumerate_old_backups(TSQLiteConnection *cn, int taskId, int keep, int &fullCount, TMassOldBackups &ids);
