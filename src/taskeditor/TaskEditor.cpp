/*
 * Holds the working state of one task or group while it is edited. Open resets everything but the
 * caller's inputs, then fills Task from defaults or from the stored row, with Loaded keeping the
 * row's first values. Source changes go through the Sources list, while SourceData_Type and
 * SourceConnection describe the whole list at once. After such changes the shadow disks and, for a
 * new synchronisation, the destination levels are worked out again. StoreSources finally copies
 * the list, its kind and its connection back into Task.
 */
#include "taskeditor/TaskEditor.h"

#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/PathText.h"
#include "foundation/stored/DestPaths.h"
#include "foundation/stored/ExcludedObjects.h"
#include "foundation/stored/FilterDisplay.h"
#include "foundation/stored/QuotaText.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"

#include <QSet>

namespace {

std::unique_ptr<TSQLiteQuery> editorQuery(TSQLiteConnection *cn, const QString &sql)
{
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn, sql, true, qr, true, false);
    return qr;
}

bool isFolderKind(quint8 type) { return type == otFolder || type == otFolderLink; }

// A new task keeps the last ten full copies, deleting older ones automatically.
QString defaultQuotaText()
{
    TQuotaFullBackups q;
    q.DeleteOldBackups = true;
    q.Alg = 3;
    // Of the limits, this switches on the count; the period and size just receive starting
    // numbers.
    q.IsQuotaCount = true;
    q.QuotaCount = 10;
    q.QuotaPeriod = 30;
    q.QuotaSize = 2;
    return PackQuotaFullBackups(q);
}

} // namespace

QString DefaultNoticeSubject(bool group)
{
    QString subject = QStringLiteral("Varnok Backup ([CompName]): [TaskName] -[Result]");
    if (group)
        subject.replace(QLatin1String("[TaskName]"), QLatin1String("[GroupName]"));
    return subject;
}

QString TTaskEditor::DefaultName(TSQLiteConnection *cn, bool group)
{
    // Groups are the rows of TaskType 0 and tasks all others, so a group and a task do not compete
    // for the same number.
    const auto qr = editorQuery(cn, group ? QStringLiteral("SELECT name FROM Tasks WHERE TaskType=0 ORDER BY sort")
                                          : QStringLiteral("SELECT name FROM Tasks WHERE TaskType<>0 ORDER BY sort"));
    QSet<QString> used;
    for (; !qr->Eof(); qr->Next())
        used.insert(qr->Fields(0).AsString());
    const QString pattern = group ? Tr(QStringLiteral("[978]Группа заданий %d")) : Tr(QStringLiteral("[383]Задание%d"));
    // Takes the first gap: with the names for 1 and 3 in use, the one for 2 is returned. The
    // comparison is exact, so a name differing in case does not block a number.
    for (int n = 1;; ++n) {
        const QString name = Format(pattern, n);
        if (!used.contains(name))
            return name;
    }
}

void TTaskEditor::reset()
{
    IsFormShown = false;
    // A task_id of 0 means a new row. The inputs are left as the caller set them, since the rest
    // of Open depends on them.
    IsNew = task_id == 0;
    NeedExcludeFromGroup_out = false;
    NeedMoveToGroup_id_out = kTopLevelParent;
    ScheduleChanged = SourcePathChanged = DestPathLevelChanged = false;
    SourceData_Type = 0;
    SourceConnection.clear();
    OldTaskName.clear();
    UpdatePath = TStoragePath{};
    SourceShadowDisks_st.clear();
    Task = TTaskRecord{};
    Loaded = TTaskLoadSnapshot{};
    Sources.SetObjects({});
    FreeTasks.clear();
    ScheduleLockedByGroup = false;
    ScheduleLockNote.clear();
}

