/*
 * Creates catalogue databases for tests, in the current shape or that of an earlier schema
 * version, and fills them with rows. The makers open a connection, create the tables from the
 * program's own schema definitions in one transaction and then write the Ini parameters. The Add
 * functions combine their default values with the caller's and pass them to InsertRow, which
 * writes the values as SQL literals and returns an id; AddGroup goes through AddTask. A test
 * therefore names only the columns it cares about.
 */
#include "support/CatalogueBuilder.h"

#include "catalogue/engine/BlobText.h"
#include "catalogue/schema/CreateDatabase.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "catalogue/schema/Schema.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/QKError.h"
#include "foundation/text/StrUtils.h"

#include <QHash>
#include <QStringList>

// The file and the connection properties are set before Connect. The caller owns the connection.
std::unique_ptr<TSQLiteConnection> OpenTestCatalogue(const QString &file)
{
    auto cn = std::make_unique<TSQLiteConnection>();
    cn->Database = file;
    SetConnection_Properties(cn.get());
    cn->Connect();
    return cn;
}

std::unique_ptr<TSQLiteConnection> MakeTestCatalogue(const QString &file, CatalogueShape shape)
{
    // The creator reports failure as a text, with empty meaning success; here it becomes an
    // exception, so no half-made catalogue is returned.
    if (shape == CatalogueShape::At14) {
        const QString err = CreateDatabase_SQLite_14(file);
        if (!err.isEmpty())
            throw QKError(err);
        return OpenTestCatalogue(file);
    }
    auto cn = OpenTestCatalogue(file);
    cn->StartTransaction();
    for (const TTableDef &t : CurrentSchemaTables())
        cn->ExecSQL(QStringLiteral("CREATE TABLE %1 (%2)").arg(t.name, t.columnSql()));
    cn->Commit();
    QList<QPair<QString, QString>> params;
    // In the current shape the value of EmailContactIfError is stored under the name ContactEmail.
    for (const auto &[name, value] : CreationParameters())
        params.append({name == QLatin1String("EmailContactIfError") ? QStringLiteral("ContactEmail") : name, value});
    // ContactEmail is skipped because it is already in the list from above. SetIniParams keeps the
    // last value given for a name, so a second entry would replace the one carried over.
    for (const auto &p : UpgradeAddedParameters())
        if (p.first != QLatin1String("ContactEmail"))
            params.append(p);
    SetIniParams(cn.get(), params);
    return cn;
}

namespace {

// Compares places in the schema's list of versions, not texts: as text, "10" would sort before
// "4.7".
bool atOrAfter(const QString &version, const char *since)
{
    return SchemaVersionIndex(version) >= SchemaVersionIndex(QString::fromLatin1(since));
}

} // namespace

