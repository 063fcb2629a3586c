/*
 * Carries out the user's commands on the focused or checked tasks: each method reads the selection
 * through window_, asks the user where needed, then writes to the catalogue, the run queue or the
 * command buffer. A run goes from actRunExecute to RunTaskManually, which packs the start
 * information and adds a queue row. Pause and cancel instead write a command to pCommand for the
 * task in state_.CurTask_inBSThread, where -1 means nothing is running. Deleting backups ends in
 * DeleteBackup, which works on the ticked rows of the backup list, so the methods that call it
 * tick rows first.
 */
#include "mainlists/TaskOperations.h"

#include "catalogue/stores/Params.h"
#include "catalogue/stores/RunQueue.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "mainlists/ServiceFollow.h"
#include "catalogue/stores/TaskRowEdits.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/service/QueueText.h"
#include "foundation/service/ServiceLink.h"
#include "foundation/service/ServiceProtocol.h"
#include "foundation/service/SharedBuffers.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/stored/TaskTexts.h"
#include "foundation/system/PowerActions.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"
#include "platform/WindowMessages.h"

#include <QMetaObject>
#include <QSet>

namespace {

const QString kTwoBreaks = QStringLiteral("\r\n\r\n");

// The maker lives in a function-local static, so it is built on first use and can be set at any
// point of start-up. Until SetDeleteBackupFormMaker is called it is empty, and DeleteBackup then
// opens no window.
DeleteBackupFormMaker &deleteBackupFormMaker()
{
    static DeleteBackupFormMaker maker;
    return maker;
}

void sendToMainWindow(int message)
{
    platform::SendWindowMessage(GV.MainForm_handle.data(), message);
}

// Looks in the task query that is already loaded instead of running new SQL. With no query or no
// such column the result is a null QVariant, which RunTaskManually takes as a reason to stop.
QVariant taskQueryValue(int id, const QString &column)
{
    const TSQLiteQuery *qr = TasksQuery();
    if (!qr || qr->FieldIndex(column) < 0)
        return {};
    return qr->Lookup(QStringLiteral("id"), {id}, column);
}

// Reads the condition straight from the table, not from the loaded query. The id is an int, so
// putting it into the SQL text needs no quoting. A task without a row gives an empty string.
QString taskCond(int id)
{
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(GV.cnSQLite, QStringLiteral("SELECT Cond FROM Tasks WHERE id=%1").arg(id), true, qr, true, false);
    return qr->IsEmpty() ? QString() : qr->Fields(0).AsString();
}

} // namespace

void SetDeleteBackupFormMaker(DeleteBackupFormMaker maker) { deleteBackupFormMaker() = std::move(maker); }

void ReportBackupsDeleted(int taskId)
{
    if (GV.MainForm_handle)
        platform::PostWindowMessage(GV.MainForm_handle.data(), MESS_RefreshBackups, taskId, 0);
    else
        AddPoruchenie(QStringLiteral("RefreshBackups#backup_id=0#isDeleted=1"), taskId);
}

QString BatteryWarning(const QString &condText)
{
    TRunConditions cond;
    try {
        cond = ParseCond(condText);
    } catch (const std::exception &) {
        // An unreadable condition does not block the run: the question simply appears without a
        // battery warning.
        TraceLog(QStringLiteral("<<< The run condition is no JSON object, the battery is not checked: ") + condText);
        return {};
    }
    if (!cond.Battery.IsEnabled)
        return {};
    QString battery;
    // Only the result 3 produces a warning; with any other result the text filled into battery is
    // dropped.
    if (BatteryInfo(cond.Battery.BatteryPercentMin, battery) != 3)
        return {};
    // The two closing line breaks separate the warning from the run question, which
    // RunTaskManually appends directly to it.
    return Tr(QStringLiteral("[34]Внимание!")).toUpper() + QLatin1Char(' ') + battery + kTwoBreaks;
}

