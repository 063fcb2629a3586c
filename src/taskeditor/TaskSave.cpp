/*
 * Carries out the OK of the task editor. It brings the edited record into its stored form, asks
 * about missing notices, and compares the record with the state loaded earlier to decide which run
 * data must be reset. Those follow-up changes are handed to SaveTaskRecord as a callback, so they
 * commit or fail together with the row. The planned runs are worked out only after the commit, and
 * moving an existing task to another group is left to the caller through the _out members of the
 * editor.
 */
#include "taskeditor/TaskSave.h"
#include "catalogue/stores/Params.h"
#include "catalogue/stores/PlannedRunsStore.h"
#include "catalogue/engine/RunSQLite.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/DriveList.h"
#include "foundation/files/PathText.h"
#include "foundation/files/VolumePaths.h"
#include "foundation/text/Translate.h"
#include "taskeditor/TaskEditor.h"

#include <QStringList>
#include <memory>

namespace {

// "1", also the value when nothing is stored, means ask; any other value skips the question. The
// tick in the box stores "0".
const QString kConfirmNoticeParam = QStringLiteral("ConfirmNotificationNotDefined");

std::unique_ptr<TSQLiteQuery> saveQuery(TSQLiteConnection *cn, const QString &sql)
{
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn, sql, true, qr, true, false);
    return qr;
}

void saveExec(TSQLiteConnection *cn, const QString &sql) { RunSQLite(cn, sql, true, false); }

QString idText(int id) { return QString::number(id); }

// Any notice type of the group set to something.
bool groupHasNotice(TSQLiteConnection *cn, int groupId)
{
    const auto qr = saveQuery(
        cn, QStringLiteral("SELECT EmailNotifyType, ScreenNotifyType, SystemEventNotifyType FROM Tasks WHERE id=")
                + idText(groupId));
    // A group that is not found counts as having no notices, so the question is still asked.
    if (qr->Eof())
        return false;
    for (int i = 0; i < 3; ++i)
        if (qr->Fields(i).AsInteger() != 0)
            return true;
    return false;
}

// A new row without notices: asks whether to go on; false to stop.
bool confirmNoNotice(TSQLiteConnection *cn, const TTaskEditor &ed, const TTaskSaveChoices &choices)
{
    const TTaskRecord &t = ed.Task;
    // Existing rows are never asked about; for a new one, a single notice of any type is enough to
    // go on.
    if (!ed.IsNew || t.EmailNotifyType != ntNone || t.ScreenNotifyType != ntNone || t.SystemEventNotifyType != ntNone)
        return true;
    if (GetParam(kConfirmNoticeParam, QStringLiteral("1")) != QLatin1String("1"))
        return true;
    // A task placed in a group that has notices needs none of its own.
    if (!ed.IsGroup() && choices.GroupBoxEnabled && t.parent_id != kTopLevelParent && groupHasNotice(cn, t.parent_id))
        return true;
    QString input;
    bool dontAsk = false;
    const int answer = CustomBox(Tr(QStringLiteral("[1005]При создании задания вы не настроили уведомления.<br>В случае каких-либо ошибок/предупреждений при выполнении задания, вы не будете оперативно уведомлены о них."))
                                     + QStringLiteral("\r\n\r\n") + Tr(QStringLiteral("[85]Продолжить?")),
                                 QString(), 3, 1, kBoxIconWarning, QString(), input, false,
                                 Tr(QStringLiteral("[1011]Больше не спрашивать")), false, dontAsk);
    // The tick is ignored unless the answer is yes, so someone who stops here is asked again next
    // time.
    if (answer != kBoxResultYes)
        return false;
    if (dontAsk) {
        QString error;
        // Failing to store the choice is only traced: the save goes on, and the question comes
        // back next time.
        SetParam(cn, kConfirmNoticeParam, QStringLiteral("0"), true, error);
        if (!error.isEmpty())
            TraceLog(QStringLiteral("TaskForm.btnOKClick: ") + kConfirmNoticeParam + QStringLiteral(" not saved: ") + error);
    }
    return true;
}

TStoragePath trimmedPlace(TStoragePath p)
{
    p.FullPath = p.TypePath == ckLocal ? DeleteSlesh(p.FullPath) : DeleteSleshNET(p.FullPath);
    return p;
}

