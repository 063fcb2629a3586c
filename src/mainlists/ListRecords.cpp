/*
 * Turns rows of the catalogue queries into the records shown by the task tree and the backups
 * list. Each fill function builds a fresh local record and assigns it to the target at the end, so
 * an exception that escapes leaves the target as it was, and fields not read for a row fall back
 * to their defaults. For tasks, a schedule, source, storage or quota text that fails to parse
 * becomes an error text in its own field. For backups, an unreadable storage place only empties
 * the shown path, while a row with no storage paths at all is refused with an exception.
 */
#include "mainlists/ListRecords.h"
#include "catalogue/stores/NetPath.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "catalogue/stores/SavedConnections.h"

#include "foundation/stored/CatalogueCodes.h"
#include "foundation/stored/ColumnErrors.h"
#include "foundation/stored/ConnectionTexts.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/Secrets.h"

#include "foundation/diagnostics/TraceLog.h"
#include "foundation/display/ScheduleDisplay.h"
#include "foundation/files/PathText.h"
#include "foundation/stored/QuotaText.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Scramble.h"
#include "foundation/text/SizeText.h"
#include "foundation/text/Translate.h"

namespace {

constexpr int kSizeInGB = 5;
constexpr qsizetype kSourceListMax = 100;
const QString kCRLF = QStringLiteral("\r\n");

QString text(const TSQLiteQuery &row, const char *column) { return row.FieldByName(QLatin1String(column)).AsString(); }
// Just the exact text "1" counts as set; an empty column or another number reads as false.
bool flag(const TSQLiteQuery &row, const char *column) { return text(row, column) == QLatin1String("1"); }

// A stored text of the row that cannot be shown shows an error in its place,
// for this task only, so that one broken task never hides the others. The
// trace names the task and the column and holds the text, secrets masked.
template <typename Show>
QString contained(int taskId, const char *column, const QString &value, Show show)
{
    // The parsing has to happen inside show, because an exception thrown while the arguments are
    // prepared would pass this try by. The value argument serves the trace alone.
    try {
        return show();
    } catch (const std::exception &e) {
        const QString message = ExceptionMessage(e);
        TraceLog(QStringLiteral("<<< fill_TaskStruct: task_id=") + QString::number(taskId) + QStringLiteral(", ")
                 + QString::fromLatin1(column) + QStringLiteral(": ") + message + QStringLiteral(", ")
                 + QString::fromLatin1(column) + QLatin1Char('=') + MaskSecrets(value));
        return Error_st + QStringLiteral(": ") + message;
    }
}

QString scheduleText(int taskId, const TSQLiteQuery &row, const char *column)
{
    const QString code = text(row, column);
    return contained(taskId, column, code, [&] { return GetRaspisString_Display(code); });
}

QString backupTypeText(int backupType)
{
    switch (backupType) {
    case bkFull: return Tr(QStringLiteral("[969]Полный"));
    case bkDifferential: return Tr(QStringLiteral("[970]Разностный (Differential)"));
    case bkIncremental: return Tr(QStringLiteral("[971]Добавочный (Incremental)"));
    case bkSync: return Tr(QStringLiteral("[972]Синхронизация (Update)"));
    default: return {};
    }
}

// "12,34 GB" for a byte count column; empty for an empty or "0" column.
QString sizeText(const QString &bytes)
{
    // Returning early keeps a zero size as a blank cell instead of a formatted zero.
    if (bytes.isEmpty() || bytes == QLatin1String("0"))
        return {};
    return ListSizeText(bytes.toLongLong());
}

QString connectionText(int kind, const QString &access)
{
    // Both WebDAV kinds share one formatter, which is told the kind. Local and unknown kinds give
    // an empty text.
    switch (kind) {
    case ckFTP: return GetFTPSettings_st(access, true, true);
    case ckSFTP: return GetSFTPSettings_st(access, true, true);
    case ckYandex: return GetYandexSettings_st(access, true);
    case ckWebDAV: return GetWebDAVSettings_st(kind, access, true, true);
    case ckCloudMail: return GetWebDAVSettings_st(kind, access, true, false);
    default: return {};
    }
}

// The sources in one line, cut with " ..." once longer than 100 characters;
// remote ones after their connection.
QString sourcesText(const QString &sourceData)
{
    QString access, description;
    TMassSourceData objects;
    int kind = 0;
    ParseSourceData(sourceData, access, objects, kind);
    // The access text may only refer to a saved connection; the lookup then replaces it with the
    // real settings and supplies the description shown in brackets.
    if (IsConnectionReference(access)) {
        // The lookup writes its result into access, so the reference is copied first to keep input
        // and output apart.
        const QString reference = access;
        LookupConnectionSettings(reference, QString(), description, access);
    }
    QString list;
    for (const TSourceData &o : objects) {
        if (!list.isEmpty())
            list += QStringLiteral("; ");
        // The length is tested before a path is added, separator included, so paths are never cut
        // in the middle. With three paths of 60 characters the list is 62 long before the second,
        // which is added whole (122), and 124 before the third, which becomes " ...". A single
        // path of 300 characters is shown in full.
        if (list.size() > kSourceListMax) {
            list += QStringLiteral(" ...");
            break;
        }
        list += o.FullPath;
    }
    // Local sources have no connection to name, so the bare list is the whole text.
    if (kind == ckLocal)
        return list;
    QString connection = connectionText(kind, access);
    if (!connection.isEmpty() && !description.isEmpty())
        connection += QStringLiteral(" (") + description + QLatin1Char(')');
    return connection + QStringLiteral(", ") + Tr(QStringLiteral("[890]Данные")) + QStringLiteral(": ") + list;
}

// Gives one line per storage place. A synchronisation, or a task without a naming template, shows
// just the folder; otherwise the template and an extension are joined to it.
QString placesText(const TSQLiteQuery &row, int backupType)
{
    TMassStoragePath places;
    ParseStoragePaths(text(row, "StoragePaths"), places);
    const QString templ = text(row, "TemplateNaming");
    const QString ext = text(row, "ArchiveExt");
    const int doArchive = row.FieldByName(QStringLiteral("DoArchive")).AsInteger();
    QStringList texts;
    for (const TStoragePath &p : places) {
        const bool local = p.TypePath == ckLocal;
        QString place = local ? p.FullPath : GetNetPath(p.TypePath, p.AccessParam, p.FullPath, false);
        if (backupType != bkSync && !templ.isEmpty()) {
            place = AddSleshCustom(place, local ? QStringLiteral("\\") : QStringLiteral("/")) + templ;
            // A stored extension wins over the archive kind: "bak" gives ".bak" even for akZip.
            // Without one, akZip and ak7z add their usual ending and other kinds add none.
            if (!ext.isEmpty())
                place += QLatin1Char('.') + ext;
            else if (doArchive == akZip)
                place += QStringLiteral(".zip");
            else if (doArchive == ak7z)
                place += QStringLiteral(".7z");
        }
        texts << place;
    }
    return texts.join(kCRLF);
}

QString lastStartedText(const TSQLiteQuery &row)
{
    const QVariant value = row.FieldByName(QStringLiteral("last_started")).Value();
    // A task that has never run, or whose value is not a positive number, shows a blank instead of
    // a date near the zero day.
    if (value.isNull())
        return {};
    bool ok = false;
    const double dt = value.toDouble(&ok);
    if (!ok || dt <= 0)
        return {};
    // Both calls get the same value, one showing its date and the other its time.
    return LDateToStr(true, dt) + QStringLiteral("  ") + LTimeToStr(true, dt);
}

} // namespace

