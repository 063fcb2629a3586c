#pragma once
#include <QList>
#include <QString>

#include "foundation/stored/Records.h"

// The main window and its lists as the task commands (mainlists/TaskOperations.h) see them.

// One row of the backups list, depth first: a top row stands for the
// backup's first destination, each child row for the next ones.
struct TBackupListRow {
    TBackup backup;
    int placeIndex = 0;
    bool checked = false;
    bool focused = false;
};

// What the commands need of the main window and its lists.
class ITaskOpsWindow {
public:
    virtual ~ITaskOpsWindow() = default;

    // Task tree.
    virtual QList<TTask> CheckedNodes() const = 0; // in tree order
    virtual void SetNodeChecked(int id, bool checked) = 0;
    virtual void UncheckAll() = 0;
    // The focused node; false when none.
    virtual bool FocusedNode(TTask &task) const = 0;
    virtual void SetNodeEnabled(int id, bool enabled) = 0;
    virtual void SetEnableItemsChecked(bool checked) = 0;
    virtual bool RunButtonShowsCancel() const = 0;
    // Focuses and selects the node (runs the focus-changed handler); false
    // when it is not in the tree.
    virtual bool FocusNode(int id) = 0;
    // The node to focus when this one goes: next sibling, previous sibling
    // or parent group; -1 when none.
    virtual int NodeAfterRemoval(int id) const = 0;
    virtual void RemoveNode(int id) = 0;
    // Re-reads the task query, rebuilds the tree and the tray's submenu.
    virtual void RebuildTree() = 0;
    // Writes the tree's order to the catalogue.
    virtual void SavePositions() = 0;
    virtual void HideLowerPages() = 0;
    // The main window's task editor on the node (page empty: its default).
    virtual void OpenTaskEditor(int id, const QString &page, bool syncCopyReminder) = 0;

    // Backups list of the focused task.
    virtual QList<TBackupListRow> BackupRows() const = 0;
    virtual void SetBackupChecked(int index, bool checked) = 0;
    // Checks the full and synchronisation rows with the copies that follow them.
    virtual void CheckAllBackups() = 0;
    virtual void SetBackupTreeLines() = 0;

    // Run log.
    virtual void ShowLogTab() = 0;
    virtual int LogRowCount() const = 0;
    virtual void FocusLastLogRow() = 0;

    // Queue window.
    virtual bool QueueWindowExists() const = 0;
    virtual bool QueueWindowVisible() const = 0;

    // Progress alert.
    virtual bool AlertShowing() const = 0;
    virtual void ShowAlert(int seconds) = 0;
};
