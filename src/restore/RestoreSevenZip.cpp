// Restore from 7z backups on local disks and shares. The wanted items are
// found in the archive by their inner path and unpacked in one extraction
// run, so a solid block is decoded once however many of its items are
// wanted. Each item goes to the target the files list gives (never to a
// name the archive gives) under a temporary name that takes the target's
// place only when the library found the item good.
#include "restore/ArchiveRestoreSelection.h"
#include "restore/BackupContentState.h"
#include "restore/RestoreDriver.h"
#include "restore/RestoreDriverSupport.h"
#include "restore/RestoreProgress.h"
#include "restore/SevenZipErrors.h"
#include "restore/SevenZipInArchive.h"
#include "restore/SevenZipStream.h"
#include "restore/VolumeSetDevice.h"

#include "foundation/diagnostics/InstallSettings.h"
#include "foundation/files/ArchiveVolumes.h"
#include "foundation/files/FileTimes.h"
#include "foundation/files/FolderOps.h"
#include "foundation/files/PathText.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"

#include <QHash>
#include <QScopeGuard>

namespace {

// Opens the archive: one file, or the volumes "name.7z.001", ".002", ...
// read as one.
void openSevenZipVolumes(I7zInArchive &archive, const QString &archiveFile, int volumeCount)
{
    const QStringList volumes = ArchiveVolumeNames(archiveFile, 2, volumeCount);
    if (volumes.size() == 1) {
        archive.OpenFile(archiveFile);
        return;
    }
    QStringList hosts;
    for (const QString &v : volumes)
        hosts << platform::ToHostPath(v);
    auto device = std::make_unique<TVolumeSetDevice>(hosts);
    if (!device->open(QIODevice::ReadOnly))
        throw E7zError(device->errorString());
    archive.OpenStream(TComPtr<sevenzip::IInStream>(new T7zStream(device.release(), soOwned)));
}

QString sevenZipSizeText(quint64 inArchive, qint64 inList)
{
    return Format(Tr(QStringLiteral("[9776]Размер файла в архиве (%s байт) отличается от размера в списке файлов (%s байт).")),
                  QString::number(inArchive), QString::number(inList));
}

} // namespace

