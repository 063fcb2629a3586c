#pragma once
#include <QList>
#include <QString>

// Runs that wait for their pause before they are queued (device events).
// The list is process-wide, at most one entry per task, and guarded by a
// lock: device events may arrive from the mount watch's thread.

struct TPostponed {
    qint32 task_id = 0;
    QString task_name;
    quint8 TaskType = 0; // 0 group, 1 task
    QString StartInfo;   // the start-information JSON object
    qint64 Ostalos_sec = 0; // seconds left before the run starts
};
using TMassPostponed = QList<TPostponed>;

// Replaces the task's entry or appends one, and traces it.
void AddToPostponed(qint32 taskId, quint8 taskType, const QString &taskName, qint64 seconds,
                    const QString &startInfo);
// A copy of the list as it is now.
TMassPostponed PostponedRuns();
// Empties the list (at the end of the program).
void ClearPostponed();