void TTaskEditor::Open(TSQLiteConnection *cn)
{
    reset();
    const QString kind = IsGroup() ? QStringLiteral("group") : QStringLiteral("task");
    TraceLog(QStringLiteral("TaskForm.FormShow begin (")
             + (IsNew ? QStringLiteral("IsNew") : QStringLiteral("Edit ") + kind + QStringLiteral("_id=") + QString::number(task_id))
             + QLatin1Char(')'));
    // Must follow reset, which sets the IsNew that decides the pages.
    Flow = TPageFlow(TaggedTaskPages(IsGroup(), IsNew));
    if (IsNew)
        openNew(cn);
    else
        openExisting(cn);
    // Runs after the sources and their kind are loaded, because both decide the result.
    if (!IsGroup())
        RefreshShadowDisks();
    // A page asked for by the caller wins; the default is put into the same field because
    // StartPage reads it there.
    if (NeedSelectPage_in.isEmpty())
        NeedSelectPage_in = DefaultStartPage(IsGroup(), IsNew);
    // Reached only when loading succeeded; an exception on the way leaves the flag false.
    IsFormShown = true;
    TraceLog(QStringLiteral("TaskForm.FormShow - end"));
}

QString TTaskEditor::StartPage() const
{
    if (NeedSelectPage_in.isEmpty())
        throw EAssertionFailed(QStringLiteral("TaskFrm: NeedSelectPage_in is not defined."));
    return NeedSelectPage_in;
}

void TTaskEditor::openNew(TSQLiteConnection *cn)
{
    Task.TaskType = TaskType_in;
    Task.name = DefaultName(cn, IsGroup());
    Task.Subject = DefaultNoticeSubject(IsGroup());
    if (IsGroup()) {
        // Offers just the tasks standing at the top level, so tasks already in a group are not
        // listed.
        const auto qr = editorQuery(cn, QStringLiteral("SELECT id,name FROM Tasks WHERE TaskType=1 AND parent_id=-1 ORDER BY sort"));
        for (; !qr->Eof(); qr->Next())
            FreeTasks << TFreeTask{qr->Fields(0).AsInteger(), qr->Fields(1).AsString()};
        // The remaining defaults concern sources, copies and archives, which are set for tasks
        // alone.
        return;
    }
    Task.parent_id = group_id_in;
    Task.BackupType = 0; // full copies preselected, but neither copies nor synchronisation chosen
    Task.DoArchive = akZip;
    Task.QuotaFullBackups = defaultQuotaText();
}

void TTaskEditor::openExisting(TSQLiteConnection *cn)
{
    Task = LoadTaskRecord(cn, task_id);
    // Pages and later branches follow TaskType_in, so a row of the other kind must stop the
    // opening here.
    if (Task.TaskType != TaskType_in)
        throw EAssertionFailed(QStringLiteral("TaskFrm: row %1 is not of the kind asked for").arg(task_id));
    TraceLog((IsGroup() ? QStringLiteral("group") : QStringLiteral("task")) + QStringLiteral(" name: \"") + Task.name
             + QLatin1Char('"'));
    OldTaskName = Task.name;
    // Changes the text in Task alone; nothing is written to the database here.
    if (IsGroup())
        Task.Subject.replace(QLatin1String("[TaskName]"), QLatin1String("[GroupName]"));
    // The snapshot must be taken before lockScheduleByGroup, which may clear Task.IsScheduled;
    // Loaded keeps the row's own value.
    Loaded.parent_id = Task.parent_id;
    Loaded.BackupType = Task.BackupType;
    Loaded.IsScheduled = Task.IsScheduled;
    Loaded.IsScheduledSmall = Task.IsScheduledSmall;
    if (IsGroup())
        return;
    Loaded.NeedCopyNTFS = Task.NeedCopyNTFS;
    Loaded.SourceKind = Task.SourceKind;
    // Packed from Task.Sources, so it keeps the order as loaded and not the one that Sort gives
    // the list below.
    Loaded.SourceDataText = PackSourceData(Task.SourceKind, Task.Sources, Task.SourceAccessParam);
    SourceData_Type = Task.SourceKind;
    SourceConnection = Task.SourceAccessParam;
    Sources.SetObjects(Task.Sources);
    Sources.Sort();
    if (Task.IsSync()) {
        Loaded.SyncDelete = Task.SyncRules.Delete;
        // An empty path list yields a default path here instead of an out-of-range access.
        UpdatePath = Task.StoragePaths.value(0);
        Loaded.UpdatePath = UpdatePath;
    }
    lockScheduleByGroup(cn);
}