// Destinations lose their trailing separators; the last local one of a
// backup task is remembered for the next new task.
void settleDestinations(TSQLiteConnection *cn, TTaskEditor &ed)
{
    TTaskRecord &t = ed.Task;
    if (t.IsSync()) {
        // For synchronisation the edited place is UpdatePath, and it replaces the whole list. An
        // empty path gives an empty list, not a list with one blank entry.
        t.StoragePaths = ed.UpdatePath.FullPath.isEmpty() ? TMassStoragePath{} : TMassStoragePath{trimmedPlace(ed.UpdatePath)};
        return;
    }
    QString lastLocal;
    for (TStoragePath &p : t.StoragePaths) {
        p = trimmedPlace(p);
        // Later entries win: with D:\A, a remote folder and E:\B, the value kept is E:\B. Without
        // a local destination the remembered path stays as it was.
        if (p.TypePath == ckLocal)
            lastLocal = p.FullPath;
    }
    if (!lastLocal.isEmpty()) {
        QString error;
        // Stored at once and outside the transaction of the row, so it remains even if saving the
        // task fails later.
        SetParam(cn, QStringLiteral("LastLocalStoragePath"), lastLocal, true, error);
        if (!error.isEmpty())
            TraceLog(QStringLiteral("TaskForm.btnOKClick: LastLocalStoragePath not saved: ") + error);
    }
}

// A new plain copy runs two local copy threads when it copies over the
// network: the first source, then each local destination is tested, the
// last test deciding.
void presetCopyThreads(TTaskEditor &ed)
{
    // Must run after settleDestinations, which puts the folder of a synchronisation into
    // StoragePaths, and while IsNew is still set. Existing tasks keep the thread count they have.
    TTaskRecord &t = ed.Task;
    // A synchronisation copies plainly too.
    if (!ed.IsNew || (!t.IsSync() && t.DoArchive != akPlainCopy))
        return;
    bool lan = false;
    if (!t.Sources.isEmpty())
        lan = GetIsUsingLAN(t.Sources.first().FullPath);
    for (const TStoragePath &p : t.StoragePaths)
        if (p.TypePath == ckLocal)
            lan = GetIsUsingLAN(p.FullPath);
    // Each local destination overwrites the previous result. A network source with one destination
    // on a local drive ends at 1, while a last destination on the network gives 2. Without local
    // destinations the first source decides.
    t.nMaxLocalCopyThreads = lan ? 2 : 1;
}

// The saved form of a place (trailing separator dropped) for comparisons:
// the stored place may still carry the separator the saved one lost.
QString normalPlace(const TStoragePath &stored)
{
    const TStoragePath p = trimmedPlace(stored);
    return p.TypePath == ckLocal ? VolumeToNormal(p.FullPath) : p.FullPath;
}

// A new group takes the ticked free tasks in their order, unscheduled, and
// the top level closes up.
void moveIntoNewGroup(TSQLiteConnection *cn, int groupId, const QList<int> &ticked)
{
    // The list of ids must not be empty; the caller checks this.
    QStringList ids;
    for (int id : ticked)
        ids << idText(id);
    int position = 0;
    // The order comes from the old places, not from the order of ticking: if id 7 stood at 4 and
    // id 3 at 2, id 3 becomes 1 and id 7 becomes 2.
    const auto moved = saveQuery(cn, QStringLiteral("select id from Tasks where id IN (") + ids.join(QLatin1Char(','))
                                         + QStringLiteral(") ORDER BY sort"));
    // The ids are collected before the first UPDATE, because the updates change the sort values
    // this query is ordered by.
    QList<int> order;
    for (; !moved->Eof(); moved->Next())
        order << moved->Fields(0).AsInteger();
    for (int id : order)
        saveExec(cn, QStringLiteral("UPDATE Tasks SET parent_id=") + idText(groupId) + QStringLiteral(", sort=")
                         + idText(++position) + QStringLiteral(", IsScheduled=0 WHERE id=") + idText(id));
    // Read after the moves, so the tasks that left are no longer in it while the new group is.
    // Places 1, 3 and 5 become 1, 2 and 3.
    const auto top = saveQuery(cn, QStringLiteral("select id from Tasks where parent_id=-1 ORDER BY sort"));
    order.clear();
    for (; !top->Eof(); top->Next())
        order << top->Fields(0).AsInteger();
    position = 0;
    for (int id : order)
        saveExec(cn, QStringLiteral("UPDATE Tasks SET sort=") + idText(++position) + QStringLiteral(" WHERE id=") + idText(id));
}

