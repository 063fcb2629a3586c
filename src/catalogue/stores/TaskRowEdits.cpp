/*
 * Changes task rows in the catalogue by SQL built as text, with numbers inserted by arg() and
 * names quoted by rowEditsLiteral. Copying and deleting touch several rows or columns and
 * therefore run inside inOneTransaction. Switching a task on and copying a scheduled one both end
 * in CalcTimeTable_IfNeeded, which gets just the row's id, so the row must be stored before that
 * call.
 */
#include "catalogue/stores/TaskRowEdits.h"

#include "catalogue/engine/BlobText.h"
#include "catalogue/stores/ColumnLists.h"
#include "catalogue/stores/PlannedRunsStore.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "catalogue/stores/TimeTableStore.h"
#include "foundation/stored/MissedRuns.h"
#include "foundation/stored/TimeTable.h"
#include "foundation/text/StrUtils.h"

#include <memory>

namespace {

std::unique_ptr<TSQLiteQuery> rowEditsQuery(TSQLiteConnection *cn, const QString &sql)
{
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn, sql, true, qr, true, false);
    return qr;
}

// A text as an SQL literal, quotes doubled.
QString rowEditsLiteral(QString text) { return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }

// Runs the statements in one transaction; the first failure rolls back and raises.
template <class Body>
void inOneTransaction(TSQLiteConnection *cn, Body body)
{
    // StartTransaction stands outside the try block: when it fails there is nothing to roll back,
    // and its error goes straight to the caller.
    cn->StartTransaction();
    try {
        body();
        cn->Commit();
    } catch (...) {
        // An error of the rollback itself is swallowed, so that the caller gets the first error,
        // which tells what went wrong.
        try {
            cn->Rollback();
        } catch (...) {
        }
        throw;
    }
}

} // namespace

void SetTaskEnabled(TSQLiteConnection *cn, int id, bool enabled, bool scheduled, TDateTime moment)
{
    RunSQLite(cn, QStringLiteral("UPDATE Tasks SET IsEnabled=%1 WHERE id=%2").arg(enabled ? 1 : 0).arg(id), true, false);
    // Switching off, or switching on without a schedule, leaves the stored planned runs as they
    // are.
    if (!enabled || !scheduled)
        return;
    auto qr = rowEditsQuery(cn, QStringLiteral("SELECT id, TimeTable FROM Tasks WHERE id=%1").arg(id));
    if (qr->RecordCount() == 1) {
        TMassTimeTable mass;
        ParseTimeTable(BLOB_to_TEXT(*qr, QStringLiteral("TimeTable")), mass);
        ForgetExpired(mass, moment);
        // The cleaned table goes back into the row before the new computation, which is given no
        // table and can see the change only through the catalogue.
        SaveTimeTable(cn, id, mass);
    }
    CalcTimeTable_IfNeeded(cn, id, moment);
}

int TaskIdByName(TSQLiteConnection *cn, const QString &name)
{
    auto qr = rowEditsQuery(cn, QStringLiteral("select id from Tasks where name=") + rowEditsLiteral(name));
    // When several rows bear the name, the id of the first row returned is taken.
    return qr->IsEmpty() ? -1 : qr->Fields(0).AsInteger();
}

int NextSortInParent(TSQLiteConnection *cn, int parentId)
{
    auto qr = rowEditsQuery(cn, QStringLiteral("select max(sort) As max_sort FROM Tasks where parent_id=%1").arg(parentId));
    // An aggregate without GROUP BY yields one row even when nothing matches, with NULL as the
    // maximum; so a parent without children is recognised by IsNull.
    if (qr->IsEmpty() || qr->Fields(0).IsNull())
        return 1;
    return qr->Fields(0).AsInteger() + 1;
}

