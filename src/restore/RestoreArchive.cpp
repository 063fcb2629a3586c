// What the restore of ZIP and 7z backups shares: the volume check and the
// folder that entries are unpacked into, failed entries in the log.
#include "restore/ArchiveRestoreSelection.h"
#include "restore/BackupContentState.h"
#include "restore/RestoreDriver.h"
#include "restore/RestoreDriverSupport.h"
#include "restore/RestoreProgress.h"

#include "catalogue/Params.h"
#include "foundation/files/ArchiveVolumes.h"
#include "foundation/files/PathText.h"
#include "foundation/files/TempFiles.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"

#include <QDir>
#include <algorithm>

QString TRestoreDriver::temporaryFolder() const
{
    if (!TempFolder.isEmpty())
        return TempFolder;
    const QString configured = MassParams().isEmpty() ? QString() : GetParam(QStringLiteral("TempFolder"), QString());
    return configured.isEmpty() ? platform::FromHostPath(QDir::tempPath()) : configured;
}

QString TRestoreDriver::checkLocalVolumes(const TBackup &backup, const QString &archiveFile)
{
    for (const QString &volume : ArchiveVolumeNames(archiveFile, backup.IsArchive, std::max(1, backup.VolumeCount)))
        if (!HostFileExists(volume))
            return BackupMissingText(volume);
    return QString();
}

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
    ExtractFolder = ArchiveExtractFolder(RestoreMode, state_.SourceKind, Folder, temporaryFolder(), openFolder);
    if (ExtractFolder.isEmpty()) {
        log(Tr(QStringLiteral("[400]Извлечение файлов из архива в исходное расположение")));
        return QString();
    }
    if (RestoreMode == rmToSource) {
        // Entries of a remote source are unpacked into a temporary folder of
        // this restore, which its end removes, and uploaded from there.
        const QString made = makeRestoreTempFolder(QLatin1String(kExtractedFolderName), ExtractFolder);
        if (!made.isEmpty())
            return made;
        log(Format(Tr(QStringLiteral("[385]Извлечение файлов из архива во временную папку \"%s\"")), ExtractFolder));
    } else {
        log(Tr(QStringLiteral("[365]Папка для извлечения")) + QStringLiteral(": ") + ExtractFolder);
    }
    const int wording = RestoreMode == rmToFolder ? 1 : 2;
    return CheckRestoreFreeSpace(ExtractFolder, wording, state_.CheckedSize, cancelled());
}

void TRestoreDriver::logEntryError(const QString &line)
{
    log(line);
    if (line.contains(QLatin1String("Access Denied")) || line.contains(QLatin1String("Cannot create")))
        elevationHint_ = true;
}

void TRestoreDriver::adviseElevation()
{
    if (elevationHint_)
        log(QStringLiteral("Info: ") +
            Tr(QStringLiteral("[531]Запустите Varnok Backup с повышенными правами (от имени администратора) и повторите попытку.")));
    elevationHint_ = false;
}