QString TRestoreDriver::restoreSevenZip(const TBackup &backup, const QString &archiveFile)
{
    std::vector<TArchiveEntry> entries;
    const QString error = beginArchiveRestore(backup, archiveFile, entries);
    if (!error.isEmpty() || cancelled())
        return error;
    const bool copying = RestoreMode == rmToSource || RestoreMode == rmToFolder;

    TComPtr<I7zInArchive> archive;
    try {
        archive = CreateInArchive(sevenzip::CLSID_CFormat7z, SevenZipLibraryPath());
        archive->SetArchivePassword(backup.ArchivePassword);
        openSevenZipVolumes(*archive, archiveFile, backup.VolumeCount);
    } catch (const QKError &e) {
        return Format(Tr(QStringLiteral("[9775]Не удалось открыть архив \"%s\".")), archiveFile) + QLatin1Char(' ') +
               e.message();
    }
    const auto closing = qScopeGuard([&] { archive->Close(); });

    const auto failEntry = [&](const TArchiveEntry &e, const QString &text) {
        ++ErrorCount;
        logEntryError(QStringLiteral("Error: ") + RestoreQuoted(e.Target) + QStringLiteral(", ") + text);
    };

    // The archive's files by inner path.
    TInnerPathIndex items;
    const quint32 itemCount = archive->GetNumberOfItems();
    for (quint32 item = 0; item < itemCount; ++item)
        if (!archive->GetItemIsFolder(item))
            items.Add(archive->GetItemPath(item), int(item));

    // Folders are made here; files are looked for in the archive, each
    // search starting after the last find, so entries in archive order are
    // found in one step each.
    std::vector<size_t> madeFolders;
    QHash<quint32, size_t> entryOfItem;
    QList<quint32> wanted;
    int lastFound = -1;
    for (size_t k : makeArchiveFolders(entries, madeFolders)) {
        const TArchiveEntry &e = entries[k];
        const int item = items.Search(e.InnerPath, lastFound);
        lastFound = item;
        if (item < 0 || entryOfItem.contains(quint32(item))) {
            failMissingArchiveEntry(archiveFile, e);
            continue;
        }
        // A file that changed between the scan and the packing is packed at
        // its new size: it is given back all the same, with a warning.
        const qint64 listSize = state_.ShownFilesList[size_t(e.Index)].Size;
        const quint64 itemSize = archive->GetItemSize(quint32(item));
        if (itemSize != quint64(listSize))
            log(QStringLiteral("Warning: ") + RestoreQuoted(e.Target) + QStringLiteral(", ") +
                sevenZipSizeText(itemSize, listSize));
        entryOfItem.insert(quint32(item), k);
        wanted << quint32(item);
    }

    // Items whose data found no place: their folder could not be made.
    QHash<quint32, QString> refused;
    const bool entryLines = backupFilesCount_ <= kEntryLogLimit;
    const bool unpackedOnly = RestoreMode == rmToFolder || (RestoreMode == rmToSource && state_.SourceKind != ckLocal);
    const QString doneWord =
        unpackedOnly ? Tr(QStringLiteral("[408]Распакован")) : Tr(QStringLiteral("[832]Восстановлен"));
    qint64 totalBytes = 0;
    archive->SetProgressHandler([&](bool isTotal, quint64 value) {
        if (isTotal) {
            totalBytes = qint64(value);
            progress_.BytesBefore = 0;
            if (progress_.ShowGauge)
                progress_.ShowGauge();
        } else {
            progress_.CopyProgressRoutine(qint64(value), totalBytes);
        }
        return !cancelled();
    });
    archive->SetItemResultHandler([&](quint32 item, bool extracted, const QString &text) {
        const auto it = entryOfItem.constFind(item);
        if (it == entryOfItem.cend())
            return;
        const TArchiveEntry &e = entries[*it];
        const auto early = refused.constFind(item);
        if (early != refused.cend()) {
            failEntry(e, *early);
        } else if (extracted) {
            ++RestoredCount;
            if (copying && state_.SourceKind == ckLocal)
                setTimesAndAttributes(e.Target, e.Index);
            else
                SetFileDT(e.Target, 2, state_.ShownFilesList[size_t(e.Index)].ModifDate);
            if (entryLines)
                log(doneWord + QStringLiteral(": ") + RestoreQuoted(e.Target));
            if (!ExtractFolder.isEmpty() && RestoreMode == rmToSource)
                Unpacked.append({e.Index, e.Target, qint64(archive->GetItemSize(item))});
            if (RestoredCount == 1 && !copying) {
                OpenPath = e.Target;
                OpenIsFile = true;
            }
        } else if (!cancelled()) {
            failEntry(e, text);
        }
        if (progress_.ProcessMessages)
            progress_.ProcessMessages();
    });
    const T7zGetStreamCallback streamOf = [&](quint32 item) -> TComPtr<sevenzip::ISequentialOutStream> {
        const TArchiveEntry &e = entries[entryOfItem.value(item)];
        const QString folder = ExtractFilePath(e.Target);
        QString folderError;
        MyForceDirectories(folder, folderError);
        if (!folderError.isEmpty()) {
            refused.insert(item, Format(Tr(QStringLiteral("[759]Ошибка создания папки \"%s\".")), folder) +
                                     QLatin1Char(' ') + folderError);
            return nullptr;
        }
        return TComPtr<sevenzip::ISequentialOutStream>(static_cast<sevenzip::IOutStream *>(new T7zStream(e.Target)));
    };

    if (!wanted.isEmpty()) {
        try {
            archive->ExtractItems(wanted, false, streamOf);
        } catch (const E7zItemError &) {
            // every failed item was counted and logged as it came
        } catch (const QKError &e) {
            if (!cancelled())
                return Format(Tr(QStringLiteral("[9777]Ошибка распаковки архива \"%s\".")), archiveFile) +
                       QLatin1Char(' ') + e.message();
        }
    }
    setArchiveFolderTimes(entries, madeFolders);
    adviseElevation();
    // Entries of a remote source go up from the temporary folder.
    if (RestoreMode == rmToSource && !ExtractFolder.isEmpty())
        return uploadUnpacked();
    return QString();
}