// The limit is (1 << 30) / 100 = 10737418 bytes, about 0.01 GB: a smaller count is formatted with
// unit 0, and from the limit on with kSizeInGB.
QString ListSizeText(qint64 bytes)
{
    // Gigabytes, unless that would show a small size as "0,00 GB".
    return FormatSize(bytes < (qint64(1) << 30) / 100 ? 0 : kSizeInGB, 2, true, bytes);
}

// The task pointer must not be null. The whole record is replaced, so texts from an earlier fill
// do not linger, for example when a task's schedule has been switched off.
void fill_TaskStruct(PTask task, const TSQLiteQuery &row)
{
    TTask t;
    t.id = row.FieldByName(QStringLiteral("id")).AsInteger();
    t.TaskType = row.FieldByName(QStringLiteral("TaskType")).AsByte();
    t.parent_id = row.FieldByName(QStringLiteral("parent_id")).AsInteger();
    t.IsEnabled = flag(row, "IsEnabled");
    t.IsScheduled = flag(row, "IsScheduled");
    // Read ahead of the group test because the small schedule below depends on it; the record
    // itself receives the type only for a task.
    const int backupType = row.FieldByName(QStringLiteral("BackupType")).AsByte();
    if (t.IsScheduled)
        t.RaspisString = scheduleText(t.id, row, "RaspisCode");
    // The second schedule counts only for differential and incremental tasks, and only while the
    // main schedule is on.
    if ((backupType == bkDifferential || backupType == bkIncremental) && t.IsScheduled && flag(row, "IsScheduledSmall"))
        t.RaspisStringSmall = scheduleText(t.id, row, "RaspisCodeSmall");
    t.name = text(row, "name");
    t.comment = text(row, "comment");
    // A group ends here with its names and schedule; the source, storage, size and last run fields
    // keep their defaults.
    if (t.TaskType == tkGroup) {
        *task = t;
        return;
    }
    t.BackupType = quint8(backupType);
    t.BackupType_st = backupTypeText(backupType);
    const QString sourceData = text(row, "SourceData");
    t.SourceData = contained(t.id, "SourceData", sourceData, [&] { return sourcesText(sourceData); });
    t.StoragePath =
        contained(t.id, "StoragePaths", text(row, "StoragePaths"), [&] { return placesText(row, backupType); });
    t.SourceDataSize = sizeText(text(row, "SourceDataSize"));
    if (backupType != bkSync) {
        // Needs id, TaskType, BackupType and IsScheduled already set in t, so it must stay below
        // those assignments.
        vtTasks_SettextBackupsCount(&t, row);
        t.BackupsSize = sizeText(text(row, "BackupsSize"));
    }
    t.last_started = lastStartedText(row);
    t.last_status = row.FieldByName(QStringLiteral("last_status")).AsByte();
    *task = t;
}

