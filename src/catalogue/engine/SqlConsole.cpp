/*
 * Backs a console for typing SQL against the catalogue: it sorts statements into executed and
 * opened ones, prepares the texts and column widths to show, and writes an edited cell back to its
 * table. RunConsoleStatement classifies the text first, and that choice decides whether rows are
 * fetched and the caller's dataset is replaced. UpdateConsoleValue builds on such a dataset, since
 * it finds the table and the row id of a cell through the origins of the fetched columns. Both
 * turn a QKError into an error text, so callers check the result instead of catching it.
 */
#include "catalogue/engine/SqlConsole.h"
#include "catalogue/engine/CompressedText.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/diagnostics/InstallSettings.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/QKError.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <openssl/crypto.h>

bool IsConsoleExecStatement(const QString &sql)
{
    // Only the start of the text is compared, so "CREATE TABLE t" matches while "create index"
    // does not and is opened like a select.
    static const QStringList kinds = {
        QStringLiteral("update"),      QStringLiteral("delete"),      QStringLiteral("insert"),
        QStringLiteral("create table"), QStringLiteral("alter table"), QStringLiteral("drop table"),
        QStringLiteral("pragma")};
    const QString lower = sql.toLower();
    for (const QString &kind : kinds)
        if (lower.startsWith(kind))
            return true;
    return false;
}

QString ConsoleTablesSQL()
{
    return QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
}

QStringList ConsoleTables(const QStringList &names)
{
    QStringList tables;
    // SQLite creates sqlite_sequence itself to keep its AUTOINCREMENT counters, so it is left out
    // of the list.
    for (const QString &name : names)
        if (name != QLatin1String("sqlite_sequence"))
            tables << name;
    return tables;
}

namespace {

// A table name as the console writes it: plain when it is a simple name.
QString consoleTableName(const QString &table)
{
    // "orders_2" stays as typed; "2orders" and "my table" fail the pattern and go through SQLName.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(table).hasMatch() ? table : SQLName(table);
}

} // namespace

QString ConsoleTableSelect(const QString &table) { return QStringLiteral("SELECT * FROM ") + consoleTableName(table); }

QStringList ConsoleTemplates(const QString &table)
{
    const QString name = consoleTableName(table);
    return {QStringLiteral("UPDATE ") + name + QStringLiteral(" SET field=  WHERE id="),
            QStringLiteral("DELETE FROM ") + name + QStringLiteral(" WHERE id=")};
}

QString ConsoleFirstLine(const QString &value)
{
    // A lone LF does not end the line: "a\r\nb" gives "a", but "a\nb" comes back whole.
    const qsizetype end = value.indexOf(QLatin1String("\r\n"));
    return end < 0 ? value : value.left(end);
}

int ConsoleColumnWidth(const QString &fieldName, int rowCount, const std::function<QString(int row)> &value,
                       const std::function<int(const QString &)> &textWidth)
{
    // A name 12 wide gives 17, which is under 20 and becomes 27; a widest value of 40 then raises
    // it to 40, and the result is 45. A name 15 wide gives exactly 20 and gets no extra 10.
    int width = textWidth(fieldName) + 5;
    if (width < 20)
        width += 10;
    for (int row = 0; row < rowCount; ++row)
        width = std::max(width, textWidth(ConsoleFirstLine(value(row))));
    // The cut comes after the last padding, so the maximum holds for the returned width too.
    return std::min(width + 5, kConsoleMaxColumnWidth);
}

bool IsConsoleBlobColumn(const TSQLiteQuery &dataset, int column)
{
    if (dataset.Fields(column).DataType() == QLatin1String("BLOB"))
        return true;
    // An expression has no declared type, so the bytes in the first row are the only sign that it
    // yields a BLOB.
    return dataset.RecordCount() > 0 && dataset.Cell(0, column).typeId() == QMetaType::QByteArray;
}

QString ConsoleValueText(const QVariant &value, bool &isBlob)
{
    // Reset first, so a flag left from the previously shown value cannot survive the NULL and text
    // branches.
    isBlob = false;
    if (value.isNull())
        return QStringLiteral("<NULL>");
    if (value.typeId() == QMetaType::QByteArray) {
        isBlob = true;
        return QStringLiteral("<BLOB>. Click \"") + kConsoleUncompressCaption + QStringLiteral("\" to display all the text.");
    }
    return value.toString();
}

QString ConsoleCellText(const QVariant &value)
{
    if (value.isNull())
        return QString();
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("(BLOB)");
    return value.toString();
}

bool ConsoleUncompress(const QVariant &value, QString &text, QString &error)
{
    text.clear();
    error.clear();
    if (value.typeId() != QMetaType::QByteArray) {
        error = QStringLiteral("The value is not a BLOB.");
        return false;
    }
    ZLibDecompressString(value.toByteArray(), text, error);
    if (!error.isEmpty()) {
        // Anything unpacked before the failure is dropped, so a false result comes with an empty
        // text.
        text.clear();
        error = QStringLiteral("The BLOB is not a compressed text: ") + error;
        return false;
    }
    return true;
}

