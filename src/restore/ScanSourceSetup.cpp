/*
 * Builds the inputs and opening choices of a task's scan preview from the catalogue database. One
 * row of Tasks supplies the settings, the Backups row it points to supplies the date and place to
 * compare against, and the task's first storage place decides the path separator. The previous
 * backup counts only if the look function finds its first place present and not empty. The order
 * matters: the previous backup is settled first, because the hash, the captions and the choice
 * between all files and modified files depend on it.
 */
#include "restore/ScanSourceSetup.h"

#include "catalogue/engine/BlobText.h"
#include "catalogue/stores/ColumnLists.h"
#include "catalogue/stores/NetPath.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/DiskAccess.h"
#include "foundation/files/VolumePaths.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "scan/NETUtils.h"

namespace {

// An empty column list would leave nothing between SELECT and FROM, which is not valid SQL, so it
// becomes an asterisk.
QString columnsOrAll(const QString &list) { return list.isEmpty() ? QStringLiteral("*") : list; }

// The column is compared as text, so a stored value other than exactly "1" counts as off.
bool flagColumn(const TSQLiteQuery &row, const char *name)
{
    return row.FieldByName(QLatin1String(name)).AsString() == QLatin1String("1");
}

// The previous backup of a task as the preview compares against it.
struct TPrevBackup {
    int id = -1;
    // Filled before the place is looked at, so it can hold a date while id is still -1. Zero means
    // that no usable row was read.
    TDateTime created = 0;
    quint8 type = 0;
    QString firstPath;
};

// Reads the previous backup and tests its first place; id -1 when it is absent.
TPrevBackup readPrevBackup(TSQLiteConnection *cn, int prevId, const QString &taskName, const TPlaceLooker &look)
{
    TPrevBackup prev;
    std::unique_ptr<TSQLiteQuery> qr;
    if (!RunSQLite(cn, QStringLiteral("SELECT ") + columnsOrAll(FieldListWithoutBLOB_Backups)
                           + QStringLiteral(" FROM Backups WHERE id=") + QString::number(prevId),
                   true, qr, false, false)
        || !qr || qr->Eof())
        return prev;
    // These values and the place texts are taken before Next() below moves the query off the row.
    const TDateTime created = qr->FieldByName(QStringLiteral("dtCreate")).AsFloat();
    const quint8 type = qr->FieldByName(QStringLiteral("ThisBackupType")).AsByte();
    const bool isArchive = qr->FieldByName(QStringLiteral("IsArchive")).AsInteger() > 0;
    TMassStoragePath places;
    ParseStoragePaths(BLOB_to_TEXT(*qr, QStringLiteral("StoragePaths")), places);
    qr->Next();
    // The id must match exactly one row, and that row must name a place; otherwise the result
    // stays at its defaults, date included.
    if (!qr->Eof() || places.isEmpty())
        return prev;
    prev.created = created;
    const TStoragePath &place = places.first();
    const TPlaceLook seen = look(place, isArchive);
    const QString &error = seen.Error;
    // Existing is not enough: a place with Found 1 but IsEmpty true, or with an error text, is
    // refused as well. The caller then gets id -1 together with the real creation date.
    if (seen.Found != 1 || !error.isEmpty() || seen.IsEmpty) {
        const QString shown =
            place.TypePath == ckLocal ? place.FullPath : GetNetPath(place.TypePath, place.AccessParam, place.FullPath, true);
        TraceLog(QStringLiteral("!!! Warning: DM.ScanSource(Task=\"") + taskName + QStringLiteral("\"): The backup \"") + shown
                 + QStringLiteral("\" (PrevBackup_id=") + QString::number(prevId) + QStringLiteral(") is not accessible. ")
                 + error);
        return prev;
    }
    prev.id = prevId;
    prev.type = type;
    prev.firstPath = place.FullPath;
    return prev;
}

} // namespace

// The check is only built here; nothing is looked up until the caller, who owns it, calls Run.
std::unique_ptr<TObjectExistsCheck> PlaceCheck(const TStoragePath &place, bool isArchive)
{
    return std::make_unique<TObjectExistsCheck>(place.FullPath, isArchive, place.TypePath, place.AccessParam, true, false);
}

TPlaceLook LookAtPlace(const TStoragePath &place, bool isArchive)
{
    TPlaceLook seen;
    seen.Found = PlaceCheck(place, isArchive)->Run(seen.IsEmpty, seen.Error);
    return seen;
}

namespace {

QString dateAndTime(TDateTime dt) { return LDateToStr(true, dt) + QStringLiteral("  ") + LTimeToStr(true, dt); }

} // namespace