// Builds the count text from the row and from fields already in the task. With 3 full copies of at
// most 5 and 2 differential ones of at most 4, the parts join as "3 <Of_st> 5 (<DiffAbbr_st>: 2
// <Of_st> 4)".
void vtTasks_SettextBackupsCount(PTask task, const TSQLiteQuery &row)
{
    // Cleared first so that a group or synchronisation, which returns next, does not keep an older
    // text.
    task->BackupsCount.clear();
    if (task->TaskType == tkGroup || task->BackupType == bkSync)
        return;
    const QString quotaText = text(row, "QuotaFullBackups");
    // A quota text that fails to parse puts its error text after the full count, and the rest is
    // still built.
    const QString limit = contained(task->id, "QuotaFullBackups", quotaText, [&] {
        if (quotaText.isEmpty())
            return QString();
        const TQuotaFullBackups quota = ParseQuotaFullBackups(quotaText);
        // The number is shown only when old backups are deleted and the quota goes by count;
        // another kind of quota has no count to show.
        if (quota.DeleteOldBackups && quota.IsQuotaCount)
            return Of_st + QLatin1Char(' ') + QString::number(quota.QuotaCount);
        return QString();
    });
    const QString fullNote = limit.isEmpty() ? QString() : QLatin1Char(' ') + limit;
    task->BackupsCount = text(row, "BackupsCountFull") + fullNote;
    if (task->BackupType != bkDifferential && task->BackupType != bkIncremental)
        return;
    // A second schedule of its own decides when small copies are made: no limit to show.
    const bool ownSchedule = task->IsScheduled && flag(row, "IsScheduledSmall") && !text(row, "RaspisCodeSmall").isEmpty();
    const QString quotaSmall = text(row, "QuotaSmall");
    const QString smallNote =
        quotaSmall.isEmpty() || ownSchedule ? QString() : QLatin1Char(' ') + Of_st + QLatin1Char(' ') + quotaSmall;
    const QString label = (task->BackupType == bkDifferential ? DiffAbbr_st : IncAbbr_st) + QStringLiteral(": ");
    task->BackupsCount +=
        QStringLiteral(" (") + label + text(row, "BackupsCountSmall") + smallNote + QLatin1Char(')');
}

