/*
 * Carries a restore from the chosen backup rows down to single files. RestoreSelectedBackups walks
 * the backups, adds up the counts and picks the closing message; RestoreFromOneBackup chooses the
 * route by place, archive kind and mode, then does the common ending. RestoredCount, ErrorCount
 * and OpenPath start afresh for each backup. A returned error text stops the whole run, while a
 * failed entry is logged and counted and the rest goes on. A cancelled step may return an empty
 * text, so callers test cancelled() as well.
 */
#include "restore/RestoreDriver.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/files/AccessLists.h"
#include "foundation/files/CopyWithProgress.h"
#include "foundation/files/ReplaceBatch.h"
#include "foundation/files/DiskAccess.h"
#include "foundation/files/FileAttributes.h"
#include "foundation/files/FileManager.h"
#include "foundation/files/FileTimes.h"
#include "foundation/files/FolderOps.h"
#include "foundation/files/PathText.h"
#include "foundation/files/VolumePaths.h"
#include "foundation/system/Launch.h"
#include "foundation/system/TextEditor.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/NumberUtils.h"
#include "foundation/text/QKError.h"
#include "foundation/text/LocalTimes.h"
#include "foundation/text/SizeText.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"
#include "restore/ArchiveRestoreSelection.h"
#include "restore/BackupContentState.h"
#include "restore/RestoreConnect.h"
#include "restore/RestoreDriverSupport.h"
#include "restore/RestoreProgress.h"
#include "restore/RestoreSelection.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kRestoreRule = QString(40, QLatin1Char('-'));

} // namespace

// Gives the real launchers; a caller may put others in their place. Run and TextEditor return a
// system error code, 0 on success, which openEntry turns into a message.
TRestoreOpeners TRestoreOpeners::System()
{
    TRestoreOpeners o;
    o.Run = [](const QString &file) { return FlintrockExec(nullptr, file, SW_SHOW); };
    o.TextEditor = [](const QString &file, QString &sought) { return OpenInTextEditor(file, sought); };
    o.ShowInFolder = [](const QString &path, bool isFile) { OpenFolderWithSelection(path, isFile); };
    return o;
}

// Both objects are held by reference and must outlive the driver.
TRestoreDriver::TRestoreDriver(TBackupContentState &state, TRestoreProgress &progress)
    : state_(state), progress_(progress)
{
}

TRestoreDriver::~TRestoreDriver() = default;

void TRestoreDriver::log(const QString &line, bool bold)
{
    if (Log)
        Log(line, bold);
}

bool TRestoreDriver::cancelled() const
{
    return state_.RestCancelled;
}

