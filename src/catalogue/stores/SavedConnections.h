#pragma once
#include <QList>
#include <QString>

// Saved connections: rows of the catalogue table `Connections` (id,
// DataType, AccessParam, Description), referred to as "@" + id + ";".
// All functions work on GV.cnSQLite.

// DataType is a ConnectionKind (foundation/stored/StoredTexts.h).

// Resolves a reference: AccessParam = the row's connection string, or with
// a key that key's value in it; Description = the row's description. When
// there is no such row AccessParam is empty and Description unchanged.
void LookupConnectionSettings(const QString &reference, const QString &key, QString &Description,
                              QString &AccessParam);

// Stores a connection string: with a reference into that row; without one
// into the row of the same kind with the same identity key, or into a new
// row (IsNew). newReference is the row's reference.
void SaveConnection(const QString &reference, int DataType, const QString &AccessParam, bool withDescription,
                    const QString &Description, bool &IsNew, QString &newReference);

// The one-line text of a connection's settings (with the kind's prefix or
// title when asked: FTP, SFTP, Yandex Disk); empty for other kinds.
QString ConnectionSettingsText(int kind, const QString &settings, bool withTitle);

// One entry of a list of saved connections; id 0 is the "new connection" entry.
struct TConnectionItem {
    int id = 0;
    QString text;
};
// The saved connections of one kind in id order, named by their display
// text and description; with withNew the "new connection" entry at the end.
QList<TConnectionItem> ConnectionItems(int DataType, bool withNew);

// The tasks (and "[Garbage]", "[Service Settings]") that use a saved
// connection: names joined by ", ", count of users.
void GetWhereUsed_Connection(int id, int DataType, QString &names, int &count);

class TSQLiteConnection;
// Lets the stored texts find the kind of a saved connection they refer to
// ("@" + id + ";") in this catalogue.
void InstallConnectionDataTypeLookup(TSQLiteConnection *cn);
// Takes the look-up away when it was installed for this connection (the
// connection is about to go).
void RemoveConnectionDataTypeLookup(TSQLiteConnection *cn);