// The type is looked up by column name alone, whatever the table, and a column not named here
// becomes TEXT. A table without obsolete columns gives an empty list.
QList<QPair<QString, QString>> ObsoleteColumnTypes(const QString &table)
{
    // Texts and scrambled passwords TEXT, flags and numbers INTEGER, the
    // old compressed and list forms BLOB; a limit that may hold anything TEXT.
    static const QHash<QString, QString> types = {
        {QStringLiteral("SMTPPort"), QStringLiteral("INTEGER")},
        {QStringLiteral("IsSMTPauth"), QStringLiteral("INTEGER")},
        {QStringLiteral("ZIPcompressionLevel"), QStringLiteral("INTEGER")},
        {QStringLiteral("ZIPEncryptMethod"), QStringLiteral("INTEGER")},
        {QStringLiteral("ZIPSplit"), QStringLiteral("INTEGER")},
        {QStringLiteral("ZIPVolumeSize"), QStringLiteral("INTEGER")},
        {QStringLiteral("QuotaFull"), QStringLiteral("INTEGER")},
        {QStringLiteral("DoNotDeleteSyncFiles"), QStringLiteral("INTEGER")},
        {QStringLiteral("NeedStorePath"), QStringLiteral("INTEGER")},
        {QStringLiteral("IsCondFileFolder"), QStringLiteral("INTEGER")},
        {QStringLiteral("CondObjType"), QStringLiteral("INTEGER")},
        {QStringLiteral("CondExists"), QStringLiteral("INTEGER")},
        {QStringLiteral("IsCondHost"), QStringLiteral("INTEGER")},
        {QStringLiteral("IsCondApp"), QStringLiteral("INTEGER")},
        {QStringLiteral("RunningType"), QStringLiteral("INTEGER")},
        {QStringLiteral("NeedExecute_1"), QStringLiteral("INTEGER")},
        {QStringLiteral("PauseAfterExecute_1"), QStringLiteral("INTEGER")},
        {QStringLiteral("BreakIfNoExecute_1"), QStringLiteral("INTEGER")},
        {QStringLiteral("NeedExecute_2"), QStringLiteral("INTEGER")},
        {QStringLiteral("PauseBeforeExecute_2"), QStringLiteral("INTEGER")},
        {QStringLiteral("ExpiredAction"), QStringLiteral("INTEGER")},
        {QStringLiteral("PrevSyncSourceFiles"), QStringLiteral("BLOB")},
        {QStringLiteral("FilesOK"), QStringLiteral("BLOB")},
        {QStringLiteral("FailedList"), QStringLiteral("BLOB")},
        {QStringLiteral("SynchResult"), QStringLiteral("BLOB")},
    };
    QList<QPair<QString, QString>> columns;
    for (const auto &[name, list] : ObsoleteColumns())
        if (name == table)
            for (const QString &column : list)
                columns.append({column, types.value(column, QStringLiteral("TEXT"))});
    return columns;
}

std::unique_ptr<TSQLiteConnection> MakeCatalogueAtVersion(const QString &file, const QString &version)
{
    // An unknown version has a negative index and would count as older than all others, so it is
    // refused before the file is opened.
    if (SchemaVersionIndex(version) < 0)
        throw QKError(QStringLiteral("MakeCatalogueAtVersion: unknown version ") + version);
    auto cn = OpenTestCatalogue(file);
    cn->StartTransaction();
    for (const TTableDef &t : CurrentSchemaTables()) {
        if ((t.name == QLatin1String("Garbage") && !atOrAfter(version, "4.7.0.0"))
            || (t.name == QLatin1String("Connections") && !atOrAfter(version, "6.6")))
            continue;
        // The columns of that version come first, then the ones dropped since. The dropped ones
        // are added whatever the version, except the two charset columns, which start at 2.3.
        QStringList columns{t.columnSql(version)};
        for (const auto &[name, type] : ObsoleteColumnTypes(t.name))
            if ((name != QLatin1String("ShortCharset") && name != QLatin1String("DetailedCharset"))
                || atOrAfter(version, "2.3"))
                columns << name + QLatin1Char(' ') + type;
        cn->ExecSQL(QStringLiteral("CREATE TABLE %1 (%2)").arg(t.name, columns.join(QStringLiteral(", "))));
    }
    // CloudSettings exists from 5.0 up to, but not including, 6.6, where Connections begins. It is
    // written out by hand here, apart from the loop over the current tables.
    if (atOrAfter(version, "5.0") && !atOrAfter(version, "6.6"))
        cn->ExecSQL(QStringLiteral("CREATE TABLE CloudSettings (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                   "TypePath INTEGER NOT NULL, accessParam TEXT)"));
    cn->Commit();
    // The parameters are those of a new catalogue, with DBVer set back to the version asked for.
    // Those added by upgrades stay out.
    QList<QPair<QString, QString>> params = CreationParameters();
    for (auto &p : params)
        if (p.first == QLatin1String("DBVer"))
            p.second = version;
    SetIniParams(cn.get(), params);
    return cn;
}

QString SqlLiteral(const QVariant &value)
{
    // In Qt 6 a QVariant that holds a null QString is not null itself. So QVariant() gives NULL,
    // while QString() goes on to InQuote as a text.
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        // 17 significant digits are enough to read back exactly the same double, which matters for
        // dates with their time in the fraction.
        return QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QByteArray:
        // SQLite's form for a blob: the bytes 01 FF become X'01ff'.
        return QStringLiteral("X'") + QString::fromLatin1(value.toByteArray().toHex()) + QLatin1Char('\'');
    default:
        return InQuote(value.toString());
    }
}