// The rows are positions in state_.Backups. The copying modes need checked entries and the opening
// modes a focused one; a caller that breaks this gets an exception, not an error text.
QString TRestoreDriver::RestoreSelectedBackups(const QList<int> &rows)
{
    const bool copying = RestoreMode == rmToSource || RestoreMode == rmToFolder;
    if (copying && state_.CheckedIx.empty())
        throw EAssertionFailed(QStringLiteral("RestoreSelectedBackups: no checked entry"));
    if (!copying && FocusedIx < 0)
        throw EAssertionFailed(QStringLiteral("RestoreSelectedBackups: no focused entry"));
    // A second restore must meet every folder's permissions again.
    for (TSourceFile &e : state_.ShownFilesList)
        e.IsPassed = false;
    TotalRestored = TotalErrors = 0;
    QString files = Tr(QStringLiteral("[226]файлов"));
    // Indexing into an empty translation would be out of range.
    if (!files.isEmpty())
        files[0] = files[0].toUpper();
    log(Tr(QStringLiteral("[285]Восстановление данных")));
    log(kRestoreRule);
    log(files + QStringLiteral(": ") + MyFormatFloat(QStringLiteral("###,###,###0 "), double(state_.CheckedFilesCount)));
    log(Tr(QStringLiteral("[95]Объем данных")) + QStringLiteral(": ") + FormatSize(2, 0, true, state_.CheckedSize));

    // Without this reset, the cancel of an earlier restore would stop the new one at its first
    // test.
    state_.RestCancelled = false;
    QString error;
    for (int row : rows) {
        const TBackup &backup = state_.Backups[size_t(row)];
        // Opening an entry reads the backup that provides the version shown.
        if (!copying && backup.id != state_.ShownFilesList[size_t(FocusedIx)].ix_link_SD)
            continue;
        error = RestoreFromOneBackup(backup);
        // Opening ends with the first backup that provided the entry or failed.
        if (!copying && (RestoredCount == 1 || !error.isEmpty()))
            break;
        // A backup that ended with an error still counts what it did.
        TotalRestored += RestoredCount;
        TotalErrors += ErrorCount;
        // Only an error text or a cancel keeps the remaining backups from being read; errors
        // counted for single entries do not.
        if (!error.isEmpty() || cancelled())
            break;
    }
    log(kRestoreRule);
    log(Tr(QStringLiteral("[313]Восстановлено файлов")) + QStringLiteral(": ") + QString::number(TotalRestored) +
        QLatin1Char(' ') + Tr(QStringLiteral("[158]из")) + QLatin1Char(' ') + QString::number(state_.CheckedFilesCount));
    log(Tr(QStringLiteral("[287]Ошибок")) + QStringLiteral(": ") + QString::number(TotalErrors));
    // A cancelled run shows no box, and neither does a successful opening. If 2 of 10 files could
    // not be copied, error is empty and TotalErrors is 2, so the warning with both counts appears
    // instead of the success message.
    if (!cancelled()) {
        if (copying && error.isEmpty() && TotalErrors == 0) {
            if (Information)
                Information(Tr(QStringLiteral("[709]Операция завершена")));
        } else if (copying && error.isEmpty()) {
            if (Warning)
                Warning(Tr(QStringLiteral("[313]Восстановлено файлов")) + QStringLiteral(": ") +
                        QString::number(TotalRestored) + QStringLiteral("\n") + Tr(QStringLiteral("[287]Ошибок")) +
                        QStringLiteral(": ") + QString::number(TotalErrors));
        } else if (!error.isEmpty() && ErrorBox) {
            ErrorBox(error);
        }
    }
    return error;
}

// The reference to the backup, also kept in current_, is used until the end while window messages
// are processed, so state_.Backups must keep its elements in place for that long.
QString TRestoreDriver::RestoreFromOneBackup(const TBackup &backup)
{
    QString error;
    RestoredCount = ErrorCount = 0;
    OpenPath.clear();
    OpenIsFile = false;
    backupFilesCount_ = backup.FilesCount;
    permissions_ = state_.ShownPermissions.split(QRegularExpression(QStringLiteral("\r?\n")));
    pendingACLs_ = std::make_unique<TPendingFolderACLs>();

    TMassStoragePath places;
    ParseStoragePaths(backup.StoragePaths, places);
    if (places.isEmpty())
        return BackupMissingText(QString());
    // A PlaceIx outside the list falls back to the first place: with two places, 0 and 1 are taken
    // as given, while -1 and 2 both give the first.
    TStoragePath place = PlaceIx >= 0 && PlaceIx < places.size() ? places[PlaceIx] : places.front();
    if (place.TypePath == ckLocal && !IsUNCpath(place.FullPath))
        place.FullPath = VolumeToNormal(place.FullPath);
    log(QString());
    log(place.FullPath, true);

    const bool copying = RestoreMode == rmToSource || RestoreMode == rmToFolder;
    const bool remotePlace = place.TypePath != ckLocal;
    const bool remoteSource = toRemoteSource();
    current_ = &backup;
    if (!remotePlace)
        error = ConnectRestoreShare(place, &state_.RestCancelled, progress_.ProcessMessages,
                                    [this](const QString &line) { log(line); });
    if (RestoreMode == rmToSource && state_.SourceKind == ckLocal)
        connectSourceShares(backup);
    // The branches do not return early: the folder permissions, the clearing of permissions_ and
    // endRemote below must also follow a failure or a cancel.
    if (!error.isEmpty() || cancelled()) {
        // the share did not open
    } else if (backup.IsArchive != 0) {
        QString archiveFile = place.FullPath;
        if (remotePlace)
            error = fetchArchiveToTemp(backup, place, archiveFile);
        if (!error.isEmpty() || cancelled()) {
        } else if (backup.IsArchive == 1) {
            error = restoreZip(backup, archiveFile);
        } else if (backup.IsArchive == 2) {
            error = restoreSevenZip(backup, archiveFile);
        } else {
            error = Tr(QStringLiteral("[9760]Восстановление из этой резервной копии пока не поддерживается."));
            log(QStringLiteral("Error: ") + error);
        }
    } else if (remotePlace && remoteSource) {
        // Only plain copies are refused here, since archives took the branch above whatever their
        // source is. The refusal leaves error empty, so the run goes on with the next backup.
        log(QStringLiteral("Warning: ") + Tr(QStringLiteral("[336]Восстановление с сервера на сервер не поддерживается.")));
    } else if (remotePlace) {
        error = restorePlainRemote(backup, place);
    } else if (!copying) {
        error = openLocalEntry(backup, place);
    } else if (remoteSource) {
        error = uploadPlainCopies(backup, place);
    } else {
        error = restorePlainLocal(backup, place);
    }

    // RestoredCount == 1 is the sign from the opening routes that OpenPath is set. These modes
    // leave the cancel and failure lines out of the log.
    if (RestoreMode == rmOpen || RestoreMode == rmTextEditor || RestoreMode == rmShowInFolder) {
        if (error.isEmpty() && RestoredCount == 1)
            openEntry();
    } else if (cancelled()) {
        log(QStringLiteral("Info: ") + Tr(QStringLiteral("[284]Операция была отменена")));
    } else if (!error.isEmpty()) {
        log(QStringLiteral("Error: ") + Tr(QStringLiteral("[391]Операция завершилась неудачей")) + QLatin1Char('.'));
        log(QString());
    }
    // Folders get their permissions after their contents.
    pendingACLs_->Apply();
    permissions_.clear();
    endRemote();
    current_ = nullptr;
    return error;
}

