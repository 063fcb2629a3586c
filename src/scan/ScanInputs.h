#pragma once
#include <QString>

#include "foundation/stored/StoredTexts.h"

// What the preview of a task scans: the task's sources and settings, its
// previous state and, for a synchronisation task, its destination.
struct TScanInputs {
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
};
