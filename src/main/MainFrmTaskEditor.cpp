// The main window's opening of the task editor: the editor is filled from
// the tree, shown modally, and what it saved is carried into the tree, the
// tray menu, the planned runs and the backups (a lowered limit on full
// copies offers to delete the copies beyond it).
#include "main/MainFrm.h"

#include "catalogue/startup/DataModule.h"
#include "catalogue/engine/DatasetSearch.h"
#include "mainlists/MainWindowMessages.h"
#include "catalogue/stores/OldBackups.h"
#include "catalogue/stores/Params.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/service/ServiceControl.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "main/TaskCommandsBinding.h"
#include "main/TaskEditorRules.h"
#include "main/TaskListsPanel.h"
#include "taskeditor/TaskPages.h"
#include "taskeditor/ui/TaskFrm.h"
#include "ui/Balloon.h"
#include "ui/SettingsFrm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QThread>
#include <QTreeView>
#include <utility>

namespace {

// The pause after moving an edited task to another group.
constexpr int kAfterMoveToGroupMs = 10;

// The count limit of full copies the task query holds for a task; -1 for a
// synchronisation task or none set.
int storedCountLimitOf(int taskId)
{
    const TSQLiteQuery *tasks = DM() ? DM()->qrTasks() : nullptr;
    if (!tasks)
        return -1;
    QString backupType, quota;
    qrLookup(tasks, QStringLiteral("id"), {taskId}, QStringLiteral("BackupType"), backupType);
    if (backupType.toInt() == 4)
        return -1;
    qrLookup(tasks, QStringLiteral("id"), {taskId}, QStringLiteral("QuotaFullBackups"), quota);
    return CountLimitOf(quota);
}

QList<TTask> topLevelTasksOf(const TTasksModel &tree)
{
    QList<TTask> top;
    for (int i = 0; i < tree.Root()->ChildCount(); ++i)
        top << TTasksModel::TaskNode(tree.Root()->Child(i))->task;
    return top;
}

} // namespace

void TMainFormSmt::OpenEditorFromCommands(int id, const QString &page, bool showBalloon)
{
    DuplicateBalloon = showBalloon;
    const TTaskNode *node = FindTaskNodeById(*lists_->tasks, id);
    AddEditTask(id, node ? node->task.TaskType : 1, page);
}