bool TRestoreDriver::toRemoteSource() const
{
    return RestoreMode == rmToSource && state_.SourceKind != ckLocal;
}

// Returns only entries with a target and counts the others as errors: of 5 entries with one
// unusable name, 4 come back and ErrorCount grows by 1. The counters must therefore be reset
// before this call, not after it.
std::vector<TArchiveEntry> TRestoreDriver::plainEntries(const TBackup &backup)
{
    if (state_.CheckedIx.empty())
        throw EAssertionFailed(QStringLiteral("RestoreFromOneBackup: no checked entry"));
    std::vector<TArchiveEntry> usable;
    for (TArchiveEntry &e : SelectArchiveEntries(state_.ShownFilesList, backup.id, state_.CheckedIx,
                                                 RestoreMode == rmToFolder ? Folder : QString(), toRemoteSource())) {
        if (e.Target.isEmpty()) {
            // A name that would lead outside the backup or the target is never used.
            ++ErrorCount;
            log(QStringLiteral("Error: ") + e.Error);
            continue;
        }
        usable.push_back(std::move(e));
    }
    return usable;
}

QString TRestoreDriver::restorePlainLocal(const TBackup &backup, const TStoragePath &place)
{
    // A missing backup folder ends the run with one text; otherwise every file in it would be
    // reported as missing.
    if (!HostFolderExists(place.FullPath))
        return BackupMissingText(place.FullPath);
    if (RestoreMode == rmToFolder) {
        log(Tr(QStringLiteral("[367]Папка для восстановления")) + QStringLiteral(": ") + Folder);
        const QString space = CheckRestoreFreeSpace(Folder, 1, state_.CheckedSize, cancelled());
        if (!space.isEmpty() || cancelled())
            return space;
    }
    // BytesBefore adds up the stored sizes of the files already copied, and the progress of the
    // current file builds on it. After files of 100 and 200 bytes it is 300. Failed files add
    // nothing.
    progress_.BytesBefore = 0;
    RestoredCount = ErrorCount = 0;
    // The copies are put in place in batches: one wait for the disk for
    // all the files a batch replaces. What was copied before a stop is put
    // in place too, as each file was before.
    TReplaceBatch batch;
    const QString error = restorePlainFiles(backup, place, batch);
    // Must come before the counts are read: RestoredCount rises only when a file is in its place,
    // which for the last files may happen as late as this call. It runs after an error or a cancel
    // too.
    batch.Flush();
    return error;
}