void TTaskOperations::actRunExecute()
{
    // The same button runs and cancels, so its present look decides which command this click
    // means.
    if (window_.RunButtonShowsCancel()) {
        ItemCancelTask();
        return;
    }
    QList<TTask> checked = window_.CheckedNodes();
    // A task is dropped, and loses its tick, when its own group is ticked too, so that the group's
    // queue row stands for it. With group 3, its tasks 7 and 8, and top-level task 9 all ticked,
    // only 3 and 9 are queued.
    QSet<int> checkedGroups;
    for (const TTask &t : checked)
        if (t.TaskType == 0)
            checkedGroups << t.id;
    // The walk runs backwards because removeAt shifts the later entries down; going forwards would
    // skip the entry after each removal.
    for (int i = checked.size() - 1; i >= 0; --i)
        if (checked[i].TaskType == 1 && checkedGroups.contains(checked[i].parent_id)) {
            window_.SetNodeChecked(checked[i].id, false);
            checked.removeAt(i);
        }
    // With nothing ticked the focused node is used. It is ticked while the questions are open, and
    // UncheckAll clears it at the end.
    if (checked.isEmpty()) {
        TTask focused;
        if (!window_.FocusedNode(focused))
            return;
        window_.SetNodeChecked(focused.id, true);
        checked << focused;
    }
    if (checked.size() > 1) {
        QStringList names;
        for (const TTask &t : checked)
            names << QStringLiteral("- ") + t.name;
        const QString text = Format(Tr(QStringLiteral("[1030]Отмечено заданий: %d<br><br>%s<br><br>Выполнить их сейчас?")),
                                    int(checked.size()), names.join(QStringLiteral("\r\n")));
        // Declining here leaves the ticks in place, so the user can adjust the selection and try
        // again.
        if (QuestBox(text, Tr(QStringLiteral("[105]Выполнить")), 2) != kBoxResultYes)
            return;
    }
    // A single task gets its own questions in RunTaskManually; several were confirmed together
    // above and are queued without them. Only index 0 counts as the first, so the offer to show
    // the queue appears at most once per command.
    for (int i = 0; i < checked.size(); ++i)
        RunTaskManually(checked[i].id, i == 0, checked.size() == 1);
    window_.UncheckAll();
}

