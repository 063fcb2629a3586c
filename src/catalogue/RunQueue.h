#pragma once
#include <QRecursiveMutex>
#include <QSet>
#include <QString>

#include "foundation/service/QueueText.h"

class TSQLiteConnection;

// The run queue in the queue buffer shared with the service (the text form
// is in foundation/service/QueueText.h). Every operation reads the buffer afresh
// and writes the whole queue back; with the link closed reads give an empty
// queue, counts give 0, and writes do nothing. Against the service the
// read, change and write sequences are not indivisible: the later writer wins.

using TQueueStates = QSet<quint8>;

// Guards every read of the queue buffer and every write of it together
// with the parameter "Queue"; re-entrant. Taken before the trace lock.
QRecursiveMutex &QueueLock();

// Empty when the link is not open or the text is empty; a text that is no
// JSON array is traced and read as empty. Raises when the buffer cannot be read.
void ReadQueueFromBuffer(TMassQueue &queue);
// Writes the queue text to the queue buffer and to the parameter "Queue"
// (saved to the catalogue at once). A queue whose text does not fit into
// the buffer is refused whole with QKError; neither is written then.
void WriteQueueToBuffer(const TMassQueue &queue);

// Zero-based index of the first entry of the task, -1 when none.
int TaskPositionInQueue(qint32 taskId);
// Removes the first entry of the task; nothing is written when there is none.
void RemoveTaskFromQueue(qint32 taskId);
int GetTasksCount_inQueue(const TQueueStates &states);
// No entry waiting or running.
bool IsQueueEmpty();
// Removes every entry whose state is in the set; errors are ignored.
void ClearQueue(const TQueueStates &states);

// Queues a task (task type 1) or the enabled tasks of a group in their
// sort order (task type 0), each with "InGroup" added to its start information.
void PutToQueue(TSQLiteConnection *cn, qint64 id, const QString &name, const QString &startInfo, int taskType);
// A task waiting behind others moves to the end; a task not queued is
// queued; the head (the running task) is queued again only when more than
// one entry is pending.
void PutOneTask_ifNeeded(qint32 taskId, const QString &name, const QString &startInfo);
// Appends a waiting entry. Always true.
bool PutOneTask(qint32 taskId, const QString &name, const QString &startInfo);
