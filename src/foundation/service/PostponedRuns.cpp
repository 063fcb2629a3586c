/*
 * Keeps the process-wide list of postponed runs behind one mutex, which every function here takes
 * before touching the list. Readers get a copy, so they can walk it without holding the lock.
 */
#include "foundation/service/PostponedRuns.h"
#include "foundation/diagnostics/TraceLog.h"

#include <QMutex>
#include <algorithm>

namespace {

QMutex &postponedLock()
{
    static QMutex lock;
    return lock;
}

TMassPostponed &postponedList()
{
    static TMassPostponed list;
    return list;
}

} // namespace

void AddToPostponed(qint32 taskId, quint8 taskType, const QString &taskName, qint64 seconds, const QString &startInfo)
{
    {
        // The inner block releases the lock before the trace line is written.
        QMutexLocker locker(&postponedLock());
        TMassPostponed &list = postponedList();
        // A task already listed keeps its position and has all its values overwritten, including
        // the remaining seconds.
        auto it = std::find_if(list.begin(), list.end(), [taskId](const TPostponed &p) { return p.task_id == taskId; });
        if (it == list.end())
            it = list.insert(list.end(), TPostponed{});
        *it = {taskId, taskName, taskType, startInfo, seconds};
    }
    TraceLog(QStringLiteral("   Added to postponed: task_id=%1, task_name=%2, TaskType=%3, Ostalos_sec=%4, StartInfo=%5")
                 .arg(QString::number(taskId), taskName, QString::number(taskType), QString::number(seconds),
                      startInfo));
}

TMassPostponed PostponedRuns()
{
    QMutexLocker locker(&postponedLock());
    return postponedList();
}

void ClearPostponed()
{
    QMutexLocker locker(&postponedLock());
    postponedList().clear();
}