// Queues one task or group. The questions that can call the run off all come before the queue row
// is written, so a refusal leaves the queue as it was.
void TTaskOperations::RunTaskManually(int taskId, bool firstOfSeveral, bool withQuestions)
{
    const QVariant type = taskQueryValue(taskId, QStringLiteral("TaskType"));
    const QVariant nameValue = taskQueryValue(taskId, QStringLiteral("name"));
    // An id that the loaded query does not know is ignored without a message.
    if (type.isNull() || nameValue.isNull())
        return;
    const int taskType = type.toInt();
    const QString name = nameValue.toString();
    const bool isTask = taskType == 1;
    // This flag only decides whether the tick box for a full copy is offered. It is not copied
    // into needFull, which stays false when the box is hidden.
    bool alwaysFull = false;
    if (isTask) {
        const QVariant backupType = taskQueryValue(taskId, QStringLiteral("BackupType"));
        if (backupType.isNull())
            return;
        if (backupType.toInt() == 1)
            alwaysFull = taskQueryValue(taskId, QStringLiteral("AlwaysCreateFull")).toInt() == 1;
    }

    // Being queued already is no bar: the user may agree to go on. The position is looked up only
    // when questions are allowed, thanks to the order of the conditions.
    if (withQuestions && TaskPositionInQueue(taskId) > 0 &&
        QuestBox(Format(Tr(QStringLiteral("[559]Задание \"%s\" уже находится в очереди на выполнение.")), name) +
                     kTwoBreaks + Tr(QStringLiteral("[85]Продолжить?")),
                 QString(), 2) != kBoxResultYes)
        return;

    QString comment;
    bool needFull = false;
    if (withQuestions) {
        const QString question =
            BatteryWarning(taskCond(taskId)) +
            Format(isTask ? Tr(QStringLiteral("[176]Выполнить задание \"%s\" сейчас?"))
                          : Tr(QStringLiteral("[114]Выполнить группу заданий \"%s\" сейчас?")),
                   name);
        const QString prompt = isTask ? Tr(QStringLiteral("[1085]Комментарий к резервной копии")) : QString();
        // The full-copy box is offered only for a task that does not always create full copies and
        // has at least one row in the backup list.
        const QString check = isTask && !alwaysFull && !window_.BackupRows().isEmpty()
                                  ? Tr(QStringLiteral("[842]В любом случае создать полную резервную копию"))
                                  : QString();
        // The box fills comment and needFull. When it is skipped they keep their starting values,
        // an empty comment and false, and go into the start information like that.
        if (CustomBox(question, Tr(QStringLiteral("[105]Выполнить")), 3, 1, kBoxIconQuestion, prompt, comment, false,
                      check, false, needFull) != kBoxResultYes)
            return;
    }

    // The direct connection runs close() within this call, so the window has handled it before the
    // task is queued.
    if (QObject *preview = platform::FindWindowByClassName(QStringLiteral("TScanForm")))
        QMetaObject::invokeMethod(preview, "close", Qt::DirectConnection);

    const QString startInfo = Pack_StartInfoJSON(kEvUser, Tr(QStringLiteral("[630]Запуск пользователем")), needFull,
                                                 false, comment, 0, QString());
    PutToQueue(GV.cnSQLite, taskId, name, startInfo, taskType);

    // The count is taken after PutToQueue and so includes the new row. A task put into an empty
    // queue gives 1 and its log is shown; with another one already running the count is 2 and the
    // queue window is offered instead.
    if (GetTasksCount_inQueue({kQueueWaiting, kQueueRunning}) <= 1) {
        if (withQuestions && isTask)
            window_.ShowLogTab();
        return;
    }
    if ((!window_.QueueWindowExists() || !window_.QueueWindowVisible()) && isTask && firstOfSeveral &&
        GetParam(QStringLiteral("ConfirmShowQueue"), QStringLiteral("1")) == QLatin1String("1")) {
        QString none;
        bool dontAsk = false;
        const int answer = CustomBox(Tr(QStringLiteral("[708]Задание поставлено в очередь. Показать очередь?")),
                                     Tr(QStringLiteral("[956]Очередь заданий")), 3, 1, kBoxIconQuestion, QString(), none,
                                     false, Tr(QStringLiteral("[1011]Больше не спрашивать")), false, dontAsk);
        // The choice is stored whatever the answer was, so ticking the box and answering no also
        // ends the question for later runs.
        if (dontAsk) {
            QString error;
            SetParam(GV.cnSQLite, QStringLiteral("ConfirmShowQueue"), QStringLiteral("0"), true, error);
        }
        if (answer == kBoxResultYes)
            sendToMainWindow(MESS_ShowQueue);
    }
}

// One command serves both directions: pausedNow, read at the click, selects resume or suspend. The
// flag is not changed here.
void TTaskOperations::ItemPauseClick()
{
    if (state_.CurTask_inBSThread == -1 || !pCommand.IsOpen())
        return;
    WriteBuffer(pCommand, state_.pausedNow ? QString(kCommandResume) : QString(kCommandSuspend));
}

