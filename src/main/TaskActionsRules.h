#pragma once
// Which task commands of the main window are enabled: plain facts of the
// task tree in, enabled states and the move-to-group targets out.
#include <QList>
#include <QString>

class TTasksModel;

enum class TaskNodeKind { None, Task, Group };

// A top-level group a task can be moved to.
struct TMoveTarget {
    int groupId = -1;
    QString name;
    bool operator==(const TMoveTarget &) const = default;
};

struct TTaskActionsFacts {
    TaskNodeKind focused = TaskNodeKind::None;
    bool firstAmongSiblings = false;
    bool lastAmongSiblings = false;
    int parentId = -1;         // of the focused task; -1 at the top level
    bool groupHasTasks = false; // the focused group holds tasks
    bool anyChecked = false;
    QList<TMoveTarget> topGroups; // in tree order
};

struct TTaskActionsState {
    bool run = false;
    bool edit = false;
    bool del = false;
    bool duplicate = false;
    bool scan = false;
    bool enableItem = false;
    bool moveUp = false;
    bool moveDown = false;
    bool excludeFromGroup = false;
    // Only for a focused task are the move-to-group submenus rebuilt from
    // moveTargets; otherwise they keep their items.
    bool rebuildMoveTargets = false;
    QList<TMoveTarget> moveTargets;
    bool moveToGroup = false; // the submenus are enabled
};

TTaskActionsState TaskActionsFor(const TTaskActionsFacts &facts);

// The facts of the tree as it stands (focused node, checks, top-level groups).
TTaskActionsFacts TaskActionsFactsOf(const TTasksModel &tree);
