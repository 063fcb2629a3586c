/*
 * Converts one row of Tasks to a TTaskRecord and back. Loading goes through TRowReader: the
 * columns common to tasks and groups come first, because the type read there decides whether the
 * task columns follow. Saving works in two parts, a single INSERT or UPDATE built from a list of
 * column and SQL value pairs, and then the long texts, which are written column by column in the
 * same transaction. An id of 0 marks a record that has no row yet and selects the INSERT form
 * throughout.
 */
#include "taskeditor/TaskRecord.h"

#include "catalogue/engine/BlobText.h"
#include "catalogue/stores/ColumnLists.h"
#include "catalogue/engine/RunSQLite.h"
#include "foundation/stored/ColumnErrors.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/NumberUtils.h"
#include "foundation/text/QKError.h"
#include "foundation/text/StrUtils.h"

namespace {

using TFields = QList<QPair<QString, QString>>;

// These helpers return finished SQL text, which statement() joins in without any quoting of its
// own. Typed text therefore has to go through sqlText or sqlTextOrNull before it reaches AddField.
QString sqlFlag(bool b) { return LBoolToStr(b); }
QString sqlInt(qint64 n) { return QString::number(n); }
QString sqlText(const QString &s) { return InQuote(s); }
// Differs from sqlText only for an empty string, which becomes NULL here and a quoted empty text
// there.
QString sqlTextOrNull(const QString &s) { return s.isEmpty() ? QStringLiteral("NULL") : InQuote(s); }
// A typed text as its box holds it (at most max characters), trimmed.
QString boxText(const QString &s, int max) { return s.left(max).trimmed(); }

// The long texts of a row, written after its statement.
struct TLongText {
    QString column;
    QString text;
};

// A group yields RaspisCode alone. A task adds its three task texts, and a differential or
// incremental one RaspisCodeSmall as well. For other types RaspisCodeSmall is left out, so an
// existing row keeps whatever that column held.
QList<TLongText> longTexts(const TTaskRecord &t)
{
    QList<TLongText> texts;
    if (!t.IsGroup()) {
        const QString sources = PackSourceData(t.SourceKind, t.Sources, t.SourceAccessParam);
        QString storagePaths;
        PackStoragePaths(t.StoragePaths, -1, storagePaths);
        // Always written: an empty list stores NULL, so no stale text stays behind.
        texts << TLongText{QStringLiteral("SourceData"), sources}
              << TLongText{QStringLiteral("StoragePaths"), storagePaths}
              << TLongText{QStringLiteral("ArchiveSettings"), PackArchiveSettings(t.DoArchive, t.ArchiveSettings)};
    }
    texts << TLongText{QStringLiteral("RaspisCode"), PackScheduleCode(t.RaspisCode, true)};
    if (t.HasSmallCopies())
        texts << TLongText{QStringLiteral("RaspisCodeSmall"), PackScheduleCode(t.RaspisCodeSmall, false)};
    return texts;
}

// The place after the last sibling: with sort values 1, 2 and 5 under the parent the result is 6,
// so gaps are not filled. The aggregate gives one row even when there are no siblings; its value
// is then NULL and the first place is 1.
int nextSort(TSQLiteConnection *cn, int parentId)
{
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn, QStringLiteral("select max(sort) As max_sort FROM Tasks where parent_id=") + sqlInt(parentId), true,
              qr, true, false);
    const TSQLiteField max = qr->FieldByName(QStringLiteral("max_sort"));
    return max.IsNull() ? 1 : max.AsInteger() + 1;
}

// Reading one row: NULL columns give the defaults of the record.
class TRowReader {
public:
    // Keeps only a reference, so the query must outlive the reader.
    explicit TRowReader(const TSQLiteQuery &qr) : qr_(qr) {}
    bool isNull(const char *column) const { return field(column).IsNull(); }
    QString text(const char *column) const { return field(column).AsString(); }
    // The default stands in for NULL only; a stored 0 is returned as 0. The caller picks the
    // default, and it may differ from the one a new record has: DoArchive falls back to
    // akPlainCopy here, while a new record starts with akZip.
    int number(const char *column, int defaultValue) const
    {
        const TSQLiteField f = field(column);
        return f.IsNull() ? defaultValue : f.AsInteger();
    }
    quint8 byte(const char *column, quint8 defaultValue) const
    {
        const TSQLiteField f = field(column);
        return f.IsNull() ? defaultValue : f.AsByte();
    }
    // The stored text of a column read by parse; what it raises names the
    // task and the column.
    template <typename Parse>
    auto parsed(const TTaskRecord &t, const char *column, Parse parse) const
    {
        // The id and name are taken from the record at the time of the call, so both must be
        // filled in before the first parsed column. The parser may also return nothing and store
        // its results itself, as the ones for SourceData and StoragePaths do.
        const QString value = text(column);
        return ReadTaskColumn(t.id, t.name, column, [&] { return parse(value); });
    }
    bool flag(const char *column, bool defaultValue) const
    {
        const TSQLiteField f = field(column);
        return f.IsNull() ? defaultValue : IsFieldTrue(f.Value());
    }

private:
    TSQLiteField field(const char *column) const { return qr_.FieldByName(QLatin1String(column)); }
    const TSQLiteQuery &qr_;
};

