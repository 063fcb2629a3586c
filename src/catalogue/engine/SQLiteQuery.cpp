/*
 * Runs SQL text on a connection and holds the resulting rows in memory, with a cursor, typed field
 * access and key search over them. Open and Execute both go through run, which takes the text
 * statement by statement: take or prepare, bind, step to the end, then keep or finalise. Rows are
 * copied out as QVariants, so moving the cursor, Locate and Lookup work without the database and
 * its mutex. A TSQLiteField holds a query pointer and a column index; it reads the row the cursor
 * is on at the moment of the call and must not outlive its query.
 */
#include "catalogue/engine/SQLiteQuery.h"
#include "catalogue/engine/SQLiteConnection.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <sqlite3.h>

// ---- fields -----------------------------------------------------------------

QString TSQLiteField::FieldName() const { return query_->columns_[index_].name; }

QString TSQLiteField::DataType() const { return query_->columns_[index_].declType; }
QString TSQLiteField::OriginTable() const { return query_->columns_[index_].originTable; }
QString TSQLiteField::OriginColumn() const { return query_->columns_[index_].originColumn; }

QVariant TSQLiteField::Value() const { return query_->value(index_); }

bool TSQLiteField::IsNull() const { return Value().isNull(); }

QString TSQLiteField::AsString() const
{
    const QVariant v = Value();
    switch (v.typeId()) {
    case QMetaType::Double:
        // Fifteen digits hide the binary remainder: 0.1 + 0.2 reads as 0.3, not
        // 0.30000000000000004.
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

namespace {

// Numbers kept as text (sizes beyond 32 bits are stored so); an empty
// text reads as 0, any other text that is not a number is an error.
template <typename T, typename Parse>
T numberFromText(const QString &text, Parse parse, const char *kind)
{
    // Only a truly empty text passes as 0. Blanks are trimmed for parsing, so " 12 " gives 12, but
    // a text of blanks alone still raises.
    bool ok = false;
    const T n = parse(text.trimmed(), &ok);
    if (!ok && !text.isEmpty())
        throw EConversionFailed(QStringLiteral("\"%1\" is not a valid %2 value").arg(text, QLatin1String(kind)));
    return n;
}

bool isText(const QVariant &v) { return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray; }

} // namespace

qint64 TSQLiteField::AsLargeInt() const
{
    // The range test is half open because 2^63 itself does not fit while -2^63 does; it is written
    // negated so that NaN fails it too.
    const QVariant v = Value();
    // SQLite keeps an integer beyond 64 bits as a real number
    if (const double d = v.toDouble(); v.typeId() == QMetaType::Double && !(d >= -0x1p63 && d < 0x1p63))
        throw EConversionFailed(QStringLiteral("Column %1: %2 is out of the range of an integer").arg(FieldName(), AsString()));
    // NULL reads as 0 here, since an empty QVariant converts to 0; callers that must tell them
    // apart ask IsNull.
    if (!isText(v))
        return v.toLongLong();
    return numberFromText<qint64>(v.toString(), [](const QString &t, bool *ok) { return t.toLongLong(ok); }, "integer");
}

namespace {
[[noreturn]] void outOfRange(const TSQLiteField &field, qint64 value, qint64 min, qint64 max)
{
    throw EConversionFailed(QStringLiteral("Column %1: %2 is out of range (%3 to %4)")
                            .arg(field.FieldName())
                            .arg(value)
                            .arg(min)
                            .arg(max));
}
} // namespace

int TSQLiteField::AsInteger() const
{
    const qint64 n = AsLargeInt();
    if (n < INT_MIN || n > INT_MAX)
        outOfRange(*this, n, INT_MIN, INT_MAX);
    return int(n);
}

quint8 TSQLiteField::AsByte() const
{
    const qint64 n = AsLargeInt();
    if (n < 0 || n > 255)
        outOfRange(*this, n, 0, 255);
    return quint8(n);
}

double TSQLiteField::AsFloat() const
{
    const QVariant v = Value();
    if (!isText(v))
        return v.toDouble();
    return numberFromText<double>(v.toString(), [](const QString &t, bool *ok) { return t.toDouble(ok); }, "floating point");
}

QByteArray TSQLiteField::AsBytes() const
{
    const QVariant v = Value();
    return v.typeId() == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray();
}

// ---- query ------------------------------------------------------------------

TSQLiteQuery::TSQLiteQuery(TSQLiteConnection *connection) : connection_(connection)
{
    if (!connection_)
        throw EAssertionFailed(QStringLiteral("TSQLiteQuery: no connection"));
}

void TSQLiteQuery::SetParam(const QString &name, const QVariant &value)
{
    // Names are stored in lower case without the colon, so ":Id" and "ID" set the same parameter;
    // bindParams folds the statement's names alike.
    params_.insert(name.startsWith(QLatin1Char(':')) ? name.mid(1).toLower() : name.toLower(), value);
}

void TSQLiteQuery::Close()
{
    columns_.clear();
    rows_.clear();
    active_ = false;
    // With the rows gone, setRow(-1) leaves row_ at -1 and both bof_ and eof_ true. SQL and the
    // parameters are not touched.
    setRow(-1);
}

void TSQLiteQuery::Open()
{
    run(true);
    active_ = true;
    First();
}

void TSQLiteQuery::Execute() { run(false); }

namespace {

// One statement of a run: given back to the connection for the next run
// of the same text when it is the whole text and ran to its end,
// otherwise finalised.
struct Statement {
    TSQLiteConnection *connection;
    sqlite3_stmt *stmt = nullptr;
    QByteArray keepAs;
    bool done = false;
    ~Statement()
    {
        if (stmt && done && !keepAs.isEmpty() && sqlite3_reset(stmt) == SQLITE_OK) {
            // Frees the bound copies and stops a later run from inheriting values, which matters
            // for unnamed parameters, as bindParams skips those.
            sqlite3_clear_bindings(stmt);
            try {
                connection->KeepStatement(keepAs, stmt);
                return;
            } catch (...) {
                // not kept (out of memory): finalised below
            }
        }
        sqlite3_finalize(stmt);
    }
};

bool onlyBlanks(const char *from, const char *end)
{
    return std::all_of(from, end, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

void bindParams(sqlite3_stmt *stmt, const QHash<QString, QVariant> &params)
{
    const int count = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= count; ++i) {
        // Unnamed parameters (a plain ?) have no name to look up and stay NULL.
        const char *rawName = sqlite3_bind_parameter_name(stmt, i);
        if (!rawName)
            continue;
        const QString name = QString::fromUtf8(rawName + 1).toLower();
        const auto it = params.constFind(name);
        // A parameter that was not set is bound as NULL, with no error.
        if (it == params.constEnd() || it->isNull()) {
            sqlite3_bind_null(stmt, i);
        } else if (it->typeId() == QMetaType::QByteArray) {
            const QByteArray data = it->toByteArray();
            sqlite3_bind_blob64(stmt, i, data.constData(), sqlite3_uint64(data.size()), SQLITE_TRANSIENT);
        } else if (it->typeId() == QMetaType::Int || it->typeId() == QMetaType::LongLong) {
            sqlite3_bind_int64(stmt, i, it->toLongLong());
        } else if (it->typeId() == QMetaType::Double) {
            sqlite3_bind_double(stmt, i, it->toDouble());
        } else {
            // Other types, QString among them, are bound as their text; a bool true arrives as
            // 'true'.
            const QByteArray text = it->toString().toUtf8();
            sqlite3_bind_text64(stmt, i, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
    }
}

QVariant columnValue(sqlite3_stmt *stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                          sqlite3_column_bytes(stmt, i)));
    case SQLITE_BLOB: {
        const void *data = sqlite3_column_blob(stmt, i);
        return QVariant(QByteArray(static_cast<const char *>(data), sqlite3_column_bytes(stmt, i)));
    }
    default:
        return QVariant();
    }
}

} // namespace

void TSQLiteQuery::run(bool keepRows)
{
    Close();
    // Held to the end of the run, the Statement destructors included, because they use the
    // connection's kept list.
    std::lock_guard lock(connection_->Mutex());
    sqlite3 *db = connection_->Handle();
    if (!db)
        connection_->RaiseLastError();
    rowsAffected_ = 0;
    const QByteArray text = SQL.toUtf8();
    const char *tail = text.constData();
    const char *end = tail + text.size();
    // For "A; B" the first pass leaves tail behind A's semicolon and the second runs B. Outside a
    // transaction, an error in B does not undo A.
    while (tail < end) {
        Statement s{connection_, nullptr, {}, false};
        const bool whole = tail == text.constData();
        // Just the first pass can find a kept statement, since statements are kept under the
        // complete text.
        if (whole && (s.stmt = connection_->TakeStatement(text)) != nullptr) {
            tail = end;
        } else {
            if (sqlite3_prepare_v2(db, tail, int(end - tail), &s.stmt, &tail) != SQLITE_OK)
                connection_->RaiseLastError();
            if (!s.stmt) // blanks or a comment
                continue;
        }
        // "SELECT 1; " is kept; "A; B" is not, as its text names two statements and a kept entry
        // holds one.
        if (whole && onlyBlanks(tail, end))
            s.keepAs = text;
        bindParams(s.stmt, params_);
        // the columns are read after the first step: a statement prepared
        // before the table changed is prepared again by it
        int rc = sqlite3_step(s.stmt);
        const int columnCount = sqlite3_column_count(s.stmt);
        // Statements without columns do not replace the rows; of several that have columns, the
        // last one's rows remain.
        const bool keep = keepRows && columnCount > 0;
        if (keep) {
            columns_.clear();
            rows_.clear();
            for (int i = 0; i < columnCount; ++i) {
                const char *decl = sqlite3_column_decltype(s.stmt, i);
                columns_.push_back({QString::fromUtf8(sqlite3_column_name(s.stmt, i)),
                                    decl ? QString::fromUtf8(decl).toUpper() : QString(),
                                    QString::fromUtf8(sqlite3_column_table_name(s.stmt, i)),
                                    QString::fromUtf8(sqlite3_column_origin_name(s.stmt, i))});
            }
        }
        // Rows that are not kept are still stepped through, because the statement has finished its
        // work only when it reaches SQLITE_DONE.
        for (; rc == SQLITE_ROW; rc = sqlite3_step(s.stmt)) {
            if (!keep)
                continue;
            std::vector<QVariant> row;
            row.reserve(columnCount);
            for (int i = 0; i < columnCount; ++i)
                row.push_back(columnValue(s.stmt, i));
            rows_.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE)
            connection_->RaiseLastError();
        s.done = true;
        // After several statements these two hold the figures read after the last one. A SELECT
        // does not reset SQLite's counters, so both then still show an earlier write.
        rowsAffected_ = sqlite3_changes(db);
        lastInsertId_ = sqlite3_last_insert_rowid(db);
    }
}

QVariant TSQLiteQuery::Cell(int row, int column) const
{
    // Out of range reads as NULL here, while SetCell raises for the same position.
    if (row < 0 || row >= int(rows_.size()) || column < 0 || column >= FieldCount())
        return QVariant();
    return rows_[row][column];
}

void TSQLiteQuery::SetCell(int row, int column, const QVariant &value)
{
    if (row < 0 || row >= int(rows_.size()) || column < 0 || column >= FieldCount())
        throw EAssertionFailed(QStringLiteral("Cell out of range: %1, %2").arg(row).arg(column));
    rows_[row][column] = value;
}

QVariant TSQLiteQuery::value(int column) const
{
    if (row_ < 0 || row_ >= int(rows_.size()))
        return QVariant();
    return rows_[row_][column];
}

TSQLiteField TSQLiteQuery::Fields(int index) const
{
    if (index < 0 || index >= FieldCount())
        throw EAssertionFailed(QStringLiteral("Field index out of range: %1").arg(index));
    return TSQLiteField(this, index);
}

int TSQLiteQuery::FieldIndex(const QString &name) const
{
    // Case is ignored, and with duplicate column names the leftmost wins.
    for (int i = 0; i < FieldCount(); ++i)
        if (columns_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TSQLiteQuery::requireIndex(const QString &name) const
{
    const int i = FieldIndex(name);
    if (i < 0)
        throw EAssertionFailed(QStringLiteral("Field '%1' not found").arg(name));
    return i;
}

TSQLiteField TSQLiteQuery::FieldByName(const QString &name) const { return TSQLiteField(this, requireIndex(name)); }

// Sets the flags from the requested row, then moves row_ into range. With 3 rows setRow(3) gives
// eof_ and row_ 2, setRow(-1) gives bof_ and row_ 0; with no rows both flags are true and row_ is
// -1.
void TSQLiteQuery::setRow(int row)
{
    row_ = row;
    const int n = int(rows_.size());
    eof_ = n == 0 || row >= n;
    bof_ = n == 0 || row < 0;
    if (row_ >= n)
        row_ = n - 1;
    if (row_ < 0 && n > 0)
        row_ = 0;
}

void TSQLiteQuery::First()
{
    setRow(0);
    // setRow(0) leaves bof_ false when there are rows, so the flag is set afterwards.
    bof_ = true;
}

void TSQLiteQuery::Last()
{
    setRow(int(rows_.size()) - 1);
    eof_ = true;
}

void TSQLiteQuery::Next()
{
    // At the last row the cursor stays put and eof_ alone changes: going through 3 rows from the
    // first, the third Next sets it.
    if (row_ + 1 >= int(rows_.size()))
        eof_ = true;
    else
        setRow(row_ + 1);
}

void TSQLiteQuery::Prior()
{
    if (row_ <= 0)
        bof_ = true;
    else
        setRow(row_ - 1);
}

namespace {
QString keyText(const QVariant &v)
{
    // Lets a real 5.0 match an integer key 5: both become "5".
    return v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 15) : v.toString();
}
} // namespace

int TSQLiteQuery::findRow(const QString &keyFields, const QVariantList &keyValues, TLocateOptions options) const
{
    const QStringList names = keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (names.size() != keyValues.size())
        throw EAssertionFailed(QStringLiteral("Key fields and key values differ in number: ") + keyFields);
    // Names are resolved before the scan, so an unknown field raises even when there are no rows.
    QList<int> columns;
    for (const QString &n : names)
        columns << requireIndex(n.trimmed());
    const Qt::CaseSensitivity cs = options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Scans from the top, wherever the cursor is, and returns the first match.
    for (int r = 0; r < int(rows_.size()); ++r) {
        bool match = true;
        for (int k = 0; k < columns.size() && match; ++k) {
            const QVariant &field = rows_[r][columns[k]];
            const QVariant &key = keyValues[k];
            if (field.isNull() || key.isNull()) {
                // NULL matches NULL alone, unlike SQL's = operator, and not an empty text.
                match = field.isNull() && key.isNull();
                continue;
            }
            const QString f = keyText(field);
            const QString v = keyText(key);
            // With partialKey each field needs just its beginning to match: "Ann" finds "Anna",
            // and an empty key fits any field that is not NULL.
            match = options.partialKey ? f.startsWith(v, cs) : f.compare(v, cs) == 0;
        }
        if (match)
            return r;
    }
    return -1;
}

bool TSQLiteQuery::Locate(const QString &keyFields, const QVariantList &keyValues, TLocateOptions options)
{
    const int r = findRow(keyFields, keyValues, options);
    // The cursor stays where it was when nothing matches.
    if (r < 0)
        return false;
    setRow(r);
    return true;
}

QVariant TSQLiteQuery::Lookup(const QString &keyFields, const QVariantList &keyValues, const QString &resultField) const
{
    // Resolved first, so a misspelt field raises rather than looking like a record that was not
    // found. The cursor is not moved.
    const int result = requireIndex(resultField);
    const int r = findRow(keyFields, keyValues, {});
    return r < 0 ? QVariant() : rows_[r][result];
}
