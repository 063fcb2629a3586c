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
QString GetSplitPartName(const QString &archivePath, int part, TSplitPartType type)
{
    return type == spLast ? archivePath : ZipFurtherVolumeName(archivePath, part);
}

QString zipSkipText(TSkipReason reason, const QString &systemReason)
{
    if (reason == srUnknownMethod) // the reason names the method
        return Format(Tr(QStringLiteral("[10051]Метод сжатия %s не поддерживается.")), systemReason);
    QString text;
    if (reason == srCreateError)
        text = QStringLiteral("Access Denied.");
    else if (reason == srBadPassword)
        text = Tr(QStringLiteral("[9761]Неверный пароль."));
    if (!systemReason.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + systemReason;
    return text;
}

QString unableToExtractText(const QString &name, const QString &reason)
{
    return QStringLiteral("Error: ") + Format(QStringLiteral("Unable to extract the file \"%s\"."), name) +
           (reason.isEmpty() ? QString() : QLatin1Char(' ') + reason);
}

} // namespace

QString TRestoreDriver::restoreZip(const TBackup &backup, const QString &archiveFile)
{
    zipEntryOfItem_.clear();
    const QString error = beginArchiveRestore(backup, archiveFile, zipEntries_);
    if (!error.isEmpty() || cancelled())
        return error;
    // Folders are made here; files are looked for in the archive.
    std::vector<size_t> madeFolders;
    QHash<QString, size_t> wanted;
    for (size_t k : makeArchiveFolders(zipEntries_, madeFolders)) {
        const QString key = TInnerPathIndex::Key(zipEntries_[k].InnerPath);
        if (!wanted.contains(key))
            wanted.insert(key, k);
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
    zip.OnStartUnZip = [this](TVCLUnZip *z, int item, QString &fName, bool &skip) {
        VCLUnZipStartUnZip(z, item, fName, skip);
    };
    zip.OnEndUnZip = [this](TVCLUnZip *z, int item, const QString &fName) { VCLUnZipEndUnZip(z, item, fName); };
    zip.OnSkippingFile = [this](TVCLUnZip *z, TSkipReason reason, const QString &fName, int item, bool &retry) {
        VCLUnZipSkippingFile(z, int(reason), fName, item, retry);
    };
    zip.OnBadCRC = [this](TVCLUnZip *z, quint32, quint32, int item) {
        const TArchiveEntry *e = zipEntryOf(item);
        ++ErrorCount;
        logEntryError(unableToExtractText(e ? e->Target : z->GetFullname(item),
                                          Tr(QStringLiteral("[9762]Контрольная сумма (CRC) не совпадает."))));
    };
    zip.OnFileNameForSplitPart = [&archiveFile](TVCLUnZip *, QString &fName, int part, TSplitPartType type) {
        fName = GetSplitPartName(archiveFile, part, type);
    };
    zip.OnTotalPercentDone = [this](TVCLUnZip *z, int percent) {
        if (!progress_.TotalPercentDone(percent))
            z->CancelTheOperation();
    };

    try {
        zip.ReadZip();
        // Each wanted entry is picked once, by its first item in the archive.
        zipEntryOfItem_.assign(size_t(zip.GetCount()), -1);
        std::vector<bool> found(zipEntries_.size(), false);
        int picked = 0;
        for (int item = 0; item < zip.GetCount(); ++item) {
            if (zip.GetFilename(item).isEmpty())
                continue; // a folder item: folders were made above
            const auto it = wanted.constFind(TInnerPathIndex::Key(zip.GetFullname(item)));
            if (it == wanted.cend() || found[*it])
                continue;
            found[*it] = true;
            zipEntryOfItem_[size_t(item)] = qint64(*it);
            zip.SetSelected(item, true);
            ++picked;
        }
        for (size_t k = 0; k < zipEntries_.size(); ++k) {
            const TArchiveEntry &e = zipEntries_[k];
            if (e.IsFile && !e.Target.isEmpty() && !found[k])
                failMissingArchiveEntry(archiveFile, e);
        }
        if (picked > 0)
            zip.UnZipSelected();
    } catch (const QKError &ex) {
        if (cancelled())
            return QString();
        return QStringLiteral("VCLUnzip.UnZip: ") + ex.message();
    }
    setArchiveFolderTimes(zipEntries_, madeFolders);
    adviseElevation();
    // Entries of a remote source go up from the temporary folder.
    if (RestoreMode == rmToSource && !ExtractFolder.isEmpty())
        return uploadUnpacked();
    return QString();
}

const TArchiveEntry *TRestoreDriver::zipEntryOf(int item) const
{
    if (item < 0 || size_t(item) >= zipEntryOfItem_.size() || zipEntryOfItem_[size_t(item)] < 0)
        return nullptr;
    return &zipEntries_[size_t(zipEntryOfItem_[size_t(item)])];
}

void TRestoreDriver::VCLUnZipStartUnZip(TVCLUnZip *zip, int index, QString &fName, bool &skip)
{
    if (cancelled()) {
        skip = true;
        zip->CancelTheOperation();
        return;
    }
    const TArchiveEntry *e = zipEntryOf(index);
    if (!e) {
        skip = true; // only picked entries are ever written
        return;
    }
    // The files list names the target, never the archive; the file that is
    // there stays until the new one is whole.
    fName = e->Target;
}

void TRestoreDriver::VCLUnZipEndUnZip(TVCLUnZip *zip, int index, const QString &fName)
{
    const TArchiveEntry *e = zipEntryOf(index);
    ++RestoredCount;
    if (backupFilesCount_ <= kEntryLogLimit)
        log((state_.SourceKind == ckLocal ? Tr(QStringLiteral("[832]Восстановлен"))
                                          : Tr(QStringLiteral("[408]Распакован"))) +
            QStringLiteral(": ") + RestoreQuoted(fName));
    OpenPath = fName;
    OpenIsFile = true;
    if (e && RestoreMode == rmToSource && !ExtractFolder.isEmpty())
        Unpacked.append({e->Index, fName, zip->GetUnCompressedSize(index)});
    if (e && (RestoreMode == rmToSource || RestoreMode == rmToFolder) && state_.SourceKind == ckLocal)
        setTimesAndAttributes(fName, e->Index);
    if (progress_.ProcessMessages)
        progress_.ProcessMessages();
}

void TRestoreDriver::VCLUnZipSkippingFile(TVCLUnZip *zip, int reason, const QString &fName, int index, bool &retry)
{
    retry = false;
    if (progress_.ProcessMessages)
        progress_.ProcessMessages();
    if (cancelled())
        zip->CancelTheOperation();
    const TArchiveEntry *e = zipEntryOf(index);
    ++ErrorCount;
    logEntryError(unableToExtractText(e ? e->Target : fName, zipSkipText(TSkipReason(reason), zip->SkipReasonText())));
}
