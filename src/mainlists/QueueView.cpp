/*
 * Turns a queue of tasks into display rows, cell texts and icon numbers, decides which commands
 * the focused row allows, and passes cancel requests on through a shared command buffer. Row 0 is
 * special throughout: while a task runs it stands for that task, and the rows after it wait.
 * ReadQueueTextOnce supplies the text that TQueueWatch compares, so the rows need building again
 * only after a change.
 */
#include "mainlists/QueueView.h"

#include "catalogue/stores/RunQueue.h"
#include "foundation/service/ServiceLink.h"
#include "foundation/service/ServiceProtocol.h"
#include "foundation/service/SharedBuffers.h"
#include "foundation/stored/JsonText.h"
#include "foundation/system/PowerActions.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/FormatSettings.h"
#include "foundation/text/Translate.h"

namespace {

QString queueEvTypeText(const QString &startInfo)
{
    TJSON info;
    // Empty, unparsable or non-object start information gives an empty text, so such an entry
    // loses just this one cell and is still listed.
    if (startInfo.isEmpty() || !ParseJSON(startInfo, info) || !info.is_object())
        return QString();
    const auto it = info.find("EvType_text");
    if (it == info.end() || !it->is_string())
        return QString();
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

QList<TQueueItem> QueueRows(const TMassQueue &queue)
{
    const TFormatSettings &fs = SystemFormatSettings();
    QList<TQueueItem> rows;
    rows.reserve(queue.size());
    for (const TQueue &q : queue) {
        TQueueItem item;
        item.Data.task_id = q.task_id;
        item.Data.task_name = q.task_name;
        item.State = q.State;
        item.EvType_text = queueEvTypeText(q.StartInfo);
        item.ins_date = FormatDateTime(fs.ShortDateFormat, q.ins_date, fs) + QLatin1Char(' ') +
                        FormatDateTime(fs.LongTimeFormat, q.ins_date, fs);
        rows << item;
    }
    return rows;
}

QString QueueCellText(const TQueueItem &item, int row, int column, bool taskRuns)
{
    switch (column) {
    case qcState:
        // Only row 0 can be running; with no task running its state stays blank, while later rows
        // read as waiting either way.
        if (row == 0)
            return taskRuns ? Running_st : QString();
        return Waiting_st;
    case qcOrder:
        return QString::number(row + 1);
    case qcTask:
        return item.Data.task_name;
    case qcWayOfStart:
        return item.EvType_text;
    case qcTimeAdded:
        return row == 0 ? QString() : item.ins_date;
    default:
        return QString();
    }
}

int QueueRowImage(int row, bool taskRuns, bool paused, int frame, bool &animationFrame)
{
    animationFrame = false;
    if (row != 0 || !taskRuns)
        return kQueueWaitingImage;
    // Checked after the test for a running task, so a pause with nothing running still shows the
    // waiting image.
    if (paused)
        return kQueuePausedImage;
    animationFrame = true;
    return frame;
}

bool QueueCanDelete(int pending, int focused) { return pending > 0 && focused > 0; }

// Row 0 is the running task and row 1 cannot pass it.
bool QueueCanMoveUp(int pending, int focused) { return pending > 2 && focused > 1; }

// With three pending entries in three rows, row 1 may move down, row 2 is the last and may not,
// and row 0 keeps its place.
bool QueueCanMoveDown(int pending, int focused, int rows) { return pending > 2 && focused > 0 && focused < rows - 1; }

void TQueueWatch::Reset()
{
    // The marker differs from an empty queue text, so even an empty queue counts as changed after
    // a reset.
    lastText_ = QStringLiteral("@@@");
    lastRunning_ = -1;
}

bool TQueueWatch::Changed(const QString &text, int runningId)
{
    if (text == lastText_ && runningId == lastRunning_)
        return false;
    lastText_ = text;
    lastRunning_ = runningId;
    return true;
}

QString AfterAllTasksText(const QString &action)
{
    if (action.isEmpty())
        return QString();
    return Tr(QStringLiteral("[133]После выполнения заданий")) + QStringLiteral(": ") + GetActionTitle(action);
}

bool ReadQueueTextOnce(QString &text)
{
    text.clear();
    if (!IsSharedMemoryOpen())
        return true;
    QString error;
    {
        QMutexLocker locker(&QueueLock());
        text = pQueueBuffer.ReadOnce(error);
    }
    return error.isEmpty();
}

bool CancelCurrentQueuedTask(bool taskRuns)
{
    return taskRuns && pCommand.IsOpen() && WriteBuffer(pCommand, QString(kCommandCancel)).isEmpty();
}

bool CancelAllQueuedTasks(bool taskRuns)
{
    ClearQueue({kQueueWaiting});
    if (!taskRuns || !pCommand.IsOpen())
        return false;
    // Emptied before the cancel is written, so the action is already gone when the command can
    // first be read.
    SetGlobalVar(QStringLiteral("ActionAfterAllTasks"), QString());
    return WriteBuffer(pCommand, QString(kCommandCancel)).isEmpty();
}
