#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "taskeditor/SourceList.h"
#include "taskeditor/TaskPages.h"
#include "taskeditor/TaskRecord.h"

class TSQLiteConnection;

// What the opening keeps of a stored row for the decisions of the save.
struct TTaskLoadSnapshot {
    int parent_id = kTopLevelParent; // the group the row stood in
    quint8 BackupType = 0;
    int SyncDelete = -1;          // SyncRules' Delete of a synchronisation task, else -1
    bool IsScheduled = false;
    bool IsScheduledSmall = false;
    bool NeedCopyNTFS = false;
    int SourceKind = 0;
    QString SourceDataText;       // the sources as packed at opening
    TStoragePath UpdatePath;      // the synchronisation folder as loaded
};

// A top-level task offered to a new group.
struct TFreeTask {
    int id = 0;
    QString Name;
};

// The state of the task editor without its widgets: the inputs and outputs
// the caller uses, the row's values (Task) as the window's controls show
// them, the source list with its connection kind, the marks the save reads
// and the pages. The window copies Task into its controls after Open and
// back before a page check or the save.
class TTaskEditor {
public:
    // Inputs set by the caller.
    quint8 TaskType_in = tkTask;
    int task_id = 0;
    int group_id_in = kTopLevelParent;
    QString NeedSelectPage_in;
    bool NeedShowBalloon_in = false;
    // Outputs set by the save.
    bool NeedExcludeFromGroup_out = false;
    int NeedMoveToGroup_id_out = kTopLevelParent;

    bool IsNew = true;
    int SourceData_Type = 0;   // 0 none yet, else the ConnectionKind of every source
    QString SourceConnection;  // "@" + id + ";" for remote sources
    bool ScheduleChanged = false;
    bool SourcePathChanged = false;
    bool DestPathLevelChanged = false;
    bool IsFormShown = false;
    QString OldTaskName;
    TStoragePath UpdatePath;   // the destination of a synchronisation task
    QString SourceShadowDisks_st;

    TTaskRecord Task;
    TTaskLoadSnapshot Loaded;
    TSourceList Sources;
    TPageFlow Flow;
    QList<TFreeTask> FreeTasks;     // new group: the top-level tasks it may take
    bool ScheduleLockedByGroup = false; // the task's group runs on its own schedule
    QString ScheduleLockNote;       // the note shown in place of the schedule then

    bool IsGroup() const { return TaskType_in == tkGroup; }

    // Prepares the editor for the inputs: the defaults of a new task or
    // group with its default name, or the stored row. Raises what the
    // reading of the row raises (QKError, EAssertionFailed).
    void Open(TSQLiteConnection *cn);
    // The page to show after Open (EAssertionFailed when none is set).
    QString StartPage() const;

    // The first "Task n" / "Group n" not yet used by a row of the kind.
    static QString DefaultName(TSQLiteConnection *cn, bool group);

    // ---- sources
    // Local objects chosen in the chooser, added in order; the count added.
    // openProperties: exactly one was added and the last chosen is a folder.
    int AddLocalSources(const TMassSourceData &chosen, bool *openProperties = nullptr);
    // Remote objects of one connection chosen in the remote browser.
    int AddRemoteSources(int kind, const QString &connection, const TMassSourceData &chosen,
                         bool *openProperties = nullptr);
    // Adds or replaces the focused object; whether the list changed. What it
    // raises carries the call in its hidden text.
    bool AddEditSourceObject(bool isAdd, const TSourceData &sd, int kind);
    // The focused object as its properties dialog returned it; a remote
    // dialog also gives the connection (empty: unchanged).
    void ApplySourceEdit(const TSourceData &sd, const QString &newConnection = QString());
    // Removes the selected objects; the kind goes back to 0 with the last one.
    bool DeleteSelectedSources();
    // Recomputes the shadow-copy drives of local sources.
    void RefreshShadowDisks();
    QString ShadowCaption() const;
    bool ShadowEnabled() const { return !SourceShadowDisks_st.isEmpty(); }

    // The record the controls show, with the source list put back into it.
    void StoreSources();

private:
    void reset();
    void openNew(TSQLiteConnection *cn);
    void openExisting(TSQLiteConnection *cn);
    void lockScheduleByGroup(TSQLiteConnection *cn);
    void recomputeSyncLevels();
};

// The default notice subject of a new task or group.
QString DefaultNoticeSubject(bool group);
