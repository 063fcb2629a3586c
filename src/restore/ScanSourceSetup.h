#pragma once
#include <QString>

#include "foundation/stored/StoredTexts.h"

class TSQLiteConnection;

// What the preview window of a task opens with: its inputs, read from the
// task's row and its previous backup, and the state of its scan choices.
struct TScanSourceSetup {
    QString TaskName;
    bool IsSync_in = false;
    int task_id_in = 0;
    QString SourceData_in;
    QString DeleteSourceFilesSettings_in;
    bool NeedFollowSymLink_in = false;
    bool NeedCopyNTFS_in = false;
    bool IsArchBitControl_in = false;
    int nMaxNetCopyThreads_in = 1;
    QString PrevSourceHash_in;
    int EncryptedFilesAction_in = 0;
    QString StorageSlesh_in = QStringLiteral("\\");
    TStoragePath DestinationFolder_in;
    QString SyncRules_in;
    int SyncCount_in = 0;

    int PrevBackup_id = -1;            // -1: no usable previous backup
    bool FindAllFiles = true;          // rbFindAllFiles chosen, else rbFindModifiedFiles
    bool ShowConditions = true;        // pnlConditions
    int ConditionsHeight96 = 0;        // pnlConditions' height at 96 dpi; 0 keeps the form's
    QString FindModifiedCaption;       // rbFindModifiedFiles' caption; empty keeps the form's
    bool ShowPrevBackup = true;        // lblPrevBackup
    QString PrevBackupText;
};

// Reads the task and its previous backup; false when the task's row cannot
// be read. A previous backup whose first place is missing, unreachable or
// an empty folder is traced and counts as absent.
bool ReadScanSourceSetup(TSQLiteConnection *cn, int taskId, TScanSourceSetup &setup);