void TTaskEditor::lockScheduleByGroup(TSQLiteConnection *cn)
{
    if (Task.parent_id == kTopLevelParent)
        return;
    const auto qr = editorQuery(cn, QStringLiteral("SELECT IsScheduled, name FROM Tasks WHERE id=") + QString::number(Task.parent_id));
    // A group row that is missing, or whose flag is not "1", leaves the task's own schedule in
    // force.
    if (qr->RecordCount() != 1 || qr->Fields(0).AsString() != QLatin1String("1"))
        return;
    Task.IsScheduled = false;
    ScheduleLockedByGroup = true;
    ScheduleLockNote = Format(Tr(QStringLiteral("[172]Задание \"%s\" содержится в группе \"%s\", а у группы задано расписание.<br>Запуск")),
                              Task.name, qr->Fields(1).AsString());
}

bool TTaskEditor::AddEditSourceObject(bool isAdd, const TSourceData &sd, int kind)
{
    try {
        // The answer of Add is passed on, and the callers count only the objects for which it is
        // true.
        if (isAdd)
            return Sources.Add(sd, kind);
        Sources.ReplaceFocused(sd);
        return true;
    } catch (...) {
        SetHiddenText(QStringLiteral("AddEditSourceObject, IsAdd=") + (isAdd ? QStringLiteral("true") : QStringLiteral("false"))
                      + QStringLiteral(", SourceData_Type=") + QString::number(kind));
        // The bare throw passes on the same exception with its type intact, after the call's
        // details were noted.
        throw;
    }
}

void TTaskEditor::recomputeSyncLevels()
{
    // A stored task keeps its levels; for it, ApplySourceEdit marks a changed level in
    // DestPathLevelChanged.
    if (!IsNew || !Task.IsSync())
        return;
    // Works on a copy of the whole list, then writes each object back under the index it was read
    // from.
    TMassSourceData objects = Sources.Objects();
    SetDestPathLevel_forSync(objects);
    for (int i = 0; i < objects.size(); ++i)
        Sources.Update(i, objects.at(i));
}

int TTaskEditor::AddLocalSources(const TMassSourceData &chosen, bool *openProperties)
{
    int added = 0;
    const QString excludedAttr = GetParam(QStringLiteral("OfferExcludedAttr"), QString());
    for (TSourceData sd : chosen) {
        sd.DestPathLevel = sd.ObjectType == otFolder ? 1 : 0;
        sd.FF.ExcludedAttr = excludedAttr;
        sd.FF.IsEmptyFoldersEnabled = true;
        if (AddEditSourceObject(true, sd, ckLocal))
            ++added;
        // A copy is completed and then put back with ReplaceFocused, so the list does not see a
        // half-made record.
        TSourceData focused = *Sources.FocusedObject();
        if (isFolderKind(focused.ObjectType))
            AddIntellectExcludedObjects(AddSlesh(focused.FullPath), focused.FF.ExcludedObjects);
        const TFileFilters &f = focused.FF;
        // The display text is derived from the filters, so it is rebuilt after the excluded
        // objects were added.
        focused.FF_st = GetFF_st(f.Masks, f.ExcludedObjects, f.ExcludedAttr, f.Size, f.Date);
        Sources.ReplaceFocused(focused);
    }
    // When nothing was added, the kind and connection of the list stay as they were.
    if (added > 0) {
        SourceData_Type = ckLocal;
        SourceConnection.clear();
    }
    Sources.Sort();
    // Needs the kind set above, as any kind but ckLocal gives an empty disk text.
    RefreshShadowDisks();
    recomputeSyncLevels();
    if (openProperties)
        *openProperties = added == 1 && !chosen.isEmpty() && chosen.last().ObjectType == otFolder;
    return added;
}

