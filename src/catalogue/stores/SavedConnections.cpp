/*
 * Looks up, saves and lists the rows of the Connections table and finds out who uses one. Other
 * records point to a connection by a text such as "@5;", which SaveConnection returns and the
 * usage search looks for. Saving updates the row named by the reference, else a row with the same
 * identity key, else inserts a new one. These operations work on GV.cnSQLite and raise when it is
 * null, while the data type look-up uses the connection it was installed with.
 */
#include "catalogue/stores/SavedConnections.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/stored/ConnectionLookup.h"
#include "foundation/stored/ConnectionTexts.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/StrUtils.h"
#include "foundation/text/Translate.h"

#include <optional>

namespace {

TSQLiteConnection *catalogue(const char *who)
{
    if (!GV.cnSQLite)
        throw EAssertionFailed(QString::fromLatin1(who) + QStringLiteral(": GV.cnSQLite=nil"));
    return GV.cnSQLite;
}

// The closing semicolon bounds the id: "@1;" is not contained in "@12;", so a search by text
// cannot take one connection for another.
QString reference(qint64 id) { return QStringLiteral("@%1;").arg(id); }

// The identity key of a connection string; kinds without one give nothing.
std::optional<QString> identityKey(int kind, const QString &settings)
{
    switch (kind) {
    case ckFTP:
        return GetFTPSettings_unique(settings);
    case ckSFTP:
        return GetSFTPSettings_unique(settings);
    case ckYandex:
        return GetYandexSettings_unique(settings);
    case ckWebDAV:
        return GetWebDAVSettings_unique(settings);
    case ckSMTP:
        return GetSMTPSettings_unique(settings);
    default:
        // No value, as opposed to an empty key, makes SaveConnection skip the search for an equal
        // row and insert at once.
        return std::nullopt;
    }
}

QString updateSql(qint64 id, const QString &access, bool withDescription, const QString &description)
{
    // Without withDescription the column is left out of the statement, so the description already
    // stored survives the update.
    return QStringLiteral("UPDATE Connections SET AccessParam=") + InQuote(access)
           + (withDescription ? QStringLiteral(", Description=") + InQuote(description) : QString())
           + QStringLiteral(" WHERE id=%1").arg(id);
}

} // namespace

QString ConnectionSettingsText(int kind, const QString &settings, bool withTitle)
{
    switch (kind) {
    case ckFTP:
        return GetFTPSettings_st(settings, withTitle, true);
    case ckSFTP:
        return GetSFTPSettings_st(settings, withTitle, true);
    case ckYandex:
        return GetYandexSettings_st(settings, withTitle);
    case ckWebDAV:
    case ckCloudMail:
        // Both kinds share one formatter, which gets the kind to tell them apart. withTitle has no
        // effect here, nor for ckSMTP.
        return GetWebDAVSettings_st(kind, settings, false, true);
    case ckSMTP:
        return GetSMTPSettings_st(settings);
    default:
        return {};
    }
}

void LookupConnectionSettings(const QString &ref, const QString &key, QString &Description, QString &AccessParam)
{
    TSQLiteConnection *cn = catalogue("LookupConnectionSettings");
    // AccessParam is emptied before the query, but Description is assigned only when the row is
    // found; after a miss it still holds what the caller passed in.
    AccessParam.clear();
    std::unique_ptr<TSQLiteQuery> qr;
    if (!RunSQLite(cn, QStringLiteral("SELECT * FROM Connections WHERE id=%1").arg(Norm_id_st(ref)), true, qr, true, false)
        || qr->RecordCount() != 1)
        return;
    AccessParam = qr->FieldByName(QStringLiteral("AccessParam")).AsString();
    // With a key given, the caller gets that key's value instead of the whole settings text.
    if (!key.isEmpty())
        AccessParam = GetVal(AccessParam, key, QLatin1Char('#'));
    Description = qr->FieldByName(QStringLiteral("Description")).AsString();
}

void SaveConnection(const QString &ref, int DataType, const QString &AccessParam, bool withDescription,
                    const QString &Description, bool &IsNew, QString &newReference)
{
    TSQLiteConnection *cn = catalogue("SaveConnection");
    IsNew = false;
    newReference.clear();
    // A given reference decides the row by itself: no identity key is compared, and the same
    // reference is handed back.
    if (!ref.isEmpty()) {
        RunSQLite(cn, updateSql(Norm_id_st(ref), AccessParam, withDescription, Description), true, false);
        newReference = ref;
        return;
    }
    if (const std::optional<QString> key = identityKey(DataType, AccessParam)) {
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(cn, QStringLiteral("SELECT * FROM Connections WHERE DataType=%1").arg(DataType), true, qr, true, false);
        for (qr->First(); !qr->Eof(); qr->Next()) {
            // The key is not a column of its own, so it is computed again from the settings of
            // each row of this type. The first row with an equal key is overwritten and its
            // reference returned with IsNew false, which keeps a second row for the same identity
            // from being added.
            if (identityKey(DataType, qr->FieldByName(QStringLiteral("AccessParam")).AsString()) != key)
                continue;
            const qint64 id = qr->FieldByName(QStringLiteral("id")).AsLargeInt();
            RunSQLite(cn, updateSql(id, AccessParam, withDescription, Description), true, false);
            newReference = reference(id);
            return;
        }
    }
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn,
              QStringLiteral("INSERT INTO Connections(DataType, AccessParam") + (withDescription ? QStringLiteral(", Description") : QString())
                  + QStringLiteral(") VALUES (%1,").arg(DataType) + InQuote(AccessParam)
                  + (withDescription ? QLatin1Char(',') + InQuote(Description) : QString()) + QLatin1Char(')'),
              false, qr, true, false);
    // The insert runs through a query object because the id of the new row is read from it.
    newReference = reference(qr->LastInsertId());
    IsNew = true;
}

