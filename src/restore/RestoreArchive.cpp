// What the restore of ZIP and 7z backups shares: the volume check and the
// folder that entries are unpacked into, failed entries in the log.
#include "restore/ArchiveRestoreSelection.h"
#include "restore/BackupContentState.h"
#include "restore/RestoreDriver.h"
#include "restore/RestoreDriverSupport.h"
#include "restore/RestoreProgress.h"

#include "catalogue/stores/Params.h"
#include "foundation/files/ArchiveVolumes.h"
#include "foundation/files/FolderOps.h"
#include "foundation/files/PathText.h"
#include "foundation/files/TempFiles.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"

#include <QDir>
#include <algorithm>

// The first non-empty source wins: the TempFolder field, then the stored "TempFolder" parameter,
// then the system's temporary folder turned from a host path into the program's own form. Stored
// parameters are asked only when some are loaded.
QString TRestoreDriver::temporaryFolder() const
{
    if (!TempFolder.isEmpty())
        return TempFolder;
    const QString configured = MassParams().isEmpty() ? QString() : GetParam(QStringLiteral("TempFolder"), QString());
    return configured.isEmpty() ? platform::FromHostPath(QDir::tempPath()) : configured;
}

// Gives the text for the first missing volume, or an empty string when all are there. A stored
// VolumeCount of 0 is raised to 1, so an archive without a usable count is still looked for.
QString TRestoreDriver::checkLocalVolumes(const TBackup &backup, const QString &archiveFile)
{
    for (const QString &volume : ArchiveVolumeNames(archiveFile, backup.IsArchive, std::max(1, backup.VolumeCount)))
        if (!HostFileExists(volume))
            return VolumeMissingText(volume);
    return QString();
}

// Settles ExtractFolder before anything is unpacked. An empty ExtractFolder means entries go
// straight to their source places, and then no free space is checked here. Otherwise the space is
// checked against the folder finally chosen.
QString TRestoreDriver::prepareExtractFolder()
{
    Unpacked.clear();
    QString openFolder;
    if (RestoreMode != rmToSource && RestoreMode != rmToFolder) {
        // Entries opened from an archive go into a folder of their own that
        // nobody else can write to; it goes when the window closes.
        const QString temp = temporaryFolder();
        QString host;
        const QString made = CreateUniqueFolder(temp, QStringLiteral("restore-"), host);
        if (!made.isEmpty())
            return Format(Tr(QStringLiteral("[759]Ошибка создания папки \"%s\".")), temp) + QLatin1Char(' ') + made;
        openFolder = platform::FromHostPath(host);
        state_.TempFilesList << openFolder;
    }
    // openFolder is filled only by the opening modes above, so it is still empty here for the two
    // copying modes.
    ExtractFolder = ArchiveExtractFolder(RestoreMode, state_.SourceKind, Folder, temporaryFolder(), openFolder);
    if (ExtractFolder.isEmpty()) {
        log(Tr(QStringLiteral("[400]Извлечение файлов из архива в исходное расположение")));
        return QString();
    }
    if (RestoreMode == rmToSource) {
        // Entries of a remote source are unpacked into a temporary folder of
        // this restore, which its end removes, and uploaded from there.
        const QString made = makeRestoreTempFolder(QLatin1String(kExtractedFolderName), ExtractFolder);
        // Despite its name, made holds an error text. The new folder itself comes back through
        // ExtractFolder, which is why the log line below already shows it.
        if (!made.isEmpty())
            return made;
        log(Format(Tr(QStringLiteral("[385]Извлечение файлов из архива во временную папку \"%s\"")), ExtractFolder));
    } else {
        log(Tr(QStringLiteral("[365]Папка для извлечения")) + QStringLiteral(": ") + ExtractFolder);
    }
    const int wording = RestoreMode == rmToFolder ? 1 : 2;
    return CheckRestoreFreeSpace(ExtractFolder, wording, state_.CheckedSize, cancelled());
}