int TTaskEditor::AddRemoteSources(int kind, const QString &connection, const TMassSourceData &chosen, bool *openProperties)
{
    SourceConnection = connection;
    // The first remote choice fixes the kind. Link following is switched on at that moment only,
    // so a later addition does not undo the user's own setting.
    if (SourceData_Type == 0) {
        SourceData_Type = kind;
        if (IsNew && (kind == ckFTP || kind == ckSFTP))
            Task.NeedFollowSymLink = true;
    }
    int added = 0;
    for (TSourceData sd : chosen) {
        sd.DestPathLevel = isFolderKind(sd.ObjectType) ? 1 : 0;
        sd.FF.IsEmptyFoldersEnabled = true;
        if (AddEditSourceObject(true, sd, kind))
            ++added;
    }
    if (added > 0)
        Task.IsArchBitControl = false; // remote changes are found by modification date
    Sources.Sort();
    recomputeSyncLevels();
    // An added count of 1 proves that chosen is not empty, so last() is allowed.
    if (openProperties)
        *openProperties = added == 1 && isFolderKind(chosen.last().ObjectType);
    return added;
}

void TTaskEditor::ApplySourceEdit(const TSourceData &sd, const QString &newConnection)
{
    const TSourceData *before = Sources.FocusedObject();
    if (!before)
        throw EAssertionFailed(QStringLiteral("TaskFrm: no focused source object to change"));
    // Relies on the remote kinds being numbered from ckFTP upwards.
    const bool remote = SourceData_Type >= ckFTP;
    // The comparison must come before the replacement below, while the old record can still be
    // read. The marks are only raised here, so a second edit that restores the old path does not
    // clear them.
    if (!IsNew && Task.IsSync()) {
        if (before->DestPathLevel != sd.DestPathLevel)
            DestPathLevelChanged = true;
        if (GetPathChanged(remote, before->FullPath, sd.FullPath))
            SourcePathChanged = true;
    }
    AddEditSourceObject(false, sd, SourceData_Type);
    if (remote && !newConnection.isEmpty())
        SourceConnection = newConnection;
    Sources.Sort();
    if (SourceData_Type == ckLocal)
        RefreshShadowDisks();
}

bool TTaskEditor::DeleteSelectedSources()
{
    if (Sources.SelectedCount() == 0)
        return false;
    // Any answer but yes leaves the list untouched and reports false.
    if (QuestBox(Tr(QStringLiteral("[921]Удалить выбранные объекты из списка?")), Tr(QStringLiteral("[23]Удалить")))
        != kBoxResultYes)
        return false;
    Sources.DeleteSelected();
    // With the kind back at 0, the next remote objects can set a new one in AddRemoteSources.
    if (Sources.IsEmpty()) {
        SourceData_Type = 0;
        SourceConnection.clear();
    }
    RefreshShadowDisks();
    recomputeSyncLevels();
    Sources.Sort();
    return true;
}

void TTaskEditor::RefreshShadowDisks()
{
    SourceShadowDisks_st = SourceData_Type == ckLocal ? FindShadowDisks(Sources.Objects()) : QString();
}

QString TTaskEditor::ShadowCaption() const
{
    // Drive C stands in when no disk was found, so the sentence stays whole; ShadowEnabled is
    // false in that case.
    return Format(Tr(QStringLiteral("[542]Копировать файлы диска %s из снимка тома (теневой копии).")),
                  SourceShadowDisks_st.isEmpty() ? QStringLiteral("C") : SourceShadowDisks_st);
}

void TTaskEditor::StoreSources()
{
    Task.Sources = Sources.Objects();
    Task.SourceKind = SourceData_Type;
    // Local or empty lists store no connection, even if one is still held in SourceConnection.
    Task.SourceAccessParam = SourceData_Type >= ckFTP ? SourceConnection : QString();
}
