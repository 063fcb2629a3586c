/*
 * Keeps the backup totals stored in the Tasks rows in line with the Backups table, and offers two
 * small query helpers. UpdateBackupsCount selects the tasks and hands each to recount, which
 * derives the counts and the size afresh from the rows and writes them in one UPDATE. Because
 * nothing is added to the old totals, repeating a recount does no harm.
 */
#include "catalogue/stores/BackupCounts.h"
#include "catalogue/engine/RunSQLite.h"
#include "foundation/text/StrUtils.h"

namespace {

// Callers use the returned query without a null check, so this relies on a failing query raising
// instead of returning.
std::unique_ptr<TSQLiteQuery> openWithRetries(TSQLiteConnection *cn, const QString &sql)
{
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn, sql, true, qr, true, false);
    return qr;
}

// The size a backup takes: its archive for archives, its data for plain copies.
qint64 backupsSize(TSQLiteConnection *cn, int taskId)
{
    const auto qr = openWithRetries(
        cn, QStringLiteral("SELECT id, IsArchive, DataSize, ArchiveSize FROM Backups WHERE task_id=%1 AND ThisBackupType<>4")
                .arg(taskId));
    qint64 sum = 0;
    for (qr->First(); !qr->Eof(); qr->Next()) {
        // An archive with DataSize 900 and ArchiveSize 300 adds 300, and a plain copy with
        // DataSize 500 adds 500, 800 together. A task without rows gives 0.
        const bool archive = qr->FieldByName(QStringLiteral("IsArchive")).AsInteger() != 0;
        sum += qr->FieldByName(archive ? QStringLiteral("ArchiveSize") : QStringLiteral("DataSize")).AsLargeInt();
    }
    return sum;
}

// With full copies 10 and 20, the later being 20, three small copies tied to 10 and two tied to
// 20, the result is BackupsCountFull=2 and BackupsCountSmall=2. For backup types other than 2 and
// 3, BackupsCountSmall is not part of the UPDATE and keeps its value.
void recount(TSQLiteConnection *cn, int taskId, int backupType)
{
    const auto full = openWithRetries(
        cn, QStringLiteral("SELECT id,ThisBackupType,dtCreate FROM Backups WHERE task_id=%1 AND ThisBackupType=1 "
                           "ORDER BY dtCreate")
                .arg(taskId));
    QString assignments = QStringLiteral("BackupsCountFull=%1").arg(full->RecordCount());
    if (backupType == 2 || backupType == 3) {
        int newestFull = 0;
        if (!full->IsEmpty()) {
            // The rows are ordered by dtCreate, so the last one is the newest. Without a full copy
            // newestFull stays 0, and only rows whose Backup_id_full is 0 are counted.
            full->Last();
            newestFull = full->FieldByName(QStringLiteral("id")).AsInteger();
        }
        const auto small = openWithRetries(cn, QStringLiteral("SELECT id FROM Backups WHERE task_id=%1 AND ThisBackupType=%2 "
                                                              "AND Backup_id_full=%3 ORDER BY dtCreate")
                                                   .arg(taskId)
                                                   .arg(backupType)
                                                   .arg(newestFull));
        assignments += QStringLiteral(", BackupsCountSmall=%1").arg(small->RecordCount());
    }
    assignments += QStringLiteral(", BackupsSize='%1'").arg(backupsSize(cn, taskId));
    // The assignments hold only numbers and column names, no percent marks, so the second arg can
    // fill nothing but the task id.
    RunSQLite(cn, QStringLiteral("UPDATE Tasks SET %1 WHERE id=%2").arg(assignments).arg(taskId), true, false);
}

} // namespace

int CountTasksInGroup(TSQLiteConnection *cn, int groupId)
{
    // A bare count(*) yields one row even when nothing matches, so the field can be read without
    // testing for an empty result.
    return openWithRetries(cn, QStringLiteral("SELECT count(*) FROM Tasks WHERE parent_id=%1").arg(groupId))
        ->Fields(0)
        .AsInteger();
}

void UpdateBackupsCount(int taskId, TSQLiteConnection *cn)
{
    QString sql = QStringLiteral("SELECT id,BackupType,BackupsCountFull,BackupsCountSmall FROM Tasks "
                                 "WHERE TaskType<>0 AND BackupType<>4");
    if (taskId != 0)
        sql += QStringLiteral(" AND id=%1").arg(taskId);
    std::unique_ptr<TSQLiteQuery> tasks;
    // Here a failure is reported by the return value, unlike in openWithRetries, and ends the call
    // before any task is changed.
    if (!RunSQLite(cn, sql, true, tasks, false, false))
        return;
    for (tasks->First(); !tasks->Eof(); tasks->Next())
        recount(cn, tasks->FieldByName(QStringLiteral("id")).AsInteger(),
                tasks->FieldByName(QStringLiteral("BackupType")).AsInteger());
}

void EnumerateElemZPT(TSQLiteConnection *cn, const QString &start, const QString &sql, const QString &fieldName,
                      const QString &spacer, bool unique, QString &result)
{
    result = start;
    const auto qr = openWithRetries(cn, sql);
    const QString separator = QStringLiteral(",") + spacer;
    for (qr->First(); !qr->Eof(); qr->Next()) {
        const QString value = qr->FieldByName(fieldName).AsString();
        // Separators around both list and value make whole elements match: "b" is not found in
        // "abc", but is found in "a, b". Elements already in start count as duplicates too.
        if (unique && (separator + result + separator).contains(separator + value + separator))
            continue;
        AddElem(result, value, spacer);
    }
}
