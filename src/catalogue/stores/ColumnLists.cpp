/*
 * Builds comma-separated column lists that leave BLOB columns out, and keeps those of three tables
 * in globals. The globals are empty until GetFieldListWithoutBLOB_AllTables has run, so it must
 * come before any query that uses them.
 */
#include "catalogue/stores/ColumnLists.h"
#include "catalogue/engine/RunSQLite.h"

#include <QStringList>

QString FieldListWithoutBLOB_Tasks;
QString FieldListWithoutBLOB_Backups;
QString FieldListWithoutBLOB_Log;

bool GetFieldListWithoutBLOB(TSQLiteConnection *cn, const QString &table, QString &list)
{
    list.clear();
    std::unique_ptr<TSQLiteQuery> qr;
    // The condition is false for each row, so no data is loaded while the result still describes
    // the columns.
    if (!RunSQLite(cn, QStringLiteral("SELECT * FROM ") + SQLName(table) + QStringLiteral(" WHERE 1<>1"), true, qr, false, false))
        return false;
    QStringList names;
    for (int i = 0; i < qr->FieldCount(); ++i) {
        const TSQLiteField f = qr->Fields(i);
        if (f.DataType() != QLatin1String("BLOB"))
            names << SQLName(f.FieldName());
    }
    list = names.join(QStringLiteral(", "));
    return true;
}

bool GetFieldListWithoutBLOB_AllTables(TSQLiteConnection *cn)
{
    // Building stops at the first table that fails; the lists after it keep their former content.
    return GetFieldListWithoutBLOB(cn, QStringLiteral("Tasks"), FieldListWithoutBLOB_Tasks)
           && GetFieldListWithoutBLOB(cn, QStringLiteral("Backups"), FieldListWithoutBLOB_Backups)
           && GetFieldListWithoutBLOB(cn, QStringLiteral("Log"), FieldListWithoutBLOB_Log);
}
