/*
 * Deletes one storage place of a backup, first from the catalogue and then, if asked, from disk or
 * server. DeleteBackup changes the Backups, Tasks and Log rows and records the place in Garbage in
 * one transaction, then hands over to deleteLocal or deleteRemote, and drops the Garbage row after
 * a complete deletion. The helpers share one Run for the call, report through progress and leave
 * their message in Error. The result is 1 for done, 2 for partly deleted and 0 for cancelled,
 * failed or not found; the catalogue may already be changed when 0 comes back.
 */
#include "restore/DeleteBackupClass.h"

#include "catalogue/stores/BackupCounts.h"
#include "catalogue/engine/BlobText.h"
#include "catalogue/stores/ColumnLists.h"
#include "catalogue/stores/Garbage.h"
#include "catalogue/stores/NetPath.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/ArchiveVolumes.h"
#include "foundation/files/DeleteOps.h"
#include "foundation/files/DiskAccess.h"
#include "foundation/files/PathText.h"
#include "foundation/files/VolumePaths.h"
#include "foundation/service/ServiceLink.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/StrUtils.h"
#include "foundation/text/Translate.h"
#include "platform/WindowMessages.h"
#include "restore/DeletionTexts.h"
#include "restore/LocalDeletion.h"
#include "remote/RemoteClient.h"
#include "restore/RemoteStorage.h"

int TDeleteBackupClass::ProgressIntervalMs = 100;

// What one DeleteBackup call works on. It lives on that call's stack and is passed by reference,
// so throttle state and counts do not carry over to the next backup.
struct TDeleteBackupClass::Run {
    TSQLiteConnection *cn = nullptr;
    QObject *wnd = nullptr;
    bool silent = false;
    int backupId = 0;
    int taskId = 0;
    int volumeCount = 0;
    qint64 filesCount = 0;
    quint8 isArchive = 0;
    quint8 backupType = 0;
    TStoragePath place;
    qint64 lastProgress = -1;
    qint64 heldProgress = -1; // the latest value the throttle held back
    QElapsedTimer sinceProgress;
    bool sync() const { return backupType == 4; }
};

namespace {

// Applied to a task whose PrevBackup_id names the deleted backup, so that the task no longer
// refers to it.
const QString kResetTaskState = QStringLiteral("PrevSourceFiles=NULL, PrevSourceHash=NULL, SyncCount=1, PrevBackup_id=NULL");

QString backupColumnsOf(TSQLiteConnection *cn)
{
    QString list = FieldListWithoutBLOB_Backups;
    if (list.isEmpty() && !GetFieldListWithoutBLOB(cn, QStringLiteral("Backups"), list))
        list = QStringLiteral("*");
    return list;
}

// This text is compared with the place the caller names, so the caller must form it the same way.
QString shownPlace(const TStoragePath &p)
{
    return p.TypePath == ckLocal ? p.FullPath : GetNetPath(p.TypePath, p.AccessParam, p.FullPath, true);
}

// Integer division rounds down: 2 of 3 gives 66. A total of 0 counts as finished and gives 100
// rather than dividing by zero.
qint64 percentOf(qint64 done, qint64 total) { return total > 0 ? done * 100 / total : 100; }

// Whether the Garbage row of the place is there (written in this transaction).
bool garbageRowWritten(TSQLiteConnection *cn, int taskId, const QString &path)
{
    // Read over the same connection, the query sees the row before it is committed.
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn,
              QStringLiteral("SELECT COUNT(*) FROM Garbage WHERE IsCreatingBackup=0 AND task_id=%1 AND fullpath=")
                      .arg(taskId)
                  + InQuote(path),
              true, qr, true, false);
    return qr && !qr->IsEmpty() && qr->Fields(0).AsInteger() > 0;
}

} // namespace

TDeleteBackupClass::TDeleteBackupClass() : PDelCancelled(&cancelled_) {}

TDeleteBackupClass::~TDeleteBackupClass() = default;

