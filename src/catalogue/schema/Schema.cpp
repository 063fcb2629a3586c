// The catalogue tables at the current schema version, column by column.
#include "catalogue/schema/Schema.h"

namespace {

// The rows stand in the order of their since versions, so the table at an older version is a
// leading part of this list. That matches SQLite, which appends a column added later at the end of
// the table. Columns newer than 1.4 either allow NULL or carry a default, as SystemEventNotifyType
// and IsEnabled do, because SQLite refuses to add a NOT NULL column without a non-null default. A
// new column therefore belongs at the end, with a since value spelled exactly as in kVersions.
const QList<TColumnDef> kTasks = {
    {QStringLiteral("id"), QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"), QStringLiteral("1.4")},
    {QStringLiteral("parent_id"), QStringLiteral("INTEGER NOT NULL"), QStringLiteral("1.4")},
    {QStringLiteral("sort"), QStringLiteral("INTEGER NOT NULL"), QStringLiteral("1.4")},
    {QStringLiteral("TaskType"), QStringLiteral("INTEGER NOT NULL"), QStringLiteral("1.4")},
    {QStringLiteral("name"), QStringLiteral("TEXT NOT NULL"), QStringLiteral("1.4")},
    {QStringLiteral("comment"), QStringLiteral("TEXT"), QStringLiteral("1.4")},
    {QStringLiteral("SourceData"), QStringLiteral("TEXT"), QStringLiteral("1.4")},
    {QStringLiteral("BackupType"), QStringLiteral("INTEGER"), QStringLiteral("1.4")},
    {QStringLiteral("QuotaSmall"), QStringLiteral("INTEGER"), QStringLiteral("1.4")},
    {QStringLiteral("BackupsCountFull"), QStringLiteral("INTEGER"), QStringLiteral("1.4")},
    {QStringLiteral("BackupsCountSmall"), QStringLiteral("INTEGER"), QStringLiteral("1.4")},
    {QStringLiteral("DoArchive"), QStringLiteral("INTEGER"), QStringLiteral("1.4")},
    {QStringLiteral("StoragePaths"), QStringLiteral("TEXT"), QStringLiteral("1.4")},
    {QStringLiteral("TemplateNaming"), QStringLiteral("TEXT"), QStringLiteral("1.4")},
    {QStringLiteral("DiskSpaceWarning"), QStringLiteral("INTEGER"), QStringLiteral("1.4")},
    {QStringLiteral("ExecuteCommand_1"), QStringLiteral("TEXT"), QStringLiteral("1.4")},
    {QStringLiteral("ExecuteCommand_2"), QStringLiteral("TEXT"), QStringLiteral("1.4")},
    {QStringLiteral("IsScheduled"), QStringLiteral("INTEGER NOT NULL"), QStringLiteral("1.4")},
    {QStringLiteral("RaspisCode"), QStringLiteral("TEXT"), QStringLiteral("1.4")},
    {QStringLiteral("TimeTable"), QStringLiteral("BLOB"), QStringLiteral("1.4")},
    {QStringLiteral("EmailNotifyType"), QStringLiteral("INTEGER NOT NULL"), QStringLiteral("1.4")},
    {QStringLiteral("Subject"), QStringLiteral("TEXT"), QStringLiteral("1.4")},
    {QStringLiteral("isDetailedReport"), QStringLiteral("INTEGER"), QStringLiteral("1.4")},
    {QStringLiteral("DetailedRecipients"), QStringLiteral("TEXT"), QStringLiteral("1.4")},
    {QStringLiteral("isShortReport"), QStringLiteral("INTEGER"), QStringLiteral("1.4")},
    {QStringLiteral("ShortRecipients"), QStringLiteral("TEXT"), QStringLiteral("1.4")},
    {QStringLiteral("NetsendNotifyType"), QStringLiteral("INTEGER NOT NULL"), QStringLiteral("1.4")},
    {QStringLiteral("ScreenNotifyType"), QStringLiteral("INTEGER NOT NULL"), QStringLiteral("1.4")},
    {QStringLiteral("ActionAfterTask"), QStringLiteral("TEXT"), QStringLiteral("1.4")},
    {QStringLiteral("AppendToTemplateNaming"), QStringLiteral("TEXT NULL"), QStringLiteral("1.7")},
    {QStringLiteral("AlwaysCreateFull"), QStringLiteral("INTEGER NULL"), QStringLiteral("2.0")},
    {QStringLiteral("last_started"), QStringLiteral("REAL NULL"), QStringLiteral("2.0")},
    {QStringLiteral("last_status"), QStringLiteral("INTEGER NULL"), QStringLiteral("2.0")},
    {QStringLiteral("IsArchBitControl"), QStringLiteral("INTEGER NULL"), QStringLiteral("2.1")},
    {QStringLiteral("IsArchToTempFirst"), QStringLiteral("INTEGER NULL"), QStringLiteral("2.2")},
    {QStringLiteral("PauseAfterTask"), QStringLiteral("INTEGER NULL"), QStringLiteral("2.2")},
    {QStringLiteral("DeleteSourceFilesSettings"), QStringLiteral("TEXT NULL"), QStringLiteral("2.3")},
    {QStringLiteral("StopGroupIfError"), QStringLiteral("INTEGER NULL"), QStringLiteral("4.0.0.0")},
    {QStringLiteral("nMaxLocalCopyThreads"), QStringLiteral("INTEGER NULL"), QStringLiteral("4.0.0.0")},
    {QStringLiteral("nMaxFTPCopyThreads"), QStringLiteral("INTEGER NULL"), QStringLiteral("4.0.0.0")},
    {QStringLiteral("MoveToRecycleSync"), QStringLiteral("INTEGER NULL"), QStringLiteral("4.3.0.0")},
    {QStringLiteral("NeedCheckFreeDiskSpace"), QStringLiteral("INTEGER NULL"), QStringLiteral("4.3.0.0")},
    {QStringLiteral("ReplaceBackupIfExists"), QStringLiteral("INTEGER NULL"), QStringLiteral("4.5.0.0")},
    {QStringLiteral("CheckIntegrity"), QStringLiteral("INTEGER NULL"), QStringLiteral("4.5.0.0")},
    {QStringLiteral("SourceShadowDisks"), QStringLiteral("TEXT NULL"), QStringLiteral("4.9.0.0")},
    {QStringLiteral("NeedFollowSymLink"), QStringLiteral("INTEGER NULL"), QStringLiteral("4.9.0.0")},
    {QStringLiteral("PrevSourceHash"), QStringLiteral("TEXT NULL"), QStringLiteral("6.0")},
    {QStringLiteral("PrevSourceFiles"), QStringLiteral("BLOB NULL"), QStringLiteral("6.0")},
    {QStringLiteral("SyncRules"), QStringLiteral("TEXT NULL"), QStringLiteral("6.0")},
    {QStringLiteral("SyncCount"), QStringLiteral("INTEGER NULL"), QStringLiteral("6.0")},
    {QStringLiteral("PrevBackup_id"), QStringLiteral("INTEGER NULL"), QStringLiteral("6.0")},
    {QStringLiteral("EncryptedFilesAction"), QStringLiteral("INTEGER NULL"), QStringLiteral("6.3")},
    {QStringLiteral("ArchiveExt"), QStringLiteral("TEXT NULL"), QStringLiteral("6.3")},
    {QStringLiteral("ArchiveSettings"), QStringLiteral("TEXT NULL"), QStringLiteral("6.3")},
    {QStringLiteral("SystemEventNotifyType"), QStringLiteral("INTEGER NOT NULL DEFAULT(0)"), QStringLiteral("6.3")},
    {QStringLiteral("QuotaFullBackups"), QStringLiteral("TEXT NULL"), QStringLiteral("6.4")},
    {QStringLiteral("SourceDataSize"), QStringLiteral("TEXT"), QStringLiteral("6.4")},
    {QStringLiteral("BackupsSize"), QStringLiteral("TEXT"), QStringLiteral("6.4")},
    {QStringLiteral("IsScheduledSmall"), QStringLiteral("INTEGER"), QStringLiteral("6.5")},
    {QStringLiteral("RaspisCodeSmall"), QStringLiteral("TEXT"), QStringLiteral("6.5")},
    {QStringLiteral("DeleteSmallBackupsAfterFull"), QStringLiteral("INTEGER"), QStringLiteral("6.5")},
    {QStringLiteral("PauseAfterTask_Condition"), QStringLiteral("INTEGER"), QStringLiteral("6.6")},
    {QStringLiteral("EmailNotifyConnection"), QStringLiteral("TEXT NULL"), QStringLiteral("6.6")},
    {QStringLiteral("NeedCheckPrevBackupOnDisk"), QStringLiteral("INTEGER"), QStringLiteral("6.6")},
    {QStringLiteral("Cond"), QStringLiteral("TEXT NULL"), QStringLiteral("6.7")},
    {QStringLiteral("NeedCopyNTFS"), QStringLiteral("INTEGER NULL"), QStringLiteral("6.8")},
    {QStringLiteral("IsEnabled"), QStringLiteral("INTEGER NOT NULL DEFAULT 0"), QStringLiteral("7.0")},
    {QStringLiteral("EventsHistory"), QStringLiteral("TEXT NULL"), QStringLiteral("7.0")},
};

// Fifteen columns date from 1.4 and four came later, all four nullable, so rows written before
// them remain valid with NULL there. Of the id columns only task_id is declared as a reference;
// Backup_id_full and log_id are plain integers to SQLite, which checks nothing about them.
const QList<TColumnDef> kBackups = {
    {QStringLiteral("id"), QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"), QStringLiteral("1.4")},
    {QStringLiteral("task_id"), QStringLiteral("INTEGER NOT NULL REFERENCES Tasks(id)"), QStringLiteral("1.4")},
    {QStringLiteral("StoragePaths"), QStringLiteral("TEXT NOT NULL"), QStringLiteral("1.4")},
    {QStringLiteral("ThisBackupType"), QStringLiteral("INTEGER NOT NULL"), QStringLiteral("1.4")},
    {QStringLiteral("FilesCount"), QStringLiteral("INTEGER NOT NULL"), QStringLiteral("1.4")},
    {QStringLiteral("DataSize"), QStringLiteral("TEXT NOT NULL"), QStringLiteral("1.4")},
    {QStringLiteral("Backup_id_full"), QStringLiteral("INTEGER"), QStringLiteral("1.4")},
    {QStringLiteral("IsArchive"), QStringLiteral("INTEGER NOT NULL"), QStringLiteral("1.4")},
    {QStringLiteral("VolumeCount"), QStringLiteral("INTEGER"), QStringLiteral("1.4")},
    {QStringLiteral("ArchiveSize"), QStringLiteral("TEXT"), QStringLiteral("1.4")},
    {QStringLiteral("dtCreate"), QStringLiteral("REAL NOT NULL"), QStringLiteral("1.4")},
    {QStringLiteral("FailedCount"), QStringLiteral("INTEGER NOT NULL"), QStringLiteral("1.4")},
    {QStringLiteral("SourceData"), QStringLiteral("TEXT"), QStringLiteral("1.4")},
    {QStringLiteral("log_id"), QStringLiteral("INTEGER"), QStringLiteral("1.4")},
    {QStringLiteral("isCuttedInfo"), QStringLiteral("INTEGER NOT NULL"), QStringLiteral("1.4")},
    {QStringLiteral("BackupComment"), QStringLiteral("TEXT NULL"), QStringLiteral("1.9")},
    {QStringLiteral("FilesList"), QStringLiteral("BLOB NULL"), QStringLiteral("6.0")},
    {QStringLiteral("ArchivePassword"), QStringLiteral("TEXT NULL"), QStringLiteral("6.3")},
    {QStringLiteral("AppVer"), QStringLiteral("TEXT"), QStringLiteral("6.4")},
};

// Unchanged since 1.4, so its definition comes out the same at every known version. As in Backups,
// only task_id is a declared reference, and SQLite enforces such references only on connections
// that have switched foreign keys on.
const QList<TColumnDef> kLog = {
    {QStringLiteral("id"), QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"), QStringLiteral("1.4")},
    {QStringLiteral("task_id"), QStringLiteral("INTEGER NOT NULL REFERENCES Tasks(id)"), QStringLiteral("1.4")},
    {QStringLiteral("task_start"), QStringLiteral("REAL NOT NULL"), QStringLiteral("1.4")},
    {QStringLiteral("status"), QStringLiteral("INTEGER NOT NULL"), QStringLiteral("1.4")},
    {QStringLiteral("log"), QStringLiteral("BLOB"), QStringLiteral("1.4")},
    {QStringLiteral("backup_id"), QStringLiteral("INTEGER"), QStringLiteral("1.4")},
    {QStringLiteral("ThisBackupType"), QStringLiteral("INTEGER"), QStringLiteral("1.4")},
};

// Nothing here makes name unique, so the database itself would accept two rows with the same name.
// The value column has TEXT affinity: SQLite stores a number written to it as text.
const QList<TColumnDef> kIni = {
    {QStringLiteral("id"), QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"), QStringLiteral("1.4")},
    {QStringLiteral("name"), QStringLiteral("TEXT NOT NULL"), QStringLiteral("1.4")},
    {QStringLiteral("value"), QStringLiteral("TEXT"), QStringLiteral("1.4")},
    {QStringLiteral("comment"), QStringLiteral("TEXT"), QStringLiteral("1.4")},
};

const QList<TColumnDef> kGarbage = {
    {QStringLiteral("id"), QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"), QStringLiteral("4.7.0.0")},
    {QStringLiteral("task_id"), QStringLiteral("INTEGER REFERENCES Tasks(id)"), QStringLiteral("4.7.0.0")},
    {QStringLiteral("log_id"), QStringLiteral("INTEGER"), QStringLiteral("4.7.0.0")},
    {QStringLiteral("IsCreatingBackup"), QStringLiteral("INTEGER NOT NULL"), QStringLiteral("4.7.0.0")},
    {QStringLiteral("ObjectType"), QStringLiteral("INTEGER NOT NULL"), QStringLiteral("4.7.0.0")},
    {QStringLiteral("TypePath"), QStringLiteral("INTEGER NOT NULL"), QStringLiteral("4.7.0.0")},
    {QStringLiteral("fullpath"), QStringLiteral("TEXT NOT NULL"), QStringLiteral("4.7.0.0")},
    {QStringLiteral("AccessParam"), QStringLiteral("TEXT"), QStringLiteral("4.7.0.0")},
    {QStringLiteral("Attempts"), QStringLiteral("INTEGER NOT NULL"), QStringLiteral("4.7.0.0")},
    {QStringLiteral("ins_date"), QStringLiteral("REAL NOT NULL"), QStringLiteral("4.7.0.0")},
    {QStringLiteral("IsTech"), QStringLiteral("INTEGER NOT NULL DEFAULT 0"), QStringLiteral("6.0")},
};

// Starts at 6.6 with three columns; Description joins one version later and is NULL in rows made
// before it.
const QList<TColumnDef> kConnections = {
    {QStringLiteral("id"), QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"), QStringLiteral("6.6")},
    {QStringLiteral("DataType"), QStringLiteral("INTEGER NOT NULL"), QStringLiteral("6.6")},
    {QStringLiteral("AccessParam"), QStringLiteral("TEXT"), QStringLiteral("6.6")},
    {QStringLiteral("Description"), QStringLiteral("TEXT"), QStringLiteral("6.7")},
};
const QStringList kVersions = {
    QStringLiteral("1.4"),     QStringLiteral("1.5"),     QStringLiteral("1.6"),     QStringLiteral("1.7"),
    QStringLiteral("1.8"),     QStringLiteral("1.9"),     QStringLiteral("2.0"),     QStringLiteral("2.1"),
    QStringLiteral("2.2"),     QStringLiteral("2.3"),     QStringLiteral("4.0.0.0"), QStringLiteral("4.0.0.1"),
    QStringLiteral("4.2.0.0"), QStringLiteral("4.3.0.0"), QStringLiteral("4.4.0.0"), QStringLiteral("4.5.0.0"),
    QStringLiteral("4.6.0.0"), QStringLiteral("4.7.0.0"), QStringLiteral("4.8.0.0"), QStringLiteral("4.9.0.0"),
    QStringLiteral("5.0"),     QStringLiteral("6.0"),     QStringLiteral("6.1"),     QStringLiteral("6.2"),
    QStringLiteral("6.3"),     QStringLiteral("6.4"),     QStringLiteral("6.5"),     QStringLiteral("6.6"),
    QStringLiteral("6.7"),     QStringLiteral("6.8"),     QStringLiteral("6.9"),     QStringLiteral("7.0"),
    QStringLiteral("7.1"),
};

// Copies the column lists above, so it has to stay below them: objects in one source file are
// initialised in the order of their definition. For the same reason the functions that return
// these lists must not be called while another source file's globals are still being initialised.
const QList<TTableDef> kTables = {
    {QStringLiteral("Tasks"), kTasks},     {QStringLiteral("Backups"), kBackups},
    {QStringLiteral("Log"), kLog},         {QStringLiteral("Ini"), kIni},
    {QStringLiteral("Garbage"), kGarbage}, {QStringLiteral("Connections"), kConnections},
};

// Splits at each single space and keeps empty parts, so a doubled or trailing space would produce
// a column with an empty name. In a literal spread over several source lines each piece but the
// last needs its closing space, or two names would run together.
QStringList words(const char *text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); }

} // namespace

// Keeps the columns whose since version is not later than the requested one. For Backups at "2.0"
// the limit is index 6: BackupComment from 1.9 (index 5) is in, FilesList from 6.0 (index 21) is
// out, which leaves 16 of the 19 columns. A table that starts later, such as Garbage at "2.0",
// gives an empty text, from which no table can be created.
QString TTableDef::columnSql(const QString &atVersion) const
{
    // An unknown version also gives -1 and so selects all columns, just like an empty one; a
    // misspelling is not reported.
    const int limit = atVersion.isEmpty() ? -1 : SchemaVersionIndex(atVersion);
    QStringList defs;
    for (const TColumnDef &c : columns)
        if (limit < 0 || SchemaVersionIndex(c.since) <= limit)
            defs << c.name + QLatin1Char(' ') + c.declared;
    return defs.join(QStringLiteral(", "));
}

const QStringList &SchemaVersions() { return kVersions; }

// Exact comparison of the text; callers have to bring a version into the listed spelling first, as
// UpdateSQLite_IfNeeded does by turning commas into points.
int SchemaVersionIndex(const QString &version) { return int(kVersions.indexOf(version)); }

const QList<TTableDef> &CurrentSchemaTables() { return kTables; }

// The name is compared with regard to case, although SQLite itself ignores case in table names.
const TTableDef &CurrentSchemaTable(const QString &name)
{
    for (const TTableDef &t : kTables)
        if (t.name == name)
            return t;
    // Static because a reference is returned. An unknown name gives a definition without name or
    // columns, which the caller can recognise by its empty name.
    static const TTableDef none;
    return none;
}

// These columns are kept apart from the table definitions, so a table built from columnSql does
// not get them. Only names are held, no types. A table without such columns has no entry, so a
// lookup for Ini, Garbage or Connections finds nothing. The list is built at the first call and
// shared afterwards.
const QList<QPair<QString, QStringList>> &ObsoleteColumns()
{
    static const QList<QPair<QString, QStringList>> list = {
        {QStringLiteral("Tasks"),
         words("FromEmail SMTPHost SMTPPort IsSMTPauth SMTPlogin SMTPpwd ZIPcompressionLevel ZIPEncryptMethod "
               "ZIPpassword ZIPSplit ZIPVolumeSize ZIPDoNotCompressTypes QuotaFull DoNotDeleteSyncFiles NeedStorePath "
               "IsCondFileFolder CondObjType CondPath CondExists IsCondHost Host PingSettings IsCondApp App RunningType "
               "WindowVisibilityState NeedExecute_1 LimitExecute_1 PauseAfterExecute_1 BreakIfNoExecute_1 NeedExecute_2 "
               "LimitExecute_2 PauseBeforeExecute_2 ExpiredAction PrevSyncSourceFiles ShortCharset DetailedCharset "
               "RaspisString")},
        {QStringLiteral("Backups"), words("FilesOK FailedList ZIPpassword")},
        {QStringLiteral("Log"), words("SynchResult")},
    };
    return list;
}

// DBVer starts at "1.4", the first entry of the version list, and not at the current version: a
// new catalogue begins at the oldest schema and is brought up by the same chain of steps as an old
// one. Numbers are held as text here.
const QList<QPair<QString, QString>> &CreationParameters()
{
    static const QList<QPair<QString, QString>> list = {
        {QStringLiteral("p"), QString()},
        {QStringLiteral("q"), QString()},
        {QStringLiteral("a"), QString()},
        {QStringLiteral("StoreLog"), QStringLiteral("100")},
        {QStringLiteral("prior"), QStringLiteral("9")},
        {QStringLiteral("ShowHint"), QStringLiteral("1")},
        {QStringLiteral("DBVer"), QStringLiteral("1.4")},
        {QStringLiteral("ShowErrorIfError"), QStringLiteral("1")},
        {QStringLiteral("RestartProgramIfError"), QStringLiteral("1")},
        {QStringLiteral("EmailContactIfError"), QString()},
        {QStringLiteral("Edition"), QStringLiteral("Smt")},
        {QStringLiteral("LockOnMinimizeToTray"), QStringLiteral("1")},
    };
    return list;
}

// DBVer and prior are in the creation list too, so these entries stand for a later value of the
// same parameter; the other four are additional. DBVer is written out here and must be raised
// together with kCurrentSchemaVersion.
const QList<QPair<QString, QString>> &UpgradeAddedParameters()
{
    static const QList<QPair<QString, QString>> list = {
        {QStringLiteral("KoefMainFormAndPnlEmpty"), QStringLiteral("2.0")},
        {QStringLiteral("nWaitSeconds_AppearDisk"), QStringLiteral("180")},
        {QStringLiteral("ContactEmail"), QString()},
        {QStringLiteral("TipDetailedInfo"), QStringLiteral("1")},
        {QStringLiteral("DBVer"), QStringLiteral("7.1")},
        {QStringLiteral("prior"), QStringLiteral("9")},
    };
    return list;
}