int CopyTaskRow(TSQLiteConnection *cn, int id, const QString &newName, int newSort)
{
    // The shared list may not be filled yet; it is then worked out into the local copy and the
    // shared one stays unchanged.
    QString fieldList = FieldListWithoutBLOB_Tasks;
    if (fieldList.isEmpty())
        GetFieldListWithoutBLOB(cn, QStringLiteral("Tasks"), fieldList);
    auto row = rowEditsQuery(cn, QStringLiteral("select ") + fieldList + QStringLiteral(" from Tasks where id=%1").arg(id));
    if (row->IsEmpty())
        return -1;
    const bool isTask = row->FieldByName(QStringLiteral("TaskType")).AsInteger() == 1;
    const bool isSync = row->FieldByName(QStringLiteral("BackupType")).AsInteger() == 4;
    // Both texts are taken from the source row now and written after the insert, because
    // UpdateBlobText needs the id of the new row.
    const QString sourceData = BLOB_to_TEXT(*row, QStringLiteral("SourceData"));
    const QString storagePaths = BLOB_to_TEXT(*row, QStringLiteral("StoragePaths"));

    // The copy is made by INSERT ... SELECT from the stored row, so every
    // value keeps its stored type and its exact bits. Columns that are NULL
    // are left out and take their defaults.
    const QString name = newName.trimmed();
    // The two lists run in parallel: values[i] is the SQL expression for columns[i]. A skipped
    // column must therefore leave the loop before either list grows.
    QStringList columns, values;
    for (int i = 0; i < row->FieldCount(); ++i) {
        const TSQLiteField field = row->Fields(i);
        const QString key = field.FieldName().toLower();
        if (key == QLatin1String("id") || key == QLatin1String("last_started") || key == QLatin1String("last_status") ||
            key == QLatin1String("sourcedata") || key == QLatin1String("storagepaths"))
            continue;
        // The copy has no previous run: with the source task's state its first run could be judged unchanged.
        if (key == QLatin1String("prevsourcehash") || key == QLatin1String("prevbackup_id"))
            continue;
        // By default the value is the column's own name, which the SELECT reads from the source
        // row. The branches below put a literal in its place. Those for the name, the sort value
        // and the counters come before the NULL test, so these columns are written even when the
        // source holds NULL.
        QString value = SQLName(field.FieldName());
        if (key == QLatin1String("name")) {
            value = rowEditsLiteral(name);
        } else if (key == QLatin1String("sort")) {
            value = QString::number(newSort);
        } else if (isTask && (key == QLatin1String("backupscountfull") || key == QLatin1String("backupscountsmall"))) {
            value = QStringLiteral("0");
        } else if (isTask && key == QLatin1String("synccount")) {
            value = QStringLiteral("1");
        } else if (field.IsNull()) {
            continue;
        } else if (isTask && !isSync && key == QLatin1String("templatenaming")) {
            // Text before the first "[" is replaced by the new prefix: "Old_[x]" keeps "[x]".
            // Without a bracket indexOf gives -1, qMax turns it into 0, and the whole stored text
            // follows the prefix.
            const QString stored = field.AsString();
            value = rowEditsLiteral(GetPrefix(name) + stored.mid(qMax(int(stored.indexOf(QLatin1Char('['))), 0)));
        }
        columns << SQLName(field.FieldName());
        values << value;
    }

    int newId = -1;
    // The insert and both text updates succeed or fail together, so no copy is left without its
    // source data and storage paths.
    inOneTransaction(cn, [&] {
        std::unique_ptr<TSQLiteQuery> insert;
        RunSQLite(cn,
                  QStringLiteral("INSERT INTO Tasks (") + columns.join(QLatin1Char(',')) + QStringLiteral(") SELECT ") +
                      values.join(QLatin1Char(',')) + QStringLiteral(" FROM Tasks WHERE id=%1").arg(id),
                  false, insert, true, false);
        newId = int(insert->LastInsertId());
        const QString where = QStringLiteral("id=%1").arg(newId);
        UpdateBlobText(cn, QStringLiteral("Tasks"), QStringLiteral("SourceData"), where, sourceData, false);
        UpdateBlobText(cn, QStringLiteral("Tasks"), QStringLiteral("StoragePaths"), where, storagePaths, false);
    });

    // The flags are read back from the new row, and either schedule is enough. This runs after the
    // commit: an error here is raised, but the copied row stays.
    auto flags = rowEditsQuery(
        cn, QStringLiteral("SELECT IsScheduled, IsScheduledSmall, TaskType,BackupType FROM Tasks WHERE id=%1").arg(newId));
    if (!flags->IsEmpty() && (flags->Fields(0).AsInteger() == 1 || flags->Fields(1).AsInteger() == 1))
        CalcTimeTable_IfNeeded(cn, newId);
    return newId;
}

void DeleteTaskRows(TSQLiteConnection *cn, int id)
{
    // Rows that refer to the task are dealt with first and the task row last. Garbage rows are
    // kept with an empty task_id, so the deletions they stand for remain pending.
    inOneTransaction(cn, [&] {
        RunSQLite(cn, QStringLiteral("DELETE from Log WHERE task_id=%1").arg(id), true, false);
        RunSQLite(cn, QStringLiteral("UPDATE Garbage SET task_id=NULL WHERE task_id=%1").arg(id), true, false);
        RunSQLite(cn, QStringLiteral("DELETE from Backups WHERE task_id=%1").arg(id), true, false);
        RunSQLite(cn, QStringLiteral("DELETE from Tasks WHERE id=%1").arg(id), true, false);
    });
}
