/*
 * Keeps the run queue as one text in the shared buffer: an operation parses the whole text,
 * changes the list and writes the list back, with a copy in the parameter "Queue". Removing,
 * moving and clearing go through changeQueueText, which compares the buffer before writing and
 * retries; PutOneTask appends by a plain read and write under QueueLock. The lock has to be
 * recursive because these operations nest: PutOneTask_ifNeeded holds it while it calls the
 * position, removal and append functions, which take it again.
 */
#include "catalogue/stores/RunQueue.h"

#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/service/SharedBuffers.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/QKError.h"

#include <functional>

namespace {

const TQueueStates kPending = {kQueueWaiting, kQueueRunning};

// The queue buffer's text under the queue lock; empty when the link is not open.
TMassQueue readQueue()
{
    TMassQueue queue;
    ReadQueueFromBuffer(queue);
    return queue;
}

// The text of the queue; marks the failing step for the error report.
QString queueText(const TMassQueue &queue)
{
    try {
        return QueueToText(queue);
    } catch (...) {
        SetHiddenText(QStringLiteral("SetQueue"));
        throw;
    }
}

// Writes a queue text of count entries to the buffer and to the parameter "Queue".
void writeQueueText(qsizetype count, const QString &text)
{
    QMutexLocker locker(&QueueLock());
    // The buffer is written first: when it refuses the text, the exception leaves before the
    // parameter is touched, so the two do not drift apart.
    const QString error = WriteBuffer(pQueueBuffer, text);
    if (!error.isEmpty())
        throw QKError(QStringLiteral("WriteQueueToBuffer: the queue of %1 entries is not written: %2")
                          .arg(count)
                          .arg(error));
    QString paramError;
    SetParam(GV.cnSQLite, QStringLiteral("Queue"), text, GV.cnSQLite != nullptr, paramError);
}

std::function<void()> &queueChangeHook()
{
    static std::function<void()> hook;
    return hook;
}

// Applies change to the queue and writes it back, under the queue lock,
// only when the buffer still holds the text that was read; otherwise the
// change is redone on the newer text. change returns false for "nothing to
// write". Returns true when written.
bool changeQueueText(const std::function<bool(TMassQueue &)> &change)
{
    if (!IsSharedMemoryOpen())
        return false;
    // Held across all attempts, this keeps other threads of this process out. The service is not
    // bound by it, which is why the buffer is compared again below.
    QMutexLocker locker(&QueueLock());
    for (int attempt = 0; attempt < kQueueChangeTries; ++attempt) {
        const QString text = ReadBuffer(pQueueBuffer);
        bool isArray = true;
        TMassQueue queue = QueueFromText(text, isArray);
        if (!isArray)
            TraceLog(QStringLiteral("! ReadQueueFromBuffer: Probably the buffer is not in JSON format. Buffer=") + text);
        // The callback may run once per attempt, each time on a freshly parsed queue, so it must
        // work only from the queue it is given and carry nothing over from an earlier attempt.
        if (!change(queue))
            return false;
        // The new text is made before the check, so that the service's
        // chance to change the buffer between the check and the write is small.
        const QString newText = queueText(queue);
        // The hook runs with QueueLock held. It may call queue functions on this thread, but
        // waiting there for another thread that needs the lock would hang.
        if (queueChangeHook())
            queueChangeHook()();
        QString error;
        // A read error counts like a changed text: the state could not be confirmed, so the change
        // is redone from a new read instead of being written over it.
        if (pQueueBuffer.ReadOnce(error) != text || !error.isEmpty())
            continue;
        writeQueueText(queue.size(), newText);
        return true;
    }
    TraceLog(QStringLiteral("! The queue kept changing; the change is not written"));
    return false;
}

} // namespace

void SetQueueChangeHook(std::function<void()> hook) { queueChangeHook() = std::move(hook); }

QRecursiveMutex &QueueLock()
{
    static QRecursiveMutex lock;
    return lock;
}

