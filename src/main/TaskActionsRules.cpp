/*
 * Turns the state of the task tree into the enabled states of the task commands, in two steps.
 * TaskActionsFactsOf reads checks, top-level groups and focus from the model into plain facts.
 * TaskActionsFor then decides from those facts alone, so the rules can be followed without a tree.
 */
#include "main/TaskActionsRules.h"
#include "mainlists/TaskTree.h"

TTaskActionsState TaskActionsFor(const TTaskActionsFacts &facts)
{
    TTaskActionsState s;
    s.run = facts.anyChecked;
    if (facts.focused == TaskNodeKind::None)
        return s;
    const bool task = facts.focused == TaskNodeKind::Task;
    s.edit = true;
    s.duplicate = true;
    s.enableItem = true;
    // A group must be empty before it can be deleted; a task has no such condition.
    s.del = task || !facts.groupHasTasks;
    s.scan = task;
    s.moveUp = !facts.firstAmongSiblings;
    s.moveDown = !facts.lastAmongSiblings;
    if (task) {
        s.run = true;
        s.excludeFromGroup = facts.parentId != -1;
        s.rebuildMoveTargets = true;
        for (const TMoveTarget &group : facts.topGroups)
            if (group.groupId != facts.parentId)
                s.moveTargets << group;
        s.moveToGroup = !s.moveTargets.isEmpty();
    } else if (facts.groupHasTasks) {
        s.run = true;
    }
    return s;
}

TTaskActionsFacts TaskActionsFactsOf(const TTasksModel &tree)
{
    TTaskActionsFacts facts;
    tree.ForEach([&facts](TVTNode *n) {
        if (n->IsChecked())
            facts.anyChecked = true;
    });
    for (int i = 0; i < tree.TopCount(); ++i) {
        const TTask &t = TTasksModel::TaskNode(tree.Top(i))->task;
        if (t.TaskType == 0)
            facts.topGroups << TMoveTarget{t.id, t.name};
    }
    TTaskNode *node = TTasksModel::TaskNode(tree.FocusedNode());
    // Without a focused node the checks and groups gathered above are still returned, so checked
    // tasks alone can enable run.
    if (!node)
        return facts;
    facts.focused = node->task.TaskType == 0 ? TaskNodeKind::Group : TaskNodeKind::Task;
    const int index = node->Index();
    facts.firstAmongSiblings = index == 0;
    // An only child has index 0 of 1, so it is both first and last and can move neither way.
    facts.lastAmongSiblings = index == node->parent->ChildCount() - 1;
    facts.parentId = node->task.parent_id;
    facts.groupHasTasks = node->ChildCount() > 0;
    return facts;
}
