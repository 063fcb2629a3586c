/*
 * Brings a catalogue from one version to the next through small functions, each making the schema,
 * parameter and data changes between two neighbouring versions. UpgradeSteps lists them in
 * ascending order, the target of one row being the start of the next, so that an old catalogue can
 * be taken through all the steps it lacks. The steps share a TUpgradeState, which carries the
 * connection, the silent flag and the work to be done after the commit. Later steps build on
 * earlier ones, so their order matters.
 */
#include "catalogue/UpgradeSteps.h"
#include "catalogue/BlobText.h"
#include "catalogue/Params.h"
#include "catalogue/RunSQLite.h"
#include "catalogue/Schema.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/DeleteOps.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/QKError.h"
#include "foundation/text/StrUtils.h"

#include <QFileInfo>

#include "platform/DriveTable.h"

// ---- helpers of the bodies -------------------------------------------------

void RunUpgradeSQL(TUpgradeState &u, const QString &sql) { RunSQLite(u.cn, sql, true, false); }

// Takes the declaration from the current schema, so a step names only table and column. The
// consequence is that a column named by an old step has to stay in the current schema: if it is
// renamed or dropped there, the step ends in the exception below. Such a column needs its SQL
// written out, as in convert_22_to_23.
void AddSchemaColumn(TUpgradeState &u, const QString &table, const QString &column)
{
    for (const TColumnDef &c : CurrentSchemaTable(table).columns)
        if (c.name == column) {
            // SQLite refuses to add a column that already exists, so a step cannot be repeated on
            // a catalogue that has already had it.
            RunUpgradeSQL(u, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, c.name, c.declared));
            return;
        }
    throw EAssertionFailed(QStringLiteral("AddSchemaColumn: unknown column %1.%2").arg(table, column));
}

void CreateSchemaTable(TUpgradeState &u, const QString &table, const QString &atVersion)
{
    RunUpgradeSQL(u, QStringLiteral("CREATE TABLE %1 (%2)").arg(table, CurrentSchemaTable(table).columnSql(atVersion)));
}

void SetUpgradeParam(TUpgradeState &u, const QString &name, const QString &value)
{
    // SetParam reports a failure as text; it is raised here so that a step does not carry on with
    // the parameter unsaved.
    QString error;
    SetParam(u.cn, name, value, true, error);
    if (!error.isEmpty())
        throw QKError(QStringLiteral("SetParam(%1): %2").arg(name, error));
}

void RemoveUpgradeParam(TUpgradeState &u, const QString &name) { DelParam(u.cn, name); }

// Folds two pairs of old keys into one name each: "#ReadBlockSize" and "#WriteBlockSize" both
// become "#BlockSize", and what follows the name is kept. The '#' belongs to the match, so a name
// without it is left alone. The new names contain none of the old ones, so a second pass changes
// nothing.
QString RenameOldSftpKeys(QString accessParam)
{
    accessParam.replace(QStringLiteral("#ReadBlockSize"), QStringLiteral("#BlockSize"));
    accessParam.replace(QStringLiteral("#WriteBlockSize"), QStringLiteral("#BlockSize"));
    accessParam.replace(QStringLiteral("#SocketReceiveBufferSize"), QStringLiteral("#SocketBufferSize"));
    accessParam.replace(QStringLiteral("#SocketSendBufferSize"), QStringLiteral("#SocketBufferSize"));
    return accessParam;
}

namespace {

const QString kTasksTable = QStringLiteral("Tasks");
const QString kBackupsTable = QStringLiteral("Backups");

// A file under the program folder ("/"-separated relative path) that the
// upgrade removes once it is committed; a failure is of no concern.
void deleteProgramFileLater(TUpgradeState &u, const QString &relative)
{
    // Without this check an empty folder would become "/" below, and the path would point to the
    // root of the file system.
    QString folder = platform::ToHostPath(GV.CurPath);
    if (folder.isEmpty())
        return;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString host = folder + relative;
    // The path is captured by value because the work runs after this function has returned.
    // Whether the file exists is tested only then, and a missing file is passed over.
    u.runAfterCommit(QStringLiteral("delete ") + host, [host] {
        if (QFileInfo(host).isFile()) {
            QString ignored;
            SHDelete(host, false, 1, ignored);
        }
    });
}

} // namespace

// ---- the steps ---------------------------------------------------------------

void convert_14_to_15(TUpgradeState &) {}

void convert_15_to_16(TUpgradeState &) {}

void convert_16_to_17(TUpgradeState &u) { AddSchemaColumn(u, kTasksTable, QStringLiteral("AppendToTemplateNaming")); }

void convert_17_to_18(TUpgradeState &) {}