void TDeleteBackupClass::progress(Run &run, qint64 value, bool force)
{
    // A repeated value is dropped first: with 1000 files, ten of them share one percent, and the
    // value is sent once.
    if (run.silent || value == run.lastProgress)
        return;
    // With the interval at 100 ms, 10 is sent, 11 after 40 ms and 12 after 70 ms are held, the
    // later replacing the earlier, and 13 after 120 ms goes out and clears the held value. If
    // nothing follows 12, DeleteBackup sends it by force at the end.
    if (!force && run.sinceProgress.isValid() && run.sinceProgress.elapsed() < ProgressIntervalMs) {
        run.heldProgress = value;
        return;
    }
    run.lastProgress = value;
    run.heldProgress = -1;
    run.sinceProgress.start();
    if (run.wnd)
        platform::SendWindowMessage(run.wnd, MESS_DeleteBackup_PROGRESS, qintptr(value), 0);
    else
        SetBSThreadLine(5, QString::number(value));
}

void TDeleteBackupClass::statusLine(Run &run, int line, const QString &text)
{
    if (!run.wnd && !run.silent)
        SetBSThreadLine(line, text);
}

quint8 TDeleteBackupClass::DeleteBackup(TSQLiteConnection *cn, TSQLiteQuery &qrBackup, const QString &fullpath_st,
                                        bool DeleteBackupFromDisk, QObject *FWnd_DeleteForm, bool IsSilent)
{
    Error.clear();
    Run run;
    run.cn = cn;
    run.wnd = FWnd_DeleteForm;
    run.silent = IsSilent;
    bool placesRemain = false;
    // These fields are read before anything is changed, so a failure here leaves catalogue and
    // files as they were.
    try {
        run.volumeCount = qrBackup.FieldByName(QStringLiteral("VolumeCount")).AsInteger();
        run.filesCount = qrBackup.FieldByName(QStringLiteral("FilesCount")).AsLargeInt();
        run.backupId = qrBackup.FieldByName(QStringLiteral("id")).AsInteger();
        run.taskId = qrBackup.FieldByName(QStringLiteral("task_id")).AsInteger();
        run.isArchive = qrBackup.FieldByName(QStringLiteral("IsArchive")).AsByte();
        run.backupType = qrBackup.FieldByName(QStringLiteral("ThisBackupType")).AsByte();
    } catch (const std::exception &e) {
        Error = QStringLiteral("Error deleting backup from the list: ") + ExceptionText(e);
        return 0;
    }
    const QString id = QString::number(run.backupId);
    const QString task = QString::number(run.taskId);

    // The catalogue: the place leaves the backup (or the backup goes), and
    // with the files to delete the place is recorded in Garbage, all at once.
    try {
        // The row is read anew, as its places may have changed since the caller's query was
        // opened. A row that is gone, or a place that is not in it, returns 0 with Error empty.
        std::unique_ptr<TSQLiteQuery> qr;
        if (!RunSQLite(cn, QStringLiteral("SELECT ") + backupColumnsOf(cn) + QStringLiteral(" FROM Backups WHERE id=") + id,
                       true, qr, false, false)
            || !qr || qr->IsEmpty())
            return 0;
        TMassStoragePath places;
        ParseStoragePaths(BLOB_to_TEXT(*qr, QStringLiteral("StoragePaths")), places);
        int found = -1;
        for (int i = 0; i < places.size() && found < 0; ++i)
            if (shownPlace(places[i]) == fullpath_st)
                found = i;
        if (found < 0)
            return 0;
        run.place = places.takeAt(found);
        placesRemain = !places.isEmpty();

        cn->StartTransaction();
        try {
            if (placesRemain) {
                QString text;
                PackStoragePaths(places, -1, text);
                UpdateBlobText(cn, QStringLiteral("Backups"), QStringLiteral("StoragePaths"),
                               QStringLiteral("id=") + id, text, false);
            } else {
                RunSQLite(cn, QStringLiteral("DELETE FROM Backups WHERE id=") + id, true, false);
                // The update is restricted by PrevBackup_id, so deleting a backup the task does
                // not refer to leaves its state alone.
                if (run.backupType == 1 || run.backupType == 3) {
                    RunSQLite(cn, QStringLiteral("UPDATE Tasks SET ") + kResetTaskState + QStringLiteral(" WHERE id=")
                                      + task + QStringLiteral(" AND PrevBackup_id=") + id,
                              true, false);
                } else if (run.backupType == 2) {
                    std::unique_ptr<TSQLiteQuery> later;
                    RunSQLite(cn,
                              QStringLiteral("SELECT MAX(id) As max_id FROM Backups WHERE task_id=") + task
                                  + QStringLiteral(" AND id>") + id,
                              true, later, true, false);
                    // MAX over no rows still yields one row holding NULL, so the IsNull test is
                    // what detects that no later backup exists. With backups 7, 8 and 9 of a task,
                    // deleting 9 clears PrevSourceHash, while deleting 8 finds 9 and keeps it.
                    if (later->IsEmpty() || later->Fields(0).IsNull())
                        RunSQLite(cn, QStringLiteral("UPDATE Tasks SET PrevSourceHash=NULL WHERE id=") + task, true,
                                  false);
                } else if (run.backupType == 4) {
                    RunSQLite(cn, QStringLiteral("UPDATE Tasks SET PrevBackup_id=NULL WHERE id=") + task
                                      + QStringLiteral(" AND PrevBackup_id=") + id,
                              true, false);
                }
            }
            // Clears every Log reference to a backup that no longer exists, not just to this one.
            RunSQLite(cn, QStringLiteral("UPDATE Log SET backup_id=NULL WHERE backup_id NOT IN (select id from backups)"),
                      true, false);
            if (DeleteBackupFromDisk) {
                // The Garbage row is committed before a file is touched, so a deletion that is
                // cancelled, interrupted or partial leaves a record of the place.
                AddToGarbage(cn, task, QStringLiteral("NULL"), false, run.isArchive != 0 ? 2 : 1, run.place.FullPath,
                             run.place.TypePath, run.place.AccessParam, false);
                // Without the record the files could be left with nothing pointing at them, so the
                // throw undoes the catalogue changes as well.
                if (!garbageRowWritten(cn, run.taskId, run.place.FullPath))
                    throw QKError(QStringLiteral("the place could not be recorded in Garbage"));
            }
            cn->Commit();
        } catch (...) {
            cn->Rollback();
            throw;
        }
    } catch (const std::exception &e) {
        Error = QStringLiteral("Error deleting backup from the list: ") + ExceptionText(e);
        return 0;
    }
    // The transaction is already committed here. A failure ends the call before the files are
    // deleted, with the Garbage row still in place if one was written.
    if (!run.sync()) {
        try {
            UpdateBackupsCount(run.taskId, cn);
        } catch (const std::exception &e) {
            Error = QStringLiteral("Error updating UpdateBackupsCount: ") + ExceptionText(e);
            return 0;
        }
    }
    if (!DeleteBackupFromDisk)
        return 1;
    if (*PDelCancelled)
        return 0;

    const quint8 result = run.place.TypePath == ckLocal ? deleteLocal(run) : deleteRemote(run);
    // The last value held back by the throttle still goes: the count ends where the deletion did.
    if (run.heldProgress >= 0)
        progress(run, run.heldProgress, true);
    if (result == 1 && Error.isEmpty())
        DeleteFromGarbage(cn, QStringLiteral("IsCreatingBackup=0 AND task_id=") + task + QStringLiteral(" AND fullpath=")
                                  + InQuote(run.place.FullPath));
    FreeMemory();
    return result;
}

