/*
 * Carries an SQLite catalogue from version 1.4 to 7.1 in a chain of steps, each changing the
 * schema, the parameters and the stored data from one version to the next. UpgradeSteps() gives
 * the chain in order, and a step relies on the columns and stored forms that earlier ones left, so
 * the order is fixed. The steps share one TUpgradeState: its connection, its silent flag, which is
 * on for a new catalogue and skips most work on old data, and runAfterCommit, which holds file
 * changes back until the upgrade is stored. Within a step a column is added before it is filled,
 * and old values are cleared only once they have been carried over.
 */
#include "catalogue/schema/UpgradeSteps.h"
#include "catalogue/stores/BackupCounts.h"
#include "catalogue/engine/BlobText.h"
#include "catalogue/stores/IniFile.h"
#include "catalogue/schema/OldStoredForms.h"
#include "catalogue/schema/ScheduleCodeConversion.h"
#include "catalogue/schema/UpgradeData.h"
#include "catalogue/schema/UpgradeTexts.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/schema/Schema.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/DeleteOps.h"
#include "foundation/i18n/Language.h"
#include "foundation/stored/JsonText.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/Scramble.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/QKError.h"
#include "foundation/text/StrUtils.h"

#include <QFileInfo>
#include <cmath>

#include "platform/DriveTable.h"

// ---- helpers of the bodies -------------------------------------------------

void RunUpgradeSQL(TUpgradeState &u, const QString &sql) { RunSQLite(u.cn, sql, true, false); }

// Takes the column's declaration from the current schema, so an upgraded table and the schema
// description cannot drift apart. Rows already in the table get the declared default, or NULL
// without one; a step that needs another value sets it with an UPDATE right after. SQLite refuses
// to add a NOT NULL column without a non-null default, so a declaration used here has to allow for
// that.
void AddSchemaColumn(TUpgradeState &u, const QString &table, const QString &column)
{
    // Names are compared exactly, case included, although SQLite itself ignores the case of column
    // names.
    for (const TColumnDef &c : CurrentSchemaTable(table).columns)
        if (c.name == column) {
            RunUpgradeSQL(u, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, c.name, c.declared));
            return;
        }
    // A column dropped from the current schema while a step still adds it ends here, and so does a
    // misspelt name. The exception stops the upgrade at once, before later statements fail on the
    // absent column.
    throw EAssertionFailed(QStringLiteral("AddSchemaColumn: unknown column %1.%2").arg(table, column));
}

void CreateSchemaTable(TUpgradeState &u, const QString &table, const QString &atVersion)
{
    RunUpgradeSQL(u, QStringLiteral("CREATE TABLE %1 (%2)").arg(table, CurrentSchemaTable(table).columnSql(atVersion)));
}

// SetParam reports failure through a text, which is easy to overlook; here it becomes an
// exception, so a step cannot go on with a parameter that was not stored.
void SetUpgradeParam(TUpgradeState &u, const QString &name, const QString &value)
{
    QString error;
    SetParam(u.cn, name, value, true, error);
    if (!error.isEmpty())
        throw QKError(QStringLiteral("SetParam(%1): %2").arg(name, error));
}

void RemoveUpgradeParam(TUpgradeState &u, const QString &name) { DelParam(u.cn, name); }

// Works on plain text and matches the "#" together with the key, so the same word inside a value
// is left alone unless a "#" stands before it. Values and their order stay: "#ReadBlockSize=4096"
// becomes "#BlockSize=4096". None of the new names contains an old one, so a second pass changes
// nothing, and a caller can compare the result with its input to see whether a write is needed.
QString RenameOldSftpKeys(QString accessParam)
{
    accessParam.replace(QStringLiteral("#ReadBlockSize"), QStringLiteral("#BlockSize"));
    accessParam.replace(QStringLiteral("#WriteBlockSize"), QStringLiteral("#BlockSize"));
    accessParam.replace(QStringLiteral("#SocketReceiveBufferSize"), QStringLiteral("#SocketBufferSize"));
    accessParam.replace(QStringLiteral("#SocketSendBufferSize"), QStringLiteral("#SocketBufferSize"));
    return accessParam;
}

namespace {

// The first three are names of tables and a column and go straight into SQL text; kWidths is the
// name of a parameter.
const QString kTasksTable = QStringLiteral("Tasks");
const QString kBackupsTable = QStringLiteral("Backups");
const QString kSourceData = QStringLiteral("SourceData");
const QString kWidths = QStringLiteral("widths_VT_columns");

// A file under the program folder ("/"-separated relative path) that the
// upgrade removes once it is committed; a failure is of no concern.
void deleteProgramFileLater(TUpgradeState &u, const QString &relative)
{
    // With no program folder known nothing is registered; otherwise the relative path would be
    // taken from the root or from the current directory.
    QString folder = platform::ToHostPath(GV.CurPath);
    if (folder.isEmpty())
        return;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString host = folder + relative;
    // The lambda holds its own copy of the path, because it runs after this function has returned.
    // Registering the deletion instead of doing it here means that an upgrade that is not
    // committed leaves the program's files in place.
    u.runAfterCommit(QStringLiteral("delete ") + host, [host] {
        // Looked up when the action runs, not when it is registered: a file gone by then is no
        // error, and a folder of the same name is not deleted.
        if (QFileInfo(host).isFile()) {
            QString ignored;
            SHDelete(host, false, 1, ignored);
        }
    });
}

} // namespace

// ---- the steps ---------------------------------------------------------------

void convert_14_to_15(TUpgradeState &) {}

// Touches stored texts only and adds no column, so a new catalogue has nothing to do here. Tasks
// and backups keep their own copies of SourceData, and both have to get the new line or their
// layouts would differ.
void convert_15_to_16(TUpgradeState &u)
{
    if (u.silent)
        return;
    const auto insert = [](const TSQLiteQuery &, const QString &t) {
        return InsertAfterObjectTypeLines(t, QStringLiteral("NeedCreateUNCPrefix="));
    };
    // Queries for RewriteTextColumn name the id first and the text to rewrite second. Whatever
    // else a callback needs follows after these, which is why later steps read extra columns from
    // Fields(2) on or by name.
    RewriteTextColumn(u, kTasksTable, kSourceData, QStringLiteral("SELECT id, SourceData FROM Tasks"), insert);
    RewriteTextColumn(u, kBackupsTable, kSourceData, QStringLiteral("SELECT id, SourceData FROM Backups"), insert);
}

void convert_16_to_17(TUpgradeState &u) { AddSchemaColumn(u, kTasksTable, QStringLiteral("AppendToTemplateNaming")); }

// Adds an empty "ObjectAccessParam=" line in the same way as the step before adds its own. Tasks
// with TaskType 0 are left out, as are rows where TaskType is NULL, since a comparison with NULL
// is not true in SQL.
void convert_17_to_18(TUpgradeState &u)
{
    if (u.silent)
        return;
    const auto insert = [](const TSQLiteQuery &, const QString &t) {
        return InsertAfterObjectTypeLines(t, QStringLiteral("ObjectAccessParam="));
    };
    RewriteTextColumn(u, kTasksTable, kSourceData, QStringLiteral("SELECT id, SourceData FROM Tasks WHERE TaskType<>0"),
                      insert);
    RewriteTextColumn(u, kBackupsTable, kSourceData, QStringLiteral("SELECT id, SourceData FROM Backups"), insert);
}