// The caller chooses the storage place: index 0 for a top row, higher ones for child rows. The
// other fields are the same for every place of the backup.
void fill_BackupStruct(TBackup &backup, const TSQLiteQuery &row, int placeIndex)
{
    TBackup b;
    b.id = row.FieldByName(QStringLiteral("id")).AsInteger();
    b.SourceData = text(row, "SourceData");
    b.StoragePaths = text(row, "StoragePaths");
    b.dtCreate = row.FieldByName(QStringLiteral("dtCreate")).AsFloat();
    // The creation date is read before this test because the message includes it to identify the
    // row.
    if (b.StoragePaths.isEmpty())
        throw EAssertionFailed(QStringLiteral("p^.StoragePaths=\"\", task_id=") + text(row, "task_id")
                               + QStringLiteral(", BackupCreated=\"") + MyDateTimeToStr(b.dtCreate, true)
                               + QStringLiteral("\", AppVer=") + text(row, "AppVer"));
    // Declared outside the try so that the trace in the handler can still report how many places
    // were parsed.
    TMassStoragePath places;
    try {
        ParseStoragePaths(b.StoragePaths, places);
        // Checked by hand because QList::at only asserts its index, and release builds usually
        // drop that check. The throw lands in the handler below.
        if (placeIndex < 0 || placeIndex >= places.size())
            throw QKError(QStringLiteral("Range check error"));
        const TStoragePath &p = places.at(placeIndex);
        b.fullpath_st = p.TypePath == ckLocal ? p.FullPath : GetNetPath(p.TypePath, p.AccessParam, p.FullPath, true);
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("<<< fill_BackupStruct ") + QString::fromUtf8(e.what()) + QStringLiteral(", p^.StoragePaths=\"")
                 + MaskSecrets(b.StoragePaths) + QStringLiteral("\", length(StoragePlaces)=") + QString::number(places.size())
                 + QStringLiteral(", IxPlace=") + QString::number(placeIndex));
        // The row is still filled and listed, only without a path.
        b.fullpath_st.clear();
    }
    b.ThisBackupType = row.FieldByName(QStringLiteral("ThisBackupType")).AsByte();
    // Other types do not depend on a full backup, so their Backup_id_full keeps its default.
    if (b.ThisBackupType == bkDifferential || b.ThisBackupType == bkIncremental)
        b.Backup_id_full = row.FieldByName(QStringLiteral("Backup_id_full")).AsInteger();
    b.DataSize = row.FieldByName(QStringLiteral("DataSize")).AsLargeInt();
    b.FilesCount = row.FieldByName(QStringLiteral("FilesCount")).AsLargeInt();
    b.IsArchive = row.FieldByName(QStringLiteral("IsArchive")).AsByte();
    // A plain copy has no volumes, archive size or password; those fields keep their defaults.
    if (b.IsArchive != akPlainCopy) {
        b.VolumeCount = row.FieldByName(QStringLiteral("VolumeCount")).AsInteger();
        b.ArchiveSize = row.FieldByName(QStringLiteral("ArchiveSize")).AsLargeInt();
        const QString password = text(row, "ArchivePassword");
        // An empty column means no password and is not passed to the decryption. An exception from
        // the decryption is not caught here and leaves the caller's record unchanged.
        b.ArchivePassword = password.isEmpty() ? QString() : DecryptLightQK(password);
    }
    b.FailedCount = row.FieldByName(QStringLiteral("failedCount")).AsLargeInt();
    const TSQLiteField logId = row.FieldByName(QStringLiteral("log_id"));
    // A NULL column becomes -1, which keeps "no log row" apart from a real id.
    b.log_id = logId.IsNull() ? -1 : logId.AsInteger();
    // Only a starting value: the drive is not looked at here.
    b.IsAccessible = true;
    b.BackupComment = text(row, "BackupComment");
    backup = b;
}
