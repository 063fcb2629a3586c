#pragma once
#include <QList>
#include <QString>

#include "foundation/service/QueueText.h"

// What the queue window shows, worked out without widgets: the rows of a
// queue, their cells and icons, when a move or a removal is allowed, and
// when the list must be rebuilt.

// One row of the queue window's list.
struct TQueueItem {
    TQueue Data;          // task id and task name are filled
    quint8 State = 0;     // the entry's state
    QString EvType_text;  // "EvType_text" of the entry's start information
    QString ins_date;     // insertion time, short date + " " + long time
};

QList<TQueueItem> QueueRows(const TMassQueue &queue);

enum TQueueColumn { qcState, qcOrder, qcTask, qcWayOfStart, qcTimeAdded, qcColumnCount };
QString QueueCellText(const TQueueItem &item, int row, int column, bool taskRuns);

// Icons of the small image list used by the state column.
constexpr int kQueueWaitingImage = 38;
constexpr int kQueuePausedImage = 49;
// The image of the state column: animationFrame is true when the index is
// a frame of the animation list rather than an image of the small list.
int QueueRowImage(int row, bool taskRuns, bool paused, int frame, bool &animationFrame);

// Guards of the window's commands: pending is the number of entries with
// state 0 or 1, focused the focused row (-1 none), rows the number of rows.
bool QueueCanDelete(int pending, int focused);
bool QueueCanMoveUp(int pending, int focused);
bool QueueCanMoveDown(int pending, int focused, int rows);

// Remembers the queue text and the running task seen at the last rebuild.
class TQueueWatch {
public:
    // Forgets both, so that the next check asks for a rebuild.
    void Reset();
    // True (and remembers both) when either differs from the last seen.
    bool Changed(const QString &text, int runningId);

private:
    QString lastText_ = QStringLiteral("@@@");
    int lastRunning_ = -1;
};

// The text of the after-all-tasks label; empty when no action is set.
QString AfterAllTasksText(const QString &action);

// The queue text read once under the queue lock, without the retries of a
// full read, so that a timer never stalls. False when the read failed;
// an empty text when the link is not open.
bool ReadQueueTextOnce(QString &text);

// Writes "cancel" for the service when a task runs and the command buffer
// is open; true when written.
bool CancelCurrentQueuedTask(bool taskRuns);
// Removes every waiting entry; while a task runs also clears the shared
// "ActionAfterAllTasks" and writes "cancel". True when "cancel" was written.
bool CancelAllQueuedTasks(bool taskRuns);
