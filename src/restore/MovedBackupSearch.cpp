/*
 * Finds backups that were moved elsewhere and records their new places. InaccessibleBackupRows
 * turns inaccessible list rows into search rows, SearchMovedBackups looks for them in one place
 * after another, and UpdateFoundPlaces writes the finds into the catalogue and the list. The
 * search rows carry the state between these steps: the old path in fullpath is the key by which
 * the stored place is found again, so it must stay unchanged until the update.
 * MarkCheckedBackupRows separately brings the results of a check run into the same list.
 */
#include "restore/MovedBackupSearch.h"

#include "mainlists/BackupsList.h"
#include "catalogue/engine/BlobText.h"
#include "catalogue/stores/NetPath.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/files/ArchiveVolumes.h"
#include "foundation/files/DiskAccess.h"
#include "foundation/files/VolumePaths.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"
#include "remote/RemoteClient.h"
#include "restore/DeletionTexts.h"
#include "restore/RemoteStorage.h"
#include "restore/StoragePlaceCheck.h"

#include <QDir>
#include <QHash>
#include <QFileInfo>

// At most one trailing backslash and then one trailing slash are dropped, so "D:\Backups\Full1\"
// and "/backups/Full1/" both give "Full1". A path without a separator is returned whole, because
// lastIndexOf gives -1 and the cut then starts at 0.
QString SearchedBackupName(const QString &fullpath)
{
    QString path = fullpath;
    if (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1);
}

