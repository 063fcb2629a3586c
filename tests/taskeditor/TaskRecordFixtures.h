/*
 * Builds ready-filled task and group records, and flattens a record into a list of strings so that
 * two records can be compared in one step. The builders return by value and leave the id unset, so
 * a test can change its copy freely and the first save inserts a new row. Small helpers supply the
 * schedules and local sources. Many values are awkward to store on purpose: they hold separators,
 * quotes, line breaks or non-ASCII letters.
 */
#pragma once
// Tasks and groups of every kind as records, shared by the tests of the
// record and of the editor, and everything a record writes.
#include "foundation/stored/FileFilterTexts.h"
#include "foundation/stored/StoredTexts.h"
#include "support/ScheduleItems.h"
#include "taskeditor/TaskRecord.h"

#include <QStringList>

namespace taskfixtures {

// Access texts name a saved connection by its number between @ and a semicolon, so these two
// appear in the records as "@7;" and "@8;".
inline constexpr int kFtpConnection = 7;
inline constexpr int kSmtpConnection = 8;

inline TScheduleCode weekly()
{
    TScheduleCode c;
    c.HasByTime = true;
    c.ByTime.ScheduleType = stEveryNWeeks;
    c.ByTime.NWeeks = 1;
    // A group pairs its own list, here 1,3,5, with its own times, whereas daily() puts its time
    // straight into ByTime.Times. Together with the event below, a record using this schedule
    // covers both ByTime and Events.
    c.ByTime.Groups = {{QStringLiteral("1,3,5"), {FixedTimeItem("08:00")}}};
    c.ByTime.ExpiredAction = eaOffer;
    c.ByTime.PauseBeforeRunExpired = 20;
    c.Events = {EventItem(ekPCOn, 15, true)};
    return c;
}

// ExpiredAction is left at its default here, yet the stored main schedule still has to contain
// that member, which the column tests check.
inline TScheduleCode daily(const char *time)
{
    TScheduleCode c;
    c.HasByTime = true;
    c.ByTime.ScheduleType = stEveryNDays;
    c.ByTime.NDays = 1;
    c.ByTime.Times = {FixedTimeItem(time)};
    c.ByTime.PauseBeforeRunExpired = 20;
    return c;
}

inline TSourceData localFolder(const QString &path)
{
    TSourceData o;
    o.FullPath = path;
    o.ObjectType = otFolder;
    o.DestPathLevel = 1;
    o.FF.Masks = PackMasks({false, true, {QStringLiteral("*.tmp"), QStringLiteral("<^~.*>")}});
    o.FF.ExcludedAttr = PackExcludedAttr({false, true, true});
    // The # in a#b.txt also separates the parts of other stored texts, such as
    // Algorithm=1#DeleteSelfFolder=0, so this name shows whether packing keeps it whole.
    o.FF.ExcludedObjects = PackExcludedObjects({false, {{eoFolder, QStringLiteral("Cache")}, {eoFile, QStringLiteral("a#b.txt")}}});
    o.FF.Size = PackSizeFilter({QStringLiteral("<"), 100, QStringLiteral("MB")});
    o.FF.Date = PackDateFilter({true, dfAge, QStringLiteral("<"), 7, QStringLiteral("D")});
    o.FF.IsEmptyFoldersEnabled = true;
    o.IsHidden = true;
    return o;
}

inline TTaskRecord group()
{
    TTaskRecord g;
    g.TaskType = tkGroup;
    // The single quotes would end an SQL text literal early unless they are doubled, so this name
    // tests the quoting of the row's values.
    g.name = QStringLiteral(" Night 'group' ");
    g.IsScheduled = true;
    g.RaspisCode = weekly();
    g.EmailNotifyType = ntOnErrors;
    g.Subject = QStringLiteral("Varnok Backup ([CompName]): [GroupName] -[Result]");
    g.EmailNotifyConnection = QStringLiteral("@%1;").arg(kSmtpConnection);
    g.isDetailedReport = true;
    g.DetailedRecipients = QStringLiteral("admin@example.org, ops@example.org");
    g.ScreenNotifyType = ntAlways;
    g.SystemEventNotifyType = ntOnErrorsOrWarnings;
    return g;
}

inline TTaskRecord fullZip()
{
    TTaskRecord t;
    t.name = QStringLiteral("Documents");
    t.comment = QStringLiteral("line one\r\nline two");
    t.BackupType = bkFull;
    t.AlwaysCreateFull = true;
    t.DoArchive = akZip;
    t.ArchiveSettings.Password = QStringLiteral("zip#pass=");
    t.ArchiveSettings.EncryptMethod = zemAES256;
    t.ArchiveSettings.VolumeSize = 650;
    t.ArchiveSettings.CheckIntegrity = true;
    t.TemplateNaming = QStringLiteral("Docs_[YYYY]-[MM]-[DD]");
    t.IsArchToTempFirst = true;
    // This is already the stored form, so the column must hold exactly this text after a save.
    t.QuotaFullBackups = QStringLiteral("DeleteOldBackups=1#Alg=3#QuotaCount=1,10#QuotaPeriod=0,30#QuotaSize=0,2");
    t.DiskSpaceWarning = 512;
    t.Cond.Host = {true, QStringLiteral("nas"), 4, 10};
    t.ExecuteCommand_1.NeedExecute = true;
    t.ExecuteCommand_1.CommandLine = QStringLiteral("C:\\tools\\before.cmd /x");
    t.ExecuteCommand_1.AccountUser = QStringLiteral("backup");
    // The stored command joins user and password as Account=user,password and separates its parts
    // with #. Both characters must survive in a password, while a comma in AccountUser makes the
    // save throw.
    t.ExecuteCommand_1.AccountPassword = QStringLiteral("p,w#");
    t.ExecuteCommand_1.BreakIfExitCode = true;
    t.ExecuteCommand_2.Pause = 10;
    t.NeedFollowSymLink = true;
    // The values are in the order enabled, algorithm, delete the folder itself, delete empty
    // folders, move to recycle bin. They are stored as
    // Algorithm=1#DeleteSelfFolder=0#DeleteEmptyFolders=1#MoveToRecycle=0, without the leading
    // switch.
    t.DeleteSourceFilesSettings = {true, 1, false, true, false};
    t.SourceShadowDisks = QStringLiteral("C:;D:");
    t.EncryptedFilesAction = efWarnAndSkip;
    t.ArchiveExt = QStringLiteral("bak");
    t.nMaxLocalCopyThreads = 2;
    t.ActionAfterTask = QStringLiteral("shutdown");
    t.IsArchBitControl = true;
    t.PauseAfterTask = 60;
    t.PauseAfterTask_Condition = pcOnFailure;
    t.NeedCopyNTFS = true;
    t.SourceKind = ckLocal;
    t.Sources = {localFolder(QStringLiteral("C:\\Users\\ann\\Documents"))};
    t.StoragePaths = {{QStringLiteral("\\\\nas\\copies"), ckLocal, PackAccessParam(QStringLiteral("bob"), QStringLiteral("x")), 0},
                      {QStringLiteral("<USB>:\\copies"), ckLocal, QString(), 1}};
    return t;
}

// Pass the id of a saved group, or -1 for the top level. StopGroupIfError is set either way, but
// at the top level the save stores NULL for it.
inline TTaskRecord differential7z(int groupId)
{
    TTaskRecord t;
    t.name = QStringLiteral("Projects");
    t.parent_id = groupId;
    t.StopGroupIfError = true;
    t.BackupType = bkDifferential;
    t.IsScheduled = true;
    // The two schedules use different times, 21:00 and 12:00, so a test can tell from the planned
    // runs which of them were taken into account.
    t.RaspisCode = daily("21:00");
    t.IsScheduledSmall = true;
    t.RaspisCodeSmall = daily("12:00");
    t.QuotaSmall = 5;
    t.DeleteSmallBackupsAfterFull = false;
    t.DoArchive = ak7z;
    t.ArchiveSettings.CompressionLevel = 4;
    t.ArchiveSettings.CompressionMethod = szmBZip2;
    t.ArchiveSettings.Password = QStringLiteral("семь");
    t.ArchiveSettings.Threads = 2;
    t.TemplateNaming = QStringLiteral("Proj");
    // The leading space is part of the value and must still be there in the stored column.
    t.AppendToTemplateNaming = QStringLiteral(" _diff");
    t.QuotaFullBackups = QStringLiteral("DeleteOldBackups=0#Alg=1#QuotaCount=0,10#QuotaPeriod=1,30#QuotaSize=1,5");
    t.SourceKind = ckLocal;
    t.Sources = {localFolder(QStringLiteral("D:\\Projects"))};
    t.StoragePaths = {{QStringLiteral("E:\\copies"), ckLocal, QString(), 0}};
    return t;
}

inline TTaskRecord incrementalFromFtp()
{
    TTaskRecord t;
    t.name = QStringLiteral("Site");
    t.BackupType = bkIncremental;
    t.DoArchive = akPlainCopy;
    t.NeedCopyNTFS = false; // never for remote sources
    t.nMaxFTPCopyThreads = 15;
    t.SourceKind = ckFTP;
    t.SourceAccessParam = QStringLiteral("@%1;").arg(kFtpConnection);
    TSourceData remote;
    remote.FullPath = QStringLiteral("/www");
    remote.ObjectType = otFolderLink;
    remote.FF.Masks = QStringLiteral("@");
    remote.FF.ExcludedObjects = PackExcludedObjects({false, {{eoRemoteFolder, QStringLiteral("www/cache")}}});
    remote.FF.IsEmptyFoldersEnabled = false;
    TSourceData file;
    file.FullPath = QStringLiteral("/robots.txt");
    file.ObjectType = otFileLink;
    ClearFileObjectFilters(file);
    t.Sources = {remote, file};
    t.StoragePaths = {{QStringLiteral("/copies"), ckFTP, QStringLiteral("@%1;").arg(kFtpConnection), 0}};
    return t;
}

inline TTaskRecord synchronisation()
{
    TTaskRecord t;
    t.name = QStringLiteral("Mirror");
    t.BackupType = bkSync;
    t.DoArchive = akPlainCopy;
    // The last value, 25, is the maximum for the sync counter. A new row starts its SyncCount at
    // 1, and a save that asks for the counter to be reset writes 25.
    t.SyncRules = {srRenameByDate, SyncDateTemplates().at(15), sdToRecycleBin, 25};
    t.DeleteSourceFilesSettings = {true, 0, true, false, true};
    // A synchronisation has no use for this text. It is filled in so that a test can see the save
    // store NULL instead.
    t.QuotaFullBackups = QStringLiteral("ignored for synchronisation");
    t.SourceKind = ckLocal;
    t.Sources = {localFolder(QStringLiteral("C:\\Data"))};
    t.StoragePaths = {{QStringLiteral("F:\\Mirror"), ckLocal, QString(), 0}};
    return t;
}

// Everything a record writes: the row's columns and its long texts.
inline QStringList written(const TTaskRecord &t)
{
    // The list leaves it to the tests to compare the task type and parent separately, so equal
    // lists alone do not prove that two rows sit in the same place.
    QStringList out;
    for (const auto &[name, value] : TaskRowFields(t, {}))
        out << name + QLatin1Char('=') + value;
    out << PackSourceData(t.SourceKind, t.Sources, t.SourceAccessParam);
    QString storage;
    PackStoragePaths(t.StoragePaths, -1, storage);
    // The texts added after the row's columns carry no name, so only their position tells them
    // apart in a failed comparison. The flag is true for the main schedule and false for the
    // second one, which is stored without ExpiredAction.
    out << storage << PackArchiveSettings(t.DoArchive, t.ArchiveSettings) << PackScheduleCode(t.RaspisCode, true)
        << PackScheduleCode(t.RaspisCodeSmall, false);
    return out;
}

} // namespace taskfixtures