void detachSyncRecords(TSQLiteConnection *cn, int id)
{
    // The log entries are kept and only lose their link. This has to come before the DELETE,
    // because the subquery finds them through the Backups rows that are about to go.
    saveExec(cn, QStringLiteral("UPDATE Log SET backup_id=NULL WHERE backup_id IN (SELECT id FROM Backups WHERE task_id=")
                     + idText(id) + QStringLiteral(" AND ThisBackupType=4)"));
    saveExec(cn, QStringLiteral("DELETE FROM Backups WHERE task_id=") + idText(id) + QStringLiteral(" AND ThisBackupType=4"));
}

// The planned runs after the commit: of the row itself, and of the
// children of a group whose schedule went off.
void recomputePlannedRuns(TSQLiteConnection *cn, const TTaskEditor &ed, bool wasNew)
{
    const TTaskRecord &t = ed.Task;
    const TTaskLoadSnapshot &loaded = ed.Loaded;
    const QString where = QStringLiteral(" WHERE id=") + idText(t.id);
    bool cleared = false;
    // Old planned runs are dropped when the schedule was edited or an existing task changed its
    // backup type. An unscheduled row needs nothing here, since its TimeTable was set to NULL with
    // the row.
    if (t.IsScheduled && (ed.ScheduleChanged || (!wasNew && !t.IsGroup() && t.BackupType != loaded.BackupType))) {
        saveExec(cn, QStringLiteral("UPDATE Tasks SET TimeTable=NULL") + where);
        cleared = true;
    }
    // A new row counts as unscheduled before, so a first save with a schedule always differs and
    // gets its runs calculated.
    const bool wasScheduled = !wasNew && loaded.IsScheduled;
    const bool wasScheduledSmall = !wasNew && loaded.IsScheduledSmall;
    if (cleared || t.IsScheduled != wasScheduled || t.IsScheduledSmall != wasScheduledSmall)
        CalcTimeTable_IfNeeded(cn, t.id);
    // Children that are disabled or have no schedule of their own are left out.
    if (t.IsGroup() && wasScheduled && !t.IsScheduled) {
        const auto children = saveQuery(cn, QStringLiteral("SELECT id, name FROM Tasks WHERE parent_id=") + idText(t.id)
                                                + QStringLiteral(" AND IsEnabled=1 AND IsScheduled=1 ORDER BY sort"));
        QList<int> ids;
        for (; !children->Eof(); children->Next())
            ids << children->Fields(0).AsInteger();
        for (int id : ids)
            CalcTimeTable_IfNeeded(cn, id);
    }
}

} // namespace

// Tells whether what is stored about earlier runs no longer fits the task. For a synchronisation,
// settleDestinations must have run first, because the destination is taken from StoragePaths and
// not from UpdatePath.
bool NeedResetRunState(const TTaskEditor &ed)
{
    const TTaskRecord &t = ed.Task;
    const TTaskLoadSnapshot &loaded = ed.Loaded;
    if (ed.IsNew || t.IsGroup())
        return false;
    // Only turning NeedCopyNTFS on counts; turning it off leaves the run state alone.
    if (t.BackupType != loaded.BackupType || (!loaded.NeedCopyNTFS && t.NeedCopyNTFS) || ed.SourcePathChanged)
        return true;
    if (!t.IsSync())
        return false;
    if (t.SourceKind != loaded.SourceKind)
        return true;
    // value(0) gives a default place when the list is empty, so a missing destination is compared
    // like any other.
    if (normalPlace(t.StoragePaths.value(0)) != normalPlace(loaded.UpdatePath))
        return true;
    // Only the step from no deletion to some deletion counts: 0 to 1 resets, 1 to 2 or 1 to 0 does
    // not.
    return loaded.SyncDelete == 0 && t.SyncRules.Delete > 0;
}