ConsoleRunResult RunConsoleStatement(TSQLiteConnection *cn, const QString &sql, std::unique_ptr<TSQLiteQuery> &dataset)
{
    ConsoleRunResult r;
    r.executed = IsConsoleExecStatement(sql);
    // The box shows this statement's failure only.
    CriticalError.HiddenText.clear();
    // The rows go into a local pointer first; the caller's dataset is touched only after success.
    std::unique_ptr<TSQLiteQuery> rows;
    try {
        r.ok = RunSQLite(cn, sql, !r.executed, rows, false, true);
    } catch (const QKError &e) {
        r.ok = false;
        // A text already recorded during the run is kept; the exception's message only fills the
        // gap when there is none.
        if (CriticalError.HiddenText.isEmpty())
            CriticalError.HiddenText = e.message();
    }
    if (!r.ok) {
        r.error = CriticalError.HiddenText;
        return r;
    }
    // An executed statement has no rows to show, so the previous dataset stays in place after it.
    if (!r.executed)
        dataset = std::move(rows);
    return r;
}

namespace {

// The column that holds the row id of a table (its INTEGER PRIMARY KEY);
// empty when it has none.
QString rowIdColumn(TSQLiteConnection *cn, const QString &table)
{
    TSQLiteQuery q(cn);
    q.SQL = QStringLiteral("PRAGMA table_info(") + SQLName(table) + QLatin1Char(')');
    q.Open();
    QString name;
    // The pk value is 0 outside the primary key and the column's position within it otherwise, so
    // this counts the key's columns.
    int keys = 0;
    for (q.First(); !q.Eof(); q.Next()) {
        if (q.FieldByName(QStringLiteral("pk")).AsInteger() == 0)
            continue;
        ++keys;
        if (q.FieldByName(QStringLiteral("type")).AsString().toUpper() == QLatin1String("INTEGER"))
            name = q.FieldByName(QStringLiteral("name")).AsString();
    }
    // SQLite makes a column an alias of rowid only when it is the whole key and of type INTEGER. A
    // key of (a INTEGER, b TEXT) sets name to "a" but counts 2, and a single TEXT key counts 1
    // with no name; both give an empty result.
    return keys == 1 ? name : QString();
}

} // namespace

QString UpdateConsoleValue(TSQLiteConnection *cn, TSQLiteQuery &dataset, int row, int column, const QString &text,
                           bool compress)
{
    if (row < 0 || row >= dataset.RecordCount() || column < 0 || column >= dataset.FieldCount())
        return QStringLiteral("No value is selected.");
    const QString table = dataset.Fields(column).OriginTable();
    const QString target = dataset.Fields(column).OriginColumn();
    // The edited column must come from a table. Other columns may be expressions, which have no
    // origin, but one column from a second table refuses the change.
    bool oneTable = !table.isEmpty();
    for (int i = 0; oneTable && i < dataset.FieldCount(); ++i) {
        const QString origin = dataset.Fields(i).OriginTable();
        oneTable = origin.isEmpty() || origin == table;
    }
    if (!oneTable)
        return QStringLiteral("The value cannot be changed: the result is not the rows of one table.");
    try {
        const QString idName = rowIdColumn(cn, table);
        int idColumn = -1;
        // The search goes by origin rather than by the shown name, so a row id selected under an
        // alias is still found.
        for (int i = 0; !idName.isEmpty() && i < dataset.FieldCount() && idColumn < 0; ++i)
            if (dataset.Fields(i).OriginTable() == table
                && dataset.Fields(i).OriginColumn().compare(idName, Qt::CaseInsensitive) == 0)
                idColumn = i;
        if (idColumn < 0)
            return QStringLiteral("The value cannot be changed: the result holds no row id of the table %1.").arg(table);
        // Read from the fetched row before anything changes, so an edit of the id column itself
        // still addresses the row by its old id.
        const QVariant rowId = dataset.Cell(row, idColumn);
        QVariant stored = text;
        if (compress) {
            QByteArray stream;
            QString error;
            // A compression failure returns here, before any UPDATE has run.
            ZlibCompressString(text, stream, error);
            if (!error.isEmpty())
                return error;
            stored = stream;
        }
        TSQLiteQuery q(cn);
        q.SQL = QStringLiteral("UPDATE ") + SQLName(table) + QStringLiteral(" SET ") + SQLName(target)
                + QStringLiteral("=:V WHERE rowid=:R");
        q.SetParam(QStringLiteral(":V"), stored);
        q.SetParam(QStringLiteral(":R"), rowId);
        q.Execute();
        // Zero rows means the id has gone since the dataset was fetched; the cell in memory then
        // keeps its old value.
        if (q.RowsAffected() != 1)
            return QStringLiteral("The value was not stored: the row is no longer in the table %1.").arg(table);
        dataset.SetCell(row, column, stored);
        // The table holds the id as a number, so the cell must too. After id 7 is changed to "12",
        // the cell holds 12 and the next edit of this row looks for rowid 12.
        if (column == idColumn)
            dataset.SetCell(row, column, QVariant(text.toLongLong()));
        return QString();
    } catch (const QKError &e) {
        return e.message();
    }
}

QString DebugSQLAccessWord()
{
    return InstallSetting(QStringLiteral("DebugSQLAccessWord"), QStringLiteral("vexlomar"));
}

bool IsDebugSQLAccessWord(const QString &typed)
{
    // Hashing makes both sides 32 bytes long whatever was typed, so one length fits both in the
    // comparison, which does not stop at the first differing byte.
    const QByteArray a = QCryptographicHash::hash(typed.toUtf8(), QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(DebugSQLAccessWord().toUtf8(), QCryptographicHash::Sha256);
    return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}
