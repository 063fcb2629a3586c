#pragma once
#include "foundation/stored/Records.h"

class TSQLiteQuery;

// The task tree's and the backups list's records filled from the current
// row of a query, with their display texts.

// Needs the columns id, TaskType, parent_id, IsEnabled, IsScheduled,
// RaspisCode, BackupType, IsScheduledSmall, RaspisCodeSmall, name, comment,
// SourceData, StoragePaths, TemplateNaming, ArchiveExt, DoArchive,
// SourceDataSize, QuotaFullBackups, BackupsCountFull, BackupsCountSmall,
// QuotaSmall, BackupsSize, last_started, last_status. A schedule that
// cannot be shown shows an error text in its place (and is traced), so one
// broken task never hides the others.
void fill_TaskStruct(PTask task, const TSQLiteQuery &row);

// The task's BackupsCount: "3 of 5 (diff: 2 of 8)"; empty for groups and
// synchronisation tasks. Reads the task's TaskType, BackupType and
// IsScheduled and the row's count and quota columns.
void vtTasks_SettextBackupsCount(PTask task, const TSQLiteQuery &row);

// The one size text of the main window's lists (the task tree's sizes, the
// backups list's data and archive sizes): gigabytes with two decimals, or
// the unit that shows the size for one under a hundredth of a gigabyte.
QString ListSizeText(qint64 bytes);

// Needs the columns id, SourceData, StoragePaths, task_id, dtCreate, AppVer,
// ThisBackupType, Backup_id_full, DataSize, FilesCount, IsArchive,
// VolumeCount, ArchiveSize, ArchivePassword, failedCount, log_id,
// BackupComment. fullpath_st shows the storage place placeIndex (from 0);
// a place that cannot be shown is traced and leaves it empty. An empty
// StoragePaths raises EAssertionFailed.
void fill_BackupStruct(TBackup &backup, const TSQLiteQuery &row, int placeIndex);