bool SaveEditedTask(TSQLiteConnection *cn, TTaskEditor &ed, const TTaskSaveChoices &choices)
{
    TTaskRecord &t = ed.Task;
    const QString kind = ed.IsGroup() ? QStringLiteral("group") : QStringLiteral("task");
    TraceLog(QStringLiteral("TaskForm.btnOKClick begin (")
             + (ed.IsNew ? QStringLiteral("IsNew") : QStringLiteral("Edit ") + kind + QStringLiteral("_id=") + idText(ed.task_id))
             + QLatin1Char(')'));
    // A synchronisation that deletes its sources never deletes in its destination as well.
    if (t.IsSync() && t.DeleteSourceFilesSettings.Enabled && t.SyncRules.Delete > 0)
        t.SyncRules.Delete = 0;
    // Stopping here leaves the database and the IsNew state as they were, and the editor can stay
    // open.
    if (!confirmNoNotice(cn, ed, choices))
        return false;

    t.id = ed.IsNew ? 0 : ed.task_id;
    if (ed.IsNew) {
        t.TaskType = ed.TaskType_in;
        t.IsEnabled = true;
        if (ed.IsGroup())
            t.parent_id = kTopLevelParent;
    }
    if (!ed.IsGroup()) {
        // The destinations come first, since both the thread preset and NeedResetRunState work on
        // the settled list.
        settleDestinations(cn, ed);
        presetCopyThreads(ed);
    }

    TTaskSaveOptions options;
    // The sources count as changed when the editor flagged a path change or when their packed text
    // differs from the loaded one, which also catches changes to the other packed source data.
    options.SourceDataChanged =
        !ed.IsNew && !t.IsGroup()
        && (ed.SourcePathChanged || PackSourceData(t.SourceKind, t.Sources, t.SourceAccessParam) != ed.Loaded.SourceDataText);
    options.DestPathLevelChanged = !ed.IsNew && ed.DestPathLevelChanged;
    const bool resetRunState = NeedResetRunState(ed);
    const bool leavesSync = !ed.IsNew && !t.IsGroup() && ed.Loaded.BackupType == bkSync && t.BackupType != bkSync;
    const QList<int> moveIn = ed.IsNew && ed.IsGroup() ? choices.TickedFreeTasks : QList<int>{};
    // The locals are captured by reference, which holds because SaveTaskRecord calls this before
    // it returns. It must not be kept for later use.
    options.InTransaction = [&](TSQLiteConnection *c, int id) {
        // Runs after the statement of the row, so the SyncCount of 1 replaces the value written
        // there for a changed destination level.
        if (resetRunState)
            saveExec(c, QStringLiteral("UPDATE Tasks SET PrevSourceFiles=NULL, PrevSourceHash=NULL, SyncCount=1, "
                                       "PrevBackup_id=NULL WHERE id=")
                            + idText(id));
        if (leavesSync)
            detachSyncRecords(c, id);
        if (!moveIn.isEmpty())
            moveIntoNewGroup(c, id, moveIn);
    };

    // The caller moves an existing task to the group chosen, compared with the one it stood in.
    ed.NeedExcludeFromGroup_out = false;
    ed.NeedMoveToGroup_id_out = kTopLevelParent;
    // The row itself is saved without its new parent, since the UPDATE does not include parent_id;
    // these two outputs are how the caller learns of the move.
    if (!ed.IsNew && !ed.IsGroup() && choices.GroupBoxEnabled && t.parent_id != ed.Loaded.parent_id) {
        if (t.parent_id == kTopLevelParent)
            ed.NeedExcludeFromGroup_out = true;
        else
            ed.NeedMoveToGroup_id_out = t.parent_id;
    }

    // If this throws, IsNew and task_id are still unchanged and another attempt starts from the
    // same state.
    SaveTaskRecord(cn, t, options);
    const bool wasNew = ed.IsNew;
    ed.task_id = t.id;
    // From here on a repeated save updates the row instead of inserting a second one, even if
    // calculating the planned runs fails.
    ed.IsNew = false;

    recomputePlannedRuns(cn, ed, wasNew);
    TraceLog(QStringLiteral("TaskForm.btnOKClick end (task_id=") + idText(ed.task_id) + QLatin1Char(')'));
    return true;
}
