#pragma once
#include <QList>
#include <QString>
#include <functional>

#include "foundation/stored/Records.h"
#include "foundation/stored/StoredTexts.h"

class TSQLiteConnection;
class TBackupsModel;
struct TBackupCheckOutcome;
struct TVTNode;

// One inaccessible backup place in the search for moved backups.
struct TSearchBackup {
    int backup_id = 0;
    QString fullpath;    // the recorded place
    QString fullpath_st; // its display text
    quint8 IsArchive = 0;
    int VolumeCount = 1; // an archive is found only with all its volumes
    QString state_st;
    int imageState = -1; // 4 found, 5 not found
    bool IsAccessible = false;
    TStoragePath StoragePath_Found; // TypePath 0 while nothing was found
    QString new_fullpath_st;
    bool Checked = true; // searched for by the next search
};

inline constexpr int kImgSearchFound = 4;
inline constexpr int kImgSearchNotFound = 5;

// The name a backup is looked for by: the last element of its place.
QString SearchedBackupName(const QString &fullpath);

// Looks in the search place for every checked row and marks it found (with
// its new place, the name as the folder spells it) or not found. Returns
// the error text of a place that could not be reached or listed (rows then
// stay unchanged). rowDone follows each examined row.
QString SearchMovedBackups(QList<TSearchBackup> &rows, const TStoragePath &place,
                           const std::function<void(int row)> &rowDone = {});

enum class TSearchSummaryColour { Green, Blue, Red };
// "[777]" + "[786]" when every row is found, else "[780]" with the counts.
QString MovedBackupsSummary(const QList<TSearchBackup> &rows, TSearchSummaryColour &colour);

// Rows of the backups list whose place is not accessible, as search rows.
QList<TSearchBackup> InaccessibleBackupRows(const TBackupsModel &list);

// The place of the stored text whose FullPath is oldFullPath takes the
// found place's path, kind and access (its Sort stays). Empty when no
// place has that path.
QString RepointedStoragePaths(const QString &storagePaths, const QString &oldFullPath, const TStoragePath &found);

// Writes the found place of one search row into the catalogue and into its
// row of the backups list; storagePaths, the backup's stored text, becomes
// the written one. False when no place of the text has the row's old path.
bool UpdateOnePath(TSQLiteConnection *cn, QString &storagePaths, const TSearchBackup &row, TBackupsModel *list);

// Writes every found row into the catalogue (the task's backups) and into
// the backups list; returns how many places were re-pointed.
int UpdateFoundPlaces(TSQLiteConnection *cn, int taskId, const QList<TSearchBackup> &rows, TBackupsModel *list);

// Marks the list rows of a check run: IsAccessible, repaint, parents of
// inaccessible child rows expanded. Returns the first inaccessible row in
// tree order (null when none).
TVTNode *MarkCheckedBackupRows(TBackupsModel &list, const TBackupCheckOutcome &outcome);