// A returned text means that going on is pointless: a disk or the backup folder is gone, or a
// folder cannot be made. Single files that fail are logged, counted and skipped. A cancel returns
// an empty text.
QString TRestoreDriver::restorePlainFiles(const TBackup &backup, const TStoragePath &place, TReplaceBatch &batch)
{
    // In a large backup the line for each restored file is left out; errors are still logged.
    const bool entryLines = backupFilesCount_ <= kEntryLogLimit;
    QString madeFolder;
    TCopyFolders folders;
    TLocalTimes localTimes;
    for (const TArchiveEntry &entry : plainEntries(backup)) {
        const qint64 i = entry.Index;
        const TSourceFile &e = state_.ShownFilesList[size_t(i)];
        const QString &target = entry.Target;
        const QString source = VolumeToNormal(AddSlesh(place.FullPath) + entry.InnerPath);
        // A volume name that is still in the path after VolumeToNormal could not be matched to a
        // drive, so the disk is reported as missing.
        if (IsVolumeNamePresent(source))
            return DiskMissingText(source);
        if (IsVolumeNamePresent(target))
            return DiskMissingText(target);
        // A missing source is found before its folder is made; in a folder
        // made already, the failed copy finds it (one look-up less a file).
        const auto missingSource = [&] {
            // Counts and logs the error itself, so it may report a file only once: the call before
            // the folder is made skips the file on true, and the other call is reached only if
            // that did not happen. Folder entries are never reported.
            if (!e.IsFile || HostFileExists(source))
                return false;
            ++ErrorCount;
            log(QStringLiteral("Error: ") + Format(Tr(QStringLiteral("[154]Файл \"%s\" не найден.")), source));
            return true;
        };
        const QString folder = e.IsFile ? ExtractFilePath(target) : target;
        // For a\1.txt, a\2.txt and b\3.txt, the folder is made for the first and the third file
        // only.
        const bool newFolder = folder != madeFolder;
        if (newFolder && missingSource()) {
            // Tells one missing file from a backup that vanished during the restore, for instance
            // with an unplugged disk.
            if (!HostFolderExists(place.FullPath))
                return BackupMissingText(place.FullPath);
            continue;
        }
        QString folderError;
        // the files of one folder come together: it is made (or found) once
        if (newFolder)
            MyForceDirectories(folder, folderError, &folders.TargetFolderNew);
        madeFolder = folderError.isEmpty() ? folder : QString();
        if (!folderError.isEmpty()) {
            if (cancelled())
                return QString();
            return Format(Tr(QStringLiteral("[759]Ошибка создания папки \"%s\".")), folder) + QLatin1Char(' ') +
                   folderError;
        }
        if (!e.IsFile) {
            const QString made = DeleteSlesh(target);
            // The batch may run this after the loop has moved on, so the path and the index are
            // captured by value. Folders do not raise RestoredCount.
            batch.Then([this, made, i](const QString &) {
                setTimesAndAttributes(made, i);
                log(Tr(QStringLiteral("[1221]Создана папка")) + QStringLiteral(": ") + RestoreQuoted(made));
            });
            continue;
        }
        const qint64 checkedSize = state_.CheckedSize;
        const auto copyFailed = [this, source](const QString &why) {
            ++ErrorCount;
            log(QStringLiteral("Error: ") + Format(Tr(QStringLiteral("[639]Ошибка копирования файла \"%s\"")), source) +
                QStringLiteral("  ") + why);
        };
        // Called with the result of the final rename, possibly from the Flush in restorePlainLocal
        // when this function has already returned. It must therefore capture copies and never
        // references to locals. A failed rename counts as a failed copy.
        const auto placed = [this, target, i, entryLines, copyFailed](const QString &renameError) {
            if (!renameError.isEmpty()) {
                copyFailed(renameError);
                return;
            }
            ++RestoredCount;
            if (entryLines)
                log(Tr(QStringLiteral("[832]Восстановлен")) + QStringLiteral(": ") + RestoreQuoted(target));
            setTargetACL(target, i);
        };
        // Times and attributes are set through the open handle during the copy, whereas
        // permissions wait for placed, because they are set by the target's path.
        const QString copyError = CopyFileWithProgress(
            source, target, [this, checkedSize](qint64 done) { progress_.CopyProgressRoutine(done, checkedSize); },
            &state_.RestCancelled, &batch, placed,
            [this, i, &localTimes](int handle, mode_t &mode) { setHandleTimesAndAttributes(handle, mode, i, localTimes); },
            &folders);
        if (!copyError.isEmpty()) {
            // The order decides what is reported: a missing source is counted even when the run
            // was cancelled, a cancel hides the copy error, and a lost backup folder ends the run.
            // Only what remains is an error of this one file.
            if (missingSource()) {
                if (!HostFolderExists(place.FullPath))
                    return BackupMissingText(place.FullPath);
                continue;
            }
            if (cancelled())
                return QString();
            if (!HostFolderExists(place.FullPath))
                return BackupMissingText(place.FullPath);
            copyFailed(copyError);
            continue;
        }
        // (the copy's progress looks after the window's messages)
        progress_.BytesBefore += e.Size;
    }
    return QString();
}