// The caller's values win over the defaults. Column names and literals are collected in the same
// loop, so their positions match in the INSERT.
int InsertRow(TSQLiteConnection *cn, const QString &table, const QVariantMap &defaults, const QVariantMap &values)
{
    QVariantMap row = defaults;
    for (auto it = values.begin(); it != values.end(); ++it)
        row.insert(it.key(), it.value());
    QStringList names, literals;
    for (auto it = row.begin(); it != row.end(); ++it) {
        names << it.key();
        literals << SqlLiteral(it.value());
    }
    RunSQLite(cn, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(QStringLiteral(", ")),
                                                                        literals.join(QStringLiteral(", "))),
              true, false);
    // The highest id is the new row's as long as no other row has a higher one. AddConnection can
    // insert a chosen id and so returns that id itself.
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn, QStringLiteral("SELECT max(id) FROM ") + table, true, qr, true, false);
    return qr->Fields(0).AsInteger();
}

namespace {

// The number of tasks already under the parent: 0 for the first child, 2 for the third.
int nextSort(TSQLiteConnection *cn, const QVariant &parent)
{
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn, QStringLiteral("SELECT count(*) FROM Tasks WHERE parent_id=%1").arg(parent.toInt()), true, qr, true,
              false);
    return qr->Fields(0).AsInteger();
}

} // namespace

int AddTask(TSQLiteConnection *cn, const QVariantMap &values)
{
    // Read before the defaults are built, because the default sort depends on the parent. -1 is
    // the top level.
    const QVariant parent = values.value(QStringLiteral("parent_id"), -1);
    const QVariantMap defaults = {
        {QStringLiteral("parent_id"), -1},
        {QStringLiteral("sort"), nextSort(cn, parent)},
        {QStringLiteral("TaskType"), 1},
        {QStringLiteral("name"), QStringLiteral("Task")},
        {QStringLiteral("BackupType"), 1},
        {QStringLiteral("DoArchive"), 0},
        {QStringLiteral("IsScheduled"), 0},
        {QStringLiteral("EmailNotifyType"), 0},
        {QStringLiteral("NetsendNotifyType"), 0},
        {QStringLiteral("ScreenNotifyType"), 0},
    };
    QVariantMap row = values;
    // Catalogues before 7.0 have no IsEnabled.
    std::unique_ptr<TSQLiteQuery> qr;
    // table_info gives one row per column. Naming a column the table lacks would make the INSERT
    // fail, so IsEnabled is added only when found, and a value from the caller stays.
    RunSQLite(cn, QStringLiteral("PRAGMA table_info(Tasks)"), true, qr, true, false);
    if (qr->Locate(QStringLiteral("name"), {QStringLiteral("IsEnabled")}) && !row.contains(QStringLiteral("IsEnabled")))
        row.insert(QStringLiteral("IsEnabled"), 1);
    return InsertRow(cn, QStringLiteral("Tasks"), defaults, row);
}

// The name and TaskType 0 replace what values may hold for them. BackupType gets an explicit null,
// since leaving it out would let AddTask's default of 1 through.
int AddGroup(TSQLiteConnection *cn, const QString &name, const QVariantMap &values)
{
    QVariantMap v = values;
    v.insert(QStringLiteral("TaskType"), 0);
    v.insert(QStringLiteral("name"), name);
    if (!v.contains(QStringLiteral("BackupType")))
        v.insert(QStringLiteral("BackupType"), QVariant());
    return AddTask(cn, v);
}