// Reads what tasks and groups share. It must run before readTaskColumns, since it supplies the
// TaskType that LoadTaskRecord tests and the name that parse errors carry.
void readGroupColumns(const TRowReader &r, TTaskRecord &t)
{
    t.parent_id = r.number("parent_id", kTopLevelParent);
    t.sort = r.number("sort", 0);
    t.TaskType = r.byte("TaskType", tkTask);
    // NULL counts as disabled here, although a new record starts enabled.
    t.IsEnabled = r.flag("IsEnabled", false);
    t.IsScheduled = r.flag("IsScheduled", false);
    t.name = r.text("name"); // first: the errors of the texts below name the task
    t.RaspisCode = r.parsed(t, "RaspisCode", ParseScheduleCode);
    t.EmailNotifyType = r.number("EmailNotifyType", ntNone);
    t.Subject = r.text("Subject");
    t.EmailNotifyConnection = r.text("EmailNotifyConnection");
    t.isDetailedReport = r.flag("isDetailedReport", false);
    // Recipients are loaded only while their report is on. With the report off the member stays
    // empty even if the column still holds a list, because TaskRowFields does not overwrite that
    // column either.
    if (t.isDetailedReport)
        t.DetailedRecipients = r.text("DetailedRecipients");
    t.isShortReport = r.flag("isShortReport", false);
    if (t.isShortReport)
        t.ShortRecipients = r.text("ShortRecipients");
    t.ScreenNotifyType = r.number("ScreenNotifyType", ntNone);
    t.SystemEventNotifyType = r.number("SystemEventNotifyType", ntNone);
}

