// Restore from ZIP backups on local disks and shares. The entries to give
// back are found in the archive by their inner path and picked by index, so
// that no name is read as a mask, and unpacked in one run of the reader.
// Each goes to the target the files list gives (never to a name the archive
// gives) under a temporary name that takes the target's place only when the
// entry is whole and its CRC checked.
#include "restore/ArchiveRestoreSelection.h"
#include "restore/BackupContentState.h"
#include "restore/RestoreDriver.h"
#include "restore/RestoreDriverSupport.h"
#include "restore/RestoreProgress.h"

#include "foundation/files/ArchiveVolumes.h"
#include "foundation/files/FolderOps.h"
#include "foundation/files/PathText.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"
#include "zip/VCLUnZip.h"
#include "zip/ZipErrors.h"

#include <QHash>

namespace {

// The name of part `part` of a split set whose last part (the one the
// archive is opened by) is archivePath: the last part is the archive itself,
// the others are named as the further volumes of a backup.
QString zipSplitPartName(const QString &archivePath, int part, TSplitPartType type)
{
    return type == spLast ? archivePath : ZipFurtherVolumeName(archivePath, part);
}

QString zipSkipText(TSkipReason reason, const QString &systemReason)
{
    QString text;
    if (reason == srCreateError)
        text = QStringLiteral("Access Denied.");
    else if (reason == srBadPassword)
        text = Tr(QStringLiteral("[9761]Неверный пароль."));
    if (!systemReason.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + systemReason;
    return text;
}

QString unableToExtractText(const QString &name)
{
    return QStringLiteral("Error: ") + Format(QStringLiteral("Unable to extract the file \"%s\"."), name);
}

} // namespace

QString TRestoreDriver::restoreZip(const TBackup &backup, const QString &archiveFile)
{
    QString error = checkLocalVolumes(backup, archiveFile);
    if (!error.isEmpty())
        return error;
    state_.ArchivePath = archiveFile;
    const bool copying = RestoreMode == rmToSource || RestoreMode == rmToFolder;
    error = prepareExtractFolder();
    if (!error.isEmpty() || cancelled())
        return error;

    std::vector<TArchiveEntry> entries;
    if (copying) {
        if (state_.CheckedIx.empty())
            throw EAssertionFailed(QStringLiteral("restoreZip: no checked entry"));
        entries = SelectArchiveEntries(state_.ShownFilesList, backup.id, state_.CheckedIx, ExtractFolder);
    } else {
        entries.push_back(FocusedArchiveEntry(state_.ShownFilesList, FocusedIx, ExtractFolder));
    }

    RestoredCount = ErrorCount = 0;
    bool adminHint = false;
    const auto logError = [&](const QString &line) {
        log(line);
        if (line.contains(QLatin1String("Access Denied")) || line.contains(QLatin1String("Cannot create")))
            adminHint = true;
    };

    // Folders are made here; files are looked for in the archive.
    QHash<QString, size_t> wanted;
    for (size_t k = 0; k < entries.size(); ++k) {
        const TArchiveEntry &e = entries[k];
        if (e.Target.isEmpty()) {
            // A name that would leave the target fails its entry; nothing is written.
            ++ErrorCount;
            logError(QStringLiteral("Error: ") + e.Error);
            continue;
        }
        if (e.IsFile) {
            const QString key = TInnerPathIndex::Key(e.InnerPath);
            if (!wanted.contains(key))
                wanted.insert(key, k);
            continue;
        }
        QString folderError;
        MyForceDirectories(e.Target, folderError);
        if (!folderError.isEmpty()) {
            log(QStringLiteral("Warning: ") + e.Target + QStringLiteral(", ") + folderError);
            continue;
        }
        const QString made = DeleteSlesh(e.Target);
        if (copying && state_.SourceKind == ckLocal) {
            setTimesAndAttributes(made, e.Index);
        } else if (RestoreMode == rmToSource) {
            Unpacked.append({e.Index, made, 0}); // a folder of a remote source
        } else if (!copying) {
            OpenPath = made;
            OpenIsFile = false;
            RestoredCount = 1;
        }
    }

    log(Tr(QStringLiteral("[81]Подготовка ...")) + QLatin1Char(' ') +
        Tr(QStringLiteral("[770]Это может занять некоторое время")) + QLatin1Char('.'));

    TVCLUnZip zip;
    zip.SetZipName(archiveFile);
    if (!ExtractFolder.isEmpty())
        zip.SetDestDir(ExtractFolder);
    zip.RecreateDirs = true;
    zip.OverwriteMode = Always;
    zip.ReplaceReadOnly = true; // renamed over, so a failed entry leaves it as it was
    zip.Password = backup.ArchivePassword;
    // Parts of a split set are files side by side: never a disk prompt.
    zip.MultiMode = mmBlocks;

    std::vector<qint64> entryOfItem; // archive item -> index into entries, -1 when not wanted
    const bool entryLines = backupFilesCount_ <= kEntryLogLimit;
    const QString doneWord =
        state_.SourceKind == ckLocal ? Tr(QStringLiteral("[832]Восстановлен")) : Tr(QStringLiteral("[408]Распакован"));
    const auto entryAt = [&](int item) -> const TArchiveEntry * {
        if (item < 0 || size_t(item) >= entryOfItem.size() || entryOfItem[size_t(item)] < 0)
            return nullptr;
        return &entries[size_t(entryOfItem[size_t(item)])];
    };

    zip.OnStartUnZip = [&](TVCLUnZip *z, int item, QString &fName, bool &skip) {
        if (cancelled()) {
            skip = true;
            z->CancelTheOperation();
            return;
        }
        const TArchiveEntry *e = entryAt(item);
        if (!e) {
            skip = true; // only picked entries are ever written
            return;
        }
        fName = e->Target;
    };
    zip.OnEndUnZip = [&](TVCLUnZip *z, int item, const QString &fName) {
        const TArchiveEntry *e = entryAt(item);
        ++RestoredCount;
        if (entryLines)
            log(doneWord + QStringLiteral(": ") + RestoreQuoted(fName));
        OpenPath = fName;
        OpenIsFile = true;
        if (e && !ExtractFolder.isEmpty() && RestoreMode == rmToSource)
            Unpacked.append({e->Index, fName, z->GetUnCompressedSize(item)});
        if (e && copying && state_.SourceKind == ckLocal)
            setTimesAndAttributes(fName, e->Index);
        if (progress_.ProcessMessages)
            progress_.ProcessMessages();
    };
    zip.OnSkippingFile = [&](TVCLUnZip *z, TSkipReason reason, const QString &fName, int item, bool &retry) {
        retry = false;
        if (progress_.ProcessMessages)
            progress_.ProcessMessages();
        if (cancelled())
            z->CancelTheOperation();
        const TArchiveEntry *e = entryAt(item);
        ++ErrorCount;
        const QString reasonText = zipSkipText(reason, z->SkipReasonText());
        logError(unableToExtractText(e ? e->Target : fName) + (reasonText.isEmpty() ? QString() : QLatin1Char(' ') + reasonText));
    };
    zip.OnBadCRC = [&](TVCLUnZip *, quint32, quint32, int item) {
        const TArchiveEntry *e = entryAt(item);
        ++ErrorCount;
        logError(unableToExtractText(e ? e->Target : zip.GetFullname(item)) + QLatin1Char(' ') +
                 Tr(QStringLiteral("[9762]Контрольная сумма (CRC) не совпадает.")));
    };
    zip.OnFileNameForSplitPart = [&](TVCLUnZip *, QString &fName, int part, TSplitPartType type) {
        fName = zipSplitPartName(archiveFile, part, type);
    };
    zip.OnTotalPercentDone = [&](TVCLUnZip *z, int percent) {
        if (!progress_.TotalPercentDone(percent))
            z->CancelTheOperation();
    };

    try {
        zip.ReadZip();
        // Each wanted entry is picked once, by its first item in the archive.
        entryOfItem.assign(size_t(zip.GetCount()), -1);
        std::vector<bool> found(entries.size(), false);
        int picked = 0;
        for (int item = 0; item < zip.GetCount(); ++item) {
            if (zip.GetFilename(item).isEmpty())
                continue; // a folder item: folders were made above
            const auto it = wanted.constFind(TInnerPathIndex::Key(zip.GetFullname(item)));
            if (it == wanted.cend() || found[*it])
                continue;
            found[*it] = true;
            entryOfItem[size_t(item)] = qint64(*it);
            zip.SetSelected(item, true);
            ++picked;
        }
        for (size_t k = 0; k < entries.size(); ++k) {
            const TArchiveEntry &e = entries[k];
            if (!e.IsFile || e.Target.isEmpty() || found[k])
                continue;
            ++ErrorCount;
            logError(QStringLiteral("Error: ") + Format(Tr(QStringLiteral("[154]Файл \"%s\" не найден.")),
                                                        AddSlesh(archiveFile) + e.InnerPath));
        }
        if (picked > 0)
            zip.UnZipSelected();
    } catch (const QKError &ex) {
        if (cancelled())
            return QString();
        return QStringLiteral("VCLUnzip.UnZip: ") + ex.message();
    }
    if (adminHint)
        log(QStringLiteral("Info: ") +
            Tr(QStringLiteral("[531]Запустите Varnok Backup с повышенными правами (от имени администратора) и повторите попытку.")));
    // Entries of a remote source go up from the temporary folder.
    if (RestoreMode == rmToSource && !ExtractFolder.isEmpty())
        return uploadUnpacked();
    return QString();
}
