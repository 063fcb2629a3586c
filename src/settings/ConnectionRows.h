#pragma once
#include <QList>
#include <QString>

class TSQLiteConnection;

// One row of the settings dialog's list of saved connections.
struct TConnItem {
    int id = 0;
    quint8 DataType = 0;       // 2 FTP, 3 SFTP, 4 Yandex Disk, 5 WebDAV, 6 Cloud Mail, 9 SMTP
    QString DataType_st;       // the kind's display name
    QString Description;
    QString AccessParam_st;    // the settings' display text
    QString WhereUsed_st;      // the names of the connection's users
    int CountUsed = 0;
};

// Every saved connection, ordered by kind, with its users.
QList<TConnItem> ReadConnectionRows(TSQLiteConnection *cn);
// The display name of a kind ("FTP", "SFTP (SSH)", ...); empty for others.
QString ConnectionKindName(int DataType);
// The stored text of a saved connection ("@" + id + ";"); empty when missing.
QString StoredConnectionText(const QString &reference);
// Deletes the row.
void DeleteConnectionRow(TSQLiteConnection *cn, int id);
