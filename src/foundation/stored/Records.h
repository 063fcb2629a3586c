#pragma once
#include <QString>

#include "foundation/text/DateTime.h"

// A task or group row of the task tree, with its display texts.
struct TTask {
    int id = 0;
    int parent_id = -1;    // -1 at the top level
    quint8 TaskType = 1;   // 0 group, 1 task
    bool IsEnabled = false;
    bool IsScheduled = false;
    QString name;
    QString comment;
    quint8 BackupType = 0; // 1 full, 2 differential, 3 incremental, 4 synchronisation; 0 for groups
    QString BackupType_st;
    QString SourceData;
    QString SourceDataSize;
    QString StoragePath;
    QString RaspisString;
    QString RaspisStringSmall;
    QString BackupsCount;
    QString BackupsSize;
    QString last_started;
    quint8 last_status = 0; // 1 created, 2 errors, 3 warnings, 4 nothing created, 5 cancelled
};
using PTask = TTask *;

// One backup copy as the backups list holds it.
struct TBackup {
    int id = 0;
    QString SourceData;
    QString StoragePaths;
    quint8 ThisBackupType = 0;
    int Backup_id_full = 0;
    qint64 DataSize = 0;
    qint64 FilesCount = 0;
    quint8 IsArchive = 0; // 0 plain copy, 1 ZIP, 2 7z
    int VolumeCount = 0;
    qint64 ArchiveSize = 0;
    TDateTime dtCreate = 0;
    QString ArchivePassword; // plain in memory, scrambled in the catalogue
    qint64 FailedCount = 0;
    int log_id = -1;
    QString fullpath_st;
    bool IsAccessible = true;
    QString BackupComment;
    QString HashScan;
    bool IsMainCreated = false;
};

// One row of the run-log list.
struct TLog {
    int id = 0;
    int task_id = 0;
    int backup_id = 0;
    QString task_start_st;
    quint8 status = 0;
    quint8 ThisBackupType = 0;
};

// One entry of a remote folder listing, the same for every remote kind.
struct TNetRec {
    QString Objectname;      // name inside the listed folder, without a path
    quint8 ObjectType = 0;   // 1 folder, 2 file, 3 link to a folder (or unknown), 4 link to a file;
                             // 0 a Yandex Disk item of another type, 255 an MS-DOS line of unknown size
    qint64 Size = 0;
    TDateTime Modified_date = 0;
    QString Permission;      // "755" (FTP UNIX, SFTP) or the MLSD mode/perm fact; else empty
    QString OriginalLine;    // the raw listing line (FTP) or the long name (SFTP)
};
// Moved by its bytes: a long listing's entry list grows without moving each entry.
Q_DECLARE_TYPEINFO(TNetRec, Q_RELOCATABLE_TYPE);