quint8 TDeleteBackupClass::deleteLocal(Run &run)
{
    const QString path = run.place.FullPath;
    // A network share with stored access data is connected before its files are reached. A false
    // return ends the call without a message, an error text ends it with one; in both cases no
    // file has been touched.
    if (IsUNCpath(path) && !run.place.AccessParam.isEmpty()) {
        QString error;
        if (!ConnectShareWaiting(path, run.place.AccessParam, *PDelCancelled, error))
            return 0;
        if (!error.isEmpty()) {
            Error = error + QStringLiteral(". ") + DeletedFromListOnlyText();
            return 0;
        }
    }
    const quint8 result = run.isArchive != 0 ? deleteLocalArchive(run) : deleteLocalFolder(run);
    if (result == 1)
        RemoveEmptyParentFolder(VolumeToNormal(path));
    return result;
}

quint8 TDeleteBackupClass::deleteLocalArchive(Run &run)
{
    const QStringList names = ArchiveVolumeNames(run.place.FullPath, run.isArchive, run.volumeCount);
    const int total = int(names.size());
    int counted = 0;
    for (const QString &name : names) {
        const QString volume = AddPrefixFS(VolumeToNormal(name));
        // A volume is counted by looking whether it is gone, not by the call's answer. If an error
        // was reported although it is gone, the text in Error still makes the result 2.
        if (LocalObjectExists(volume)) {
            const QString error = DeleteLocalFile(volume, 3);
            if (!error.isEmpty())
                Error = error;
            if (!LocalObjectExists(volume))
                ++counted;
        } else {
            // A volume that is not found counts as deleted if its disk answers; with the disk
            // away, nothing is known about the file.
            QString disk, reason;
            if (IsDiskAccessible(volume, disk, reason))
                ++counted;
            else
                Error = DiskNotAccessibleText(disk) + reason;
        }
        progress(run, percentOf(counted, total), counted == total);
    }
    // Nothing gone is a failure rather than a partial deletion. With one of three volumes left,
    // counted is 2 and the result is 2 with the warning.
    if (counted == 0)
        return 0;
    if (counted == total && Error.isEmpty())
        return 1;
    Error = PartlyDeletedWarning(counted, total, Error);
    return 2;
}

