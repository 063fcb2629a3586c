// The remote side of a restore: plain copies downloaded from FTP, SFTP,
// Yandex Disk, WebDAV and Cloud Mail places, entries uploaded back to
// remote sources, remote archives fetched into the temporary folder, and
// the temporary folders' Garbage rows.
#include "restore/RestoreDriver.h"

#include "catalogue/stores/Garbage.h"
#include "catalogue/stores/NetPath.h"
#include "catalogue/stores/Params.h"
#include "catalogue/stores/SavedConnections.h"
#include "foundation/files/ArchiveVolumes.h"
#include "foundation/files/DiskAccess.h"
#include "foundation/files/FolderOps.h"
#include "foundation/files/PathChain.h"
#include "foundation/files/PathText.h"
#include "foundation/files/TempFiles.h"
#include "foundation/shares/NetworkConnect.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"
#include "platform/ssh/SftpClient.h"
#include "remote/FTPSend.h"
#include "remote/SFTP.h"
#include "remote/SynapseFTP.h"
#include "remote/WebDAV.h"
#include "remote/YandexDiskREST.h"
#include "restore/ArchiveRestoreSelection.h"
#include "restore/BackupContentState.h"
#include "restore/GarbageWorker.h"
#include "restore/RestoreConnect.h"
#include "restore/RestoreDriverSupport.h"
#include "restore/RestoreProgress.h"
#include "restore/RestoreSelection.h"

#include <QFileInfo>
#include <QRandomGenerator>

namespace {

QString remoteFolderMadeError(const QString &folder)
{
    return Format(Tr(QStringLiteral("[759]Ошибка создания папки \"%s\".")), folder);
}

QString copyFailedText(const QString &file)
{
    return Format(Tr(QStringLiteral("[639]Ошибка копирования файла \"%s\"")), file);
}

QString linkLostText(const QString &server)
{
    return Format(Tr(QStringLiteral("[535]Связь с %s сервером была прервана.")), server);
}

// The name under which an upload lands before it replaces the object:
// beside it, so that the rename stays on the server's file system.
QString uploadTempName(const QString &remote)
{
    // The random 32-bit value is written as eight hex digits, padded with zeros: 47 gives
    // "0000002f", so "/docs/a.txt" is uploaded as "/docs/a.txt.vbpart-0000002f". Two uploads of
    // one object are thereby unlikely to meet under the same name.
    return remote + QStringLiteral(".vbpart-")
           + QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, QLatin1Char('0'));
}

} // namespace

// The name goes into log and error texts only. Any kind without a case of its own is named WebDAV.
QString TRestoreDriver::remoteKindName(int kind) const
{
    switch (kind) {
    case ckFTP:
        return QStringLiteral("FTP");
    case ckSFTP:
        return QStringLiteral("SSH");
    case ckYandex:
        return Tr(QStringLiteral("[642]Яндекс.Диск"));
    case ckCloudMail:
        return Tr(QStringLiteral("[501]Облако Mail"));
    default:
        return QStringLiteral("WebDAV");
    }
}

// Replaces the current clients with new ones for the kind and returns the connection's error text,
// empty on success. The kind and the reference are stored before connecting, because transfer and
// the other remote methods choose their client by remoteKind_. They stay set after a failed
// connection until endRemote or the next connectRemote.
QString TRestoreDriver::connectRemote(int kind, const QString &reference)
{
    // Remote places and sources always name a saved connection.
    if (!reference.startsWith(QLatin1Char('@')))
        throw EAssertionFailed(QStringLiteral("RestoreFromOneBackup: the remote access is no saved connection"));
    // The reference is only a pointer to the saved settings; the clients get the access text found
    // through it.
    QString description, access;
    LookupConnectionSettings(reference, QString(), description, access);
    clients_ = std::make_unique<TRestoreClients>();
    // The clients hold addresses of the driver's own cancel flag and progress object, so a cancel
    // set there is visible to them in the middle of a transfer. Both must outlive the clients.
    clients_->Cancelled = &state_.RestCancelled;
    clients_->ProcessMessages = progress_.ProcessMessages;
    clients_->Progress = &progress_;
    remoteKind_ = kind;
    remoteReference_ = reference;
    switch (kind) {
    case ckFTP:
        return clients_->ConnectRestoreFTP(access);
    case ckSFTP:
        return clients_->ConnectRestoreSFTP(access);
    case ckYandex:
        return clients_->ConnectRestoreYandexDisk(access);
    case ckWebDAV:
    case ckCloudMail:
        return clients_->ConnectRestoreWebDAV(access);
    default:
        throw EAssertionFailed(QStringLiteral("RestoreFromOneBackup: no remote kind %1").arg(kind));
    }
}