// Works by path and serves folders, both plain ones and those made for an archive. The index
// refers to ShownFilesList; SetFileDT takes 1 for the creation time and 2 for the modification
// time.
void TRestoreDriver::setTimesAndAttributes(const QString &target, qint64 index)
{
    const TSourceFile &e = state_.ShownFilesList[size_t(index)];
    SetFileDT(target, 1, e.CreationDate);
    SetFileDT(target, 2, e.ModifDate);
    FileSetAttr(target, e.Attr);
    setTargetACL(target, index);
}

// The counterpart for files still being copied. mode comes in as the file's present mode and
// leaves with the stored attributes worked in; this method does not apply it to the file itself.
// localTimes is shared by all files of one run.
void TRestoreDriver::setHandleTimesAndAttributes(int handle, mode_t &mode, qint64 index, TLocalTimes &localTimes) const
{
    // the creation time cannot be set here (see SetFileDT)
    const TSourceFile &e = state_.ShownFilesList[size_t(index)];
    SetHandleLastWriteMs(handle, localTimes.EpochMs(e.ModifDate));
    mode = AttrMode(mode, e.Attr);
}

// Folder permissions may only be noted in pendingACLs_ here, so this has to be called before
// RestoreFromOneBackup applies them.
void TRestoreDriver::setTargetACL(const QString &target, qint64 index)
{
    // Stored permissions belong to the source places only: their parent
    // folders are found by source path.
    if (RestoreACL && RestoreMode == rmToSource)
        SetACL_IfNeeded(target, state_.ShownFilesList, &permissions_, index, QString(), *pendingACLs_);
}

// Copies nothing: OpenPath points into the backup itself, so the program that opens the file works
// on the backup's own copy. RestoredCount = 1 makes RestoreFromOneBackup go on to openEntry.
QString TRestoreDriver::openLocalEntry(const TBackup &backup, const TStoragePath &place)
{
    Q_UNUSED(backup);
    if (!HostFolderExists(place.FullPath))
        return BackupMissingText(place.FullPath);
    QString error;
    const QString inner = InnerPath(state_.ShownFilesList, FocusedIx, QStringLiteral("\\"), error);
    if (!error.isEmpty())
        return error;
    OpenPath = AddSlesh(place.FullPath) + inner;
    OpenIsFile = state_.ShownFilesList[size_t(FocusedIx)].IsFile;
    RestoredCount = 1;
    return QString();
}

// Problems are shown to the user here and not returned, so the restore still counts as free of
// errors. An empty OpenPath is a mistake of the calling code and raises.
void TRestoreDriver::openEntry()
{
    if (OpenPath.isEmpty())
        throw EAssertionFailed(QStringLiteral("RestoreFromOneBackup: nothing to open"));
    if (OpenIsFile) {
        if (!HostFileExists(OpenPath)) {
            if (Warning)
                Warning(Format(Tr(QStringLiteral("[154]Файл \"%s\" не найден.")), OpenPath));
            return;
        }
        int code = 0;
        if (RestoreMode == rmOpen) {
            code = Openers.Run(OpenPath);
        } else if (RestoreMode == rmTextEditor) {
            QString sought;
            code = Openers.TextEditor(OpenPath, sought);
            // When the editor call fails and names a file in sought, that file is reported as
            // missing instead of the bare system error.
            if (code != 0 && !sought.isEmpty()) {
                if (Warning)
                    Warning(Format(Tr(QStringLiteral("[154]Файл \"%s\" не найден.")), sought));
                return;
            }
        } else {
            Openers.ShowInFolder(OpenPath, true);
        }
        if (code != 0 && ErrorBox)
            ErrorBox(MySysErrorMessage(code) + QStringLiteral("\r\n") + OpenPath);
        return;
    }
    if (!HostFolderExists(OpenPath)) {
        if (Warning)
            Warning(Format(Tr(QStringLiteral("[1214]Папка \"%s\" не найдена.")), OpenPath));
        return;
    }
    // A folder is shown in the file manager for both remaining modes; the text editor mode does
    // nothing with it.
    if (RestoreMode != rmTextEditor)
        Openers.ShowInFolder(OpenPath, false);
}
