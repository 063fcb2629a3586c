/*
 * Picks the backups of one task that exceed the number of full copies to keep, and lists their ids
 * without deleting anything. One query brings the task's copies by creation time; a first pass
 * counts the full ones, a second takes the surplus from the oldest end.
 */
#include "catalogue/stores/OldBackups.h"

#include "catalogue/stores/ColumnLists.h"
#include "catalogue/engine/RunSQLite.h"

#include <memory>

void Enumerate_old_backups(TSQLiteConnection *cn, int taskId, int keep, int &fullCount, TMassOldBackups &ids)
{
    ids.clear();
    fullCount = 0;
    // The fallback names just the two columns that this function reads.
    QString columns = FieldListWithoutBLOB_Backups;
    if (columns.isEmpty() && !GetFieldListWithoutBLOB(cn, QStringLiteral("Backups"), columns))
        columns = QStringLiteral("id, ThisBackupType");
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn,
              QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM Backups WHERE task_id=") + QString::number(taskId)
                  + QStringLiteral(" ORDER BY dtCreate"),
              true, qr, true, false);
    for (qr->First(); !qr->Eof(); qr->Next())
        if (qr->FieldByName(QStringLiteral("ThisBackupType")).AsInteger() == 1)
            ++fullCount;
    if (fullCount <= keep)
        return;
    // With 5 full copies and keep 3 the surplus is 2, so the loop stops after the two oldest full
    // copies.
    int surplus = fullCount - keep;
    std::unique_ptr<TSQLiteQuery> dependent;
    for (qr->First(); !qr->Eof() && surplus > 0; qr->Next()) {
        if (qr->FieldByName(QStringLiteral("ThisBackupType")).AsInteger() != 1)
            continue;
        const int id = qr->FieldByName(QStringLiteral("id")).AsInteger();
        ids.append(id);
        // Dependent copies are found by their reference to the full one, not by date, and do not
        // count towards the surplus.
        RunSQLite(cn, QStringLiteral("SELECT id FROM Backups WHERE Backup_id_full=") + QString::number(id), true, dependent,
                  true, false);
        for (dependent->First(); !dependent->Eof(); dependent->Next())
            ids.append(dependent->Fields(0).AsInteger());
        --surplus;
    }
}
