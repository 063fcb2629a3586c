#pragma once
#include <QList>
#include <QString>

class TSQLiteConnection;
class TTaskEditor;

// What the window adds to the editor's state for the save.
struct TTaskSaveChoices {
    bool GroupBoxEnabled = false;  // the group box of a task is shown and enabled
    QList<int> TickedFreeTasks;    // a new group: the free tasks ticked to move into it
};

// Writes the editor's row after its pages passed their checks: asks about a
// new row without notices, settles the values the save decides (the delete
// rule of a synchronisation that deletes its sources, the copy threads of a
// new plain copy, the trimmed destinations), writes the row with its long
// texts, the run-state reset, the end of a synchronisation's records and a
// new group's tasks in one transaction, then recomputes the planned runs.
// False when the user declined the question: nothing was written. What a
// statement raises goes up with nothing written; task_id and IsNew change
// only once the row is committed, so a second try writes the row once.
bool SaveEditedTask(TSQLiteConnection *cn, TTaskEditor &ed, const TTaskSaveChoices &choices);

// Whether an existing task's run state (previous file list, previous
// backup, synchronisation count) goes back to the start at the save.
bool NeedResetRunState(const TTaskEditor &ed);