int TTaskOperations::ItemCancelTask()
{
    if (state_.CurTask_inBSThread == -1)
        return 0;
    bool clearWaiting = false;
    const int waiting = GetTasksCount_inQueue({kQueueWaiting});
    // With other tasks waiting, the user chooses between cancelling the current task and
    // cancelling all; otherwise a plain yes or no is enough.
    if (waiting > 0) {
        BoxRequest r = RequestBoxDefaults();
        r.caption = Tr(QStringLiteral("[13]Отмена"));
        r.text = Format(Tr(QStringLiteral("[481]Кроме выполняющегося задания в очереди находится еще %d заданий. "
                                          "Вы можете отменить только текущее задание или все задания.")),
                        waiting);
        r.buttonTexts = {CancelCurrentTask_st, Tr(QStringLiteral("[211]Отменить все задания")),
                         Tr(QStringLiteral("[810]ОК"))};
        r.checkCaption.clear();
        const BoxAnswer answer = RequestBox(r);
        // The third button, like any other way out of the box, counts as declining.
        if (answer.result != kRequestFirst && answer.result != kRequestSecond)
            return 2;
        // Either kind of cancelling from this box also drops the action stored for the end of all
        // tasks, even when the waiting tasks stay queued.
        if (!GetGlobalVar(kVarActionAfterAllTasks).isEmpty())
            SetGlobalVar(kVarActionAfterAllTasks, QString());
        clearWaiting = answer.result == kRequestSecond;
    } else {
        const QString name = taskQueryValue(state_.CurTask_inBSThread, QStringLiteral("name")).toString();
        if (QuestBox(Format(Tr(QStringLiteral("[664]Отменить выполнение задания \"%s\"?")), name),
                     Tr(QStringLiteral("[13]Отмена")), 2) != kBoxResultYes)
            return 2;
    }
    // The task can finish while the box is open, so the state is checked again before anything is
    // cancelled.
    if (IsQueueEmpty() && state_.CurTask_inBSThread == -1)
        return 0;
    // The waiting rows go before the cancel command is written, so that none of them is left to
    // start once the current task stops.
    if (clearWaiting)
        ClearQueue({kQueueWaiting});
    // WriteBuffer returns an error text, and an empty one means success. A failed write gives 0,
    // although the waiting rows may already have been cleared.
    if (!pCommand.IsOpen() || !WriteBuffer(pCommand, QString(kCommandCancel)).isEmpty())
        return 0;
    return 1;
}

void TTaskOperations::ItemProcessClick()
{
    // Asking for the progress overrides an earlier closing of the alert by the user.
    state_.alertClosedByUser = false;
    const int running = state_.CurTask_inBSThread;
    if (running == -1)
        return;
    if (!window_.AlertShowing())
        window_.ShowAlert(0);
    // The focus moves only if it is not on the running task already. If that task cannot be
    // focused, the log is not opened either.
    TTask focused;
    if (!window_.FocusedNode(focused) || focused.id != running)
        if (!window_.FocusNode(running))
            return;
    window_.ShowLogTab();
    if (window_.LogRowCount() > 0)
        window_.FocusLastLogRow();
}

// The new state is the opposite of the one in the node's copy, and it reaches the tree and the
// menu before it is stored.
void TTaskOperations::ItemEnableClick()
{
    TTask t;
    if (!window_.FocusedNode(t))
        return;
    const bool enabled = !t.IsEnabled;
    window_.SetNodeEnabled(t.id, enabled);
    window_.SetEnableItemsChecked(enabled);
    SetTaskEnabled(GV.cnSQLite, t.id, enabled, t.IsScheduled, NowDT());
}

