#pragma once
#include <QString>
#include <QVariant>

class TSQLiteConnection;
class TSQLiteQuery;

// Writes text into one column of the rows that where selects (SQL text
// from the caller): NULL for an empty text, otherwise the text, or with
// compress its compressed form as a BLOB. A failing statement is tried 40
// times and then raised (a full disk with the disk-full text); false only
// when the statement could not be prepared.
bool UpdateBlobText(TSQLiteConnection *cn, const QString &table, const QString &column, const QString &where,
                    const QString &text, bool compress);
// The same for data already in its stored form (a compressed text): the
// bytes as a BLOB, NULL for none.
bool UpdateBlobData(TSQLiteConnection *cn, const QString &table, const QString &column, const QString &where,
                    const QByteArray &data);
// Both for the row with this id (one statement text for all rows: for
// loops that write many rows).
bool UpdateBlobText(TSQLiteConnection *cn, const QString &table, const QString &column, qint64 id,
                    const QString &text, bool compress);
bool UpdateBlobData(TSQLiteConnection *cn, const QString &table, const QString &column, qint64 id,
                    const QByteArray &data);

// The text of a column of the current row: the compressed form is
// decompressed, a NULL or empty column is the empty text, a column that
// holds plain text is that text. Data that cannot be decompressed raises
// QKError, so that nobody takes it for an empty text and writes it back.
QString BLOB_to_TEXT(const TSQLiteQuery &qr, const QString &column);
// The same for a value read before (column names it in errors).
QString BLOB_to_TEXT(const QVariant &value, const QString &column);
