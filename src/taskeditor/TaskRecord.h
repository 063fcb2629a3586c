#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

#include "foundation/stored/CatalogueCodes.h"
#include "foundation/stored/ScheduleCode.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/stored/TaskTexts.h"

// One row of Tasks as the task editor reads and writes it: a task
// (TaskType 1) or a group of tasks (TaskType 0). Each field is one column
// (or the parsed form of one stored text); the defaults are those of a new
// task. The run-state columns that only the service and the preview write
// are not part of it.

enum NotifyType { ntNone = 0, ntAlways = 1, ntOnErrors = 2, ntOnErrorsOrWarnings = 3 };
enum EncryptedFilesActionKind { efNothing = 0, efErrorAndCancel = 1, efWarnAndSkip = 2, efWarnAndCopy = 3 };
enum PauseCondition { pcAlways = 0, pcOnSuccess = 1, pcOnFailure = 2 };

// Lengths of the editor's boxes: the record stores at most this many
// characters of each typed text (names, comment, subject, recipients and
// naming template are then trimmed; the archive extension is kept as typed).
constexpr int kMaxTaskNameLength = 250;
constexpr int kMaxGroupNameLength = 252;
constexpr int kMaxSubjectLength = 149;
constexpr int kMaxCommentLength = 512;
constexpr int kMaxRecipientsLength = 252;
constexpr int kMaxTemplateNamingLength = 255;
constexpr int kMaxArchiveExtLength = 100;

struct TTaskRecord {
    int id = 0; // 0: a row not yet stored
    int parent_id = kTopLevelParent;
    int sort = 0; // read only: a new row gets the place after its siblings
    quint8 TaskType = tkTask;
    bool IsEnabled = true;

    // Schedules and notices (tasks and groups).
    bool IsScheduled = false;
    bool IsScheduledSmall = false; // differential and incremental tasks only
    TScheduleCode RaspisCode;
    TScheduleCode RaspisCodeSmall; // differential and incremental tasks only
    int EmailNotifyType = ntNone;
    QString Subject;
    QString EmailNotifyConnection; // "@" + id + ";" of a saved SMTP connection, or empty
    bool isDetailedReport = false;
    QString DetailedRecipients; // comma list
    bool isShortReport = false;
    QString ShortRecipients;
    int ScreenNotifyType = ntNone;
    int SystemEventNotifyType = ntNone;
    QString name;

    // Tasks only.
    QString comment;
    quint8 BackupType = 0; // 0 none chosen yet
    bool AlwaysCreateFull = false;          // full copies
    int QuotaSmall = 8;                     // differential and incremental: 1-1000
    bool DeleteSmallBackupsAfterFull = true; // differential and incremental
    quint8 DoArchive = akZip;
    TArchiveSettings ArchiveSettings;
    QString TemplateNaming;         // types 1-3
    QString AppendToTemplateNaming; // types 2 and 3
    bool IsArchToTempFirst = false; // types 1-3
    QString QuotaFullBackups;       // the quota text; empty for synchronisation
    std::optional<int> DiskSpaceWarning; // MB, 1-200000; none: no warning
    TSyncRules SyncRules;           // synchronisation
    int SyncCount = 1;              // synchronisation: runs since the destination was last scanned
    TRunConditions Cond;
    TExecuteCommand ExecuteCommand_1; // before the task
    TExecuteCommand ExecuteCommand_2; // after the task
    bool NeedFollowSymLink = false;
    TDeleteSourceFilesSettings DeleteSourceFilesSettings; // full copies and synchronisation
    QString SourceShadowDisks;      // drives for shadow copies; empty: none
    int EncryptedFilesAction = efErrorAndCancel;
    QString ArchiveExt;             // without "."; empty: the usual one; stored as typed
    int nMaxLocalCopyThreads = 1;   // 1-3
    int nMaxFTPCopyThreads = 10;    // 1-15
    QString ActionAfterTask;        // "reboot", "shutdown", "sleep" or empty
    bool IsArchBitControl = false;  // changes by the archive attribute, else by modification date
    bool ReplaceBackupIfExists = true;
    bool NeedCheckPrevBackupOnDisk = true;
    int PauseAfterTask = 0;         // seconds, 0-100000
    int PauseAfterTask_Condition = pcAlways;
    bool StopGroupIfError = false;  // only while the task is in a group
    bool NeedCheckFreeDiskSpace = true;
    bool NeedCopyNTFS = false;      // local sources only

    // Sources (SourceData) and destinations (StoragePaths; for
    // synchronisation the one destination folder).
    int SourceKind = 0;             // ConnectionKind of the sources, 0 none yet
    QString SourceAccessParam;      // "@" + id + ";" for remote sources, else empty
    TMassSourceData Sources;
    TMassStoragePath StoragePaths;

    bool IsGroup() const { return TaskType == tkGroup; }
    bool IsSync() const { return BackupType == bkSync; }
    bool HasSmallCopies() const { return BackupType == bkDifferential || BackupType == bkIncremental; }
};

class TSQLiteConnection;

// What the save needs to know beyond the record.
struct TTaskSaveOptions {
    bool SourceDataChanged = false;    // existing task: SourceDataSize goes back to '0'
    bool DestPathLevelChanged = false; // existing synchronisation task: SyncCount = SyncRules.SyncCountMax
    // Further statements of the same transaction, run after the long texts
    // with the row's id (a new row's id already known); what they raise rolls
    // everything back.
    std::function<void(TSQLiteConnection *cn, int id)> InTransaction;
};

// The most (column, value) pairs one row's statement holds.
constexpr int kMaxTaskRowFields = 150;
// Adds a pair to the row's list: a column already in it (names compared
// without regard to case) takes the new value in its place, another is
// appended; past kMaxTaskRowFields pairs EAssertionFailed.
void AddField(QList<QPair<QString, QString>> &fields, const QString &name, const QString &value);

// The column list of the save, (name, SQL value) in column order; the long
// texts (SourceData, StoragePaths, ArchiveSettings, RaspisCode,
// RaspisCodeSmall) are not in it: they are written after the statement.
QList<QPair<QString, QString>> TaskRowFields(const TTaskRecord &task, const TTaskSaveOptions &options);

// Reads the row "id" (exactly one row, else EAssertionFailed) with its
// stored texts parsed as the editor reads them. The kinds of saved
// connections come from the catalogue whose look-up is installed
// (InstallConnectionDataTypeLookup).
TTaskRecord LoadTaskRecord(TSQLiteConnection *cn, int id);
// Writes a new row (id 0: INSERT, and id takes the new row's id) or an
// existing one (UPDATE), with its long texts, in one transaction.
void SaveTaskRecord(TSQLiteConnection *cn, TTaskRecord &task, const TTaskSaveOptions &options = {});
