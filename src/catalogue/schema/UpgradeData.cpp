/*
 * Gives the upgrade steps their row loops and their ways of reading and writing stored texts and
 * blobs. ForEachRow runs a select and hands its rows to a callback; the two column rewriters build
 * on it and write back only what their callback changed. Statements run on u.cn, so the changes
 * belong to the upgrade's transaction.
 */
#include "catalogue/schema/UpgradeData.h"
#include "catalogue/engine/BlobText.h"
#include "catalogue/schema/OldStoredForms.h"
#include "catalogue/engine/RunSQLite.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"

#include <QtEndian>
#include <zlib.h>

void ForEachRow(TUpgradeState &u, const QString &select, const std::function<void(const TSQLiteQuery &row)> &body)
{
    // body sees the live query, so its fields hold the row only during that call; values needed
    // later must be copied out.
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(u.cn, select, true, qr, true, false);
    for (qr->First(); !qr->Eof(); qr->Next())
        body(*qr);
}

void RewriteTextColumn(TUpgradeState &u, const QString &table, const QString &column, const QString &select,
                       const std::function<QString(const TSQLiteQuery &row, const QString &text)> &convert)
{
    ForEachRow(u, select, [&](const TSQLiteQuery &row) {
        const QString old = row.Fields(1).AsString();
        const QString text = convert(row, old);
        // A text that is empty before and after conversion compares equal, so its row is not
        // touched.
        if (text != old)
            UpdateBlobText(u.cn, table, column, QStringLiteral("id=%1").arg(RowId(row)), text, false);
    });
}

void WriteUpgradeBlob(TUpgradeState &u, const QString &table, const QString &column, qint64 id, const QByteArray &bytes)
{
    const QString where = QStringLiteral(" WHERE id=%1").arg(id);
    if (bytes.isEmpty()) {
        RunSQLite(u.cn, QStringLiteral("UPDATE %1 SET %2=NULL").arg(SQLName(table), SQLName(column)) + where, true, false);
        return;
    }
    TSQLiteQuery qr(u.cn);
    qr.SQL = QStringLiteral("UPDATE %1 SET %2=:F_DATA").arg(SQLName(table), SQLName(column)) + where;
    qr.SetParam(QStringLiteral("F_DATA"), bytes);
    qr.Execute();
}

void RewriteBlobColumn(TUpgradeState &u, const QString &table, const QString &column, const QString &condition,
                       const std::function<QByteArray(qint64 id, const QByteArray &bytes)> &convert)
{
    // Ids are collected first so that the listing select is finished before rows change, and blobs
    // are loaded one at a time. condition is joined with AND, so one that contains OR needs its
    // own brackets.
    QList<qint64> ids;
    ForEachRow(u,
               QStringLiteral("SELECT id FROM %1 WHERE %2 IS NOT NULL%3 ORDER BY id")
                   .arg(SQLName(table), SQLName(column), condition.isEmpty() ? QString() : QStringLiteral(" AND ") + condition),
               [&](const TSQLiteQuery &row) { ids << RowId(row); });
    for (const qint64 id : ids) {
        QByteArray bytes;
        {
            // The inner block ends this query before convert runs and the row is written.
            std::unique_ptr<TSQLiteQuery> qr;
            RunSQLite(u.cn, QStringLiteral("SELECT %1 FROM %2 WHERE id=%3").arg(SQLName(column), SQLName(table)).arg(id), true,
                      qr, true, false);
            bytes = qr->Fields(0).AsBytes();
        }
        const QByteArray converted = convert(id, bytes);
        if (converted != bytes)
            WriteUpgradeBlob(u, table, column, id, converted);
    }
}

QString RowText(const TSQLiteQuery &row, const char *column)
{
    return row.FieldByName(QLatin1String(column)).AsString();
}

qint64 RowId(const TSQLiteQuery &row) { return row.Fields(0).AsLargeInt(); }

QString GetBlobText_old2(const QByteArray &blob, const QString &table, const QString &column, qint64 id)
{
    if (blob.isEmpty())
        return {};
    QByteArray bytes;
    if (!InflateZlibStream(blob, &bytes)) {
        TraceLog(QStringLiteral("<<< GetBlobText_old2 (1): FieldName=") + column + QStringLiteral(", the stream does not inflate")
                 + QStringLiteral(", Table=") + table + QStringLiteral(", id=") + QString::number(id));
        return {};
    }
    const quint32 count = bytes.size() >= 4 ? qFromLittleEndian<quint32>(bytes.constData()) : 0;
    // With 10 bytes, 6 remain after the count: a count of 3 fits, a count of 4 needs 8 and is
    // refused. The product is taken in 64 bits because a damaged count could overflow 32. Bytes
    // beyond the counted characters are ignored.
    if (bytes.size() < 4 || qint64(bytes.size() - 4) < qint64(count) * 2) {
        TraceLog(QStringLiteral("<<< GetBlobText_old2 (2): FieldName=") + column
                 + QStringLiteral(", the text is shorter than its length, Table=") + table + QStringLiteral(", id=")
                 + QString::number(id));
        return {};
    }
    QString text(qsizetype(count), Qt::Uninitialized);
    for (quint32 i = 0; i < count; ++i)
        text[qsizetype(i)] = QChar(qFromLittleEndian<quint16>(bytes.constData() + 4 + 2 * i));
    return text;
}

QByteArray PackBlobText_old2(const QString &text)
{
    // The count is in UTF-16 units, so a character outside the basic plane counts as two. "AB"
    // packs to 02 00 00 00 41 00 42 00 before compression; an empty text still gives a stream, of
    // four zero bytes.
    QByteArray raw(4 + text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<quint32>(quint32(text.size()), raw.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<quint16>(text.at(i).unicode(), raw.data() + 4 + 2 * i);
    return DeflateZlib(raw, Z_DEFAULT_COMPRESSION);
}

// The old pointer is saved before the body replaces it, and the destructor puts it back even when
// a step raises, so scopes can nest.
UpgradeCatalogueScope::UpgradeCatalogueScope(TUpgradeState &u) : saved_(GV.cnSQLite) { GV.cnSQLite = u.cn; }
UpgradeCatalogueScope::~UpgradeCatalogueScope() { GV.cnSQLite = saved_; }