// The order of reading matters: BackupType decides which columns apply, DoArchive is needed to
// parse ArchiveSettings, and SourceData sets the SourceKind that NeedCopyNTFS depends on.
void readTaskColumns(const TRowReader &r, TTaskRecord &t)
{
    t.comment = r.text("comment");
    t.BackupType = r.byte("BackupType", 0);
    // For the other types these members keep the defaults of a new record, whatever the row still
    // holds from an earlier type.
    if (t.HasSmallCopies()) {
        t.IsScheduledSmall = r.flag("IsScheduledSmall", false);
        t.RaspisCodeSmall = r.parsed(t, "RaspisCodeSmall", ParseScheduleCode);
        t.QuotaSmall = r.number("QuotaSmall", t.QuotaSmall);
        t.DeleteSmallBackupsAfterFull = r.flag("DeleteSmallBackupsAfterFull", t.DeleteSmallBackupsAfterFull);
    }
    if (t.BackupType == bkFull)
        t.AlwaysCreateFull = r.flag("AlwaysCreateFull", false);
    if (!t.IsSync() && !r.isNull("QuotaFullBackups"))
        t.QuotaFullBackups = r.text("QuotaFullBackups");
    // One stored text fills three members: the access parameter, the source list and the kind of
    // source.
    r.parsed(t, "SourceData", [&](const QString &text) {
        ParseSourceData(text, t.SourceAccessParam, t.Sources, t.SourceKind);
    });
    t.SourceShadowDisks = r.text("SourceShadowDisks");
    t.NeedFollowSymLink = r.flag("NeedFollowSymLink", false);
    t.DeleteSourceFilesSettings = ParseDeleteSourceFilesSettings(r.text("DeleteSourceFilesSettings"));
    t.DoArchive = r.byte("DoArchive", akPlainCopy);
    // The same text is read according to the archive kind, so DoArchive must already hold the
    // value of this row.
    t.ArchiveSettings =
        r.parsed(t, "ArchiveSettings", [&](const QString &text) { return ParseArchiveSettings(t.DoArchive, text); });
    r.parsed(t, "StoragePaths", [&](const QString &text) { ParseStoragePaths(text, t.StoragePaths); });
    if (t.IsSync()) {
        // A synchronisation cannot be edited without its rules, so an empty text stops the load
        // instead of falling back to default rules.
        if (r.text("SyncRules").isEmpty())
            throw EAssertionFailed(QStringLiteral("TaskFrm: SyncRules is empty for a synchronisation task"));
        t.SyncRules = r.parsed(t, "SyncRules", ParseSyncRules);
    }
    t.SyncCount = r.number("SyncCount", t.SyncCount);
    t.TemplateNaming = r.text("TemplateNaming");
    t.AppendToTemplateNaming = r.text("AppendToTemplateNaming");
    t.IsArchToTempFirst = r.flag("IsArchToTempFirst", false);
    // NULL leaves the optional without a value, which means no warning. Reading it through a
    // default of 0 would turn that into a limit of 0, and the next save would store it.
    if (!r.isNull("DiskSpaceWarning"))
        t.DiskSpaceWarning = r.number("DiskSpaceWarning", 0);
    t.Cond = r.parsed(t, "Cond", ParseCond);
    t.ExecuteCommand_1 = ParseExecuteCommand(r.text("ExecuteCommand_1"));
    t.ExecuteCommand_2 = ParseExecuteCommand(r.text("ExecuteCommand_2"));
    t.EncryptedFilesAction = r.number("EncryptedFilesAction", efErrorAndCancel);
    t.ArchiveExt = r.text("ArchiveExt");
    t.nMaxLocalCopyThreads = r.number("nMaxLocalCopyThreads", t.nMaxLocalCopyThreads);
    t.nMaxFTPCopyThreads = r.number("nMaxFTPCopyThreads", t.nMaxFTPCopyThreads);
    t.ActionAfterTask = r.text("ActionAfterTask");
    t.IsArchBitControl = r.flag("IsArchBitControl", false);
    t.ReplaceBackupIfExists = r.flag("ReplaceBackupIfExists", t.ReplaceBackupIfExists);
    t.NeedCheckPrevBackupOnDisk = r.flag("NeedCheckPrevBackupOnDisk", t.NeedCheckPrevBackupOnDisk);
    // The condition is read only together with a stored pause. A NULL pause leaves both at their
    // defaults, 0 seconds and pcAlways.
    if (!r.isNull("PauseAfterTask")) {
        t.PauseAfterTask = r.number("PauseAfterTask", 0);
        t.PauseAfterTask_Condition = r.number("PauseAfterTask_Condition", pcAlways);
    }
    t.StopGroupIfError = r.flag("StopGroupIfError", false);
    t.NeedCheckFreeDiskSpace = r.flag("NeedCheckFreeDiskSpace", t.NeedCheckFreeDiskSpace);
    // Forced off for sources that are not local, even if the column says otherwise.
    t.NeedCopyNTFS = t.SourceKind == ckLocal && r.flag("NeedCopyNTFS", false);
}