bool ReadScanSourceSetup(TSQLiteConnection *cn, int taskId, TScanSourceSetup &setup, const TPlaceLooker &look)
{
    std::unique_ptr<TSQLiteQuery> task;
    // A failed read returns before setup is touched, so the caller's old content survives a false
    // result.
    if (!RunSQLite(cn, QStringLiteral("SELECT ") + columnsOrAll(FieldListWithoutBLOB_Tasks)
                           + QStringLiteral(" FROM Tasks WHERE id=") + QString::number(taskId),
                   true, task, false, false)
        || !task || task->Eof())
        return false;
    const TSQLiteQuery &row = *task;
    // Starts from defaults, so a setup used before carries nothing over; fields not assigned below
    // keep their default values.
    setup = TScanSourceSetup();
    setup.TaskName = row.FieldByName(QStringLiteral("name")).AsString();
    const int backupType = row.FieldByName(QStringLiteral("BackupType")).AsInteger();
    setup.IsSync_in = backupType == 4;
    setup.task_id_in = taskId;
    setup.SourceData_in = BLOB_to_TEXT(row, QStringLiteral("SourceData"));
    setup.DeleteSourceFilesSettings_in = BLOB_to_TEXT(row, QStringLiteral("DeleteSourceFilesSettings"));
    setup.NeedFollowSymLink_in = flagColumn(row, "NeedFollowSymLink");
    setup.NeedCopyNTFS_in = flagColumn(row, "NeedCopyNTFS");
    setup.IsArchBitControl_in = flagColumn(row, "IsArchBitControl");
    setup.nMaxNetCopyThreads_in = row.FieldByName(QStringLiteral("nMaxFTPCopyThreads")).AsInteger();
    setup.PrevSourceHash_in = row.FieldByName(QStringLiteral("PrevSourceHash")).AsString();
    setup.EncryptedFilesAction_in = row.FieldByName(QStringLiteral("EncryptedFilesAction")).AsInteger();

    TPrevBackup prev;
    // With a NULL reference no query is made, and prev keeps id -1 and date 0.
    if (!row.FieldByName(QStringLiteral("PrevBackup_id")).IsNull())
        prev = readPrevBackup(cn, row.FieldByName(QStringLiteral("PrevBackup_id")).AsInteger(), setup.TaskName, look);
    setup.PrevBackup_id = prev.id;
    // The stored hash belongs with the previous backup: once that is rejected, the hash is dropped
    // too.
    if (prev.id == -1)
        setup.PrevSourceHash_in.clear();

    TMassStoragePath places;
    ParseStoragePaths(BLOB_to_TEXT(row, QStringLiteral("StoragePaths")), places, true);
    // A task without places gets a default TStoragePath, since first() must not be called on an
    // empty list.
    const TStoragePath first = places.isEmpty() ? TStoragePath() : places.first();
    // Only a remote place without archiving uses the forward slash. For example, an FTP place with
    // DoArchive "1" gets a backslash, and with "0" a slash.
    setup.StorageSlesh_in = (first.TypePath == ckLocal || row.FieldByName(QStringLiteral("DoArchive")).AsString() == QLatin1String("1"))
                                ? QStringLiteral("\\")
                                : QStringLiteral("/");

    if (setup.IsSync_in) {
        setup.DestinationFolder_in = first;
        setup.SyncRules_in = BLOB_to_TEXT(row, QStringLiteral("SyncRules"));
        setup.SyncCount_in = row.FieldByName(QStringLiteral("SyncCount")).AsInteger();
        setup.FindAllFiles = false;
        setup.ShowConditions = true;
        setup.ConditionsHeight96 = 67;
        setup.ShowPrevBackup = false;
        // Tests the date, not the id: a backup whose place could not be reached still tells from
        // when changes are sought.
        setup.FindModifiedCaption = prev.created > 0
                                        ? Tr(QStringLiteral("[647]Поиск новых и измененных файлов после")) + QLatin1Char(' ')
                                              + dateAndTime(prev.created)
                                        : Tr(QStringLiteral("[60]Поиск новых и измененных файлов"));
        // A sync destination that is a local folder without access parameters and does not exist
        // forces the search for all files. Remote places and those with access parameters are not
        // tested here and keep the modified files choice.
        if (first.TypePath == ckLocal && first.AccessParam.isEmpty() && !MyDirectoryExists(VolumeToNormal(first.FullPath))) {
            setup.FindAllFiles = true;
            setup.ShowConditions = false;
        }
    } else if (prev.id == -1) {
        setup.FindAllFiles = true;
        setup.ShowConditions = false;
    } else {
        setup.FindModifiedCaption =
            Format(Tr(QStringLiteral("[64]Поиск новых и измененных файлов после создания последней %s резервной копии:")),
                   prev.type == 3 ? Tr(QStringLiteral("[522]добавочной")) : Tr(QStringLiteral("[520]полной")));
        // Only this branch has a usable previous backup, so its date and place can be shown.
        setup.PrevBackupText = dateAndTime(prev.created) + QStringLiteral("  ") + prev.firstPath;
        // The starting choice follows the task's own type, while the caption above follows the
        // previous backup's type. A task of type 1 starts on all files even here, but the
        // conditions stay shown.
        setup.FindAllFiles = backupType == 1;
    }
    return true;
}