// Moves one whole file in either direction and turns each outcome into a text, empty on success;
// standard exceptions of a client become texts too. A cancel has no mark of its own in the result,
// so callers ask cancelled() after the call. connectRemote must have run before, since clients_ is
// used without a test.
QString TRestoreDriver::transfer(bool upload, const QString &remote, const QString &local)
{
    TRestoreClients &c = *clients_;
    try {
        switch (remoteKind_) {
        case ckFTP: {
            // In direct mode the FTP client reads or writes the named local file itself instead of
            // its memory stream. The mode is switched off again after the call, so that later
            // commands on the same client do not touch this file.
            c.FTPClient->DirectFile = true;
            c.FTPClient->DirectFileName = local;
            const bool done = upload ? c.FTPClient->StoreFile(remote, false) : c.FTPClient->RetrieveFile(remote, false);
            c.FTPClient->DirectFile = false;
            return done ? QString() : GetFTPErrorString(*c.FTPClient);
        }
        case ckSFTP: {
            TSftpProgressAdapter adapter(progress_);
            auto progress = [&adapter](qint64 done, qint64 total) { return adapter(done, total); };
            return upload ? c.SFTPClient->Upload(local, remote, progress) : c.SFTPClient->Download(remote, local, progress);
        }
        case ckYandex:
            return upload ? c.YDClient->UploadYD(local, remote, HttpWorkProgress(progress_, tkYandexDisk, wmWrite), 3)
                          : c.YDClient->DownloadYD(remote, local, HttpWorkProgress(progress_, tkYandexDisk, wmRead), 3);
        // WebDAV and Cloud Mail share one client; remoteKind_ is handed to the progress object so
        // that the two stay distinguishable there. Other kinds do not get this far, as
        // connectRemote throws for them.
        default:
            return upload
                       ? c.WebDAVClient->UploadWebDAV(local, remote, HttpWorkProgress(progress_, remoteKind_, wmWrite), 3)
                       : c.WebDAVClient->DownloadWebDAV(remote, local, HttpWorkProgress(progress_, remoteKind_, wmRead),
                                                        3);
        }
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

QString TRestoreDriver::remoteRename(const QString &from, const QString &to)
{
    TRestoreClients &c = *clients_;
    switch (remoteKind_) {
    case ckFTP:
        return c.FTPClient->RenameFile(from, to) ? QString() : GetFTPErrorString(*c.FTPClient);
    case ckSFTP:
        return c.SFTPClient->Rename(from, to);
    case ckYandex:
        return c.YDClient->RenameFile(from, to);
    default:
        return c.WebDAVClient->RenameFile(from, to);
    }
}

// Returns the error text, empty when the file is gone. The status code that the HTTP clients give
// back is not looked at, so callers judge by the text alone.
QString TRestoreDriver::remoteDeleteFile(const QString &path)
{
    TRestoreClients &c = *clients_;
    int code = 0;
    switch (remoteKind_) {
    case ckFTP:
        return c.FTPClient->DeleteFile(path) ? QString() : GetFTPErrorString(*c.FTPClient);
    case ckSFTP:
        return c.SFTPClient->RemoveFile(path);
    case ckYandex:
        return c.YDClient->Delete(path, true, code);
    default:
        return c.WebDAVClient->Delete(path, remoteKind_ == ckCloudMail, true, code);
    }
}

// The result is empty only when the object has its final name. The upload goes through transfer,
// then remoteRename puts it in place, with one more attempt after deleting the old object.
QString TRestoreDriver::uploadFile(const QString &local, const QString &remote)
{
    // The object on the server is replaced only by a whole upload: the
    // bytes go to a name beside it first. Servers that do not rename over
    // an existing file (SFTP) lose the old one only once the new one is there.
    const QString temporary = uploadTempName(remote);
    QString error = transfer(true, temporary, local);
    if (error.isEmpty()) {
        error = remoteRename(temporary, remote);
        // The old object is deleted only after the complete upload lies beside it and a plain
        // rename was refused. After a cancel it is left alone. When the deletion fails too, the
        // text of the first rename remains the result.
        if (!error.isEmpty() && !cancelled() && remoteDeleteFile(remote).isEmpty())
            error = remoteRename(temporary, remote);
    }
    if (!error.isEmpty()) {
        // Clearing away the partial upload is an attempt only: its own error or exception is
        // dropped, so that the caller sees why the upload failed and not why the cleaning did.
        try {
            remoteDeleteFile(temporary);
        } catch (const std::exception &) {
        }
    }
    return error;
}

// Asks the server for a sign of life after a failed transfer, to tell a fault of one file from a
// lost connection. Empty means that the link holds. With alone set the text names only the lost
// link; otherwise the HTTP kinds add the reason their client gave.
QString TRestoreDriver::checkLink(bool alone)
{
    TRestoreClients &c = *clients_;
    QString reason;
    bool lost = false;
    try {
        switch (remoteKind_) {
        case ckFTP:
            // NOOP changes nothing on the server but must be answered, which makes it a test of
            // the control connection.
            lost = !c.FTPClient->NoOp();
            break;
        case ckSFTP: {
            platform::SftpAttributes attrs;
            // An inactive session counts as lost at once; an active one must still answer a query
            // for the root folder, because a broken connection may not have been noticed yet.
            lost = !c.SFTPClient->Active() || !c.SFTPClient->Stat(QStringLiteral("/"), attrs).isEmpty();
            break;
        }
        case ckYandex:
            reason = c.YDClient->IsAccessibleYD();
            lost = !reason.isEmpty();
            break;
        default:
            reason = c.WebDAVClient->IsAccessibleWebDAV();
            lost = !reason.isEmpty();
            break;
        }
    } catch (const std::exception &e) {
        lost = true;
        reason = QString::fromUtf8(e.what());
    }
    if (!lost)
        return QString();
    QString text = linkLostText(remoteKindName(remoteKind_));
    // FTP and SFTP leave the reason empty unless an exception came, and even then it is not added.
    // The test relies on the numeric order of the kind constants, so a new kind placed above
    // ckWebDAV would get its reason appended as well.
    if (!alone && !reason.isEmpty() && (remoteKind_ == ckYandex || remoteKind_ >= ckWebDAV))
        text += QLatin1Char(' ') + reason;
    return text;
}

// A failed query counts as a missing folder, since the error text is dropped. The caller then
// tries to create the level, and a real fault shows up there.
bool TRestoreDriver::remoteFolderExists(const QString &folder)
{
    TRestoreClients &c = *clients_;
    QString ignored;
    switch (remoteKind_) {
    case ckFTP:
        // FTP has no plain existence query, so the folder is entered. This moves the session's
        // working folder, and a relative path sent afterwards would be resolved from there.
        return c.FTPClient->ChangeWorkingDir(folder);
    case ckSFTP: {
        platform::SftpClient::Directory handle = nullptr;
        if (!c.SFTPClient->OpenDirectory(folder, handle).isEmpty())
            return false;
        // The handle belongs to the server session and servers limit how many may be open, so it
        // is given back at once.
        c.SFTPClient->CloseDirectory(handle);
        return true;
    }
    case ckYandex:
        return c.YDClient->YDObjectExists(folder, ignored);
    default:
        return c.WebDAVClient->WebDAVObjectExists(folder, ignored);
    }
}

// Makes exactly one level and treats a folder that is already there as success. The level above
// must exist, which ensureRemoteFolder takes care of by going from the top down.
QString TRestoreDriver::makeRemoteFolderLevel(const QString &folder)
{
    TRestoreClients &c = *clients_;
    int code = 0;
    QString error;
    switch (remoteKind_) {
    case ckFTP:
        // Entering the folder comes first, because creating one that exists is an error in FTP and
        // could not be told from a real failure by its result.
        if (c.FTPClient->ChangeWorkingDir(folder) || c.FTPClient->CreateDir(folder))
            return QString();
        return GetFTPErrorString(*c.FTPClient);
    case ckSFTP:
        return remoteFolderExists(folder) ? QString() : c.SFTPClient->MakeDirectory(folder);
    case ckYandex:
        error = c.YDClient->CreateFolder(folder, code);
        return code == 409 ? QString() : error; // 409: it is there already
    default:
        error = c.WebDAVClient->CreateFolder(folder, code);
        return code == 405 ? QString() : error; // 405: it is there already
    }
}

// Makes a folder with all its missing parents. For "/a/b/c" with only "/a" present, the climb asks
// for "/a/b", then "/a", and stops; "b/c" is left over, so "/a/b" and "/a/b/c" are made in this
// order. A cancel returns an empty text although the folder may be missing, so the caller must ask
// cancelled() before it uses the folder.
QString TRestoreDriver::ensureRemoteFolder(const QString &folder)
{
    // Files of one folder mostly come one after another, so the last folder and the set of
    // finished ones spare the server queries for each file. Both hold for one connection only and
    // are cleared before an upload run and in endRemote.
    if (folder.isEmpty() || folder == QLatin1String("/") || folder == lastRemoteDir_
        || createdRemoteDirs_.contains(folder))
        return QString();
    // From the deepest folder that is there, each missing level is made below the previous one.
    QString base = folder;
    QString found;
    while (base.size() >= 2 && !cancelled()) {
        base = base.left(base.lastIndexOf(QLatin1Char('/')) + 1);
        // The root and folders finished earlier are taken as present without asking the server.
        // The folder itself is not looked up in this climb, which starts with its parent;
        // makeRemoteFolderLevel copes if it exists.
        if (createdRemoteDirs_.contains(DeleteSleshNET(base)) || base == QLatin1String("/")) {
            found = DeleteSleshNET(base);
            break;
        }
        base = DeleteSleshNET(base);
        if (remoteFolderExists(base)) {
            found = base;
            break;
        }
    }
    if (cancelled())
        return QString();
    QString current = found;
    const QStringList parts = folder.mid(AddSleshNET(found).size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        current = AddSleshNET(current) + part;
        const QString error = makeRemoteFolderLevel(current);
        // The message names the level that failed, which may lie above the folder asked for.
        if (!error.isEmpty())
            return remoteFolderMadeError(current) + QLatin1Char(' ') + error;
        if (cancelled())
            return QString();
    }
    // Only the full folder is remembered, not the levels made on the way. After "/a/b/c", a
    // request for "/a/b/d" therefore still asks the server for "/a/b".
    createdRemoteDirs_ << folder;
    lastRemoteDir_ = folder;
    return QString();
}

// Acts for FTP and SFTP only; for the other kinds the stored permissions and date are not applied.
// A failure is neither logged nor counted.
void TRestoreDriver::setRemoteAttrs(const QString &remote, const QString &permissions, double modifDate)
{
    try {
        if (remoteKind_ == ckFTP)
            SetAttrs_SynapseFTP(*clients_->FTPClient, remote, permissions, modifDate);
        else if (remoteKind_ == ckSFTP)
            SetAttrs_SFTP(*clients_->SFTPClient, remote, permissions, modifDate);
    } catch (const std::exception &) {
        // Attributes are a courtesy: the data is there.
    }
}

// On failure folder stays empty and the error text is returned. On success the folder exists, has
// a unique name beginning with the given one, and is entered in the Garbage table for removal.
QString TRestoreDriver::makeRestoreTempFolder(const QString &name, QString &folder)
{
    // A folder of this restore's own: a folder of the user's that happens to
    // have the name is never written into, nor removed at the end.
    const QString temp = temporaryFolder();
    folder.clear();
    QString error;
    // a missing temporary folder is made for its owner only, as at the start;
    // one that exists is left as the user set it up
    if (!HostFolderExists(temp))
        ForceOwnerOnlyFolder(temp, error);
    QString host;
    if (error.isEmpty())
        error = CreateUniqueFolder(temp, name + QLatin1Char('-'), host);
    if (!error.isEmpty())
        return remoteFolderMadeError(AddSlesh(temp) + name) + QLatin1Char(' ') + error;
    folder = platform::FromHostPath(host);
    // The row is written before anything is put into the folder, so an archive that is cut off or
    // cancelled halfway is still covered by removeRestoreTempFolders.
    const qint64 row = AddToGarbage(Catalogue, TaskId, QStringLiteral("NULL"), false, 1, folder, ckLocal, QString(),
                                    false);
    // Only a positive number is a usable row id; anything else would make the later filter name a
    // row that does not exist.
    if (row > 0)
        garbageIds_ << row;
    return QString();
}

// Deletes the folders through their Garbage rows: rows 5 and 6 give the filter "id IN (5,6)".
// Without rows nothing is called, as the filter would have an empty list.
void TRestoreDriver::removeRestoreTempFolders()
{
    if (garbageIds_.isEmpty())
        return;
    QStringList ids;
    for (qint64 id : std::as_const(garbageIds_))
        ids << QString::number(id);
    // The ids are forgotten before the deletion, so a second call, for instance from endRemote,
    // does not delete the same rows again.
    garbageIds_.clear();
    // The restore's own folders go even after a cancel: they are local and quick.
    std::atomic<bool> keepGoing{false};
    DeleteGarbageFromDisk(Catalogue, QStringLiteral("id IN (") + ids.join(QLatin1Char(',')) + QLatin1Char(')'),
                          nullptr, keepGoing);
}

// Brings the driver back to the state before connectRemote. The clients are destroyed here, so no
// remote method may be called until the next connection; the folder caches go too, because they
// describe the server just left.
void TRestoreDriver::endRemote()
{
    removeRestoreTempFolders();
    clients_.reset();
    remoteKind_ = 0;
    remoteReference_.clear();
    lastRemoteDir_.clear();
    createdRemoteDirs_.clear();
}

namespace {

// The backup's sources as the task stored them; false when the text cannot be read.
bool parseBackupSources(const TBackup &backup, QString &access, TMassSourceData &objects)
{
    int kind = 0;
    try {
        ParseSourceData(backup.SourceData, access, objects, kind);
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

} // namespace

// Connects the network shares among the backup's sources that have access data of their own.
// Sources that cannot be parsed are passed over silently, and so is a share that refuses the
// connection: its text goes into ignored.
void TRestoreDriver::connectSourceShares(const TBackup &backup)
{
    QString access;
    TMassSourceData objects;
    if (!parseBackupSources(backup, access, objects))
        return;
    for (const TSourceData &o : std::as_const(objects)) {
        if (o.ObjectAccessParam.isEmpty() || !IsUNCpath(o.FullPath))
            continue;
        QString ignored;
        NetworkConnect(o.FullPath, o.ObjectAccessParam, true, ignored, false);
    }
}

QString TRestoreDriver::sourceReference(const TBackup &backup) const
{
    QString access;
    TMassSourceData objects;
    if (!parseBackupSources(backup, access, objects))
        return QString(); // refused by connectRemote as no saved connection
    return access;
}

// Downloads the checked entries of a plain copy, or hands over to openRemoteEntry when the mode is
// neither of the two copying ones. An empty result means success or a cancel, which the caller
// tells apart by cancelled(). A failed file does not stop the loop unless the link or the disk is
// lost.
QString TRestoreDriver::restorePlainRemote(const TBackup &backup, const TStoragePath &place)
{
    QString error = connectRemote(place.TypePath, place.AccessParam);
    if (!error.isEmpty() || cancelled())
        return error;
    const bool copying = RestoreMode == rmToSource || RestoreMode == rmToFolder;
    if (RestoreMode == rmToFolder) {
        log(Tr(QStringLiteral("[367]Папка для восстановления")) + QStringLiteral(": ") + Folder);
        // Space is checked before the folder is made, so a refused restore leaves no empty folder
        // behind.
        error = CheckRestoreFreeSpace(Folder, 1, state_.CheckedSize, cancelled());
        if (!error.isEmpty() || cancelled())
            return error;
        MyForceDirectories(Folder, error);
        if (!error.isEmpty())
            return remoteFolderMadeError(Folder) + QLatin1Char(' ') + error;
    }
    log(QString());
    // BytesBefore sums the finished files and BytesCurrent belongs to the running one. With files
    // of 10 and 30 bytes the total is 40, and the second file starts with BytesBefore at 10.
    progress_.BytesBefore = 0;
    progress_.BytesTotal = state_.CheckedSize;
    RestoredCount = ErrorCount = 0;
    if (!copying)
        return openRemoteEntry(place);

    // Above the limit the line for each restored file is left out to keep the log readable; errors
    // and created folders are still logged.
    const bool entryLines = backupFilesCount_ <= kEntryLogLimit;
    for (const TArchiveEntry &entry : plainEntries(backup)) {
        const qint64 i = entry.Index;
        const TSourceFile &e = state_.ShownFilesList[size_t(i)];
        const QString &target = entry.Target;
        // Names were checked: none holds a separator of either kind.
        const QString remote = AddSleshNET(place.FullPath) + QString(entry.InnerPath).replace(QLatin1Char('\\'), QLatin1Char('/'));
        // A file needs the folder it lies in, a folder entry needs itself. The folder is made for
        // each file too, so nothing depends on a folder entry coming earlier in the list.
        const QString localFolder = e.IsFile ? ExtractFilePath(target) : target;
        QString folderError;
        MyForceDirectories(localFolder, folderError);
        if (!folderError.isEmpty()) {
            if (cancelled())
                return QString();
            return remoteFolderMadeError(localFolder) + QLatin1Char(' ') + folderError;
        }
        if (!e.IsFile) {
            const QString made = DeleteSlesh(target);
            setTimesAndAttributes(made, i);
            log(Tr(QStringLiteral("[1221]Создана папка")) + QStringLiteral(": ") + RestoreQuoted(made));
            continue;
        }
        progress_.BytesCurrent = 0;
        const QString transferError = transfer(false, remote, target);
        if (transferError.isEmpty()) {
            // A client may end without an error although a cancel came during the transfer. Such a
            // file is neither counted nor logged as restored.
            if (cancelled())
                return QString();
            if (entryLines)
                log(Tr(QStringLiteral("[832]Восстановлен")) + QStringLiteral(": ") + RestoreQuoted(target));
            ++RestoredCount;
            progress_.BytesBefore += e.Size;
            setTimesAndAttributes(target, i);
            continue;
        }
        if (cancelled())
            return QString();
        ++ErrorCount;
        error = copyFailedText(remote) + QStringLiteral("  ") + transferError;
        log(QStringLiteral("Error: ") + error);
        // A lost link or disk ends the backup; while both hold the other
        // entries still come, and the backup ends as failed.
        const QString stop = transferStopText(transferError, target);
        if (!stop.isEmpty())
            return stop;
    }
    // After failed files this still holds the text of the last one, so the backup ends as failed
    // even if the entries after it came through.
    return error;
}

// Decides whether a failed transfer ends the whole backup: a text means stop, empty means go on
// with the next entry. The local disk is tested before the server, so when both are gone the disk
// is named.
QString TRestoreDriver::transferStopText(const QString &transferError, const QString &localPath)
{
    QString disk, diskError;
    if (!IsDiskAccessible(localPath, disk, diskError))
        return Format(Tr(QStringLiteral("[1106]Диск \"%s\" недоступен.")), disk) + diskError;
    return checkLink(false);
}

// Downloads the focused file into a new temporary folder and leaves its path in OpenPath for
// opening. OpenPath and OpenIsFile are set only after a complete download, so a partial file is
// not offered.
QString TRestoreDriver::openRemoteEntry(const TStoragePath &place)
{
    if (FocusedIx < 0)
        throw EAssertionFailed(QStringLiteral("RestoreFromOneBackup: no focused entry"));
    const TSourceFile &e = state_.ShownFilesList[size_t(FocusedIx)];
    if (!e.IsFile)
        return QString(); // a folder is not fetched: nothing opens
    QString error;
    const QString inner = InnerPath(state_.ShownFilesList, FocusedIx, QStringLiteral("/"), error);
    if (!error.isEmpty())
        return error;
    // Each opened file gets a folder of its own, never a name others could hold.
    QString folderHost;
    error = CreateUniqueFolder(temporaryFolder(), QStringLiteral("open-"), folderHost);
    if (!error.isEmpty())
        return remoteFolderMadeError(temporaryFolder()) + QLatin1Char(' ') + error;
    const QString folder = platform::FromHostPath(folderHost);
    // The folder is listed before the download starts, so it is also remembered when the transfer
    // fails or is cancelled.
    state_.TempFilesList << folder;
    const QString remote = AddSleshNET(place.FullPath) + inner;
    const QString target = AddSlesh(folder) + ExtractFileNameNET(inner);
    // The gauge runs over this one file, not over the size of the checked entries that the caller
    // had set.
    progress_.BytesTotal = e.Size;
    progress_.BytesCurrent = 0;
    const QString transferError = transfer(false, remote, target);
    if (!transferError.isEmpty()) {
        if (cancelled())
            return QString();
        const QString stop = transferStopText(transferError, target);
        if (!stop.isEmpty())
            return stop;
        error = copyFailedText(remote) + QStringLiteral("  ") + transferError;
        log(QStringLiteral("Error: ") + error);
        return error;
    }
    OpenPath = target;
    OpenIsFile = true;
    // The file goes before its folder, so that the folder is empty when its turn comes.
    state_.TempFilesList.insert(state_.TempFilesList.size() - 1, target);
    RestoredCount = 1;
    return QString();
}

// Sends a plain copy from a folder on disk back to its remote source. The text returned is for
// failures that end the run; files that failed singly show only in ErrorCount, and the result is
// then still empty.
QString TRestoreDriver::uploadPlainCopies(const TBackup &backup, const TStoragePath &place)
{
    if (!HostFolderExists(place.FullPath))
        return BackupMissingText(place.FullPath);
    QString error = connectRemote(state_.SourceKind, sourceReference(backup));
    if (!error.isEmpty() || cancelled())
        return error;
    log(QString());
    progress_.BytesBefore = 0;
    progress_.BytesTotal = state_.CheckedSize;
    RestoredCount = ErrorCount = 0;
    // The caches may describe another server or an earlier run in which folders have since been
    // removed.
    lastRemoteDir_.clear();
    createdRemoteDirs_.clear();
    const bool entryLines = backupFilesCount_ <= kEntryLogLimit;
    for (const TArchiveEntry &entry : plainEntries(backup)) {
        const qint64 i = entry.Index;
        const TSourceFile &e = state_.ShownFilesList[size_t(i)];
        QString nameError, remote;
        // Mode 1 yields the path at the source, here joined with "/". The last argument admits "\"
        // inside a name, which is an ordinary character on many servers.
        if (!GetTargetPathByChain(state_.ShownFilesList, i, 1, remote, QStringLiteral("/"), nameError, true)) {
            // A name that could lead elsewhere on the server is never uploaded.
            ++ErrorCount;
            log(QStringLiteral("Error: ") + nameError);
            continue;
        }
        TUploadItem item;
        item.LocalPath = AddSlesh(place.FullPath) + entry.InnerPath;
        item.RemotePath = remote;
        item.Size = e.Size;
        item.Permissions = e.Permissions;
        item.ModifDate = e.ModifDate;
        item.IsFile = e.IsFile;
        if (e.IsFile && !HostFileExists(item.LocalPath)) {
            ++ErrorCount;
            log(QStringLiteral("Error: ") + Format(Tr(QStringLiteral("[154]Файл \"%s\" не найден.")), item.LocalPath));
            // One missing file is an error of that file. If the whole backup folder has gone, for
            // example with an unplugged drive, the run ends instead of reporting each remaining
            // file.
            if (!HostFolderExists(place.FullPath))
                return BackupMissingText(place.FullPath);
            continue;
        }
        error = uploadOne(item, entryLines);
        if (!error.isEmpty() || cancelled())
            return error;
        if (!HostFolderExists(place.FullPath))
            return BackupMissingText(place.FullPath);
    }
    return QString();
}

// Returns a text only for what must end the run: a folder that cannot be made, a lost link or a
// lost disk. Any other failed file is logged and counted here and gives an empty result, so
// callers must not read empty as uploaded.
QString TRestoreDriver::uploadOne(const TUploadItem &item, bool entryLine)
{
    if (progress_.ProcessMessages)
        progress_.ProcessMessages();
    // A folder entry is made itself; a file needs the folder it goes into.
    const QString folder = item.IsFile ? DeleteSleshNET(ExtractFilePathNET(item.RemotePath))
                                       : DeleteSleshNET(item.RemotePath);
    QString error = ensureRemoteFolder(folder);
    if (!error.isEmpty()) {
        log(QStringLiteral("Error: ") + error);
        return error;
    }
    if (cancelled())
        return QString();
    // ensureRemoteFolder has already made the folder, so only its attributes remain. Folders do
    // not add to RestoredCount.
    if (!item.IsFile) {
        setRemoteAttrs(item.RemotePath, item.Permissions, item.ModifDate);
        return QString();
    }
    progress_.BytesCurrent = 0;
    error = uploadFile(item.LocalPath, item.RemotePath);
    if (!error.isEmpty()) {
        if (cancelled())
            return QString();
        ++ErrorCount;
        log(QStringLiteral("Error: ") + copyFailedText(item.LocalPath) + QStringLiteral("  ") + error);
        // A failed file leaves the total, so the gauge can still reach its end: with 100 bytes in
        // all and a failed file of 30, the remaining 70 become the whole.
        progress_.BytesTotal -= item.Size;
        // A lost link or disk ends the backup; while both hold the other files still go.
        return transferStopText(error, item.LocalPath);
    }
    ++RestoredCount;
    if (entryLine)
        log(Tr(QStringLiteral("[832]Восстановлен")) + QStringLiteral(": ")
            + RestoreQuoted(GetNetPath(remoteKind_, remoteReference_, item.RemotePath, true)));
    progress_.BytesBefore += item.Size;
    // Attributes come after the upload, because the rename puts a new object in the place of the
    // old one and would lose whatever had been set on that.
    setRemoteAttrs(item.RemotePath, item.Permissions, item.ModifDate);
    return QString();
}

// Connects to the source of current_, which must be set, and passes each item to uploadOne until
// one returns a text or a cancel comes.
QString TRestoreDriver::uploadRestored(const QList<TUploadItem> &list)
{
    log(QString());
    log(Format(Tr(QStringLiteral(
                   "[402]Копирование распакованных файлов из временной папки \"%s\" в исходное расположение на %s")),
               ExtractFolder, remoteKindName(state_.SourceKind)));
    const QString error = connectRemote(state_.SourceKind, sourceReference(*current_));
    if (!error.isEmpty() || cancelled())
        return error;
    log(QString());
    progress_.BytesBefore = 0;
    progress_.BytesTotal = state_.CheckedSize;
    // Errors of the unpacking stay counted; restored entries are the uploaded ones.
    RestoredCount = 0;
    lastRemoteDir_.clear();
    createdRemoteDirs_.clear();
    const bool entryLines = backupFilesCount_ <= kEntryLogLimit;
    for (const TUploadItem &item : list) {
        const QString itemError = uploadOne(item, entryLines);
        if (!itemError.isEmpty() || cancelled())
            return itemError;
    }
    return QString();
}

// Turns the list of unpacked files into upload items and sends them with uploadRestored. An entry
// whose names do not form an acceptable path is counted as an error and left out; the others still
// go.
QString TRestoreDriver::uploadUnpacked()
{
    QList<TUploadItem> list;
    for (const TUnpacked &u : std::as_const(Unpacked)) {
        const TSourceFile &e = state_.ShownFilesList[size_t(u.Index)];
        TUploadItem item;
        QString error;
        if (!GetTargetPathByChain(state_.ShownFilesList, u.Index, 1, item.RemotePath, QStringLiteral("/"), error, true)) {
            ++ErrorCount;
            log(QStringLiteral("Error: ") + error);
            continue;
        }
        item.LocalPath = u.LocalPath;
        item.Size = u.Size;
        item.Permissions = e.Permissions;
        item.ModifDate = e.ModifDate;
        item.IsFile = e.IsFile;
        list << item;
    }
    // Emptied before the upload starts, so a later call cannot send the same files twice, even
    // when this upload breaks off.
    Unpacked.clear();
    return uploadRestored(list);
}

// Downloads all volumes of an archive into a new temporary folder and gives back the local path
// through localArchive. Unlike the plain copies, a cancel is returned as a text here, so an empty
// result means that the archive is complete and can be opened.
QString TRestoreDriver::fetchArchiveToTemp(const TBackup &backup, const TStoragePath &place, QString &localArchive)
{
    localArchive.clear();
    QString error = CheckRestoreFreeSpace(temporaryFolder(), 2, backup.ArchiveSize, cancelled());
    if (!error.isEmpty())
        return error;
    if (cancelled())
        return Tr(QStringLiteral("[284]Операция была отменена"));
    QString description, access;
    if (place.AccessParam.startsWith(QLatin1Char('@')))
        LookupConnectionSettings(place.AccessParam, QString(), description, access);
    QString server;
    // The address is needed for the log line only. Yandex Disk and Cloud Mail have no address of
    // their own in the settings, so their kind name stands in for it.
    if (place.TypePath == ckFTP)
        server = GetVal(access, QStringLiteral("FTPAddress"));
    else if (place.TypePath == ckSFTP)
        server = GetVal(access, QStringLiteral("SFTPAddress"));
    else if (place.TypePath == ckWebDAV)
        server = GetVal(access, QStringLiteral("Address"));
    else
        server = remoteKindName(place.TypePath);
    log(Format(Tr(QStringLiteral("[309]Соединение с сервером \"%s\"")), server) + QStringLiteral(" .."));
    error = connectRemote(place.TypePath, place.AccessParam);
    if (!error.isEmpty())
        return error;
    if (cancelled())
        return Tr(QStringLiteral("[284]Операция была отменена"));
    QString restoreFolder;
    error = makeRestoreTempFolder(QStringLiteral("restore"), restoreFolder);
    if (!error.isEmpty())
        return error;
    localArchive = AddSlesh(restoreFolder) + ExtractFileNameNET(place.FullPath);
    log(Format(Tr(QStringLiteral("[349]Скачивание архива во временную папку \"%s\"")), localArchive));
    progress_.BytesBefore = 0;
    progress_.BytesTotal = backup.ArchiveSize;
    if (progress_.SetGauge)
        progress_.SetGauge(0);
    // Every volume is here before the archive is opened.
    const QStringList remoteNames = ArchiveVolumeNames(place.FullPath, backup.IsArchive, backup.VolumeCount);
    // Both lists are built with the same archive flag and volume count, so the names at one index
    // belong to the same volume.
    const QStringList localNames = ArchiveVolumeNames(localArchive, backup.IsArchive, backup.VolumeCount);
    for (qsizetype k = 0; k < remoteNames.size(); ++k) {
        progress_.BytesCurrent = 0;
        if (remoteNames.size() >= 2)
            log(Format(Tr(QStringLiteral("[359]Скачивание файла \"%s\"")),
                       GetNetPath(place.TypePath, place.AccessParam, remoteNames[k], true)));
        const QString transferError = transfer(false, remoteNames[k], localNames[k]);
        // The cancel is asked first, since a transfer broken off by it may also bring an error
        // text that would hide the real cause.
        if (cancelled())
            return Tr(QStringLiteral("[284]Операция была отменена"));
        if (!transferError.isEmpty()) {
            const QString lost = checkLink(false);
            return lost.isEmpty() ? transferError : lost;
        }
        progress_.BytesBefore += QFileInfo(platform::ToHostPath(localNames[k])).size();
    }
    // The sizes found on disk must add up to the recorded one: volumes of 100, 100 and 40 bytes
    // fit an archive of 240. A volume that came short without a transfer error is caught here,
    // before unpacking starts.
    if (progress_.BytesBefore != backup.ArchiveSize)
        return Tr(QStringLiteral("[161]Передано байт")) + QStringLiteral(": ") + QString::number(progress_.BytesBefore)
               + QLatin1Char(' ') + Tr(QStringLiteral("[158]из")) + QLatin1Char(' ')
               + QString::number(backup.ArchiveSize);
    return QString();
}