// Adds the columns that only tasks have. A column that does not belong to the current backup type
// is mostly left out, so an UPDATE leaves its old value in the row; a few, such as
// quotafullbackups, are set to NULL instead.
void addTaskFields(TFields &f, const TTaskRecord &t, const TTaskSaveOptions &options)
{
    const bool isNew = t.id == 0;
    const int type = t.BackupType;
    // True for types 1 to 3. Type 0, no type chosen yet, falls outside, so the naming template and
    // the temporary archive flag are not written for it.
    const bool copies = type >= bkFull && type <= bkIncremental;
    // The columns are assembled before SaveTaskRecord opens its transaction, so this refusal
    // leaves the row untouched.
    if (t.DeleteSourceFilesSettings.Enabled && t.HasSmallCopies())
        throw EAssertionFailed(QStringLiteral("TaskFrm: source files deleted by a differential or incremental task"));

    AddField(f, QStringLiteral("comment"), sqlText(boxText(t.comment, kMaxCommentLength)));
    AddField(f, QStringLiteral("needfollowsymlink"), sqlFlag(t.NeedFollowSymLink));
    AddField(f, QStringLiteral("deletesourcefilessettings"),
                   sqlText(PackDeleteSourceFilesSettings(t.DeleteSourceFilesSettings)));
    AddField(f, QStringLiteral("sourceshadowdisks"), sqlText(t.SourceShadowDisks));
    // The counters and sizes start at zero with the row. Later saves leave the backup counts and
    // the backup size alone; only the source size goes back to '0', and only when the sources
    // changed.
    if (isNew) {
        AddField(f, QStringLiteral("backupscountfull"), sqlInt(0));
        AddField(f, QStringLiteral("backupscountsmall"), sqlInt(0));
        AddField(f, QStringLiteral("sourcedatasize"), sqlText(QStringLiteral("0")));
        AddField(f, QStringLiteral("backupssize"), sqlText(QStringLiteral("0")));
    } else if (options.SourceDataChanged) {
        AddField(f, QStringLiteral("sourcedatasize"), sqlText(QStringLiteral("0")));
    }
    AddField(f, QStringLiteral("backuptype"), sqlInt(type));
    if (type == bkFull)
        AddField(f, QStringLiteral("alwayscreatefull"), sqlFlag(t.AlwaysCreateFull));
    if (t.HasSmallCopies()) {
        AddField(f, QStringLiteral("quotasmall"), sqlInt(t.QuotaSmall));
        AddField(f, QStringLiteral("deletesmallbackupsafterfull"), sqlFlag(t.DeleteSmallBackupsAfterFull));
    }
    AddField(f, QStringLiteral("doarchive"), sqlInt(t.DoArchive));
    // Cleared by the statement and then filled again from longTexts within the same transaction,
    // so readers of the committed row see the packed settings.
    AddField(f, QStringLiteral("archivesettings"), QStringLiteral("NULL"));
    // A new synchronisation starts at 1. An existing one is set to its maximum when the
    // destination level changed, so with SyncCountMax 10 the row gets 10; otherwise the stored
    // count is not touched. A callback in TTaskSaveOptions runs later and can still replace this
    // value.
    if (t.IsSync() && (isNew || options.DestPathLevelChanged))
        AddField(f, QStringLiteral("synccount"), sqlInt(isNew ? 1 : t.SyncRules.SyncCountMax));
    if (copies)
        AddField(f, QStringLiteral("templatenaming"), sqlText(boxText(t.TemplateNaming, kMaxTemplateNamingLength)));
    if (t.HasSmallCopies())
        AddField(f, QStringLiteral("appendtotemplatenaming"), sqlText(t.AppendToTemplateNaming));
    if (copies)
        AddField(f, QStringLiteral("isarchtotempfirst"), sqlFlag(t.IsArchToTempFirst));
    AddField(f, QStringLiteral("quotafullbackups"),
                   t.IsSync() ? QStringLiteral("NULL") : sqlTextOrNull(t.QuotaFullBackups));
    AddField(f, QStringLiteral("diskspacewarning"),
                   t.DiskSpaceWarning ? sqlInt(*t.DiskSpaceWarning) : QStringLiteral("NULL"));
    if (t.IsSync())
        AddField(f, QStringLiteral("syncrules"), sqlText(PackSyncRules(t.SyncRules)));
    AddField(f, QStringLiteral("cond"), sqlText(PackCond(t.Cond)));
    AddField(f, QStringLiteral("executecommand_1"), sqlText(PackExecuteCommandBefore(t.ExecuteCommand_1)));
    AddField(f, QStringLiteral("executecommand_2"), sqlText(PackExecuteCommandAfter(t.ExecuteCommand_2)));
    AddField(f, QStringLiteral("encryptedfilesaction"), sqlInt(t.EncryptedFilesAction));
    // Cut to the limit but not trimmed, unlike the texts that go through boxText.
    AddField(f, QStringLiteral("archiveext"), sqlTextOrNull(t.ArchiveExt.left(kMaxArchiveExtLength)));
    AddField(f, QStringLiteral("nmaxlocalcopythreads"), sqlInt(t.nMaxLocalCopyThreads));
    AddField(f, QStringLiteral("nmaxftpcopythreads"), sqlInt(t.nMaxFTPCopyThreads));
    AddField(f, QStringLiteral("actionaftertask"), sqlTextOrNull(t.ActionAfterTask));
    AddField(f, QStringLiteral("isarchbitcontrol"), sqlFlag(t.IsArchBitControl));
    AddField(f, QStringLiteral("replacebackupifexists"), sqlFlag(t.ReplaceBackupIfExists));
    AddField(f, QStringLiteral("needcheckprevbackupondisk"), sqlFlag(t.NeedCheckPrevBackupOnDisk));
    AddField(f, QStringLiteral("pauseaftertask"), sqlInt(t.PauseAfterTask));
    AddField(f, QStringLiteral("pauseaftertask_condition"), sqlInt(t.PauseAfterTask_Condition));
    if (t.parent_id != kTopLevelParent) // the box is enabled only while a group is chosen
        AddField(f, QStringLiteral("stopgroupiferror"), sqlFlag(t.StopGroupIfError));
    AddField(f, QStringLiteral("needcheckfreediskspace"), sqlFlag(t.NeedCheckFreeDiskSpace));
    AddField(f, QStringLiteral("needcopyntfs"), sqlFlag(t.NeedCopyNTFS));
}

