/*
 * Turns the Connections table into rows for display and handles single connections by reference or
 * id. ReadConnectionRows fills each row from the query, taking the kind's name from
 * ConnectionKindName, then adds the users in a second pass. A failed query gives the same empty
 * list as an empty table, so the caller cannot tell them apart.
 */
#include "settings/ConnectionRows.h"

#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "catalogue/stores/SavedConnections.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/Translate.h"

QString ConnectionKindName(int DataType)
{
    switch (DataType) {
    case ckFTP:
        return QStringLiteral("FTP");
    case ckSFTP:
        return QStringLiteral("SFTP (SSH)");
    case ckYandex:
        return Tr(QStringLiteral("[642]Яндекс.Диск"));
    case ckWebDAV:
        return QStringLiteral("WebDAV (HTTPS)");
    case ckCloudMail:
        return Tr(QStringLiteral("[501]Облако Mail"));
    case ckSMTP:
        return QStringLiteral("SMTP");
    // A kind without a name here still gets its row in ReadConnectionRows, just with a blank
    // DataType_st.
    default:
        return {};
    }
}

QList<TConnItem> ReadConnectionRows(TSQLiteConnection *cn)
{
    QList<TConnItem> rows;
    std::unique_ptr<TSQLiteQuery> qr;
    if (!RunSQLite(cn, QStringLiteral("SELECT * FROM Connections ORDER BY DataType"), true, qr, true, false))
        return rows;
    for (qr->First(); !qr->Eof(); qr->Next()) {
        TConnItem item;
        item.id = qr->FieldByName(QStringLiteral("id")).AsInteger();
        item.DataType = quint8(qr->FieldByName(QStringLiteral("DataType")).AsInteger());
        item.Description = qr->FieldByName(QStringLiteral("Description")).AsString();
        item.DataType_st = ConnectionKindName(item.DataType);
        item.AccessParam_st =
            ConnectionSettingsText(item.DataType, qr->FieldByName(QStringLiteral("AccessParam")).AsString(), false);
        rows << item;
    }
    // The loop variable is a reference, so the users' names and their count land in the list
    // itself.
    for (TConnItem &item : rows)
        GetWhereUsed_Connection(item.id, item.DataType, item.WhereUsed_st, item.CountUsed);
    return rows;
}

QString StoredConnectionText(const QString &reference)
{
    QString description, text;
    LookupConnectionSettings(reference, QString(), description, text);
    return text;
}

// The users are not looked at here; a caller that wants to spare a connection in use must test
// CountUsed first.
void DeleteConnectionRow(TSQLiteConnection *cn, int id)
{
    RunSQLite(cn, QStringLiteral("DELETE FROM Connections WHERE id=") + QString::number(id), true, false);
}
