#include "catalogue/schema/ListIndexes.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/diagnostics/BusyPanel.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/stored/ColumnErrors.h"
#include "foundation/text/Translate.h"

#include <QRegularExpression>
#include <memory>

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

namespace {

// The index a CREATE INDEX IF NOT EXISTS statement makes; empty for another statement.
QString createdIndex(const QString &sql)
{
    static const QRegularExpression create(QStringLiteral("^CREATE INDEX IF NOT EXISTS (\\w+) "));
    return create.match(sql).captured(1);
}

bool indexExists(TSQLiteConnection *cn, const QString &name)
{
    std::unique_ptr<TSQLiteQuery> qr;
    return RunSQLite(cn, QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND name='%1'").arg(name),
                     true, qr, false, false)
           && qr->RecordCount() > 0;
}

} // namespace

QStringList MissingListIndexes(TSQLiteConnection *cn)
{
    QStringList missing;
    for (const QString &sql : ListIndexStatements()) {
        const QString name = createdIndex(sql);
        try {
            if (!name.isEmpty() && !indexExists(cn, name))
                missing << name;
        } catch (const std::exception &e) {
            TraceLog(QStringLiteral("<<< MissingListIndexes: ") + name + QStringLiteral(": ") + ExceptionMessage(e));
        }
    }
    return missing;
}

void CreateListIndexes(TSQLiteConnection *cn)
{
    // Made on a large run log this takes a while (once): the busy panel tells what goes on.
    const bool busy = !MissingListIndexes(cn).isEmpty();
    if (busy)
        BusyPanelOn(GV.AppNameVer + QStringLiteral(": ")
                        + Tr(QStringLiteral("[10501]Подготовка базы данных к быстрому показу списков.")) + QLatin1Char(' ')
                        + Tr(QStringLiteral("[770]Это может занять некоторое время")) + QLatin1Char('.'),
                    false);
    for (const QString &sql : ListIndexStatements()) {
        try {
            if (!RunSQLite(cn, sql, true, false))
                TraceLog(QStringLiteral("<<< CreateListIndexes: ") + sql);
        } catch (const std::exception &e) {
            TraceLog(QStringLiteral("<<< CreateListIndexes: ") + sql + QStringLiteral(": ") + ExceptionMessage(e));
        }
    }
    if (busy)
        BusyPanelOff();
}