quint8 TDeleteBackupClass::deleteLocalFolder(Run &run)
{
    const QString path = AddPrefixFS(VolumeToNormal(run.place.FullPath));
    const QString shown = DeletePrefixFS(path);
    qint64 deleted = 0;
    if (LocalObjectExists(path)) {
        TraceLog(QStringLiteral("    FilesCount=") + QString::number(run.filesCount));
        bool quickRemoved = false;
        qint64 walked = 0;
        // Each step starts by looking at the folder, so once it is gone or the user cancels, the
        // remaining steps do nothing.
        auto tryStep = [&](int step) {
            if (*PDelCancelled || !LocalObjectExists(path))
                return;
            QString error;
            switch (step) {
            case 1:
            case 3:
                // Quick removal reports no progress and is skipped for large folders. Step 3 uses
                // what the walk left over: of 5000 files with 4990 walked, it tests 10.
                if ((step == 1 ? run.filesCount : run.filesCount - walked) >= kQuickRemovalMaxFiles)
                    return;
                TraceLog(QStringLiteral("    Try%1, using IOUtils.TDirectory.Delete ...").arg(step));
                DeleteFolder(path, *PDelCancelled, error);
                // Errors of the quick steps are traced but not kept in Error, because a later step
                // may still succeed.
                if (!error.isEmpty())
                    TraceLog(QStringLiteral("<<< IOUtils.TDirectory.Delete exception: ") + error + QStringLiteral(". Path=")
                             + shown + (step == 1 ? QStringLiteral("Deleting classic..") : QString()));
                // True when step 1 removed the folder: no progress was sent then, so 100 is sent
                // at the end.
                quickRemoved = step == 1 && !LocalObjectExists(path);
                return;
            case 2: {
                TraceLog(QStringLiteral("    Try2, using DeleteFold recursive.. ") + GetMemoryUsed_st(4));
                // The file-by-file walk: each file gets five attempts and is counted with progress.
                DeleteFolderHooks hooks;
                hooks.fileAttempts = 5;
                hooks.fileDone = [&](const QString &hostPath, const QString &fileError) {
                    if (!fileError.isEmpty()) {
                        TraceLog(QStringLiteral("DeleteFold: Error deleting file \"") + hostPath + QStringLiteral("\", ")
                                 + fileError);
                        return;
                    }
                    ++walked;
                    // A synchronisation copy reports the number of files, other backups a
                    // percentage: after 50 of 200 files that is 50 or 25.
                    progress(run, run.sync() ? walked : percentOf(walked, run.filesCount));
                };
                DeleteFolder(path, *PDelCancelled, error, hooks);
                Error = error;
                return;
            }
            default:
                TraceLog(QStringLiteral("    Try4, using SHDelete ..."));
                SHDelete(path, false, 3, error);
                Error = error;
            }
        };
        for (int step = 1; step <= 4; ++step)
            tryStep(step);
        // Whether the folder is gone decides, whatever the steps reported: errors kept on the way
        // are dropped and the full count is taken, even if the walk counted fewer.
        if (!LocalObjectExists(path)) {
            TraceLog(QStringLiteral("    Deleted - OK"));
            deleted = run.filesCount;
            Error.clear();
            if (quickRemoved)
                progress(run, 100, true);
        } else {
            deleted = walked;
        }
    } else {
        QString disk, reason;
        if (IsDiskAccessible(path, disk, reason))
            deleted = run.filesCount;
        else
            Error = DiskNotAccessibleText(disk) + reason;
    }
    // FilesCount is not compared for a synchronisation copy; an empty Error is enough.
    if (Error.isEmpty() && (run.sync() || deleted == run.filesCount))
        return 1;
    Error = PartlyDeletedWarning(deleted, run.filesCount, Error);
    return 2;
}

