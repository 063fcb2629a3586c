#pragma once
#include <QString>

#include "mainlists/TaskTree.h"
#include "mainlists/VTModel.h"
#include "foundation/stored/Records.h"

// The backups list of the focused task: one top row per backup, filled for
// its first storage place, and a child row per further place.
struct TBackupNode : TVTNode {
    TBackup backup;
    int placeIndex = 0; // the storage place the row shows (0 for a top row)
};

// The picture of a differential or incremental backup.
inline constexpr int kImgBackupDependent = 27;

enum TBackupColumn {
    bcPath, bcCreated, bcType, bcDataSize, bcFiles, bcArchiveSize, bcRatio, bcSkipped, bcVolumes, bcComment,
    bcBackupColumnCount
};
// "Full", "Diff", "Inc" or "Sync" for backup types 1 to 4, else empty.
QString BackupTypeShort(int backupType);
// The columns that say nothing for a synchronisation task (hidden for it).
bool IsCopyOnlyBackupColumn(int column);

class TBackupsModel : public TVTModel {
    Q_OBJECT
public:
    explicit TBackupsModel(QObject *parent = nullptr);
    static TBackupNode *BackupNode(TVTNode *node) { return static_cast<TBackupNode *>(node); }
    TBackupNode *BackupNodeOf(const QModelIndex &index) const { return BackupNode(NodeOf(index)); }
    // The top row of a row (itself for a top row).
    static TBackupNode *TopRow(TVTNode *node);
    TBackupNode *FindTopRow(int backupId) const;

    // Whether the list shows a synchronisation task now (its columns are set for one).
    bool ShowsSyncTask = false;

    QString Hint(const QModelIndex &index, int textWidth, int columnWidth, int dpi) const override;
    bool KeyDown(int key, Qt::KeyboardModifiers modifiers) override;

protected:
    QString CellText(const TVTNode *node, int column) const override;
    int CellImage(const TVTNode *node, int column) const override;
    TCellLook CellLook(const TVTNode *node, int column) const override;
    void Checked(TVTNode *node) override;
    void FreeNode(TVTNode *node) override;
};

// The controls of the backups page beside the list.
class TBackupsPage {
public:
    virtual ~TBackupsPage() = default;
    // Stores the list's column layout (SaveVTColumns_IfNeeded).
    virtual void SaveColumns() = 0;
    // Hides the copy-only columns and shows all others.
    virtual void ShowSyncColumns() = 0;
    // Applies the stored layout text to the list.
    virtual void ApplyStoredColumns(const QString &layoutText) = 0;
    // The column chooser in the header's menu, or no header menu.
    virtual void SetHeaderMenu(bool columnChooser) = 0;
    virtual void SetCountText(const QString &text) = 0;
    virtual void SetCheckButtonHint(const QString &hint) = 0;
    virtual void SetCheckPage(const QString &pageName) = 0;
};

// Reads the task's backups (backupId 0: the whole list; else that backup
// only, its rows replaced). 255 when the catalogue is not connected or the
// query fails, 1 when rows were read, 0 when none.
int RequeryBackups(TBackupsModel &list, const TTask &task, int backupId, TBackupsPage &page,
                   TSQLiteConnection *cn = nullptr);

QString vtBackupsGetText(const TBackupNode &node, int column);
int vtBackupsGetImageIndexEx(const TBackupNode &node, int column);
TCellLook vtBackupsPaintText(const TBackupNode &node, int column);
QString vtBackupsGetHint(const TBackupNode &node, int column, int textWidth, int columnWidth, int dpi);
// Children follow their row; a full backup takes its dependent copies along.
void vtBackupsChecked(TBackupsModel &list, TBackupNode *node);
// Del: the delete-backups command; Ctrl+A: toggles full and synchronisation copies.
bool vtBackupsKeyDown(TBackupsModel &list, int key, Qt::KeyboardModifiers modifiers);
// Checks every full and synchronisation copy and what depends on them; one
// checked before stays checked.
void CheckAllFullBackups(TBackupsModel &list);
void vtBackupsFreeNode(TBackupNode *node);

// Opens the file manager at the focused backup, selected; warns when the
// archive or folder is not on the drive.
void ItemOpenFolderBackup(const TBackupsModel &list);
// Pause before the warning that a backup is not on the drive (tests shorten it).
int &OpenFolderWarningPauseMs();
