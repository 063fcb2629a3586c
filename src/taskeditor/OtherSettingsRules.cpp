/*
 * Works out which settings apply from the backup type, the archive kind and where source and
 * destinations lie. The functions keep no state and depend only on their arguments, so they can be
 * called again after any change in the dialog.
 */
#include "taskeditor/OtherSettingsRules.h"

#include "foundation/stored/CatalogueCodes.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"

TArchiveExtStates ArchiveExtStates(int doArchive, bool ticked)
{
    TArchiveExtStates s;
    s.BoxEnabled = doArchive != akPlainCopy;
    // A plain copy clears the tick as well as disabling the box, so the edit field follows it.
    s.Ticked = s.BoxEnabled && ticked;
    s.EditEnabled = s.Ticked;
    return s;
}

TOtherSettingsStates OtherSettingsStates(const TOtherSettingsInput &in)
{
    TOtherSettingsStates s;
    const bool sync = in.BackupType == bkSync;
    s.ReplaceAndCheckPrevEnabled = !sync;
    s.UntickCheckFreeSpace = sync && in.IsNew;
    bool localPlace = false, remotePlace = false;
    if (sync && !in.SyncFolderChosen)
        remotePlace = true; // where it will go is not known yet
    for (int kind : in.DestinationKinds) {
        localPlace = localPlace || kind == ckLocal;
        // Relies on the order of the codes: ckFTP and every kind above it count as remote.
        remotePlace = remotePlace || kind >= ckFTP;
    }
    // Both thread settings can apply at once, as with a local source and an FTP destination.
    s.LocalThreads = in.SourceKind == ckLocal || localPlace;
    s.RemoteThreads = in.SourceKind >= ckFTP || remotePlace;
    s.CopyNTFSEnabled = in.SourceKind == ckLocal;
    return s;
}

QString NtfsFullCopyNotice(quint8 backupType, bool ntfsWasOn)
{
    if (ntfsWasOn || (backupType != bkDifferential && backupType != bkIncremental))
        return {};
    return Tr(QStringLiteral("[34]Внимание!")) + QStringLiteral("<br><br>") + Tr(QStringLiteral("[248]Будет создана полная резервная копия."));
}

QString ArchiveAttributeRefusal(int choice, int sourceKind, const QString &choiceText)
{
    // Only choice 1 is tied to a local source; the empty result means the choice is accepted.
    if (choice != 1 || sourceKind == ckLocal)
        return {};
    return Format(QStringLiteral("You can not select \"%s\" for the source files located on remote server (FTP/SFTP/Cloud)."),
                  choiceText);
}
