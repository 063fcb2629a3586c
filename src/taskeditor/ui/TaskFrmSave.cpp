#include "foundation/diagnostics/GlobalVariables.h"
#include "taskeditor/TaskSave.h"
#include "taskeditor/ui/TaskFrm.h"

#include <QComboBox>
#include <QTreeWidget>

// The OK action: an existing row passes every page's check first, then the
// editor's state is written; the window's outputs follow the saved row.
bool TTaskForm::SaveTask()
{
    if (!Editor.IsNew)
        for (const QString &page : Editor.Flow.Pages())
            if (!CheckPage(page, Page(page)->property("tag").toInt()))
                return false;
    TTaskSaveChoices choices;
    choices.GroupBoxEnabled = !Editor.IsGroup() && cbGroups->count() > 1 && cbGroups->isEnabled();
    if (Editor.IsGroup() && Editor.IsNew)
        for (int i = 0; i < vtFreeTasks->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = vtFreeTasks->topLevelItem(i);
            if (item->checkState(0) == Qt::Checked)
                choices.TickedFreeTasks << item->data(0, Qt::UserRole).toInt();
        }
    if (!SaveEditedTask(GV.cnSQLite, Editor, choices))
        return false;
    task_id = Editor.task_id;
    NeedExcludeFromGroup_out = Editor.NeedExcludeFromGroup_out;
    NeedMoveToGroup_id_out = Editor.NeedMoveToGroup_id_out;
    return true;
}
