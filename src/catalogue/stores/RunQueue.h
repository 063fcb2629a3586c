#pragma once
#include <QRecursiveMutex>
#include <QSet>
#include <QString>
#include <functional>

#include "foundation/service/QueueText.h"

class TSQLiteConnection;

// The run queue in the queue buffer shared with the service (the text form
// is in foundation/service/QueueText.h). Every operation reads the buffer afresh
// and writes the whole queue back; with the link closed reads give an empty
// queue, counts give 0, and writes do nothing. Against the service the
// read, change and write sequences are not indivisible. Removals, moves
// and clearing therefore write only when the buffer still holds the text
// they read, and redo their change on the newer text otherwise, so that an
// entry the service took or added meanwhile is never undone.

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
// Swaps the first entry of the task with the one before it (step -1; only
// from position 2 on, the head being the running task) or after it (step
// +1; not the last entry). The head never moves. False when nothing was written.
bool MoveTaskInQueue(qint32 taskId, int step);
// Attempts of a change whose buffer text the service changed meanwhile.
constexpr int kQueueChangeTries = 20;
// Called once per attempt between a change's read and its check of the
// buffer; tests use it to change the queue as the service would.
void SetQueueChangeHook(std::function<void()> hook);

// Queues a task (task type 1) or the enabled tasks of a group in their
// sort order (task type 0), each with "InGroup" added to its start information.
void PutToQueue(TSQLiteConnection *cn, qint64 id, const QString &name, const QString &startInfo, int taskType);
// A task waiting behind others moves to the end; a task not queued is
// queued; the head (the running task) is queued again only when more than
// one entry is pending.
void PutOneTask_ifNeeded(qint32 taskId, const QString &name, const QString &startInfo);
// Appends a waiting entry. Always true.
bool PutOneTask(qint32 taskId, const QString &name, const QString &startInfo);
