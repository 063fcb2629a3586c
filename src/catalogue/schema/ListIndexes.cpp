#include "catalogue/schema/ListIndexes.h"
#include "catalogue/engine/RunSQLite.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/stored/ColumnErrors.h"

QStringList ListIndexStatements()
{
    return {
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_Backups_task_id ON Backups (task_id, dtCreate)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_Backups_log_id ON Backups (log_id)"),
        // The run-log list reads its rows from this index alone: the table's
        // rows carry the log text before backup_id and ThisBackupType, and
        // other tasks' rows share their pages.
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_Log_task_list ON Log (task_id, task_start, status, backup_id, ThisBackupType)"),
        // Made by earlier versions; the index above serves its reads.
        QStringLiteral("DROP INDEX IF EXISTS idx_Log_task_id"),
    };
}

void CreateListIndexes(TSQLiteConnection *cn)
{
    for (const QString &sql : ListIndexStatements()) {
        try {
            if (!RunSQLite(cn, sql, true, false))
                TraceLog(QStringLiteral("<<< CreateListIndexes: ") + sql);
        } catch (const std::exception &e) {
            TraceLog(QStringLiteral("<<< CreateListIndexes: ") + sql + QStringLiteral(": ") + ExceptionMessage(e));
        }
    }
}
