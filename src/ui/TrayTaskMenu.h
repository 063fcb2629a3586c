#pragma once
#include <functional>

class QMenu;
class TTasksModel;

// Fills the tray's run-task submenu from the tree's top level: an item
// "task" + id per node with the node's name and the id as its data; a
// group's item holds one item per task of the group (disabled when it has
// none). Clicking a task's item runs it through run. The submenu is
// enabled only when it has items.
void SetTasksSubItemsInTray(const TTasksModel &tree, QMenu *submenu, const std::function<void(int taskId)> &run);
