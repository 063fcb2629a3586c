/*
 * Selects the rows of Tasks by the prepared column list, or by "*" while that list is still empty;
 * the caller owns the resulting query.
 */
#include "catalogue/stores/TaskQuery.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "catalogue/stores/ColumnLists.h"

void ReadTaskQuery(TSQLiteConnection *cn, std::unique_ptr<TSQLiteQuery> &qr)
{
    const QString columns = FieldListWithoutBLOB_Tasks.isEmpty() ? QStringLiteral("*") : FieldListWithoutBLOB_Tasks;
    RunSQLite(cn, QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM Tasks ORDER BY sort"), true, qr, true, false);
}
