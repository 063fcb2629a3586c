#include "catalogue/schema/ListIndexes.h"
#include "catalogue/engine/RunSQLite.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/stored/ColumnErrors.h"

QStringList ListIndexStatements()
{
    return {
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_Backups_task_id ON Backups (task_id, dtCreate)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_Backups_log_id ON Backups (log_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_Log_task_id ON Log (task_id, task_start)"),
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