// Builds both forms in one pass and returns the one the id calls for. The pairs (name, 'A') and
// (sort, 3) give the column list name,sort with the values 'A',3 for an INSERT, or name='A',sort=3
// for an UPDATE. The list must not be empty, or neither form is valid SQL.
QString statement(const TTaskRecord &t, const TFields &fields)
{
    QStringList names, values, pairs;
    for (const auto &[name, value] : fields) {
        names << SQLName(name);
        values << value;
        pairs << SQLName(name) + QLatin1Char('=') + value;
    }
    if (t.id == 0)
        return QStringLiteral("INSERT INTO Tasks (") + names.join(QLatin1Char(',')) + QStringLiteral(") VALUES (")
               + values.join(QLatin1Char(',')) + QLatin1Char(')');
    return QStringLiteral("UPDATE Tasks SET ") + pairs.join(QLatin1Char(',')) + QStringLiteral(" WHERE id=")
           + sqlInt(t.id);
}

} // namespace

void AddField(TFields &fields, const QString &name, const QString &value)
{
    // The search comes before the size check, so a column already present can still be replaced
    // when the list is full. Case is ignored because SQLite treats column names that way, and
    // naming one twice would make the INSERT or UPDATE ambiguous.
    for (auto &field : fields)
        if (field.first.compare(name, Qt::CaseInsensitive) == 0) {
            field.second = value;
            return;
        }
    if (fields.size() >= kMaxTaskRowFields)
        throw EAssertionFailed(QStringLiteral("TaskFrm: more than %1 columns for one row").arg(kMaxTaskRowFields));
    fields << qMakePair(name, value);
}

TFields TaskRowFields(const TTaskRecord &t, const TTaskSaveOptions &options)
{
    TFields f;
    // Parent, place, type and enabled state are written only when the row is created. Saving an
    // existing row therefore never moves, reorders or disables it, whatever the record holds in
    // these members.
    if (t.id == 0) {
        AddField(f, QStringLiteral("parent_id"), sqlInt(t.IsGroup() ? kTopLevelParent : t.parent_id));
        AddField(f, QStringLiteral("sort"), sqlInt(t.sort));
        AddField(f, QStringLiteral("tasktype"), sqlInt(t.TaskType));
        AddField(f, QStringLiteral("isenabled"), sqlInt(1));
    }
    AddField(f, QStringLiteral("isscheduled"), sqlFlag(t.IsScheduled));
    // Written for each type, so a task changed from differential to full loses its second schedule
    // flag instead of keeping a stale one.
    AddField(f, QStringLiteral("isscheduledsmall"), sqlFlag(t.HasSmallCopies() && t.IsScheduledSmall));
    // A row without a schedule must not keep planned runs. While it is scheduled the column is
    // left as it is, and SaveEditedTask sees to the planned runs after the commit.
    if (!t.IsScheduled)
        AddField(f, QStringLiteral("timetable"), QStringLiteral("NULL"));
    AddField(f, QStringLiteral("emailnotifytype"), sqlInt(t.EmailNotifyType));
    AddField(f, QStringLiteral("subject"), sqlText(boxText(t.Subject, kMaxSubjectLength)));
    AddField(f, QStringLiteral("emailnotifyconnection"), sqlText(t.EmailNotifyConnection));
    // With e-mail notices off, the report flags and recipients stay in the row unchanged and are
    // there again when notices are turned on.
    if (t.EmailNotifyType > ntNone) {
        AddField(f, QStringLiteral("isdetailedreport"), sqlFlag(t.isDetailedReport));
        if (t.isDetailedReport)
            AddField(f, QStringLiteral("detailedrecipients"),
                           sqlText(boxText(t.DetailedRecipients, kMaxRecipientsLength)));
        AddField(f, QStringLiteral("isshortreport"), sqlFlag(t.isShortReport));
        if (t.isShortReport)
            AddField(f, QStringLiteral("shortrecipients"),
                           sqlText(boxText(t.ShortRecipients, kMaxRecipientsLength)));
    }
    AddField(f, QStringLiteral("screennotifytype"), sqlInt(t.ScreenNotifyType));
    // The record has no member for this column; each save sets it to 0.
    AddField(f, QStringLiteral("netsendnotifytype"), sqlInt(0));
    AddField(f, QStringLiteral("systemeventnotifytype"), sqlInt(t.SystemEventNotifyType));
    // The text is cut first and trimmed afterwards, so leading spaces use up the limit: two spaces
    // followed by 250 letters are stored as 248 letters for a task.
    const int nameLength = t.IsGroup() ? kMaxGroupNameLength : kMaxTaskNameLength;
    AddField(f, QStringLiteral("name"), sqlText(boxText(t.name, nameLength)));
    if (!t.IsGroup())
        addTaskFields(f, t, options);
    return f;
}

