#pragma once
#include <QList>
#include <QString>

#include "foundation/text/DateTime.h"

// One entry of the run queue.
struct TQueue {
    qint32 task_id = -1;
    QString task_name;
    quint8 State = 0; // kQueueWaiting or kQueueRunning count as pending
    TDateTime ins_date = 0;
    QString StartInfo; // the start-information JSON object
};
// In queue order; index 0 is the head (the running task's entry while the service runs one).
using TMassQueue = QList<TQueue>;

constexpr quint8 kQueueWaiting = 0;
constexpr quint8 kQueueRunning = 1; // set by the service

// The queue text: a JSON array of objects with the members "task_id",
// "TaskName", "State", "ins_date" ("DD.MM.YYYY hh:mm:ss") and "StartInfo"
// (the object itself; an empty object for an entry without start
// information), pretty-printed.
// An empty queue is an empty text. Raises QKError when a StartInfo is no JSON.
QString QueueToText(const TMassQueue &queue);
// The entries of a queue text; missing members read as -1, "", 0, 0 and "".
// An empty text is an empty queue; isArray is false (and the queue empty)
// when the text is no JSON array.
TMassQueue QueueFromText(const QString &text, bool &isArray);

// Why a run was queued (start information "EvType").
constexpr int kEvUser = 0;
constexpr int kEvTime = 2;
constexpr int kEvInterval = 3;
constexpr int kEvDriveConnected = 4;
constexpr int kEvCommandLine = 9;

// The start-information object: "EvType", "EvType_text", "NeedCreateFull",
// "IsScheduleFull", "BackupComment", then "ByTime" {"PlannedDT"} for EvType
// 2 and 3, or "EvType4_settings" {"CONNECTED_DRIVE_VolumeName"} for EvType 4.
QString Pack_StartInfoJSON(int EvType, const QString &EvType_text, bool NeedCreateFull, bool IsScheduleFull,
                           const QString &BackupComment, TDateTime PlannedDT, const QString &VolumeName);
// The start information with the object "InGroup" added for a task queued
// as part of a group. Raises QKError when the text is no JSON object.
QString AddInGroupToStartInfo(const QString &startInfo, qint64 groupId, int tasksCount, qint64 firstTaskId,
                              qint64 lastTaskId);
// " (Full)", " (Diff)", " (Inc)", " (Sync)" for backup types 1 to 4, else empty.
QString GetBackupType_st(int backupType);
