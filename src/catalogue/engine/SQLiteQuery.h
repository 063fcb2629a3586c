#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

class TSQLiteConnection;
class TSQLiteQuery;

// One column of the current row.
class TSQLiteField {
public:
    TSQLiteField(const TSQLiteQuery *query, int index) : query_(query), index_(index) {}
    QString FieldName() const;
    // The declared type of the column ("INTEGER", "TEXT", "BLOB", ...), upper case.
    QString DataType() const;
    // The table and column the value comes from (empty for an expression).
    QString OriginTable() const;
    QString OriginColumn() const;
    QVariant Value() const;
    bool IsNull() const;
    QString AsString() const;
    qint64 AsLargeInt() const;
    // A value beyond int (or beyond 0..255 for AsByte) raises EConversionFailed
    // naming the column: it is never wrapped into range.
    int AsInteger() const;
    quint8 AsByte() const;
    double AsFloat() const;
    QByteArray AsBytes() const;

private:
    const TSQLiteQuery *query_;
    int index_;
};

struct TLocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false;
};

// A query on the catalogue connection. Open fetches all rows at once, so
// reading the rows afterwards needs neither the connection nor its lock.
// Raises ESQLiteError; EAssertionFailed for unknown fields and misuse.
class TSQLiteQuery {
public:
    explicit TSQLiteQuery(TSQLiteConnection *connection);

    TSQLiteConnection *Connection() const { return connection_; }
    QString SQL;

    // Named parameters (":F_DATA"): a QString binds text, a QByteArray a
    // BLOB, a null QVariant NULL.
    void SetParam(const QString &name, const QVariant &value);
    void ClearParams() { params_.clear(); }

    // Runs SQL (several statements separated by ";" run in turn) and keeps
    // the rows of the last statement that has columns.
    void Open();
    // Runs SQL without keeping rows.
    void Execute();
    void Close();
    bool Active() const { return active_; }

    // After Execute: the rows changed and the id of the last inserted row.
    qint64 RowsAffected() const { return rowsAffected_; }
    qint64 LastInsertId() const { return lastInsertId_; }

    int FieldCount() const { return int(columns_.size()); }
    TSQLiteField Fields(int index) const;
    TSQLiteField FieldByName(const QString &name) const; // raises when unknown
    // A value of any fetched row, without moving to it (a null QVariant out of range).
    QVariant Cell(int row, int column) const;
    // Replaces a fetched value in memory (after the caller stored it).
    void SetCell(int row, int column, const QVariant &value);
    int FieldIndex(const QString &name) const;            // -1 when unknown

    int RecordCount() const { return int(rows_.size()); }
    bool IsEmpty() const { return rows_.empty(); }
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    int RecNo() const { return row_ + 1; } // 1-based; 0 when empty
    void First();
    void Next();
    void Prior();
    void Last();

    // Fields and values: names joined by ";", one value per name. Locate
    // moves to the first matching row; Lookup leaves the row alone and
    // gives the result field (a null QVariant when no row matches).
    bool Locate(const QString &keyFields, const QVariantList &keyValues, TLocateOptions options = {});
    QVariant Lookup(const QString &keyFields, const QVariantList &keyValues, const QString &resultField) const;

private:
    friend class TSQLiteField;
    struct Column {
        QString name;
        QString declType;
        QString originTable;
        QString originColumn;
    };
    void run(bool keepRows);
    QVariant value(int column) const;
    int requireIndex(const QString &name) const;
    int findRow(const QString &keyFields, const QVariantList &keyValues, TLocateOptions options) const;
    void setRow(int row);

    TSQLiteConnection *connection_;
    QHash<QString, QVariant> params_;
    std::vector<Column> columns_;
    std::vector<std::vector<QVariant>> rows_;
    int row_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    bool active_ = false;
    qint64 rowsAffected_ = 0;
    qint64 lastInsertId_ = 0;
};
