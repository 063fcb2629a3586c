/*
 * Keeps the tasks to run as one text in a shared buffer. A change reads the whole queue, alters
 * that copy and writes it all back, first to the buffer and then to the parameter "Queue".
 * PutToQueue resolves a group into its tasks, PutOneTask_ifNeeded decides for each task whether to
 * move, add or leave it, and PutOneTask appends. The functions that change entries hold QueueLock
 * from the read to the write, so threads of this process cannot overwrite each other's changes.
 */
#include "catalogue/RunQueue.h"

#include "catalogue/Params.h"
#include "catalogue/RunSQLite.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/service/SharedBuffers.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/QKError.h"

namespace {

const TQueueStates kPending = {kQueueWaiting, kQueueRunning};

// The queue buffer's text under the queue lock; empty when the link is not open.
TMassQueue readQueue()
{
    TMassQueue queue;
    ReadQueueFromBuffer(queue);
    return queue;
}

} // namespace

// Recursive because callers nest: PutOneTask_ifNeeded holds it while RemoveTaskFromQueue,
// readQueue and WriteQueueToBuffer take it again. An ordinary mutex would deadlock there.
QRecursiveMutex &QueueLock()
{
    static QRecursiveMutex lock;
    return lock;
}

void ReadQueueFromBuffer(TMassQueue &queue)
{
    // Cleared before the link is checked, so a caller's old entries do not survive a closed link.
    queue.clear();
    if (!IsSharedMemoryOpen())
        return;
    QString text;
    {
        QMutexLocker locker(&QueueLock());
        text = ReadBuffer(pQueueBuffer);
    }
    bool isArray = true;
    queue = QueueFromText(text, isArray);
    if (!isArray)
        TraceLog(QStringLiteral("! ReadQueueFromBuffer: Probably the buffer is not in JSON format. Buffer=") + text);
}

void WriteQueueToBuffer(const TMassQueue &queue)
{
    if (!IsSharedMemoryOpen() || !pQueueBuffer.IsOpen())
        return;
    QString text;
    try {
        text = QueueToText(queue);
    } catch (...) {
        SetHiddenText(QStringLiteral("SetQueue"));
        throw;
    }
    QMutexLocker locker(&QueueLock());
    const QString error = WriteBuffer(pQueueBuffer, text);
    if (!error.isEmpty())
        throw QKError(QStringLiteral("WriteQueueToBuffer: the queue of %1 entries is not written: %2")
                          .arg(queue.size())
                          .arg(error));
    QString paramError;
    SetParam(GV.cnSQLite, QStringLiteral("Queue"), text, GV.cnSQLite != nullptr, paramError);
}

int TaskPositionInQueue(qint32 taskId)
{
    const TMassQueue queue = readQueue();
    for (int i = 0; i < queue.size(); ++i)
        if (queue[i].task_id == taskId)
            return i;
    return -1;
}

void RemoveTaskFromQueue(qint32 taskId)
{
    QMutexLocker locker(&QueueLock());
    TMassQueue queue = readQueue();
    for (int i = 0; i < queue.size(); ++i) {
        if (queue[i].task_id == taskId) {
            queue.removeAt(i);
            WriteQueueToBuffer(queue);
            return;
        }
    }
}

int GetTasksCount_inQueue(const TQueueStates &states)
{
    int count = 0;
    for (const TQueue &q : readQueue())
        if (states.contains(q.State))
            ++count;
    return count;
}

bool IsQueueEmpty() { return GetTasksCount_inQueue(kPending) == 0; }

void ClearQueue(const TQueueStates &states)
{
    if (!IsSharedMemoryOpen())
        return;
    try {
        QMutexLocker locker(&QueueLock());
        const TMassQueue queue = readQueue();
        if (queue.isEmpty())
            return;
        TMassQueue kept;
        for (const TQueue &q : queue)
            if (!states.contains(q.State))
                kept << q;
        WriteQueueToBuffer(kept);
    } catch (...) {
    }
}

// Only a group's start information is extended; a single task (type 1) passes startInfo on
// unchanged. Types other than 0 and 1 queue nothing.
void PutToQueue(TSQLiteConnection *cn, qint64 id, const QString &name, const QString &startInfo, int taskType)
{
    if (taskType == 1) {
        PutOneTask_ifNeeded(qint32(id), name, startInfo);
        return;
    }
    if (taskType != 0)
        return;
    std::unique_ptr<TSQLiteQuery> qr;
    if (!RunSQLite(cn,
                   QStringLiteral("SELECT id, name, sort FROM Tasks WHERE parent_id=%1 AND IsEnabled=1 ORDER BY sort").arg(id),
                   true, qr, false, false) ||
        qr->IsEmpty())
        return;
    // The cursor visits both ends for the first and last id, and the loop below rewinds it with
    // First(). For children 4, 8, 6 in sort order, the group information is built from count 3,
    // first 4 and last 6, and every child gets the same text.
    qr->First();
    const qint64 firstId = qr->FieldByName(QStringLiteral("id")).AsLargeInt();
    qr->Last();
    const qint64 lastId = qr->FieldByName(QStringLiteral("id")).AsLargeInt();
    const int count = qr->RecordCount();
    TraceLog(QString());
    TraceLog(QStringLiteral("   Put group_id=%1 (%2), Count=%3 to queue:").arg(QString::number(id), name, QString::number(count)));
    const QString groupInfo = AddInGroupToStartInfo(startInfo, id, count, firstId, lastId);
    for (qr->First(); !qr->Eof(); qr->Next())
        PutOneTask_ifNeeded(qint32(qr->FieldByName(QStringLiteral("id")).AsLargeInt()),
                            qr->FieldByName(QStringLiteral("name")).AsString(), groupInfo);
    TraceLog(QString());
}

void PutOneTask_ifNeeded(qint32 taskId, const QString &name, const QString &startInfo)
{
    // Held over the whole decision, so that position and count describe the same queue. With tasks
    // 5, 7, 9 pending, asking for 7 gives 5, 9, 7; asking for 5 gives 5, 7, 9, 5; asking for 3
    // appends it. A queue holding just 5 stays as it is when 5 is asked for again.
    QMutexLocker locker(&QueueLock());
    const int p = TaskPositionInQueue(taskId);
    if (p > 0)
        RemoveTaskFromQueue(taskId);
    if (p != 0 || GetTasksCount_inQueue(kPending) > 1)
        PutOneTask(taskId, name, startInfo);
}

bool PutOneTask(qint32 taskId, const QString &name, const QString &startInfo)
{
    {
        QMutexLocker locker(&QueueLock());
        TMassQueue queue = readQueue();
        TQueue entry;
        entry.task_id = taskId;
        entry.task_name = name;
        entry.ins_date = NowDT();
        entry.StartInfo = startInfo;
        entry.State = kQueueWaiting;
        queue << entry;
        WriteQueueToBuffer(queue);
    }
    // The lock taken above is released before tracing, though PutOneTask_ifNeeded still holds its
    // own level of it.
    TraceLog(QStringLiteral("   Put task to queue: \"%1\" (task_id=%2), StartInfo=%3")
                 .arg(name, QString::number(taskId), PrepareJSONToLog(startInfo)));
    return true;
}