void ReadQueueFromBuffer(TMassQueue &queue)
{
    queue.clear();
    if (!IsSharedMemoryOpen())
        return;
    QString text;
    {
        // The lock covers just the copy out of the buffer; parsing and tracing then work on the
        // local text.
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
    // The parameter "Queue" is left alone too in this case, so it keeps the last queue that was
    // written.
    if (!IsSharedMemoryOpen() || !pQueueBuffer.IsOpen())
        return;
    writeQueueText(queue.size(), queueText(queue));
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
    changeQueueText([taskId](TMassQueue &queue) {
        for (int i = 0; i < queue.size(); ++i) {
            if (queue[i].task_id == taskId) {
                queue.removeAt(i);
                return true;
            }
        }
        return false;
    });
}

bool MoveTaskInQueue(qint32 taskId, int step)
{
    return changeQueueText([taskId, step](TMassQueue &queue) {
        for (int i = 0; i < queue.size(); ++i) {
            if (queue[i].task_id != taskId)
                continue;
            const int j = i + step;
            // The checks fit steps of 1 and -1 only. In a queue of four, the entry at 2 with step
            // -1 gives j=1 and is swapped; the entry at 1 cannot go up, as it would replace the
            // head, and the entry at 3 cannot go down, as j=4 is past the end.
            if (i < 1 || (step < 0 && i <= 1) || (step > 0 && j >= queue.size()))
                return false;
            queue.swapItemsAt(i, j);
            return true;
        }
        return false;
    });
}

int GetTasksCount_inQueue(const TQueueStates &states)
{
    int count = 0;
    for (const TQueue &q : readQueue())
        if (states.contains(q.State))
            ++count;
    return count;
}

// Entries in other states may still be in the buffer when this is true, and a closed link also
// gives true.
bool IsQueueEmpty() { return GetTasksCount_inQueue(kPending) == 0; }

void ClearQueue(const TQueueStates &states)
{
    if (!IsSharedMemoryOpen())
        return;
    try {
        changeQueueText([&states](TMassQueue &queue) {
            // An empty queue is not written. Any other is written back even when no entry matched
            // the states.
            if (queue.isEmpty())
                return false;
            TMassQueue kept;
            for (const TQueue &q : queue)
                if (!states.contains(q.State))
                    kept << q;
            queue = kept;
            return true;
        });
    } catch (...) {
    }
}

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
    qr->First();
    const qint64 firstId = qr->FieldByName(QStringLiteral("id")).AsLargeInt();
    qr->Last();
    const qint64 lastId = qr->FieldByName(QStringLiteral("id")).AsLargeInt();
    const int count = qr->RecordCount();
    TraceLog(QString());
    TraceLog(QStringLiteral("   Put group_id=%1 (%2), Count=%3 to queue:").arg(QString::number(id), name, QString::number(count)));
    // The start text is built once from the group's id, its count and its first and last task ids,
    // so each task of the group gets the same one. This is why the rows are visited at both ends
    // before the loop.
    const QString groupInfo = AddInGroupToStartInfo(startInfo, id, count, firstId, lastId);
    for (qr->First(); !qr->Eof(); qr->Next())
        PutOneTask_ifNeeded(qint32(qr->FieldByName(QStringLiteral("id")).AsLargeInt()),
                            qr->FieldByName(QStringLiteral("name")).AsString(), groupInfo);
    TraceLog(QString());
}

void PutOneTask_ifNeeded(qint32 taskId, const QString &name, const QString &startInfo)
{
    QMutexLocker locker(&QueueLock());
    const int p = TaskPositionInQueue(taskId);
    if (p > 0)
        RemoveTaskFromQueue(taskId);
    // p is -1 for a task not queued and 0 for the head. A task at 2 of four entries was removed
    // above and is appended at 3. For the head the pending count decides: alone it gives 1 and
    // nothing is added; with one more waiting it gives 2 and a second entry is appended.
    if (p != 0 || GetTasksCount_inQueue(kPending) > 1)
        PutOneTask(taskId, name, startInfo);
}

bool PutOneTask(qint32 taskId, const QString &name, const QString &startInfo)
{
    {
        // The lock spans the read and the write; otherwise an entry appended by another thread in
        // between would be lost when the whole list is written back.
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
    TraceLog(QStringLiteral("   Put task to queue: \"%1\" (task_id=%2), StartInfo=%3")
                 .arg(name, QString::number(taskId), PrepareJSONToLog(startInfo)));
    return true;
}