// Must run before makeArchiveFolders, which needs the entries and the fresh counters. An empty
// result does not mean that entries is filled: a cancel also returns an empty text and leaves
// entries as it was, so the caller has to test cancelled() as well.
QString TRestoreDriver::beginArchiveRestore(const TBackup &backup, const QString &archiveFile,
                                            std::vector<TArchiveEntry> &entries)
{
    QString error = checkLocalVolumes(backup, archiveFile);
    if (!error.isEmpty())
        return error;
    state_.ArchivePath = archiveFile;
    error = prepareExtractFolder();
    if (!error.isEmpty() || cancelled())
        return error;
    entries.clear();
    if (RestoreMode == rmToSource || RestoreMode == rmToFolder) {
        if (state_.CheckedIx.empty())
            throw EAssertionFailed(QStringLiteral("RestoreFromOneBackup: no checked entry"));
        entries = SelectArchiveEntries(state_.ShownFilesList, backup.id, state_.CheckedIx, ExtractFolder,
                                       toRemoteSource());
    } else {
        entries.push_back(FocusedArchiveEntry(state_.ShownFilesList, FocusedIx, ExtractFolder));
    }
    RestoredCount = ErrorCount = 0;
    elevationHint_ = false;
    return QString();
}

// Both lists hold positions in entries, not indexes of ShownFilesList (that is e.Index). For a
// folder, a file and an entry without a target, madeFolders becomes {0}, the result {1}, and
// ErrorCount grows by 1.
std::vector<size_t> TRestoreDriver::makeArchiveFolders(const std::vector<TArchiveEntry> &entries,
                                                       std::vector<size_t> &madeFolders)
{
    const bool copying = RestoreMode == rmToSource || RestoreMode == rmToFolder;
    std::vector<size_t> files;
    madeFolders.clear();
    for (size_t k = 0; k < entries.size(); ++k) {
        const TArchiveEntry &e = entries[k];
        if (e.Target.isEmpty()) {
            // A name that would leave the target fails its entry; nothing is written.
            ++ErrorCount;
            logEntryError(QStringLiteral("Error: ") + e.Error);
            continue;
        }
        if (e.IsFile) {
            files.push_back(k);
            continue;
        }
        // A folder that cannot be made is only warned about and not counted. It stays out of
        // madeFolders, so no times are set on it later.
        QString folderError;
        MyForceDirectories(e.Target, folderError);
        if (!folderError.isEmpty()) {
            log(QStringLiteral("Warning: ") + e.Target + QStringLiteral(", ") + folderError);
            continue;
        }
        madeFolders.push_back(k);
        if (RestoreMode == rmToSource && !ExtractFolder.isEmpty())
            Unpacked.append({e.Index, DeleteSlesh(e.Target), 0}); // a folder of a remote source
        // When a folder is being opened there is no file to unpack, so RestoredCount = 1 is set
        // here; RestoreFromOneBackup calls openEntry only at that count.
        if (!copying) {
            OpenPath = DeleteSlesh(e.Target);
            OpenIsFile = false;
            RestoredCount = 1;
        }
    }
    return files;
}

// Call this after the files are unpacked, because writing into a folder changes its modification
// time. The entries must be the same list that makeArchiveFolders got, since madeFolders holds
// positions in it.
void TRestoreDriver::setArchiveFolderTimes(const std::vector<TArchiveEntry> &entries,
                                           const std::vector<size_t> &madeFolders)
{
    if ((RestoreMode != rmToSource && RestoreMode != rmToFolder) || state_.SourceKind != ckLocal)
        return;
    for (size_t k : madeFolders)
        setTimesAndAttributes(DeleteSlesh(entries[k].Target), entries[k].Index);
}

// The name shown is the archive's path with the inner path joined on, as if the archive were a
// folder.
void TRestoreDriver::failMissingArchiveEntry(const QString &archiveFile, const TArchiveEntry &e)
{
    ++ErrorCount;
    logEntryError(QStringLiteral("Error: ") +
                  Format(Tr(QStringLiteral("[154]Файл \"%s\" не найден.")), AddSlesh(archiveFile) + e.InnerPath));
}

// Entry errors that may be about access rights have to come through here, not through log, or the
// hint of adviseElevation is lost. The comparison is case-sensitive.
void TRestoreDriver::logEntryError(const QString &line)
{
    log(line);
    // "Permission denied": the host's words for refused access.
    if (line.contains(QLatin1String("Access Denied")) || line.contains(QLatin1String("Cannot create")) ||
        line.contains(QLatin1String("Permission denied")))
        elevationHint_ = true;
}

// Gives the hint once for an archive: twenty refused files lead to one line. Clearing the flag
// keeps a second call silent.
void TRestoreDriver::adviseElevation()
{
    if (elevationHint_)
        log(QStringLiteral("Info: ") +
            Tr(QStringLiteral("[531]Запустите Varnok Backup с повышенными правами (от имени администратора) и повторите попытку.")));
    elevationHint_ = false;
}