void TMainFormSmt::AddEditTask(int id, int taskType, const QString &page)
{
    // The first-task hint has done its work once the editor opens.
    DMBalloon().CancelHint();
    // 1. The limit on full copies before the edit.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int oldLimit = -1;
    try {
        if (id != 0 && taskType == 1)
            oldLimit = storedCountLimitOf(id);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }

    // 2. The editor with its inputs and the group box.
    auto form = std::make_unique<TTaskForm>(this);
    form->TaskType_in = quint8(taskType);
    form->task_id = id;
    form->NeedSelectPage_in = page;
    form->NeedShowBalloon_in = std::exchange(DuplicateBalloon, false);
    for (const TGroupComboItem &item : GroupComboItems(topLevelTasksOf(*lists_->tasks)))
        form->cbGroups->addItem(item.text, item.id);
    if (taskType == 1 && id == 0)
        form->group_id_in = NewTaskGroupId(GetFocusedTask(*lists_->tasks));

    // 3. Loaded, then shown modally; a row that does not load is left untouched.
    QApplication::restoreOverrideCursor();
    if (!form->Load())
        return;
    ConnectionsChanged = false;
    const bool saved = form->exec() == QDialog::Accepted;

    // 4. Not saved: only edited connections make the tasks be read again.
    if (!saved) {
        form.reset();
        if (ConnectionsChanged) {
            const int focused = lists_->tasks->LastFocusedId;
            lists_->RebuildTree();
            if (commands_)
                commands_->FocusNode(focused);
            lists_->FocusTree();
        }
        return;
    }

    // 5. The group the task was taken out of or moved to.
    if (taskType == 1) {
        if (form->NeedExcludeFromGroup_out) {
            if (auto *exclude = findChild<QAction *>(QStringLiteral("actExcludeFromGroup")))
                exclude->trigger();
            else
                ExcludeFromGroup(*lists_->tasks);
        }
        if (form->NeedMoveToGroup_id_out != -1) {
            MoveTaskToGroup(*lists_->tasks, form->NeedMoveToGroup_id_out);
            QThread::msleep(kAfterMoveToGroupMs);
        }
    }

    // 6. The tree (and with it the tray's run menu) from the catalogue, the saved node focused.
    const int savedId = form->task_id;
    const bool noSchedule = form->rbNoSchedule->isChecked();
    lists_->RebuildTree();
    const TSQLiteQuery *tasks = DM() ? DM()->qrTasks() : nullptr;
    if (!tasks || tasks->IsEmpty())
        return;
    lists_->tasks->LastFocusedId = 0;
    if (commands_)
        commands_->FocusNode(savedId);
    if (noSchedule && lists_->CurrentPage() == TaskPage::TimeTable)
        if (const PTask task = GetFocusedTask(*lists_->tasks))
            lists_->RefreshPage(TaskPage::TimeTable, *task);
    form.reset();
    lists_->FocusTree();

    // 7. A new task: the additional properties offered, and for the very
    // first task of a service running as LocalSystem the configure hint.
    if (id == 0) {
        if (taskType == 1) {
            if (GetParam(QStringLiteral("ConfirmAdditionalNotDefined"), QStringLiteral("1")) == QLatin1String("0"))
                return;
            QString unused;
            bool dontAsk = false;
            const int answer = CustomBox(
                Tr(QStringLiteral("[169]Задание создано.<br>Настроить дополнительные свойства задания сейчас?")),
                GV.AppNameVer, 3, 1, kBoxIconQuestion, QString(), unused, false,
                Tr(QStringLiteral("[1011]Больше не спрашивать")), false, dontAsk);
            if (dontAsk && (answer == kBoxResultYes || answer == kBoxResultNo)) {
                // Saved at once: the answer holds for the next start too.
                QString error;
                SetParam(GV.cnSQLite, QStringLiteral("ConfirmAdditionalNotDefined"), QStringLiteral("0"), true, error);
                if (!error.isEmpty())
                    TraceLog(QStringLiteral("<<< ConfirmAdditionalNotDefined: ") + error);
            }
            if (answer != kBoxResultYes)
                return;
            AddEditTask(savedId, 1, kPageOther);
            QString displayName, account;
            int startType = 0;
            const TSQLiteQuery *all = DM() ? DM()->qrTasks() : nullptr;
            if (all && all->RecordCount() == 1 && btnConfigService->isVisible()) {
                const int installed = IsServiceInstalled(QString(), GV.SrvNameInternal);
                if (installed == 1)
                    GetServiceState(QString(), GV.SrvNameInternal, displayName, startType, account);
                if (FirstTaskServiceHintDue(all->RecordCount(), true, installed, account)) {
                    DMBalloon().CancelHint();
                    ShowBalloon2();
                }
            }
        }
        if (GetFocusedTask(*lists_->tasks))
            PostToMainForm(MESS_TaskFocusChanged);
        return;
    }

    // 8. A lowered limit on full copies offers to delete the oldest copies beyond it.
    const PTask focused = GetFocusedTask(*lists_->tasks);
    if (taskType != 1 || !focused || focused->id != id)
        return;
    const int newLimit = storedCountLimitOf(id);
    if (CountLimitStops(oldLimit, newLimit))
        return;
    int fullCount = 0;
    TMassOldBackups old;
    Enumerate_old_backups(GV.cnSQLite, id, newLimit, fullCount, old);
    if (fullCount <= newLimit || !commands_)
        return;
    lists_->pg->setCurrentWidget(lists_->tsBackups);
    lists_->RefreshPage(TaskPage::Backups, *focused);
    QCoreApplication::processEvents();
    if (QuestBox(Format(Tr(QStringLiteral("[1089]Вы установили ограничение по количеству полных копий: %d<br>"
                                          "Сейчас создано полных копий: %d<br><br>Удалить старые резервные копии?")),
                        newLimit, fullCount),
                 Tr(QStringLiteral("[47]Удаление")))
        != kBoxResultYes)
        return;
    // Exactly the listed copies are ticked: marks set earlier by the user
    // would otherwise be deleted with them.
    const QList<TBackupListRow> rows = commands_->BackupRows();
    for (int i = 0; i < rows.size(); ++i)
        commands_->SetBackupChecked(i, old.contains(rows[i].backup.id));
    commands_->Operations().DeleteBackup(true, false, true);
    lists_->vtBackups->setFocus();
}