int AddBackup(TSQLiteConnection *cn, int taskId, const QVariantMap &values)
{
    const QVariantMap defaults = {
        {QStringLiteral("task_id"), taskId},
        {QStringLiteral("StoragePaths"), QStringLiteral("FullPath=D:\\copies\r\nAccessParam=\r\n")},
        {QStringLiteral("ThisBackupType"), 1},
        {QStringLiteral("FilesCount"), 0},
        {QStringLiteral("DataSize"), QStringLiteral("0")},
        {QStringLiteral("IsArchive"), 0},
        {QStringLiteral("dtCreate"), NowDT()},
        {QStringLiteral("FailedCount"), 0},
        {QStringLiteral("isCuttedInfo"), 0},
    };
    return InsertRow(cn, QStringLiteral("Backups"), defaults, values);
}

int AddLog(TSQLiteConnection *cn, int taskId, const QString &logText, const QVariantMap &values)
{
    const QVariantMap defaults = {
        {QStringLiteral("task_id"), taskId},
        {QStringLiteral("task_start"), NowDT()},
        {QStringLiteral("status"), 1},
    };
    // The text goes into the row's log column in a second step, which needs the id. With an empty
    // text that step is left out.
    const int id = InsertRow(cn, QStringLiteral("Log"), defaults, values);
    if (!logText.isEmpty())
        UpdateBlobText(cn, QStringLiteral("Log"), QStringLiteral("log"), QStringLiteral("id=%1").arg(id), logText, true);
    return id;
}

int AddGarbage(TSQLiteConnection *cn, const QVariantMap &values)
{
    const QVariantMap defaults = {
        {QStringLiteral("IsCreatingBackup"), 0},
        {QStringLiteral("ObjectType"), 1},
        {QStringLiteral("TypePath"), 1},
        {QStringLiteral("fullpath"), QStringLiteral("D:\\copies\\old")},
        {QStringLiteral("Attempts"), 0},
        {QStringLiteral("ins_date"), NowDT()},
    };
    return InsertRow(cn, QStringLiteral("Garbage"), defaults, values);
}

// An id of 0 or less lets the database choose one. The Connections table has to exist, which in
// MakeCatalogueAtVersion means version 6.6 or later.
int AddConnection(TSQLiteConnection *cn, int dataType, const QString &accessParam, const QString &description, int id)
{
    QVariantMap v = {{QStringLiteral("DataType"), dataType},
                     {QStringLiteral("AccessParam"), accessParam},
                     {QStringLiteral("Description"), description}};
    if (id > 0)
        v.insert(QStringLiteral("id"), id);
    const int inserted = InsertRow(cn, QStringLiteral("Connections"), {}, v);
    return id > 0 ? id : inserted;
}

// Deleting before inserting leaves one row per name, so a repeated call replaces the value and the
// last of several equal names wins. It runs in a transaction of its own; both catalogue makers
// call it after their Commit.
void SetIniParams(TSQLiteConnection *cn, const QList<QPair<QString, QString>> &params)
{
    cn->StartTransaction();
    for (const auto &[name, value] : params) {
        RunSQLite(cn, QStringLiteral("DELETE FROM Ini WHERE name=") + InQuote(name), true, false);
        RunSQLite(cn, QStringLiteral("INSERT INTO Ini (name, value) VALUES (%1, %2)").arg(InQuote(name), InQuote(value)),
                  true, false);
    }
    cn->Commit();
}

QString StoredIniValue(TSQLiteConnection *cn, const QString &name)
{
    TSQLiteQuery q(cn);
    q.SQL = QStringLiteral("SELECT value FROM Ini WHERE name=") + InQuote(name);
    q.Open();
    return q.RecordCount() ? q.FieldByName(QStringLiteral("value")).AsString() : QStringLiteral("<none>");
}
