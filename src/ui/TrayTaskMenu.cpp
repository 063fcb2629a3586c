/*
 * Rebuilds the tray's task submenu from scratch on each call: the old entries are removed, then
 * the items listed from the tree become actions, or nested menus filled by recursion.
 */
#include "ui/TrayTaskMenu.h"
#include "mainlists/TaskTree.h"
#include "ui/ImgListSmall.h"

#include <QAction>
#include <QMenu>

namespace {

void addTrayItem(QMenu *menu, const TTrayTaskItem &item, const std::function<void(int)> &run)
{
    const int id = item.tag;
    // A negative image index marks a task that can be clicked; from zero up it is the picture of a
    // group.
    if (item.image < 0) {
        QAction *action = menu->addAction(item.caption);
        action->setObjectName(item.name);
        action->setData(id);
        // run and id are captured by value because the click comes after this call has returned;
        // an empty run makes the click do nothing.
        QObject::connect(action, &QAction::triggered, menu, [run, id] {
            if (run)
                run(id);
        });
        return;
    }
    // A group: its tasks in a submenu of their own.
    QMenu *sub = menu->addMenu(ImgListSmall().Icon(item.image), item.caption);
    sub->setObjectName(item.name);
    sub->menuAction()->setObjectName(item.name);
    sub->menuAction()->setData(id);
    sub->setEnabled(item.enabled);
    for (const TTrayTaskItem &task : item.items)
        addTrayItem(sub, task, run);
}

} // namespace

void SetTasksSubItemsInTray(const TTasksModel &tree, QMenu *submenu, const std::function<void(int taskId)> &run)
{
    // The groups' submenus are children of the menu: clear() alone would keep them.
    const QList<QMenu *> groups = submenu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly);
    submenu->clear();
    qDeleteAll(groups);
    for (const TTrayTaskItem &item : TasksSubItemsInTray(tree))
        addTrayItem(submenu, item, run);
    submenu->setEnabled(!submenu->isEmpty());
}