void TTaskOperations::DuplicateTask()
{
    TTask t;
    if (!window_.FocusedNode(t))
        return;
    const bool isTask = t.TaskType == 1;
    QString name;
    int result = 0;
    bool unused = false;
    if (isTask)
        MyInputBox(Tr(QStringLiteral("[230]Под каким именем скопировать задание?")),
                   Tr(QStringLiteral("[229]Копирование задания")), t.name, name, result, false, unused);
    else
        MyInputBox(Tr(QStringLiteral("[773]Под каким именем скопировать группу?")),
                   Tr(QStringLiteral("[834]Копирование группы")), t.name, name, result, false, unused);
    name = name.trimmed();
    if (result != kBoxResultOk || name.isEmpty())
        return;
    // Single quotes become double quotes before the name is looked up, so the check and the stored
    // row use the same text: User's files is tested and saved as User"s files.
    name.replace(QLatin1Char('\''), QLatin1Char('"'));
    // Tasks and groups share one set of names; -1 means the name is free.
    if (TaskIdByName(GV.cnSQLite, name) != -1) {
        WarningBox(Format(Tr(QStringLiteral("[231]Задание или группа с именем \"%s\" уже существует.")), name));
        return;
    }
    const int newId = CopyTaskRow(GV.cnSQLite, t.id, name, NextSortInParent(GV.cnSQLite, t.parent_id));
    if (newId == -1)
        return;
    // The copy has no node until the tree is rebuilt, so focusing it has to come afterwards.
    window_.RebuildTree();
    window_.FocusNode(newId);
    sendToMainWindow(MESS_SetTaskActions);
    window_.OpenTaskEditor(newId, isTask ? QString::fromLatin1(kEditorSourcePage) : QString(),
                           isTask && t.BackupType == 4);
}

void TTaskOperations::actDelExecute()
{
    TTask t;
    if (!window_.FocusedNode(t))
        return;
    // The running task is refused before any question is asked.
    if (t.id == state_.CurTask_inBSThread) {
        WarningBox(Tr(QStringLiteral("[461]Задание не может быть удалено во время его выполнения.")));
        return;
    }
    const bool isTask = t.TaskType == 1;
    // Decides both whether the box offers to delete the backups and whether the closing notice
    // about them can appear. It is read now, while the list still belongs to this task.
    const bool withBackups = isTask && t.BackupType != 4 && !window_.BackupRows().isEmpty();
    const QString caption = Tr(QStringLiteral("[47]Удаление"));
    bool deleteBackups = false;
    if (withBackups) {
        QString none;
        if (CustomBox(Format(Tr(QStringLiteral("[30]Удалить задание \"%s\"?")), t.name), caption, 3, 2,
                      kBoxIconQuestion, QString(), none, false,
                      Tr(QStringLiteral("[727]Удалить резервные копии, созданные заданием")), false,
                      deleteBackups) != kBoxResultYes)
            return;
    } else {
        const QString text = isTask ? Tr(QStringLiteral("[30]Удалить задание \"%s\"?"))
                                    : Tr(QStringLiteral("[31]Удалить группу \"%s\"?"));
        if (QuestBox(Format(text, t.name), caption, 2) != kBoxResultYes)
            return;
    }
    // The neighbour to focus afterwards must be found while the node is still in the tree.
    const int next = window_.NodeAfterRemoval(t.id);
    RemoveTaskFromQueue(t.id);
    // This has to precede the removal of the task, since DeleteBackup takes its task from the
    // focused node and its rows from the backup list.
    if (deleteBackups) {
        window_.CheckAllBackups();
        DeleteBackup(true, false, true);
    }
    // Everything the task leaves in the catalogue goes at once, or nothing does.
    try {
        DeleteTaskRows(GV.cnSQLite, t.id);
    } catch (const std::exception &e) {
        // A QKError carries its own message as a QString; other exceptions give only the bytes of
        // what(), read in the local encoding.
        const QString message = dynamic_cast<const QKError *>(&e) ? static_cast<const QKError &>(e).message()
                                                                   : QString::fromLocal8Bit(e.what());
        TraceLog(QStringLiteral("<<< Task deletion rolled back, task_id=%1: ").arg(t.id) + message);
        ErrorBox(Format(Tr(QStringLiteral("[9390]Задание \"%s\" не удалено: %s")), t.name, message));
        window_.RebuildTree();
        window_.FocusNode(t.id);
        return;
    }
    window_.RemoveNode(t.id);
    window_.SavePositions();
    window_.RebuildTree();
    // With no neighbour left, or none that takes the focus, there is no task for the lower pages
    // to show.
    if (next == -1 || !window_.FocusNode(next))
        window_.HideLowerPages();
    sendToMainWindow(MESS_SetTaskActions);
    if (!deleteBackups && withBackups)
        InfoBox(Format(Tr(QStringLiteral("[382]Резервные копии, созданные заданием \"%s\", остались на диске.")), t.name),
                Tr(QStringLiteral("[170]Готово")));
}

