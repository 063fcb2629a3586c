#pragma once
#include <QString>
#include <QStringList>

#include "foundation/stored/Records.h"
#include "foundation/stored/StoredTexts.h"

class TBackupsModel;
class TSQLiteConnection;

// Which backups the contents window opens with: the focused one alone
// ("View"), or together with the backups it is restored with ("Summary").
enum class TContentMode { View, Summary };

// The contents window's inputs for the focused backup of the backups list.
struct TBackupContentInputs {
    QString backups_st_in;               // ids joined by "," in the order they were added
    int PlaceIx_in = 0;                  // place index of the focused row
    QString lblSummary;                  // the summary item's caption; empty for "View"
    QString vtBackups_ColumnSettings_in; // the backups list's column layout
    bool IsSync = false;
    TStoragePath DestinationFolder_in;   // a synchronisation copy's first place
};

// True when the backup has no archive password or it is among the
// passwords accepted in this opening; otherwise asks for it, and a right
// answer joins the accepted list. A wrong answer warns; Cancel or an empty
// answer refuse.
bool AskArchivePassword_IfNeeded(const TBackup &backup, QStringList &accepted);

// The backups of one opening of the contents window, each one's password
// asked before it is added.
class TBackupContentChain {
public:
    explicit TBackupContentChain(const TBackupsModel &list) : list_(list) {}

    // Appends the backup's id; false when its password was refused.
    bool AddBackupToList(const TBackup &backup);
    // Appends the top row with the full backup's id; false when there is
    // none (refused set false) or its password was refused (refused set).
    bool SearchAndAdd_FullBackup(int fullId, bool &refused);

    const QString &Ids() const { return ids_; }
    QStringList Accepted; // passwords given right in this opening

private:
    const TBackupsModel &list_;
    QString ids_;
};

// Chooses the backups for the focused row, asks the passwords and checks
// that the catalogue still holds every one of them; fills the inputs.
// False when no window is to open (the reason was shown in a box, or a
// password was refused, or no row is focused).
bool PrepareBackupContent(const TBackupsModel &list, TContentMode mode, const QString &columnSettings,
                          const QString &summaryCaption, TSQLiteConnection *cn, TBackupContentInputs &inputs);
