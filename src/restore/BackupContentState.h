#pragma once
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "foundation/stored/FilesList.h"
#include "foundation/stored/Records.h"
#include "foundation/stored/StoredTexts.h"

class TSQLiteConnection;
class TSQLiteQuery;

// The backup contents window without its widgets: the backups it shows,
// the files list it shows (one backup's, or the summary of a full backup
// and its later backups), the checked entries and their totals. The window
// and the restore driver both work on one of these.
class TBackupContentState {
public:
    TBackupContentState();
    ~TBackupContentState();
    TBackupContentState(const TBackupContentState &) = delete;
    TBackupContentState &operator=(const TBackupContentState &) = delete;

    // Inputs, set by the caller before LoadRows.
    QString backups_st_in;               // ids of Backups rows joined by ","
    int PlaceIx_in = 0;                  // storage place of each backup (beyond the last: the first)
    TStoragePath DestinationFolder_in;   // a synchronisation copy's first storage path
    QString vtBackups_ColumnSettings_in; // the main window's layout of its backups list

    // The rows shown, in creation order, each filled for its storage place.
    std::unique_ptr<TSQLiteQuery> qrBackups;
    std::vector<TBackup> Backups;

    // What is shown.
    PMassSourceFiles ShownFilesList;
    QString ShownPermissions; // one permission text per line; "[n]" of an entry names line n
    int SourceKind = ckLocal; // connection kind of the first row's sources
    QString SourceSeparator = QStringLiteral("\\");
    QString WhatDisplay;      // "ViewSync", "ViewBackup" or "ViewBackupSummary"
    QString StorageSlesh = QStringLiteral("\\");
    int ShownRows = 0;        // backups whose lists were read by the last load

    // The checked entries and their totals.
    std::vector<qint64> CheckedIx;
    qint64 CheckedFilesCount = 0;
    qint64 CheckedSize = 0;
    QString SavedCountText;
    QString FolderWord;
    QStringList TempFilesList;

    QString ArchivePath;
    bool RestCancelled = false;

    // Reads the rows of backups_st_in (each id must be an integer; a bad one
    // is the error text) in creation order without their BLOB columns, fills
    // Backups and the source kind. At least one row is expected
    // (EAssertionFailed otherwise). The error text, empty on success.
    QString LoadRows(TSQLiteConnection *cn);

    // Loads the lists of the given rows (indexes into Backups, in list
    // order) into ShownFilesList: the first as it is, the later ones merged
    // over it (then the first must be a full backup and the others
    // differential or incremental: EAssertionFailed otherwise). Stops at
    // the first error, keeping what was loaded. Sets WhatDisplay and
    // StorageSlesh and empties CheckedIx.
    QString LoadFilesLists(TSQLiteConnection *cn, const QList<int> &rows);

    // CheckedFilesCount and CheckedSize of CheckedIx (which is not empty).
    void CountChecked();

    // Deletes the files and folders of TempFilesList that exist (errors ignored) and
    // forgets them; frees the shown list and the rows.
    void Release();
};

// Ids joined by "," as integers; false (with the error text) for an empty
// list or an id that is no integer.
bool ParseBackupIds(const QString &ids, QList<qint64> &out, QString &error);

// Files (end nodes that the backup run copied, ResultAction other than 2)
// at or below the checked entries, and their size.
void CountCheckedFiles(const PMassSourceFiles &files, const std::vector<qint64> &checkedIx, qint64 &count,
                       qint64 &size);

// The count label's text for checked entries.
QString CheckedCountText(qint64 checkedNodes, qint64 checkedSize, const QString &restoreButtonCaption);

// The caption of the files list: one backup, or the summary of rows backups.
QString FilesCaption(int rows);

// The window's frame on a screen of the given size: 10, 80 from its top
// left, 60 narrower and 100 lower than the screen, scaled from 96 DPI.
QRect ContentWindowGeometry(const QSize &screen, int dpi);
// The height of the backups panel: rows x 26 + 85 at most 40 percent of
// the window's height, scaled.
int BackupsPanelHeight(int rows, int windowHeight, int dpi);
