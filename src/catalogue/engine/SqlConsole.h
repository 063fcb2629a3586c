#pragma once
// The logic of the SQL console: what kind a statement is, the table list and
// its statement templates, the sizing of the result's columns, the texts of
// NULL and BLOB values, changing one value of a result in its table, and the
// access word that opens the console.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class TSQLiteConnection;
class TSQLiteQuery;

// True for a statement that runs without a result set: its lower-cased text
// begins with "update", "delete", "insert", "create table", "alter table",
// "drop table" or "pragma" (so a pragma shows no rows).
bool IsConsoleExecStatement(const QString &sql);

// The statement that lists the catalogue's tables, and the list shown from
// its names (without "sqlite_sequence").
QString ConsoleTablesSQL();
QStringList ConsoleTables(const QStringList &names);
// "SELECT * FROM " + table (an unusual name quoted).
QString ConsoleTableSelect(const QString &table);
// The two template lines of a table: its UPDATE and its DELETE.
QStringList ConsoleTemplates(const QString &table);

// The text up to the first CR LF.
QString ConsoleFirstLine(const QString &value);
// Columns are never wider than this.
inline constexpr int kConsoleMaxColumnWidth = 800;
// The width of a column that is not a BLOB column: the field name's text
// width + 5 (another 10 when that is under 20), widened to the widest first
// line of the values, + 5, cut to the maximum.
int ConsoleColumnWidth(const QString &fieldName, int rowCount, const std::function<QString(int row)> &value,
                       const std::function<int(const QString &)> &textWidth);
// Whether a result column is a BLOB column (declared BLOB, or holding bytes
// in its first row).
bool IsConsoleBlobColumn(const TSQLiteQuery &dataset, int column);

// The caption of the button that unpacks a BLOB.
inline const QString kConsoleUncompressCaption = QStringLiteral("Uncompress");
// What the value box shows for a value: "<NULL>", the hint of a BLOB (then
// isBlob is set), or the value's text.
QString ConsoleValueText(const QVariant &value, bool &isBlob);
// What a grid cell shows: empty for NULL, "(BLOB)" for bytes, else the text.
QString ConsoleCellText(const QVariant &value);
// Unpacks a compressed text value; data that is not a compressed text gives
// an error, never an empty text.
bool ConsoleUncompress(const QVariant &value, QString &text, QString &error);

// Runs one statement of the console on the connection without retries: a
// statement of the executed kind runs without rows; any other is opened and,
// on success only, replaces the dataset (a failure keeps the previous
// result). The error text is this statement's failure only.
struct ConsoleRunResult {
    bool ok = false;
    bool executed = false;
    QString error;
};
ConsoleRunResult RunConsoleStatement(TSQLiteConnection *cn, const QString &sql,
                                     std::unique_ptr<TSQLiteQuery> &dataset);

// Stores a changed value of one cell of the result in the table it comes
// from: an UPDATE of that row (by its row id) with the value bound as a
// parameter; with compress the text is stored in the compressed form. A
// result that is not the rows of one table, or that lacks the table's row
// id, is refused. On success the dataset holds the stored value. Returns the
// error text, empty on success.
QString UpdateConsoleValue(TSQLiteConnection *cn, TSQLiteQuery &dataset, int row, int column, const QString &text,
                           bool compress);

// The word that opens the console: installation setting "DebugSQLAccessWord".
QString DebugSQLAccessWord();
// Compares a typed word with it, case-sensitive, in constant time.
bool IsDebugSQLAccessWord(const QString &typed);