namespace {

// Type 3 counts as a folder for FTP and SFTP alone; for the other kinds such an entry matches
// neither a folder nor an archive.
bool isFolderEntry(int kind, const TNetRec &rec)
{
    return rec.ObjectType == 1 || (rec.ObjectType == 3 && (kind == ckFTP || kind == ckSFTP));
}
bool isFileEntry(const TNetRec &rec) { return rec.ObjectType == 2 || rec.ObjectType == 4 || rec.ObjectType == 255; }

// A "%s" text with its quoted "%s" parts dropped, formatted with the kind's word.
QString connectFailedText(const QString &kindWord)
{
    QString text = Tr(QStringLiteral("[658]Не удалось установить соединение с %s сервером \"%s\""));
    // The text has two placeholders and one value is passed, so the quoted one is cut out together
    // with the space before it.
    text.remove(QStringLiteral(" \"%s\""));
    return Format(text, kindWord);
}

QString folderReadText(const QString &folder)
{
    return Format(Tr(QStringLiteral("[15]Ошибка чтения папки \"%s\".")), folder);
}

// The name as a local folder spells it: the exact name when it is there
// with the right kind, else the only entry of that kind whose name differs
// in case; empty when there is none or more than one.
QString localListedName(const QString &hostFolder, const QString &name, bool archive)
{
    const auto fits = [archive](const QFileInfo &info) { return archive ? info.isFile() : info.isDir(); };
    // The exact spelling wins even when other entries differ from it in case alone; the folder is
    // read just when this test fails.
    if (fits(QFileInfo(hostFolder + QLatin1Char('/') + name)))
        return name;
    QString match;
    // Hidden and System are needed because QDir otherwise leaves such entries out, and a backup
    // with that attribute would be reported as not found.
    const QDir::Filters filter = (archive ? QDir::Files : QDir::Dirs) | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    for (const QFileInfo &info : QDir(hostFolder).entryInfoList(filter)) {
        if (info.fileName().compare(name, Qt::CaseInsensitive) != 0 || !fits(info))
            continue;
        // With "FULL1" and "Full1" both present and "full1" wanted, there is no telling which is
        // meant, so neither is taken.
        if (!match.isEmpty())
            return QString();
        match = info.fileName();
    }
    return match;
}

// The entry of a listing with the name (the exact spelling first) and kind.
QString remoteListedName(int kind, const QList<TNetRec> &files, const QString &name, bool archive)
{
    QString match;
    for (const TNetRec &rec : files) {
        if (rec.Objectname.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (archive ? !isFileEntry(rec) : !isFolderEntry(kind, rec))
            continue;
        if (rec.Objectname == name)
            return name;
        // Unlike the local search, several spellings that differ in case are no obstacle here: the
        // first one listed is kept unless the exact one follows.
        if (match.isEmpty())
            match = rec.Objectname;
    }
    return match;
}

// Keeps a folder that already ends in the separator from getting a second one: "/" and "Full1"
// give "/Full1", "/backups" and "Full1" give "/backups/Full1".
QString joined(const QString &folder, QChar separator, const QString &name)
{
    return folder.endsWith(separator) ? folder + name : folder + separator + name;
}

// Reaches the search place; for a remote kind the folder's listing.
QString reachPlace(const TStoragePath &place, std::unique_ptr<TRemoteStorage> &storage, QList<TNetRec> &files)
{
    // A local place is not tested for existence here. A folder that is missing gives no error; its
    // rows simply end as not found.
    if (place.TypePath == ckLocal) {
        if (place.FullPath.startsWith(QLatin1String("\\\\")) && !place.AccessParam.isEmpty()) {
            TStoragePlaceChecker checker; // connects the share, bounded in time
            QString error;
            checker.CheckStoragePlace(place, 0, 1, error);
            return error;
        }
        return QString();
    }
    // The constructor throws for a kind it does not know, and the exception becomes the error text
    // of the place.
    try {
        storage = std::make_unique<TRemoteStorage>(place.TypePath, place.AccessParam);
    } catch (const std::exception &e) {
        return ExceptionText(e);
    }
    QString error;
    if (!storage->Connect(error)) {
        switch (place.TypePath) {
        case ckFTP: return connectFailedText(QStringLiteral("FTP"));
        case ckSFTP:
            // A failed SFTP connection has two stages: with SSH up it was the SFTP session that
            // failed, otherwise the SSH connection itself, whose error is added.
            return storage->SshConnected() ? connectFailedText(QStringLiteral("SFTP"))
                                           : QStringLiteral("Unable to connect to SSH server. ") + error;
        case ckYandex:
            return Format(Tr(QStringLiteral("[1106]Диск \"%s\" недоступен.")), Tr(QStringLiteral("[642]Яндекс.Диск")))
                   + QLatin1Char(' ') + error;
        default:
            return Format(Tr(QStringLiteral("[795]Хост \"%s\" недоступен.")), storage->Host()) + QLatin1Char(' ')
                   + OneLineError(error, QStringLiteral(" "));
        }
    }
    int code = 0;
    error = storage->List(place.FullPath, files, code);
    if (error.isEmpty())
        return QString();
    // List leaves the response code at 0 for FTP and SFTP, so it is shown for the other kinds
    // alone.
    if (place.TypePath == ckFTP || place.TypePath == ckSFTP)
        return folderReadText(place.FullPath) + QLatin1Char(' ') + error;
    return folderReadText(place.FullPath) + QStringLiteral(" ResponseCode=") + QString::number(code)
           + QStringLiteral(", ErrorText=") + error;
}

// Every further volume of an archive found under its listed name.
bool allVolumesListed(const QString &foundName, const TSearchBackup &row, const std::function<bool(const QString &)> &has)
{
    const QStringList volumes = ArchiveVolumeNames(foundName, row.IsArchive, row.VolumeCount);
    // The caller has already seen foundName itself, so that name is not looked up again; one
    // absent volume is enough to reject the archive.
    for (const QString &volume : volumes)
        if (volume != foundName && !has(volume))
            return false;
    return true;
}

} // namespace

QString SearchMovedBackups(QList<TSearchBackup> &rows, const TStoragePath &place,
                           const std::function<void(int row)> &rowDone)
{
    std::unique_ptr<TRemoteStorage> storage;
    QList<TNetRec> files;
    // The place is reached once for all rows, and the remote listing taken here answers every
    // later lookup without another request.
    const QString error = reachPlace(place, storage, files);
    if (!error.isEmpty())
        return error;
    const bool local = place.TypePath == ckLocal;
    const QString hostFolder = local ? platform::ToHostPath(VolumeToNormal(place.FullPath)) : QString();
    for (int i = 0; i < rows.size(); ++i) {
        TSearchBackup &row = rows[i];
        // Rows found by an earlier search are unchecked and keep that result, so several folders
        // can be searched in turn. rowDone is not called for them.
        if (!row.Checked)
            continue;
        const bool archive = row.IsArchive > 0;
        const QString name = SearchedBackupName(row.fullpath);
        // A 7z set of volumes lies there as "name.001", "name.002", ...: it
        // is found by its first volume and kept under the name without it.
        const bool volumeSet = row.IsArchive == 2 && row.VolumeCount > 1;
        // For a set named "Full1.7z" the name looked for is "Full1.7z.001"; the four characters
        // ".001" are chopped off again below, which leaves the folder's own spelling of
        // "Full1.7z". Chopping an empty result changes nothing.
        const QString listedName = volumeSet ? SevenZipVolumeName(name, 1) : name;
        QString found;
        if (local) {
            found = hostFolder.isEmpty() || name.isEmpty() ? QString() : localListedName(hostFolder, listedName, archive);
            if (volumeSet)
                found.chop(4);
            // Local volumes must carry exactly the spelling derived from the found name, while the
            // remote branch accepts volumes that differ in case.
            if (!found.isEmpty() && archive
                && !allVolumesListed(found, row, [&](const QString &v) { return QFileInfo(hostFolder + QLatin1Char('/') + v).isFile(); }))
                found.clear();
        } else {
            found = name.isEmpty() ? QString() : remoteListedName(place.TypePath, files, listedName, archive);
            if (volumeSet)
                found.chop(4);
            if (!found.isEmpty() && archive
                && !allVolumesListed(found, row, [&](const QString &v) { return !remoteListedName(place.TypePath, files, v, true).isEmpty(); }))
                found.clear();
        }
        row.IsAccessible = !found.isEmpty();
        if (row.IsAccessible) {
            // Takes the row out of the next search, which would otherwise mark it not found when
            // another folder is chosen.
            row.Checked = false;
            row.state_st = Tr(QStringLiteral("[771]Найден"));
            row.imageState = kImgSearchFound;
            // The whole place is copied first, so kind and access parameter come along; then the
            // path is extended from the searched folder to the backup itself.
            row.StoragePath_Found = place;
            row.StoragePath_Found.FullPath = joined(place.FullPath, local ? QLatin1Char('\\') : QLatin1Char('/'), found);
            row.new_fullpath_st = local ? row.StoragePath_Found.FullPath
                                        : GetNetPath(place.TypePath, place.AccessParam, row.StoragePath_Found.FullPath, true);
        } else {
            row.state_st = Tr(QStringLiteral("[775]Не найден"));
            row.imageState = kImgSearchNotFound;
            row.StoragePath_Found = TStoragePath();
            row.StoragePath_Found.TypePath = 0;
            row.new_fullpath_st.clear();
        }
        if (rowDone)
            rowDone(i);
    }
    return QString();
}

// With 5 rows, 5 found gives Green, 2 found gives Blue and 0 found gives Red. An empty list also
// gives Green, since 0 found equals 0 rows. The hint about saving is added when at least one row
// was found.
QString MovedBackupsSummary(const QList<TSearchBackup> &rows, TSearchSummaryColour &colour)
{
    int found = 0;
    for (const TSearchBackup &row : rows)
        found += row.IsAccessible ? 1 : 0;
    const QString save = Tr(QStringLiteral("[786]Для сохранения результата нажмите ОК."));
    if (found == rows.size()) {
        colour = TSearchSummaryColour::Green;
        return Tr(QStringLiteral("[777]Все резервные копии найдены.")) + QLatin1Char(' ') + save;
    }
    colour = found > 0 ? TSearchSummaryColour::Blue : TSearchSummaryColour::Red;
    QString text = Format(Tr(QStringLiteral("[780]Найдено копий (%d из %d). Вы можете продолжить поиск выбрав другую папку с "
                                            "резервными копиями.")),
                          found, int(rows.size()));
    if (found > 0)
        text += QLatin1Char(' ') + save;
    return text;
}

namespace {

int placeIndexOf(const TVTNode *node)
{
    return static_cast<const TBackupNode *>(node)->placeIndex;
}

} // namespace

// Each inaccessible list row gives one search row, so a backup with two inaccessible places can
// appear twice under the same id, told apart by fullpath. When the row's index lies beyond the
// stored places, fullpath is empty and the search reports it as not found.
QList<TSearchBackup> InaccessibleBackupRows(const TBackupsModel &list)
{
    QList<TSearchBackup> rows;
    for (TVTNode *node = list.GetFirst(); node; node = list.GetNext(node)) {
        const TBackup &b = TBackupsModel::BackupNode(node)->backup;
        if (b.IsAccessible)
            continue;
        TMassStoragePath places;
        ParseStoragePaths(b.StoragePaths, places);
        const int ix = placeIndexOf(node);
        TSearchBackup row;
        row.backup_id = b.id;
        row.fullpath = ix < places.size() ? places.at(ix).FullPath : QString();
        row.fullpath_st = b.fullpath_st;
        row.IsArchive = b.IsArchive;
        row.VolumeCount = b.VolumeCount;
        rows.append(row);
    }
    return rows;
}

QString RepointedStoragePaths(const QString &storagePaths, const QString &oldFullPath, const TStoragePath &found)
{
    TMassStoragePath places;
    ParseStoragePaths(storagePaths, places);
    // Just the first place with the old path is changed; the text is packed again at once and
    // returned.
    for (TStoragePath &p : places)
        if (p.FullPath == oldFullPath) {
            p.FullPath = found.FullPath;
            p.TypePath = found.TypePath;
            p.AccessParam = found.AccessParam;
            QString text;
            PackStoragePaths(places, -1, text);
            return text;
        }
    return QString();
}

namespace {

// The list row of the backup whose place is the old path takes the found place.
void repointListRow(TBackupsModel &list, const TSearchBackup &row)
{
    for (TVTNode *node = list.GetFirst(); node; node = list.GetNext(node)) {
        TBackup &b = TBackupsModel::BackupNode(node)->backup;
        if (b.id != row.backup_id)
            continue;
        TMassStoragePath places;
        ParseStoragePaths(b.StoragePaths, places);
        const int ix = placeIndexOf(node);
        // The id alone is not enough, as several rows can share a backup. The row's own place must
        // still hold the old path, which is why this runs on list text not yet re-pointed.
        if (ix >= places.size() || places.at(ix).FullPath != row.fullpath)
            continue;
        // Saved before the assignment below, which would overwrite it with the Sort of the
        // searched place.
        const int sort = places.at(ix).Sort;
        places[ix] = row.StoragePath_Found;
        places[ix].Sort = sort;
        PackStoragePaths(places, -1, b.StoragePaths);
        const TStoragePath &p = places.at(ix);
        b.fullpath_st = p.TypePath == ckLocal ? p.FullPath : GetNetPath(p.TypePath, p.AccessParam, p.FullPath, true);
        b.IsAccessible = true;
        list.RepaintNode(node);
        return;
    }
}

} // namespace

// The new text is worked out first, so without a matching place neither the catalogue nor the list
// is touched. After the catalogue is written, storagePaths takes the new text so that the caller
// can pass it in again for another place of the same backup.
bool UpdateOnePath(TSQLiteConnection *cn, QString &storagePaths, const TSearchBackup &row, TBackupsModel *list)
{
    const QString text = RepointedStoragePaths(storagePaths, row.fullpath, row.StoragePath_Found);
    if (text.isEmpty())
        return false;
    UpdateBlobText(cn, QStringLiteral("Backups"), QStringLiteral("StoragePaths"),
                   QStringLiteral("id=") + QString::number(row.backup_id), text, false);
    storagePaths = text;
    if (list)
        repointListRow(*list, row);
    return true;
}

int UpdateFoundPlaces(TSQLiteConnection *cn, int taskId, const QList<TSearchBackup> &rows, TBackupsModel *list)
{
    // The stored places of the task's backups, read once; a backup with
    // several found places takes them one after another.
    QHash<int, QString> stored;
    {
        // The query lives in this block and is destroyed at its end, before the first update of
        // the same table.
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(cn,
                  QStringLiteral("SELECT id, StoragePaths FROM Backups WHERE task_id=%1 ORDER BY dtCreate").arg(taskId), true,
                  qr, true, false);
        for (; qr && !qr->Eof(); qr->Next())
            stored.insert(qr->FieldByName(QStringLiteral("id")).AsInteger(), BLOB_to_TEXT(*qr, QStringLiteral("StoragePaths")));
    }
    int updated = 0;
    for (const TSearchBackup &row : rows) {
        const auto it = stored.find(row.backup_id);
        // Rows that were not found are passed over, as are those whose backup does not belong to
        // this task.
        if (!row.IsAccessible || it == stored.end())
            continue;
        // The stored text is handed over by reference. If places A and B of one backup were both
        // found, the update for B starts from the text that already holds the new A; starting from
        // the text first read would write the old A back.
        if (UpdateOnePath(cn, it.value(), row, list))
            ++updated;
    }
    return updated;
}

TVTNode *MarkCheckedBackupRows(TBackupsModel &list, const TBackupCheckOutcome &outcome)
{
    for (const TPlaceCheckResult &r : outcome.results) {
        for (TVTNode *node = list.GetFirst(); node; node = list.GetNext(node)) {
            TBackupNode *row = TBackupsModel::BackupNode(node);
            // A backup can have a row for each of its places, so id and place index together pick
            // the row.
            if (row->backup.id != r.backupId || row->placeIndex != r.placeIndex)
                continue;
            row->backup.IsAccessible = r.accessible;
            list.RepaintNode(node);
            // Rows directly under the root have no parent to open.
            if (!r.accessible && node->parent && node->parent != list.Root())
                list.SetExpanded(node->parent, true);
            break;
        }
    }
    // A separate pass over the whole list, since the results may come in another order than the
    // tree and rows outside the check run count too.
    for (TVTNode *node = list.GetFirst(); node; node = list.GetNext(node))
        if (!TBackupsModel::BackupNode(node)->backup.IsAccessible)
            return node;
    return nullptr;
}