quint8 TDeleteBackupClass::deleteRemote(Run &run)
{
    std::unique_ptr<TRemoteStorage> storage;
    try {
        storage = std::make_unique<TRemoteStorage>(run.place.TypePath, run.place.AccessParam);
    } catch (const std::exception &e) {
        Error = QStringLiteral("Error: ") + ExceptionText(e) + QStringLiteral(". ") + DeletedFromListOnlyText();
        return 0;
    }
    statusLine(run, 4, Format(Tr(QStringLiteral("[309]Соединение с сервером %s")), storage->ShownName())
                           + QStringLiteral(" ..."));
    QString error;
    const bool connected = storage->Connect(error);
    if (!connected) {
        if (run.place.TypePath == ckYandex)
            error = DiskNotAccessibleText(storage->ShownName()) + QLatin1Char(' ') + error;
        else if (run.place.TypePath >= ckWebDAV)
            error = HostNotAccessibleText(storage->ShownName()) + QLatin1Char(' ') + error;
    }
    Error = error;
    if (*PDelCancelled)
        return 0;
    if (!connected) {
        Error = QStringLiteral("Error: ") + Error + QStringLiteral(". ") + DeletedFromListOnlyText();
        return 0;
    }
    statusLine(run, 4, QString());

    const QString path = run.place.FullPath;
    quint8 result = 0;
    if (run.isArchive != 0) {
        const QStringList names = ArchiveVolumeNames(path, run.isArchive, run.volumeCount);
        const int total = int(names.size());
        int counted = 0;
        for (const QString &name : names) {
            if (*PDelCancelled)
                break;
            Error = storage->DeleteFile(name);
            if (Error.isEmpty()) {
                ++counted;
            } else {
                // A failed delete is settled by a second look: a file that is gone counts as
                // deleted, while one still there, or a look that fails, ends the call with 0.
                QString lookError;
                const bool exists = storage->Exists(name, lookError);
                if (exists || !lookError.isEmpty()) {
                    Error = DeletedFromListOnlyText() + QLatin1Char(' ') + (lookError.isEmpty() ? Error : lookError);
                    return 0;
                }
                Error.clear();
                ++counted;
            }
            progress(run, percentOf(counted, total), counted == total);
        }
        // Fewer than total means that the user cancelled, since a failed volume returns above.
        if (counted == total) {
            result = 1;
        } else {
            if (Error.isEmpty())
                Error = PartlyDeletedWarning(counted, total, QString());
            result = 2;
        }
    } else {
        qint64 deleted = 0;
        Error.clear();
        // False can mean absent or not determined; Error tells them apart. Absent with no error
        // counts as fully deleted below.
        const bool exists = storage->Exists(path, Error);
        if (exists) {
            qint64 walked = 0;
            Error = storage->DeleteFolder(path, *PDelCancelled, [&] {
                ++walked;
                progress(run, run.sync() ? walked : percentOf(walked, run.filesCount));
            });
            if (Error.isEmpty()) {
                QString lookError;
                // The folder is looked up again, because an empty error from DeleteFolder is not
                // taken as proof that it is gone; a failed lookup is treated as not deleted.
                if (storage->Exists(path, lookError) || !lookError.isEmpty())
                    Error = lookError.isEmpty() ? Tr(QStringLiteral("[179]Причина неизвестна")) : lookError;
                else
                    deleted = run.filesCount;
            }
            if (deleted == 0)
                deleted = walked;
        } else if (Error.isEmpty()) {
            deleted = run.filesCount;
        }
        if (Error.isEmpty() && (run.sync() || deleted == run.filesCount)) {
            result = 1;
        } else {
            Error = PartlyDeletedWarning(deleted, run.filesCount, Error);
            result = 2;
        }
    }
    // After a complete deletion over FTP or SFTP the parent folder is tried too; for the other
    // kinds it is left alone.
    if (result == 1 && (run.place.TypePath == ckFTP || run.place.TypePath == ckSFTP))
        storage->RemoveEmptyFolder(RemoteParentFolder(RemoteWithoutTrailingSlash(path)));
    storage->Close();
    return result;
}