void convert_18_to_19(TUpgradeState &u) { AddSchemaColumn(u, kBackupsTable, QStringLiteral("BackupComment")); }

void convert_19_to_20(TUpgradeState &u)
{
    AddSchemaColumn(u, kTasksTable, QStringLiteral("AlwaysCreateFull"));
    // Only rows with BackupType 1 get a 0; the others keep what the column declaration gave them.
    if (!u.silent)
        RunUpgradeSQL(u, QStringLiteral("UPDATE Tasks SET AlwaysCreateFull=0 WHERE BackupType=1"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("last_started"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("last_status"));
    // The EXISTS condition keeps tasks that never ran out of the update, so their two new columns
    // stay at the declared default. The highest log id counts as the newest run, not the latest
    // task_start.
    if (!u.silent) {
        // The last run of every task from its newest log row; the values
        // move inside the engine, never through text.
        RunUpgradeSQL(u, QStringLiteral(
                             "UPDATE Tasks SET "
                             "last_started=(SELECT task_start FROM Log WHERE Log.task_id=Tasks.id ORDER BY id DESC LIMIT 1), "
                             "last_status=(SELECT status FROM Log WHERE Log.task_id=Tasks.id ORDER BY id DESC LIMIT 1) "
                             "WHERE TaskType=1 AND EXISTS (SELECT 1 FROM Log WHERE Log.task_id=Tasks.id)"));
        // An absent parameter reads as empty and is not written back, so no empty layout is
        // created where there was none.
        const QString widths = GetParam(kWidths, QString());
        if (!widths.isEmpty())
            SetUpgradeParam(u, kWidths, RepackColumnWidths(widths));
    }
    RemoveUpgradeParam(u, QStringLiteral("pnlEmpty_Height"));
    // Set in a new catalogue as well. convert_60_to_61 later moves this value to another parameter
    // name, so the name has to stay the same in both places.
    SetUpgradeParam(u, QStringLiteral("KoefFilesFormAndPnlEmpty"), QStringLiteral("2.0"));
}

namespace {

// 2.0 -> 2.1: a block-form column whose content was itself compressed is
// stored compressed once; cut, when given, works on the text in between.
QByteArray onceCompressed(const QByteArray &stored, const std::function<QString(const QString &)> &cut = {})
{
    // Takes off the outer layer only. If nothing comes out, the stored bytes are returned
    // untouched, so a row that is empty or does not read is not replaced by a packed empty text.
    const QString outer = GetBlobText_old(stored);
    if (outer.isEmpty())
        return stored;
    // The outer text is really compressed data held as characters. TextToAnsi turns it back into
    // bytes before the second inflate, so the steps have to run in this order; cut sees readable
    // text only after both.
    QString text = InflateOldText(TextToAnsi(outer));
    if (cut)
        text = cut(text);
    return PackBlockForm_old(text);
}

} // namespace

void convert_20_to_21(TUpgradeState &u)
{
    if (!u.silent) {
        // RewriteBlobColumn also hands the row id to its callback; the conversion does not depend
        // on the row, so the id is dropped.
        const auto once = [](qint64, const QByteArray &b) { return onceCompressed(b); };
        RewriteBlobColumn(u, kTasksTable, QStringLiteral("TimeTable"), {}, once);
        RewriteBlobColumn(u, kTasksTable, QStringLiteral("PrevSyncSourceFiles"), {}, once);
        RewriteBlobColumn(u, kBackupsTable, QStringLiteral("FilesOK"), {}, once);
        // Unlike the other columns, FailedList loses both layers: the inflated text goes back as
        // plain ANSI bytes and is not packed again. A value whose outer layer gives nothing stays
        // as it was.
        RewriteBlobColumn(u, kBackupsTable, QStringLiteral("FailedList"), {}, [](qint64, const QByteArray &b) {
            const QString outer = GetBlobText_old(b);
            return outer.isEmpty() ? b : TextToAnsi(InflateOldText(TextToAnsi(outer)));
        });
        RewriteBlobColumn(u, QStringLiteral("Log"), QStringLiteral("log"), {}, once);
        // The same repacking as for the log, with CutSynchResult applied to the readable text
        // before it is compressed again.
        RewriteBlobColumn(u, QStringLiteral("Log"), QStringLiteral("SynchResult"), {},
                          [](qint64, const QByteArray &b) { return onceCompressed(b, CutSynchResult); });
    }
    SetUpgradeParam(u, QStringLiteral("nWaitSeconds_AppearDisk"), QStringLiteral("180"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("IsArchBitControl"));
}

void convert_21_to_22(TUpgradeState &u)
{
    AddSchemaColumn(u, kTasksTable, QStringLiteral("IsArchToTempFirst"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("PauseAfterTask"));
}

// Clears one mail setting if its address matches, and adds three columns, two of which exist only
// in catalogues that were upgraded through this step.
void convert_22_to_23(TUpgradeState &u)
{
    if (!u.silent) {
        // An error-mail setting that sends to the maker goes; errors here are of no concern.
        try {
            // The try block covers decrypting as well as storing: a setting that cannot be
            // decrypted is traced and stays stored, and the upgrade goes on. The address is
            // lowercased first, so its spelling in the catalogue does not matter.
            const QString name = QStringLiteral("SMTPsettingsForErrorsInService");
            const QString stored = GetParam(name, QString());
            if (!stored.isEmpty()
                && GetVal(DecryptLightQK(stored), QStringLiteral("ToEmail")).toLower().contains(QLatin1String("varnok")))
                SetUpgradeParam(u, name, QString());
        } catch (const std::exception &e) {
            TraceLog(QStringLiteral("Warning: SMTPsettingsForErrorsInService: ") + QString::fromUtf8(e.what()));
        }
        // Obsolete since 4.2.0.0: a new catalogue never gets them.
        RunUpgradeSQL(u, QStringLiteral("ALTER TABLE Tasks ADD COLUMN ShortCharset TEXT NULL"));
        // Written as plain SQL because AddSchemaColumn accepts only columns of the current schema.
        // convert_4001_to_4200 looks for ShortCharset as the sign that this pair exists, so the
        // two columns have to be added together.
        RunUpgradeSQL(u, QStringLiteral("ALTER TABLE Tasks ADD COLUMN DetailedCharset TEXT NULL"));
    }
    AddSchemaColumn(u, kTasksTable, QStringLiteral("DeleteSourceFilesSettings"));
}

namespace {

// 4.0.0.0: the commands of before as key=value strings. The string has no
// escape for "#": a command line that holds one is cut where it is read,
// which is traced (by task, never with the command's text).
void packOldCommands(TUpgradeState &u)
{
    // The two commands are not symmetrical: the first has a pause after it and a break flag, the
    // second a pause before it and no such flag. The column names therefore cannot all be built
    // from the number.
    for (const int n : {1, 2}) {
        const QString column = QStringLiteral("ExecuteCommand_%1").arg(n);
        // The condition <>'' leaves out NULL as well as empty commands, so a task without a
        // command keeps its old columns untouched.
        ForEachRow(u, QStringLiteral("SELECT * FROM Tasks WHERE TaskType=1 AND %1<>''").arg(column),
                   [&](const TSQLiteQuery &row) {
                       TOldCommand c;
                       c.commandLine = row.FieldByName(column).AsString();
                       c.windowStates = RowText(row, "WindowVisibilityState");
                       c.limit = row.FieldByName(QStringLiteral("LimitExecute_%1").arg(n)).AsString();
                       c.pause = n == 1 ? RowText(row, "PauseAfterExecute_1") : RowText(row, "PauseBeforeExecute_2");
                       c.breakIfNoExecute = n == 1 ? RowText(row, "BreakIfNoExecute_1") : QString();
                       // The row is converted all the same; the trace tells the user which task to
                       // look at. It gives the task's id and name, since a command line may hold a
                       // password.
                       if (c.commandLine.contains(QLatin1Char('#')))
                           TraceLog(QStringLiteral("Warning: the command %1 of task id=%2 (%3) holds \"#\"; it is cut "
                                                   "there when it is read")
                                        .arg(n)
                                        .arg(RowId(row))
                                        .arg(RowText(row, "name")));
                       // The packed string replaces the bare command in the same column. Running
                       // this twice would pack an already packed string, so it must happen only
                       // once for a catalogue.
                       UpdateBlobText(u.cn, kTasksTable, column, QStringLiteral("id=%1").arg(RowId(row)),
                                      PackOldCommand(n, c), false);
                       // Comes after the packing, since the values cleared here have just been
                       // read from these columns into the packed string.
                       RunUpgradeSQL(u, (n == 1 ? QStringLiteral("UPDATE Tasks SET NeedExecute_1=0, LimitExecute_1=0, "
                                                                 "PauseAfterExecute_1=0, BreakIfNoExecute_1=0, "
                                                                 "WindowVisibilityState=NULL WHERE id=%1")
                                                : QStringLiteral("UPDATE Tasks SET NeedExecute_2=0, PauseBeforeExecute_2=0, "
                                                                 "LimitExecute_2=0 WHERE id=%1"))
                                            .arg(RowId(row)));
                   });
    }
}

} // namespace

// Besides new columns, this step moves the language out of qk.ini and packs the old commands. Both
// are skipped for a new catalogue, which has neither an old language setting to take over nor old
// tasks.
void convert_23_to_4000(TUpgradeState &u)
{
    AddSchemaColumn(u, kTasksTable, QStringLiteral("StopGroupIfError"));
    SetUpgradeParam(u, QStringLiteral("prior"), QStringLiteral("9"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("nMaxLocalCopyThreads"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("nMaxFTPCopyThreads"));
    if (!u.silent) {
        // Existing tasks are set to one thread for each kind of copying, whatever the column
        // declarations give to tasks created later.
        RunUpgradeSQL(u, QStringLiteral("UPDATE Tasks SET nMaxLocalCopyThreads=1, nMaxFTPCopyThreads=1 WHERE TaskType=1"));
        // The language moves into the parameters; the key leaves qk.ini only
        // once the upgrade is stored.
        QString lang = Read_INI_file(QStringLiteral("Lang"), QString());
        // The setting in qk.ini wins, and the locale is asked only when there is none. If that
        // fails too, the text stays empty, no Lang parameter is written and the upgrade continues.
        if (lang.isEmpty()) {
            try {
                lang = GetLocaleLanguage(false);
            } catch (const std::exception &e) {
                TraceLog(QStringLiteral("Warning: the language of the locale: ") + QString::fromUtf8(e.what()));
            }
        }
        // Registered even if qk.ini held no language. Deleting the key right away would lose the
        // user's choice if the upgrade were rolled back, because the parameter would vanish with
        // it.
        u.runAfterCommit(QStringLiteral("delete Lang from qk.ini"), [] {
            QString ignored;
            DeleteParam_INI_file(QStringLiteral("Lang"), ignored);
        });
        if (!lang.isEmpty())
            SetUpgradeParam(u, QStringLiteral("Lang"), lang);
        packOldCommands(u);
    }
    deleteProgramFileLater(u, QStringLiteral("qk.chm"));
}

void convert_4000_to_4001(TUpgradeState &) {}

namespace {

// Every FilesOK of the backups read (readOld: the stored bytes to text),
// parsed in layout 6 and stored in old BLOB form 2 in the given layout. A
// row that does not read is traced (the text of the trace from traceHead)
// and stays as it was; the next row follows.
void rewriteFilesOK(TUpgradeState &u, const std::function<QString(qint64 id, const QByteArray &)> &readOld, int layout,
                    const QString &traceHead, bool withMessage)
{
    RewriteBlobColumn(u, kBackupsTable, QStringLiteral("FilesOK"), {}, [&](qint64 id, const QByteArray &bytes) {
        try {
            return PackBlobText_old2(PackFilesOK_old(ParseFilesOK(readOld(id, bytes), kFilesOKLayout6), layout));
        } catch (const std::exception &e) {
            // The callback knows only the backup's id; the task is looked up for the trace, and
            // only when a row has failed.
            std::unique_ptr<TSQLiteQuery> qr;
            RunSQLite(u.cn, QStringLiteral("SELECT task_id FROM Backups WHERE id=%1").arg(id), true, qr, true, false);
            TraceLog(traceHead + QStringLiteral("Backups.FilesOK error, task_id=%1, backup_id=%2").arg(qr->Fields(0).AsString()).arg(id)
                     + (withMessage ? QStringLiteral(", E.Message=") + QString::fromUtf8(e.what()) : QString()));
            return bytes;
        }
    });
}

} // namespace

void convert_4001_to_4200(TUpgradeState &u)
{
    if (!u.silent) {
        std::unique_ptr<TSQLiteQuery> qr;
        // The two charset columns are there only if the step to 2.3 ran on existing data, so the
        // table is asked first. An UPDATE that names an absent column is an SQL error.
        RunSQLite(u.cn, QStringLiteral("pragma table_info(%1)").arg(InQuote(kTasksTable)), true, qr, true, false);
        if (qr->Locate(QStringLiteral("name"), {QStringLiteral("ShortCharset")}, {}))
            RunSQLite(u.cn, QStringLiteral("UPDATE Tasks SET ShortCharset=NULL, DetailedCharset=NULL"), false, false);
    }
    // These library copies lie in the BackupService subfolder and are removed only after the
    // commit.
    for (const char *dll : {"sqlite3.dll", "libeay32.dll", "ssleay32.dll"})
        deleteProgramFileLater(u, QStringLiteral("BackupService/") + QLatin1String(dll));

    // The contact address gets its current name.
    QString contact = GetParam(QStringLiteral("EmailContactIfError"), QString());
    // EmailContactIfError takes precedence and "email" is only the fallback. Both are read before
    // they are removed below. If neither holds anything, ContactEmail is still written, as an
    // empty text.
    if (contact.isEmpty())
        contact = GetParam(QStringLiteral("email"), QString());
    SetUpgradeParam(u, QStringLiteral("ContactEmail"), contact);
    RemoveUpgradeParam(u, QStringLiteral("EmailContactIfError"));
    RemoveUpgradeParam(u, QStringLiteral("email"));
    RenameParam(u.cn, QStringLiteral("SendErrorHTTPproxy"), QStringLiteral("HTTPproxySettings"));

    if (!u.silent) {
        // The long texts of before move into old BLOB form 2, one row at a
        // time; a text that does not read is traced and emptied.
        const auto toForm2 = [](const QString &table, const QString &column) {
            // Table and column are captured by value, because the returned function is used after
            // the call that made it has ended and its arguments are gone.
            return [table, column](qint64 id, const QByteArray &b) {
                const QString text = GetBlobText_old(b);
                if (text.isEmpty())
                    TraceLog(QStringLiteral("%1.%2 error, id=%3: the old text does not read").arg(table, column).arg(id));
                // Emptying is the difference from rewriteFilesOK, which keeps the old bytes of a
                // row it cannot read. Here such bytes would stay in a form that later readers of
                // these columns do not expect.
                return text.isEmpty() ? QByteArray() : PackBlobText_old2(text);
            };
        };
        RewriteBlobColumn(u, kBackupsTable, QStringLiteral("FailedList"), {}, toForm2(kBackupsTable, QStringLiteral("FailedList")));
        // FilesOK is parsed and written again in the same layout 6, so the row's BLOB form changes
        // and not its layout. A row that fails is traced and left in its old form.
        rewriteFilesOK(u, [](qint64, const QByteArray &b) { return GetBlobText_old(b); }, kFilesOKLayout6, {}, false);
        RewriteBlobColumn(u, QStringLiteral("Log"), QStringLiteral("log"), {}, toForm2(QStringLiteral("Log"), QStringLiteral("log")));
        RewriteBlobColumn(u, QStringLiteral("Log"), QStringLiteral("SynchResult"), {},
                          toForm2(QStringLiteral("Log"), QStringLiteral("SynchResult")));
        RewriteBlobColumn(u, kTasksTable, QStringLiteral("TimeTable"), {}, toForm2(kTasksTable, QStringLiteral("TimeTable")));
        RewriteBlobColumn(u, kTasksTable, QStringLiteral("PrevSyncSourceFiles"), {},
                          toForm2(kTasksTable, QStringLiteral("PrevSyncSourceFiles")));
    }
    if (!u.silent)
        RewriteTextColumn(u, kTasksTable, kSourceData,
                          QStringLiteral("SELECT id, SourceData FROM Tasks WHERE TaskType=1 AND SourceData IS NOT NULL"),
                          [](const TSQLiteQuery &, const QString &t) { return ExcludedObjectsWithBars(t); });

    RemoveUpgradeParam(u, QStringLiteral("ShowToolTip"));
    SetUpgradeParam(u, QStringLiteral("prior"), QStringLiteral("9"));
}

// Adds two task columns and fills them for the tasks they concern. MoveToRecycleSync lives only
// until the step to 6.0, which folds it into SyncRules and then clears it.
void convert_4200_to_4300(TUpgradeState &u)
{
    AddSchemaColumn(u, kTasksTable, QStringLiteral("MoveToRecycleSync"));
    if (!u.silent)
        RunSQLite(u.cn, QStringLiteral("UPDATE Tasks SET MoveToRecycleSync=0 WHERE BackupType=4"), false, false);
    AddSchemaColumn(u, kTasksTable, QStringLiteral("NeedCheckFreeDiskSpace"));
    if (!u.silent)
        RunSQLite(u.cn, QStringLiteral("UPDATE Tasks SET NeedCheckFreeDiskSpace=1 WHERE TaskType=1"), false, false);
}

void convert_4300_to_4400(TUpgradeState &u)
{
    // convert_4500_to_4600 writes the same value again, so a setting changed between these
    // versions goes back to 1 there.
    SetUpgradeParam(u, QStringLiteral("TipDetailedInfo"), QStringLiteral("1"));
}

void convert_4400_to_4500(TUpgradeState &u)
{
    AddSchemaColumn(u, kTasksTable, QStringLiteral("ReplaceBackupIfExists"));
    // The UPDATE overrides the column's default for existing tasks; rows with TaskType 0 keep the
    // default.
    if (!u.silent)
        RunUpgradeSQL(u, QStringLiteral("UPDATE Tasks SET ReplaceBackupIfExists=1 WHERE TaskType<>0"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("CheckIntegrity"));
    if (!u.silent)
        RunUpgradeSQL(u, QStringLiteral("UPDATE Tasks SET CheckIntegrity=0 WHERE TaskType<>0 AND DoArchive=1"));
    // The reader is the form 2 one, since convert_4001_to_4200 stored FilesOK that way. It takes
    // table, column and id along with the bytes. This call also puts the exception's message into
    // the trace.
    if (!u.silent)
        rewriteFilesOK(
            u,
            [](qint64 id, const QByteArray &b) {
                return GetBlobText_old2(b, kBackupsTable, QStringLiteral("FilesOK"), id);
            },
            kFilesOKLayout7, QStringLiteral("convert_4400_to_4500 - "), true);
}

void convert_4500_to_4600(TUpgradeState &u)
{
    SetUpgradeParam(u, QStringLiteral("TipDetailedInfo"), QStringLiteral("1"));
    // Only an old catalogue's folder is renamed: a new one holds the folder
    // start-up has just made, and the new name would point at nothing.
    const QString temp = GetParam(QStringLiteral("TempFolder"), QString());
    // Only the parameter is changed here; nothing is moved on disk. The replacement works on a
    // copy because replace() edits in place and temp is const. The new spelling does not contain
    // the old one, so a second run would find nothing to replace.
    if (!u.silent && temp.contains(QLatin1String("VarnokBackup")))
        SetUpgradeParam(u, QStringLiteral("TempFolder"),
                        QString(temp).replace(QStringLiteral("VarnokBackup"), QStringLiteral("Varnok Backup")));
}

void convert_4600_to_4700(TUpgradeState &u) { CreateSchemaTable(u, QStringLiteral("Garbage"), QStringLiteral("4.7.0.0")); }

void convert_4700_to_4800(TUpgradeState &u)
{
    // Stores the whole day without the time: a date value of 45000.75 is kept as 45000. A day
    // already stored is not overwritten, so the first one recorded stays.
    if (!u.silent && GetParam(QStringLiteral("FirstInstallationDay"), QString()).isEmpty())
        SetUpgradeParam(u, QStringLiteral("FirstInstallationDay"), QString::number(qint64(std::floor(NowDT()))));
}

void convert_4800_to_4900(TUpgradeState &u)
{
    AddSchemaColumn(u, kTasksTable, QStringLiteral("SourceShadowDisks"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("NeedFollowSymLink"));
    if (!u.silent)
        RunSQLite(u.cn, QStringLiteral("UPDATE Tasks SET NeedFollowSymLink=1 WHERE TaskType=1"), false, false);
}

// Uses its own SQL, not CreateSchemaTable, because the table is temporary in the chain:
// convert_65_to_66 drops it. A new catalogue gets it as well, since that DROP has no IF EXISTS and
// would fail without it.
void convert_4900_to_50(TUpgradeState &u)
{
    RunUpgradeSQL(u, QStringLiteral("CREATE TABLE CloudSettings (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                    "TypePath INTEGER NOT NULL, accessParam TEXT)"));
}

namespace {

// 5.0 -> 6.0: texts of old BLOB form 2 stored again in the current compressed form.
void restoreCompressed(TUpgradeState &u, const QString &table, const QString &column)
{
    // The ids are collected first and each text is then read by itself, so only one of these
    // possibly large texts is held at a time and no query stays open over the table while it is
    // written.
    QList<qint64> ids;
    ForEachRow(u, QStringLiteral("SELECT id FROM %1 WHERE %2 IS NOT NULL ORDER BY id").arg(table, column),
               [&](const TSQLiteQuery &row) { ids << RowId(row); });
    for (const qint64 id : ids) {
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(u.cn, QStringLiteral("SELECT %1 FROM %2 WHERE id=%3").arg(column, table).arg(id), true, qr, true, false);
        const QString text = GetBlobText_old2(qr->Fields(0).AsBytes(), table, column, id);
        // Closes the reading query before the same row is updated on the same connection.
        qr.reset();
        UpdateBlobText(u.cn, table, column, QStringLiteral("id=%1").arg(id), text, !text.isEmpty());
    }
}

// Backups whose places, sources or files list are missing are of no use.
void deleteIncompleteBackups(TUpgradeState &u)
{
    // For the two text columns an empty string counts as missing, for FilesList only NULL does.
    // The step to 6.0 adds FilesList, so earlier steps cannot call this.
    RunUpgradeSQL(u, QStringLiteral("DELETE FROM Backups WHERE StoragePaths IS NULL OR StoragePaths='' OR SourceData IS NULL "
                                    "OR SourceData='' OR FilesList IS NULL"));
}

void removeColumnLayout(TUpgradeState &u, const QString &listName)
{
    // Takes a single list's layout out and keeps the others, for steps that change the columns of
    // one list. Without stored widths nothing is written.
    const QString widths = GetParam(kWidths, QString());
    if (!widths.isEmpty())
        SetUpgradeParam(u, kWidths, RemoveColumnLayout(widths, listName));
}

} // namespace

// The largest change of data in the chain: synchronisation options become one SyncRules text,
// SourceData gets a new layout, and the remaining long texts move to the current compressed form.
// Stored backup records are not carried over.
void convert_50_to_60(TUpgradeState &u)
{
    AddSchemaColumn(u, kTasksTable, QStringLiteral("PrevSourceHash"));
    // The option is added to settings that already exist; the <>'' condition keeps empty ones
    // empty, so this does not switch anything on for a task that had no such settings.
    if (!u.silent)
        RunUpgradeSQL(u, QStringLiteral("UPDATE Tasks SET DeleteSourceFilesSettings=DeleteSourceFilesSettings || "
                                        "'#DeleteEmptyFolders=1' WHERE TaskType=1 AND DeleteSourceFilesSettings<>''"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("PrevSourceFiles"));
    if (!u.silent) {
        RunUpgradeSQL(u, QStringLiteral("UPDATE Tasks SET PrevSyncSourceFiles=NULL"));
        RunUpgradeSQL(u, QStringLiteral("UPDATE Log SET SynchResult=NULL"));
    }
    AddSchemaColumn(u, kTasksTable, QStringLiteral("SyncRules"));
    if (!u.silent) {
        // The first matching case wins: with DoNotDeleteSyncFiles=1 the result is
        // 'Replace=1|Delete=0' even if MoveToRecycleSync is also 1. With only the latter set it
        // ends in Delete=2, and with neither, or both NULL, in Delete=1.
        RunUpgradeSQL(u, QStringLiteral("UPDATE Tasks SET SyncRules='Replace=1|Delete=' || "
                                        "(CASE WHEN DoNotDeleteSyncFiles=1 THEN '0' WHEN MoveToRecycleSync=1 THEN '2' "
                                        "ELSE '1' END) WHERE TaskType=1 AND BackupType=4"));
        // Must follow the SyncRules update, which reads both columns; cleared first, every
        // synchronisation task would end up with Delete=1.
        RunUpgradeSQL(u, QStringLiteral("UPDATE Tasks SET DoNotDeleteSyncFiles=NULL, MoveToRecycleSync=NULL"));
    }

    RemoveUpgradeParam(u, QStringLiteral("FontSize"));
    RemoveUpgradeParam(u, kWidths);
    const QString duplicateFolder = GetParam(QStringLiteral("DuplicateSettingsFolder"), QString());
    // Two parameters become one: the folder D:\Copy with DuplicateSettingsEveryRunning at 1 gives
    // "Folder=D:\Copy|Freq=SeveralDay", and any other value, or none, gives Freq=OnceDay. Both are
    // read before they are removed.
    if (!duplicateFolder.isEmpty()) {
        const bool several = GetParam(QStringLiteral("DuplicateSettingsEveryRunning"), QString()) == QLatin1String("1");
        SetUpgradeParam(u, QStringLiteral("DuplicateSettings"),
                        QStringLiteral("Folder=") + duplicateFolder + QStringLiteral("|Freq=")
                            + (several ? QStringLiteral("SeveralDay") : QStringLiteral("OnceDay")));
        RemoveUpgradeParam(u, QStringLiteral("DuplicateSettingsFolder"));
        RemoveUpgradeParam(u, QStringLiteral("DuplicateSettingsEveryRunning"));
    }

    // Emptied before IsTech is added, so no older row remains that would carry only the default of
    // the new column.
    if (!u.silent)
        RunUpgradeSQL(u, QStringLiteral("DELETE FROM Garbage"));
    AddSchemaColumn(u, QStringLiteral("Garbage"), QStringLiteral("IsTech"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("SyncCount"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("PrevBackup_id"));
    if (!u.silent) {
        // NeedStorePath is the third column of the query because the new layout depends on it; the
        // callback gets it from the row as Fields(2).
        RewriteTextColumn(u, kTasksTable, kSourceData,
                          QStringLiteral("SELECT id, SourceData, NeedStorePath FROM Tasks WHERE TaskType<>0"),
                          [](const TSQLiteQuery &row, const QString &t) {
                              return ConvertSourceData_50(t, row.Fields(2).AsInteger() == 1);
                          });
        RewriteTextColumn(u, kBackupsTable, kSourceData,
                          QStringLiteral("SELECT b.id, b.SourceData, t.NeedStorePath FROM Backups b "
                                         "LEFT JOIN Tasks t ON t.id=b.task_id"),
                          [](const TSQLiteQuery &row, const QString &t) {
                              return ConvertSourceData_50(t, row.Fields(2).AsInteger() == 1);
                          });
    }
    AddSchemaColumn(u, kBackupsTable, QStringLiteral("FilesList"));
    if (!u.silent) {
        // All backup rows go, so of the BLOB columns only the tasks' TimeTable and the log are
        // converted below. FilesList therefore starts out with no rows to fill.
        RunUpgradeSQL(u, QStringLiteral("DELETE FROM Backups"));
        // Both columns have been in old BLOB form 2 since convert_4001_to_4200, which is the form
        // restoreCompressed reads.
        restoreCompressed(u, kTasksTable, QStringLiteral("TimeTable"));
        restoreCompressed(u, QStringLiteral("Log"), QStringLiteral("log"));
    }

    RunUpgradeSQL(u, QStringLiteral("UPDATE Tasks SET ActionAfterTask='sleep' WHERE ActionAfterTask='hibernate'"));
    RemoveUpgradeParam(u, QStringLiteral("CompressSettingsFileEveryDays"));
    // Only the exact value -1 is replaced; any other interval the user chose stays.
    if (GetParam(QStringLiteral("RemindCheckUpdatesEveryDays"), QString()) == QLatin1String("-1"))
        SetUpgradeParam(u, QStringLiteral("RemindCheckUpdatesEveryDays"), QStringLiteral("60"));
}

// Converts SourceData to the next layout and joins the mask flag to the mask text, so that one
// parameter says both.
void convert_60_to_61(TUpgradeState &u)
{
    if (!u.silent) {
        const auto layout = [](const TSQLiteQuery &, const QString &t) { return ConvertSourceData_60_to_61(t); };
        RewriteTextColumn(u, kTasksTable, kSourceData, QStringLiteral("SELECT id, SourceData FROM Tasks WHERE TaskType<>0"),
                          layout);
        RewriteTextColumn(u, kBackupsTable, kSourceData, QStringLiteral("SELECT id, SourceData FROM Backups"), layout);
        const QString masks = GetParam(QStringLiteral("GlobalMasks"), QString());
        // A mask that is not inclusive is marked by a prefix: "*.tmp" with the flag at 0 becomes
        // "-:*.tmp". An absent flag reads as "1", so the masks stay as they are. The flag is
        // removed only after this test.
        if (!masks.isEmpty() && GetParam(QStringLiteral("IsInclusiveGlobalMask"), QStringLiteral("1")) != QLatin1String("1"))
            SetUpgradeParam(u, QStringLiteral("GlobalMasks"), QStringLiteral("-:") + masks);
        RemoveUpgradeParam(u, QStringLiteral("IsInclusiveGlobalMask"));
        removeColumnLayout(u, QStringLiteral("vtSourceData"));
    }
    const QString oldName = QStringLiteral("KoefFilesFormAndPnlEmpty");
    // Checked first so that an absent parameter does not appear under the new name as an empty
    // text. The "2.0" set by convert_19_to_20 reaches its final name here, in a new catalogue as
    // well.
    if (IsParamExists(oldName)) {
        SetUpgradeParam(u, QStringLiteral("KoefMainFormAndPnlEmpty"), GetParam(oldName, QString()));
        RemoveUpgradeParam(u, oldName);
    }
}

void convert_61_to_62(TUpgradeState &u)
{
    if (!u.silent)
        deleteIncompleteBackups(u);
}

void convert_62_to_63(TUpgradeState &u)
{
    AddSchemaColumn(u, kTasksTable, QStringLiteral("EncryptedFilesAction"));
    if (!u.silent)
        RunSQLite(u.cn, QStringLiteral("UPDATE Tasks SET EncryptedFilesAction=1 WHERE TaskType<>0"), false, false);
    AddSchemaColumn(u, kTasksTable, QStringLiteral("ArchiveExt"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("ArchiveSettings"));
    // The query puts id and ArchiveSettings in the first two places, as RewriteTextColumn needs
    // them, and "*" adds the old ZIP columns, which are then read by name. ifnull is needed
    // because BackupType<>4 is not true for NULL and would drop those tasks. The old text is
    // ignored, as the column was added just above.
    if (!u.silent)
        RewriteTextColumn(u, kTasksTable, QStringLiteral("ArchiveSettings"),
                          QStringLiteral("SELECT id, ArchiveSettings, * FROM Tasks WHERE TaskType<>0 AND "
                                         "ifnull(BackupType,0)<>4 AND DoArchive=1"),
                          [](const TSQLiteQuery &row, const QString &) {
                              TOldZipSettings z;
                              z.compressionLevel = RowText(row, "ZIPcompressionLevel");
                              z.password = RowText(row, "ZIPpassword");
                              z.encryptMethod = RowText(row, "ZIPEncryptMethod");
                              z.split = RowText(row, "ZIPSplit");
                              z.volumeSize = RowText(row, "ZIPVolumeSize");
                              z.doNotCompressTypes = RowText(row, "ZIPDoNotCompressTypes");
                              z.checkIntegrity = RowText(row, "CheckIntegrity");
                              return ZipSettingsJSON(z);
                          });
    AddSchemaColumn(u, kBackupsTable, QStringLiteral("ArchivePassword"));
    // Copies the password to the new column for archived backups only; other rows keep the
    // column's default.
    if (!u.silent)
        RunUpgradeSQL(u, QStringLiteral("UPDATE Backups SET ArchivePassword=ZIPpassword WHERE IsArchive=1"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("SystemEventNotifyType"));
    if (!u.silent)
        RunSQLite(u.cn, QStringLiteral("UPDATE Tasks SET SystemEventNotifyType=0"), false, false);
}

void convert_63_to_64(TUpgradeState &u)
{
    if (!u.silent) {
        // Runs first, so that the sizes and counts worked out below do not include records that
        // are about to be useless.
        deleteIncompleteBackups(u);
        RunUpgradeSQL(u, QStringLiteral("UPDATE Backups SET FilesCount=0, DataSize='0' WHERE ThisBackupType=4"));
        RunUpgradeSQL(u, QStringLiteral("UPDATE Tasks SET BackupsCountFull=0, BackupsCountSmall=0 WHERE TaskType<>0 AND "
                                        "BackupType=4"));
    }
    AddSchemaColumn(u, kTasksTable, QStringLiteral("QuotaFullBackups"));
    // The old count becomes one part of a settings text: QuotaFull=5 gives
    // 'DeleteOldBackups=1#Alg=3#QuotaCount=1,5#QuotaPeriod=0,30#QuotaSize=0,2'. Tasks with
    // QuotaFull at 0 or NULL get nothing. convert_64_to_65 rewrites these texts once more.
    if (!u.silent)
        RunUpgradeSQL(u, QStringLiteral("UPDATE Tasks SET QuotaFullBackups='DeleteOldBackups=1#Alg=3#QuotaCount=1,' || "
                                        "QuotaFull || '#QuotaPeriod=0,30#QuotaSize=0,2' WHERE TaskType<>0 AND "
                                        "ifnull(BackupType,0)<>4 AND QuotaFull>0"));
    AddSchemaColumn(u, kBackupsTable, QStringLiteral("AppVer"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("SourceDataSize"));
    // Takes the size from the task's newest backup with ThisBackupType 1. The ifnull stands around
    // the whole subquery, so it gives '0' both when there is no such backup and when its size is
    // NULL. Synchronisation tasks get '0' without a look-up.
    if (!u.silent)
        RunUpgradeSQL(u, QStringLiteral("UPDATE Tasks SET SourceDataSize=CASE WHEN BackupType=4 THEN '0' ELSE "
                                        "ifnull((SELECT DataSize FROM Backups WHERE Backups.task_id=Tasks.id AND "
                                        "ThisBackupType=1 ORDER BY dtCreate DESC LIMIT 1), '0') END WHERE TaskType<>0"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("BackupsSize"));
    if (!u.silent) {
        RunUpgradeSQL(u, QStringLiteral("UPDATE Tasks SET BackupsSize='0' WHERE TaskType<>0 AND BackupType=4"));
        // The ids are gathered before UpdateBackupsCount is called, because it works on the same
        // connection and the query over Tasks should be finished by then.
        QList<int> tasks;
        ForEachRow(u, QStringLiteral("SELECT id FROM Tasks WHERE TaskType<>0 ORDER BY id"),
                   [&](const TSQLiteQuery &row) { tasks << int(RowId(row)); });
        for (const int id : tasks)
            UpdateBackupsCount(id, u.cn);
        removeColumnLayout(u, QStringLiteral("vtTasks"));
        // 7z settings name the file names' encryption; an empty setting is
        // an empty object (no 7z task had settings before).
        RewriteTextColumn(u, kTasksTable, QStringLiteral("ArchiveSettings"),
                          QStringLiteral("SELECT id, ArchiveSettings, name FROM Tasks WHERE TaskType<>0 AND DoArchive=2"),
                          [](const TSQLiteQuery &row, const QString &t) {
                              TJSON j = TJSON::object();
                              // A blank text skips the parsing and leaves j as the empty object it
                              // was set to. A text that is present but is no JSON object ends the
                              // upgrade with the task named, since overwriting it would lose the
                              // settings.
                              if (!t.trimmed().isEmpty() && (!ParseJSON(t, j) || !j.is_object()))
                                  throw EAssertionFailed(QStringLiteral("Assertion failure (restruct): the archive settings "
                                                                        "of task id=%1 (%2) are not a JSON object")
                                                             .arg(RowId(row))
                                                             .arg(row.Fields(2).AsString()));
                              // Added to whatever the object already holds; for a task without
                              // settings it becomes the only member.
                              j["EncryptFileNames"] = true;
                              return FormatJSON(j);
                          });
    }
}

void convert_64_to_65(TUpgradeState &u)
{
    if (!u.silent) {
        // Adds a part to the text written by the step to 6.0, as in
        // 'Replace=1|Delete=0|SyncCountMax=10'. Without the ifnull a NULL would swallow the
        // addition, because joining NULL with a text gives NULL.
        RunUpgradeSQL(u, QStringLiteral("UPDATE Tasks SET SyncRules=ifnull(SyncRules,'') || '|SyncCountMax=10' WHERE "
                                        "TaskType<>0 AND BackupType=4"));
        RewriteTextColumn(u, kTasksTable, QStringLiteral("QuotaFullBackups"),
                          QStringLiteral("SELECT id, QuotaFullBackups FROM Tasks WHERE TaskType<>0 AND "
                                         "ifnull(BackupType,0)<>4 AND QuotaFullBackups<>''"),
                          [](const TSQLiteQuery &, const QString &t) { return QuotaWithAlg(t); });
        removeColumnLayout(u, QStringLiteral("vtTimeTable"));
        // Clears the values and keeps the column, which the step to 7.0 clears again.
        RunUpgradeSQL(u, QStringLiteral("UPDATE Tasks SET TimeTable=NULL"));
    }
    AddSchemaColumn(u, kTasksTable, QStringLiteral("IsScheduledSmall"));
    if (!u.silent)
        RunUpgradeSQL(u, QStringLiteral("UPDATE Tasks SET IsScheduledSmall=0 WHERE BackupType IN (2,3)"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("RaspisCodeSmall"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("DeleteSmallBackupsAfterFull"));
    if (!u.silent)
        RunUpgradeSQL(u, QStringLiteral("UPDATE Tasks SET DeleteSmallBackupsAfterFull=0 WHERE BackupType IN (2,3)"));
}

// The order matters here: the Connections table has to exist before connections are moved into it,
// EmailNotifyConnection before the mail settings are moved, and the renaming of keys has to follow
// both moves to reach the rows they add.
void convert_65_to_66(TUpgradeState &u)
{
    AddSchemaColumn(u, kTasksTable, QStringLiteral("PauseAfterTask_Condition"));
    if (!u.silent)
        RunUpgradeSQL(u, QStringLiteral("UPDATE Tasks SET PauseAfterTask_Condition=1 WHERE TaskType=1"));
    CreateSchemaTable(u, QStringLiteral("Connections"), QStringLiteral("6.6"));
    RunUpgradeSQL(u, QStringLiteral("DELETE FROM Garbage"));
    if (!u.silent)
        MoveConnections_65_to_66(u);
    AddSchemaColumn(u, kTasksTable, QStringLiteral("EmailNotifyConnection"));
    if (!u.silent)
        MoveSmtpSettings_65_to_66(u);

    // SFTP connections (the ones moved here from the task texts among them)
    // speak the current key names, which their readers rely on.
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(u.cn, QStringLiteral("SELECT id, AccessParam FROM Connections WHERE DataType=%1").arg(int(ckSFTP)), true, qr,
              true, false);
    for (qr->First(); !qr->Eof(); qr->Next()) {
        const QString old = qr->Fields(1).AsString();
        const QString renamed = RenameOldSftpKeys(old);
        // Rows whose text already has the current key names are not written.
        if (renamed != old)
            UpdateBlobText(u.cn, QStringLiteral("Connections"), QStringLiteral("AccessParam"),
                           QStringLiteral("id=%1").arg(qr->Fields(0).AsLargeInt()), renamed, false);
    }

    RunUpgradeSQL(u, QStringLiteral("DROP TABLE CloudSettings"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("NeedCheckPrevBackupOnDisk"));
    if (!u.silent)
        RunUpgradeSQL(u, QStringLiteral("UPDATE Tasks SET NeedCheckPrevBackupOnDisk=1 WHERE TaskType=1"));
}

void convert_66_to_67(TUpgradeState &u)
{
    AddSchemaColumn(u, QStringLiteral("Connections"), QStringLiteral("Description"));
    // These two actions have no successor: such a task is left with no action after it. Other
    // actions stay.
    if (!u.silent)
        RunUpgradeSQL(u, QStringLiteral("UPDATE Tasks SET ActionAfterTask=NULL WHERE ActionAfterTask IN ('logoff','close')"));
    AddSchemaColumn(u, kTasksTable, QStringLiteral("Cond"));
    if (u.silent)
        return;
    // As with the ZIP settings, "*" makes the old columns available by name while id and Cond keep
    // the first two places. The previous text of Cond is ignored, because the column is new.
    RewriteTextColumn(u, kTasksTable, QStringLiteral("Cond"), QStringLiteral("SELECT id, Cond, * FROM Tasks WHERE TaskType<>0"),
                      [&](const TSQLiteQuery &row, const QString &) {
                          TOldConditions c;
                          c.isCondFileFolder = RowText(row, "IsCondFileFolder");
                          c.condObjType = RowText(row, "CondObjType");
                          c.condPath = RowText(row, "CondPath");
                          c.condExists = RowText(row, "CondExists");
                          c.isCondHost = RowText(row, "IsCondHost");
                          c.host = RowText(row, "Host");
                          c.pingSettings = RowText(row, "PingSettings");
                          c.isCondApp = RowText(row, "IsCondApp");
                          c.app = RowText(row, "App");
                          c.runningType = RowText(row, "RunningType");
                          return ConditionsJSON(c);
                      });
    // Only after the JSON has been stored may the old condition columns be cleared; the callback
    // above reads them row by row.
    RunUpgradeSQL(u, QStringLiteral("UPDATE Tasks SET IsCondFileFolder=NULL, CondObjType=NULL, CondPath=NULL, "
                                    "CondExists=NULL, IsCondHost=NULL, Host=NULL, PingSettings=NULL, IsCondApp=NULL, "
                                    "App=NULL, RunningType=NULL"));
}

void convert_67_to_68(TUpgradeState &u)
{
    // Silent mode skips the conversion of the lists, while the new column and the reset of the
    // column widths apply to any catalogue.
    if (!u.silent)
        RewriteFilesLists_67_to_68(u);
    AddSchemaColumn(u, kTasksTable, QStringLiteral("NeedCopyNTFS"));
    RemoveUpgradeParam(u, kWidths);
}

void convert_68_to_69(TUpgradeState &) {}

// Moves schedules and synchronisation rules to JSON and SourceData to its next layout. Here a text
// that cannot be converted stops the upgrade and names the task, so no task ends up with a
// schedule or rules it did not have.
void convert_69_to_70(TUpgradeState &u)
{
    AddSchemaColumn(u, kTasksTable, QStringLiteral("IsEnabled"));
    if (!u.silent) {
        RunUpgradeSQL(u, QStringLiteral("UPDATE Tasks SET IsEnabled=1"));
        ForEachRow(u, QStringLiteral("SELECT id, RaspisCode, RaspisCodeSmall, name FROM Tasks"), [&](const TSQLiteQuery &row) {
            QString main = row.Fields(1).AsString(), small = row.Fields(2).AsString();
            // A blank code is no schedule: it stays as it is.
            const bool convertMain = !main.trimmed().isEmpty(), convertSmall = !small.trimmed().isEmpty();
            if (!convertMain && !convertSmall)
                return;
            // Both codes are converted before either is written, so a failure in the second does
            // not leave the first one already replaced. The message adds the task's id and name,
            // which the converter does not know.
            try {
                // Once one is converted both columns are rewritten, a blank one cleared.
                main = convertMain ? ConvertRaspisCode_ToJSON(main) : QString();
                small = convertSmall ? ConvertRaspisCode_ToJSON(small) : QString();
            } catch (const std::exception &e) {
                throw QKError(QStringLiteral("The schedule of task id=%1 (%2) cannot be converted: %3")
                                  .arg(RowId(row))
                                  .arg(row.Fields(3).AsString(), QString::fromUtf8(e.what())));
            }
            const QString where = QStringLiteral("id=%1").arg(RowId(row));
            UpdateBlobText(u.cn, kTasksTable, QStringLiteral("RaspisCode"), where, main, false);
            UpdateBlobText(u.cn, kTasksTable, QStringLiteral("RaspisCodeSmall"), where, small, false);
        });
        RunUpgradeSQL(u, QStringLiteral("UPDATE Tasks SET TimeTable=NULL"));
    }
    AddSchemaColumn(u, kTasksTable, QStringLiteral("EventsHistory"));
    RemoveUpgradeParam(u, QStringLiteral("CurTaskId"));
    if (u.silent)
        return;
    // The texts read here are those built by the steps to 6.0 and 6.5, such as
    // 'Replace=1|Delete=0|SyncCountMax=10'. The query also fetches the name, which is used only in
    // the error message.
    RewriteTextColumn(u, kTasksTable, QStringLiteral("SyncRules"),
                      QStringLiteral("SELECT id, SyncRules, name FROM Tasks WHERE TaskType<>0 AND BackupType=4"),
                      [](const TSQLiteQuery &row, const QString &t) {
                          try {
                              return SyncRulesJSON(t);
                          } catch (const std::exception &e) {
                              throw QKError(QStringLiteral("The synchronisation rules of task id=%1 (%2): %3")
                                                .arg(RowId(row))
                                                .arg(row.Fields(2).AsString(), QString::fromUtf8(e.what())));
                          }
                      });
    const auto layout = [](const TSQLiteQuery &, const QString &t) { return ConvertSourceData_66_to_70(t); };
    RewriteTextColumn(u, kTasksTable, kSourceData, QStringLiteral("SELECT id, SourceData FROM Tasks WHERE TaskType<>0"),
                      layout);
    RewriteTextColumn(u, kBackupsTable, kSourceData, QStringLiteral("SELECT id, SourceData FROM Backups"), layout);
    // Runs after the conversion, so a backup whose SourceData came out empty is removed as well.
    deleteIncompleteBackups(u);
}

// Moves two settings on missed runs into the schedules themselves: ExpiredAction, kept for each
// task, and PauseBeforeRunExpired, one parameter for the whole catalogue.
void convert_70_to_71(TUpgradeState &u)
{
    if (u.silent)
        return;
    bool ok = false;
    // An absent parameter counts as 1, and so does a text that is no whole number: " 5 " gives 5,
    // "abc" gives 1. toInt returns 0 on failure, which is why ok is checked and not the number.
    int pause = GetParam(QStringLiteral("PauseBeforeRunExpired"), QStringLiteral("1")).trimmed().toInt(&ok);
    if (!ok)
        pause = 1;
    RewriteTextColumn(u, kTasksTable, QStringLiteral("RaspisCode"),
                      QStringLiteral("SELECT id, RaspisCode, ExpiredAction, name FROM Tasks WHERE RaspisCode IS NOT NULL"),
                      [pause](const TSQLiteQuery &row, const QString &t) {
                          // Three kinds of text are returned unchanged: a blank one, one that is
                          // not a JSON object, which is also traced, and an object without a
                          // "ByTime" object. A faulty schedule thus does not stop the upgrade
                          // here, unlike in the step to 7.0.
                          TJSON j;
                          if (t.trimmed().isEmpty())
                              return t;
                          // Only a "ByTime" object takes the values; any other text stays as it is.
                          if (!ParseJSON(t, j) || !j.is_object()) {
                              TraceLog(QStringLiteral("Warning: the schedule of task id=%1 (%2) is not a JSON object; "
                                                      "it is left as it is")
                                           .arg(RowId(row))
                                           .arg(row.Fields(3).AsString()));
                              return t;
                          }
                          if (!j.contains("ByTime") || !j["ByTime"].is_object())
                              return t;
                          // This is a copy, so it outlives the erase below and goes back into the
                          // object with the two values added.
                          TJSON byTime = j["ByTime"];
                          byTime["ExpiredAction"] = row.Fields(2).AsInteger();
                          byTime["PauseBeforeRunExpired"] = pause;
                          j.erase("ByTime");
                          j["ByTime"] = byTime;
                          return FormatJSON(j);
                      });
    // Follows the rewriting, which reads ExpiredAction for each task. The column is cleared for
    // all tasks, including those whose schedule did not take the value.
    RunUpgradeSQL(u, QStringLiteral("UPDATE Tasks SET ExpiredAction=NULL"));
}

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. Each entry starts at the version where the one before it ends, and steps without any work
// are listed too, because a gap would break the chain. A new step goes at the end and starts from
// the last version reached.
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