// Opens the delete window for the ticked backups, or for the focused one if none is ticked. With
// automatic set, the window is told to start by itself through AutoDelete_in.
void TTaskOperations::DeleteBackup(bool deleteFromDisk, bool inAccessibleOnly, bool automatic)
{
    TTask t;
    if (!window_.FocusedNode(t) || t.TaskType != 1)
        return;
    QList<TBackupListRow> rows = window_.BackupRows();
    int tempChecked = -1;
    bool anyChecked = false;
    for (const TBackupListRow &r : rows)
        anyChecked = anyChecked || r.checked;
    if (!anyChecked)
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].focused) {
                // The tick is set in the local copy as well as in the window, because the loop
                // that fills the form reads only the copy. Its index is kept so that the tick can
                // be taken back.
                window_.SetBackupChecked(i, true);
                rows[i].checked = true;
                tempChecked = i;
                anyChecked = true;
                break;
            }
    if (!anyChecked)
        return;

    std::unique_ptr<IDeleteBackupForm> form = deleteBackupFormMaker() ? deleteBackupFormMaker()() : nullptr;
    if (form) {
        form->task_id_in = t.id;
        form->AutoDelete_in = automatic;
        form->isDeleteInAccessible_in = inAccessibleOnly;
        // Deleting from disk is switched off for BackupType 4, whatever the caller asked for.
        form->chkDeleteBackupsFromDisk = deleteFromDisk && t.BackupType != 4;
        // A screen of 1920 x 1080 gives a window of 1536 x 756. Without a screenSize function the
        // empty QSize holds -1 x -1, and integer division turns that into 0 x 0.
        const QSize screen = screenSize ? screenSize() : QSize();
        form->size = QSize(screen.width() * 80 / 100, screen.height() * 70 / 100);
        for (const TBackupListRow &r : rows) {
            if (!r.checked)
                continue;
            // A row stands for one storage place of its backup, so only the path at placeIndex is
            // handed to the form.
            TMassStoragePath places;
            ParseStoragePaths(r.backup.StoragePaths, places);
            TDeleteBackup d;
            d.Backup_id = r.backup.id;
            d.ThisBackupType = r.backup.ThisBackupType;
            d.FullPath = places.value(r.placeIndex).FullPath;
            d.FullPath_st = r.backup.fullpath_st;
            d.IsArchive = r.backup.IsArchive;
            d.State_st = Waiting_st + QStringLiteral("...");
            form->vt << d;
        }
    }
    // The borrowed tick is removed before the window opens, and also when there is no form; the
    // form already has its own entries in vt.
    if (tempChecked != -1)
        window_.SetBackupChecked(tempChecked, false);
    if (!form)
        return;
    form->ShowModal();
    if (form->btnYesPressed_out)
        window_.SetBackupTreeLines();
}

void TTaskOperations::DeleteInAccessibleBackupsFromList()
{
    TTask t;
    if (!window_.FocusedNode(t))
        return;
    const QList<TBackupListRow> rows = window_.BackupRows();
    if (rows.isEmpty())
        return;
    if (QuestBox(Format(Tr(QStringLiteral("[755]Удалить из списка все недоступные резервные копии задания \"%s\"?")),
                        t.name),
                 Tr(QStringLiteral("[47]Удаление")), 1) != kBoxResultYes)
        return;
    // Ticks are the only way to tell DeleteBackup which rows are meant, as it reads the list anew.
    // Its first argument is false, so deleting from disk is not preset.
    for (int i = 0; i < rows.size(); ++i)
        if (!rows[i].backup.IsAccessible)
            window_.SetBackupChecked(i, true);
    DeleteBackup(false, true, true);
}