void convert_18_to_19(TUpgradeState &u) { AddSchemaColumn(u, kBackupsTable, QStringLiteral("BackupComment")); }

void convert_19_to_20(TUpgradeState &u)
{
    AddSchemaColumn(u, kTasksTable, QStringLiteral("AlwaysCreateFull"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("last_started"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("last_status"));
    RemoveUpgradeParam(u, QStringLiteral("pnlEmpty_Height"));
    // This name lasts until convert_60_to_61, which moves its value to KoefMainFormAndPnlEmpty.
    SetUpgradeParam(u, QStringLiteral("KoefFilesFormAndPnlEmpty"), QStringLiteral("2.0"));
}

void convert_20_to_21(TUpgradeState &u)
{
    SetUpgradeParam(u, QStringLiteral("nWaitSeconds_AppearDisk"), QStringLiteral("180"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("IsArchBitControl"));
}

void convert_21_to_22(TUpgradeState &u)
{
    AddSchemaColumn(u, kTasksTable, QStringLiteral("IsArchToTempFirst"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("PauseAfterTask"));
}

void convert_22_to_23(TUpgradeState &u)
{
    // A silent upgrade leaves both columns out. Their SQL is written in full because
    // AddSchemaColumn accepts only columns of the current schema.
    if (!u.silent) {
        // Obsolete since 4.2.0.0: a new catalogue never gets them.
        RunUpgradeSQL(u, QStringLiteral("ALTER TABLE Tasks ADD COLUMN ShortCharset TEXT NULL"));
        RunUpgradeSQL(u, QStringLiteral("ALTER TABLE Tasks ADD COLUMN DetailedCharset TEXT NULL"));
    }
    AddSchemaColumn(u, kTasksTable, QStringLiteral("DeleteSourceFilesSettings"));
}

void convert_23_to_4000(TUpgradeState &u)
{
    AddSchemaColumn(u, kTasksTable, QStringLiteral("StopGroupIfError"));
    SetUpgradeParam(u, QStringLiteral("prior"), QStringLiteral("9"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("nMaxLocalCopyThreads"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("nMaxFTPCopyThreads"));
    deleteProgramFileLater(u, QStringLiteral("qk.chm"));
}

void convert_4000_to_4001(TUpgradeState &) {}

void convert_4001_to_4200(TUpgradeState &u)
{
    for (const char *dll : {"sqlite3.dll", "libeay32.dll", "ssleay32.dll"})
        deleteProgramFileLater(u, QStringLiteral("BackupService/") + QLatin1String(dll));

    // The contact address gets its current name.
    QString contact = GetParam(QStringLiteral("EmailContactIfError"), QString());
    // EmailContactIfError takes precedence, and "email" is used only when that is empty. With
    // neither set, ContactEmail is still written, as an empty text. Both old values must be read
    // before the removals below.
    if (contact.isEmpty())
        contact = GetParam(QStringLiteral("email"), QString());
    SetUpgradeParam(u, QStringLiteral("ContactEmail"), contact);
    RemoveUpgradeParam(u, QStringLiteral("EmailContactIfError"));
    RemoveUpgradeParam(u, QStringLiteral("email"));
    RenameParam(u.cn, QStringLiteral("SendErrorHTTPproxy"), QStringLiteral("HTTPproxySettings"));

    RemoveUpgradeParam(u, QStringLiteral("ShowToolTip"));
    SetUpgradeParam(u, QStringLiteral("prior"), QStringLiteral("9"));
}

void convert_4200_to_4300(TUpgradeState &u)
{
    AddSchemaColumn(u, kTasksTable, QStringLiteral("MoveToRecycleSync"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("NeedCheckFreeDiskSpace"));
}

void convert_4300_to_4400(TUpgradeState &u)
{
    SetUpgradeParam(u, QStringLiteral("TipDetailedInfo"), QStringLiteral("1"));
}

void convert_4400_to_4500(TUpgradeState &u)
{
    AddSchemaColumn(u, kTasksTable, QStringLiteral("ReplaceBackupIfExists"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("CheckIntegrity"));
}

void convert_4500_to_4600(TUpgradeState &u)
{
    SetUpgradeParam(u, QStringLiteral("TipDetailedInfo"), QStringLiteral("1"));
    const QString temp = GetParam(QStringLiteral("TempFolder"), QString());
    // Changes only the stored path, at every place where the name occurs without a space; no
    // folder is renamed on disk here. The new spelling does not contain the old one, so a path
    // that already has the space stays as it is.
    if (temp.contains(QLatin1String("VarnokBackup")))
        SetUpgradeParam(u, QStringLiteral("TempFolder"),
                        QString(temp).replace(QStringLiteral("VarnokBackup"), QStringLiteral("Varnok Backup")));
}

void convert_4600_to_4700(TUpgradeState &u) { CreateSchemaTable(u, QStringLiteral("Garbage"), QStringLiteral("4.7.0.0")); }

void convert_4700_to_4800(TUpgradeState &) {}

void convert_4800_to_4900(TUpgradeState &u)
{
    AddSchemaColumn(u, kTasksTable, QStringLiteral("SourceShadowDisks"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("NeedFollowSymLink"));
}

void convert_4900_to_50(TUpgradeState &u)
{
    // Written out in full because the table is temporary within the chain: convert_65_to_66 drops
    // it again.
    RunUpgradeSQL(u, QStringLiteral("CREATE TABLE CloudSettings (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                    "TypePath INTEGER NOT NULL, accessParam TEXT)"));
}

void convert_50_to_60(TUpgradeState &u)
{
    AddSchemaColumn(u, kTasksTable, QStringLiteral("PrevSourceHash"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("PrevSourceFiles"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("SyncRules"));

    RemoveUpgradeParam(u, QStringLiteral("FontSize"));
    RemoveUpgradeParam(u, QStringLiteral("widths_VT_columns"));
    const QString duplicateFolder = GetParam(QStringLiteral("DuplicateSettingsFolder"), QString());
    if (!duplicateFolder.isEmpty()) {
        // Two parameters become one text. Folder "D:/Copy" with "1" gives
        // "Folder=D:/Copy|Freq=SeveralDay"; any other value, or none, gives "OnceDay".
        const bool several = GetParam(QStringLiteral("DuplicateSettingsEveryRunning"), QString()) == QLatin1String("1");
        SetUpgradeParam(u, QStringLiteral("DuplicateSettings"),
                        QStringLiteral("Folder=") + duplicateFolder + QStringLiteral("|Freq=")
                            + (several ? QStringLiteral("SeveralDay") : QStringLiteral("OnceDay")));
        RemoveUpgradeParam(u, QStringLiteral("DuplicateSettingsFolder"));
        RemoveUpgradeParam(u, QStringLiteral("DuplicateSettingsEveryRunning"));
    }

    AddSchemaColumn(u, QStringLiteral("Garbage"), QStringLiteral("IsTech"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("SyncCount"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("PrevBackup_id"));
    AddSchemaColumn(u, kBackupsTable, QStringLiteral("FilesList"));

    RunUpgradeSQL(u, QStringLiteral("UPDATE Tasks SET ActionAfterTask='sleep' WHERE ActionAfterTask='hibernate'"));
    RemoveUpgradeParam(u, QStringLiteral("CompressSettingsFileEveryDays"));
    // Only a stored "-1" is replaced. A missing parameter reads as empty text, does not match, and
    // so is not created here.
    if (GetParam(QStringLiteral("RemindCheckUpdatesEveryDays"), QString()) == QLatin1String("-1"))
        SetUpgradeParam(u, QStringLiteral("RemindCheckUpdatesEveryDays"), QStringLiteral("60"));
}

void convert_60_to_61(TUpgradeState &u)
{
    const QString oldName = QStringLiteral("KoefFilesFormAndPnlEmpty");
    // Without this check, a catalogue lacking the old parameter would get the new one with an
    // empty value.
    if (IsParamExists(oldName)) {
        SetUpgradeParam(u, QStringLiteral("KoefMainFormAndPnlEmpty"), GetParam(oldName, QString()));
        RemoveUpgradeParam(u, oldName);
    }
}

void convert_61_to_62(TUpgradeState &) {}

void convert_62_to_63(TUpgradeState &u)
{
    AddSchemaColumn(u, kTasksTable, QStringLiteral("EncryptedFilesAction"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("ArchiveExt"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("ArchiveSettings"));
    AddSchemaColumn(u, kBackupsTable, QStringLiteral("ArchivePassword"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("SystemEventNotifyType"));
}

void convert_63_to_64(TUpgradeState &u)
{
    AddSchemaColumn(u, kTasksTable, QStringLiteral("QuotaFullBackups"));
    AddSchemaColumn(u, kBackupsTable, QStringLiteral("AppVer"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("SourceDataSize"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("BackupsSize"));
}

void convert_64_to_65(TUpgradeState &u)
{
    AddSchemaColumn(u, kTasksTable, QStringLiteral("IsScheduledSmall"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("RaspisCodeSmall"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("DeleteSmallBackupsAfterFull"));
}

void convert_65_to_66(TUpgradeState &u)
{
    AddSchemaColumn(u, kTasksTable, QStringLiteral("PauseAfterTask_Condition"));
    CreateSchemaTable(u, QStringLiteral("Connections"), QStringLiteral("6.6"));
    RunUpgradeSQL(u, QStringLiteral("DELETE FROM Garbage"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("EmailNotifyConnection"));

    // SFTP connections (the ones moved here from the task texts among them)
    // speak the current key names, which their readers rely on.
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(u.cn, QStringLiteral("SELECT id, AccessParam FROM Connections WHERE DataType=%1").arg(int(ckSFTP)), true, qr,
              true, false);
    for (qr->First(); !qr->Eof(); qr->Next()) {
        const QString old = qr->Fields(1).AsString();
        const QString renamed = RenameOldSftpKeys(old);
        // Texts that already use the current key names come back unchanged from RenameOldSftpKeys
        // and are not written again.
        if (renamed != old)
            UpdateBlobText(u.cn, QStringLiteral("Connections"), QStringLiteral("AccessParam"),
                           QStringLiteral("id=%1").arg(qr->Fields(0).AsLargeInt()), renamed, false);
    }

    // Removes the table made by convert_4900_to_50. SQLite raises an error when a table dropped
    // this way does not exist, so that step must have run before.
    RunUpgradeSQL(u, QStringLiteral("DROP TABLE CloudSettings"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("NeedCheckPrevBackupOnDisk"));
}

void convert_66_to_67(TUpgradeState &u)
{
    AddSchemaColumn(u, QStringLiteral("Connections"), QStringLiteral("Description"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("Cond"));
}

void convert_67_to_68(TUpgradeState &u)
{
    AddSchemaColumn(u, kTasksTable, QStringLiteral("NeedCopyNTFS"));
    // convert_50_to_60 removes this parameter too, so an upgrade from 5.0 or earlier gets here
    // with the name already deleted. Removal therefore has to cope with a missing name.
    RemoveUpgradeParam(u, QStringLiteral("widths_VT_columns"));
}

void convert_68_to_69(TUpgradeState &) {}

void convert_69_to_70(TUpgradeState &u)
{
    // SQLite gives existing rows the declared default of a new column. PutToQueue selects only the
    // tasks of a group with IsEnabled=1, so the default in the current schema decides whether
    // older tasks still run with their group.
    AddSchemaColumn(u, kTasksTable, QStringLiteral("IsEnabled"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("EventsHistory"));
    RemoveUpgradeParam(u, QStringLiteral("CurTaskId"));
}

void convert_70_to_71(TUpgradeState &) {}

const QList<TUpgradeStep> &UpgradeSteps()
{
    static const QList<TUpgradeStep> steps = {
        {"1.4", "1.5", convert_14_to_15},         {"1.5", "1.6", convert_15_to_16},
        {"1.6", "1.7", convert_16_to_17},         {"1.7", "1.8", convert_17_to_18},
        {"1.8", "1.9", convert_18_to_19},         {"1.9", "2.0", convert_19_to_20},
        {"2.0", "2.1", convert_20_to_21},         {"2.1", "2.2", convert_21_to_22},
        {"2.2", "2.3", convert_22_to_23},         {"2.3", "4.0.0.0", convert_23_to_4000},
        {"4.0.0.0", "4.0.0.1", convert_4000_to_4001}, {"4.0.0.1", "4.2.0.0", convert_4001_to_4200},
        {"4.2.0.0", "4.3.0.0", convert_4200_to_4300}, {"4.3.0.0", "4.4.0.0", convert_4300_to_4400},
        {"4.4.0.0", "4.5.0.0", convert_4400_to_4500}, {"4.5.0.0", "4.6.0.0", convert_4500_to_4600},
        {"4.6.0.0", "4.7.0.0", convert_4600_to_4700}, {"4.7.0.0", "4.8.0.0", convert_4700_to_4800},
        {"4.8.0.0", "4.9.0.0", convert_4800_to_4900}, {"4.9.0.0", "5.0", convert_4900_to_50},
        {"5.0", "6.0", convert_50_to_60},         {"6.0", "6.1", convert_60_to_61},
        {"6.1", "6.2", convert_61_to_62},         {"6.2", "6.3", convert_62_to_63},
        {"6.3", "6.4", convert_63_to_64},         {"6.4", "6.5", convert_64_to_65},
        {"6.5", "6.6", convert_65_to_66},         {"6.6", "6.7", convert_66_to_67},
        {"6.7", "6.8", convert_67_to_68},         {"6.8", "6.9", convert_68_to_69},
        {"6.9", "7.0", convert_69_to_70},         {"7.0", "7.1", convert_70_to_71},
    };
    return steps;
}