TTaskRecord LoadTaskRecord(TSQLiteConnection *cn, int id)
{
    try {
        // The prepared column list is used when it has been filled; otherwise the names are read
        // through the connection.
        QString columns = FieldListWithoutBLOB_Tasks;
        if (columns.isEmpty() && !GetFieldListWithoutBLOB(cn, QStringLiteral("Tasks"), columns))
            throw QKError(QStringLiteral("The columns of Tasks cannot be read."));
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(cn, QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM Tasks WHERE id=") + sqlInt(id),
                  true, qr, true, false);
        if (qr->RecordCount() != 1)
            throw EAssertionFailed(QStringLiteral("TaskFrm: %1 rows of Tasks with id=%2").arg(qr->RecordCount()).arg(id));
        const TRowReader row(*qr);
        TTaskRecord t;
        // Set before any column is read, because errors from the stored texts report the id.
        t.id = id;
        readGroupColumns(row, t);
        if (!t.IsGroup())
            readTaskColumns(row, t);
        return t;
    } catch (...) {
        // Adds the id to the error and rethrows the same exception, so callers can still tell its
        // type.
        PrependHiddenText(QStringLiteral("LoadTaskRecord: id=") + sqlInt(id));
        throw;
    }
}

void SaveTaskRecord(TSQLiteConnection *cn, TTaskRecord &task, const TTaskSaveOptions &options)
{
    // All changes go to a copy. If anything below fails, the caller's record still has its old id
    // and place, and a new row can be saved again as new.
    TTaskRecord t = task;
    if (t.IsGroup())
        t.parent_id = kTopLevelParent;
    // Everything is packed before the transaction: a value that cannot be stored writes nothing.
    if (t.id == 0)
        t.sort = nextSort(cn, t.parent_id);
    // Must follow the parent and sort assignments above, since both values go into the INSERT.
    const QString sql = statement(t, TaskRowFields(t, options));
    const QList<TLongText> texts = longTexts(t);

    // Stands outside the try block: if no transaction was opened, there is nothing here to roll
    // back.
    cn->StartTransaction();
    try {
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(cn, sql, false, qr, true, false);
        // Taken right after the INSERT, since a later insert on this connection, for example by
        // the callback, would change the last id.
        if (t.id == 0)
            t.id = int(qr->LastInsertId());
        const QString where = QStringLiteral("id=") + sqlInt(t.id);
        for (const TLongText &lt : texts)
            UpdateBlobText(cn, QStringLiteral("Tasks"), lt.column, where, lt.text, false);
        // Runs last before the commit, so the callback sees the finished row and can overwrite
        // columns that the statement has just set.
        if (options.InTransaction)
            options.InTransaction(cn, t.id);
        cn->Commit();
    } catch (...) {
        // SQLite ends the transaction by itself on some errors, such as a full disk, and a
        // rollback would then fail and hide the original error.
        if (cn->InTransaction())
            cn->Rollback();
        // Uses the caller's record, so a failed new row is reported with id 0 even if the INSERT
        // had already given it one.
        PrependHiddenText(QStringLiteral("SaveTaskRecord: id=") + sqlInt(task.id) + QStringLiteral(", name=")
                          + task.name);
        throw;
    }
    // Reached only after the commit, so the caller never holds the id of a row that was rolled
    // back.
    task.id = t.id;
    task.sort = t.sort;
    task.parent_id = t.parent_id;
}
