#pragma once
#include <QList>
#include <QString>

// The security page and the page of other settings without their widgets.

// Keeping archives under a protective extension exists for archived copies
// only: plain copies untick it; the box and its help are enabled only for
// archives; the extension edit follows the box.
struct TArchiveExtStates {
    bool BoxEnabled = false;
    bool Ticked = false;
    bool EditEnabled = false;
};
TArchiveExtStates ArchiveExtStates(int doArchive, bool ticked);

// What the other settings page shows for the task's sources and destinations.
struct TOtherSettingsInput {
    quint8 BackupType = 0;
    bool IsNew = false;
    int SourceKind = 0;            // ConnectionKind of the sources
    // The kinds of the destinations: the synchronisation folder's alone
    // (SyncFolderChosen false while none is chosen yet), else the list's.
    QList<int> DestinationKinds;
    bool SyncFolderChosen = true;
};
struct TOtherSettingsStates {
    bool ReplaceAndCheckPrevEnabled = true;  // unticked while disabled
    bool UntickCheckFreeSpace = false;
    bool LocalThreads = false;               // with its label
    bool RemoteThreads = false;
    bool CopyNTFSEnabled = false;
};
TOtherSettingsStates OtherSettingsStates(const TOtherSettingsInput &in);

// Ticking NTFS permission copying makes the next differential or
// incremental copy a full one when the task had it off at opening; the
// information box's text then, else empty.
QString NtfsFullCopyNotice(quint8 backupType, bool ntfsWasOn);

// Change detection by the archive attribute reads a local file system:
// choosing it (choice 1) for sources that are not local gives the warning
// (English, untranslated) naming the choice, else empty.
QString ArchiveAttributeRefusal(int choice, int sourceKind, const QString &choiceText);