QList<TConnectionItem> ConnectionItems(int DataType, bool withNew)
{
    TSQLiteConnection *cn = catalogue("Fill_cbConnections");
    QList<TConnectionItem> items;
    std::unique_ptr<TSQLiteQuery> qr;
    if (RunSQLite(cn, QStringLiteral("SELECT * FROM Connections WHERE DataType=%1 ORDER BY id").arg(DataType), true, qr, true,
                  false)) {
        for (qr->First(); !qr->Eof(); qr->Next()) {
            const QString description = qr->FieldByName(QStringLiteral("Description")).AsString();
            TConnectionItem item;
            item.id = qr->FieldByName(QStringLiteral("id")).AsInteger();
            item.text = ConnectionSettingsText(DataType, qr->FieldByName(QStringLiteral("AccessParam")).AsString(), true);
            if (!description.isEmpty())
                item.text += QStringLiteral(" [") + description + QLatin1Char(']');
            items.append(item);
        }
    }
    // This entry goes last and has id 0 to set it apart from the stored rows. It is added even
    // when the query fails or finds nothing.
    if (withNew)
        items.append({0, Tr(QStringLiteral("[643]<Новое подключение>"))});
    return items;
}

namespace {

// Users of a connection: names joined by ", ", ids by ",".
struct TUsers {
    QStringList names;
    QStringList ids;
    void add(const QString &name, const QString &id, bool once)
    {
        // Names and ids are filtered separately. With once set, two tasks of the same name but
        // different ids add one name and two ids, so the number of names can be lower than the
        // count reported.
        if (!once || !names.contains(name))
            names.append(name);
        if (!once || !ids.contains(id))
            ids.append(id);
    }
};

// once: a task already listed (by the task rows) is not listed again.
void addTaskUsers(TSQLiteConnection *cn, const QString &sql, const QString &idField, const QString &nameField, bool once,
                  TUsers &users)
{
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn, sql, true, qr, true, false);
    for (qr->First(); !qr->Eof(); qr->Next())
        users.add(qr->FieldByName(nameField).AsString(), qr->FieldByName(idField).AsString(), once);
}

} // namespace

void GetWhereUsed_Connection(int id, int DataType, QString &names, int &count)
{
    TSQLiteConnection *cn = catalogue("GetWhereUsed_Connection");
    TUsers users;
    // The range test relies on the numeric order of the connection constants. A type that meets
    // neither this test nor the one for ckSMTP ends with empty names and a count of 0.
    if (DataType >= ckFTP && DataType <= ckCloudMail) {
        // For id 5 the pattern is "%AccessParam=@5;%", so it matches wherever the reference stands
        // among the other settings of a task or backup.
        const QString pattern = InQuote(QStringLiteral("%AccessParam=@%1;%").arg(id));
        const QString where = QStringLiteral(" WHERE SourceData LIKE ") + pattern + QStringLiteral(" OR StoragePaths LIKE ") + pattern;
        addTaskUsers(cn, QStringLiteral("SELECT id, name FROM Tasks") + where, QStringLiteral("id"), QStringLiteral("name"), false, users);
        // Backups are searched after the tasks and with once set, so a task that uses the
        // connection both in its own settings and in several backups is counted once.
        addTaskUsers(cn,
                     QStringLiteral("SELECT DISTINCT(task_id), (select name from tasks where id=Backups.task_id) As TaskName FROM Backups")
                         + where,
                     QStringLiteral("task_id"), QStringLiteral("TaskName"), true, users);
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(cn, QStringLiteral("SELECT id FROM Garbage WHERE AccessParam LIKE ") + InQuote(QStringLiteral("%@%1;%").arg(id)),
                  true, qr, true, false);
        // However many rows match, they add a single user with the id "0", which raises the count
        // by one.
        if (qr->RecordCount() > 0)
            users.add(QStringLiteral("[Garbage]"), QStringLiteral("0"), false);
    } else if (DataType == ckSMTP) {
        addTaskUsers(cn,
                     QStringLiteral("SELECT id, name FROM Tasks WHERE EmailNotifyConnection LIKE ")
                         + InQuote(QStringLiteral("%@%1;%").arg(id)),
                     QStringLiteral("id"), QStringLiteral("name"), false, users);
        if (GetParam(QStringLiteral("SMTPsettingsForErrorsInService"), QString()).contains(reference(id)))
            users.add(QStringLiteral("[Service Settings]"), QStringLiteral("0"), false);
    }
    names = users.names.join(QStringLiteral(", "));
    // The count comes from the ids, since names may coincide.
    count = int(users.ids.size());
}

namespace {
// The connection whose look-up is installed at present; compared on removal.
TSQLiteConnection *lookupConnection = nullptr;
}

void InstallConnectionDataTypeLookup(TSQLiteConnection *cn)
{
    lookupConnection = cn;
    // The function keeps the bare pointer, so the look-up has to be removed before the connection
    // is destroyed.
    SetConnectionDataTypeLookup([cn](int id) -> std::optional<int> {
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(cn, QStringLiteral("SELECT * FROM Connections WHERE id=%1").arg(id), true, qr, true, false);
        if (!qr || qr->RecordCount() != 1)
            return std::nullopt;
        return qr->FieldByName(QStringLiteral("DataType")).AsInteger();
    });
}

void RemoveConnectionDataTypeLookup(TSQLiteConnection *cn)
{
    // When a second connection has installed its look-up since, a late removal for the first one
    // must leave the newer look-up in place.
    if (cn != lookupConnection)
        return;
    lookupConnection = nullptr;
    SetConnectionDataTypeLookup({});
}
