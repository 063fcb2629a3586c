#pragma once
#include <QString>
#include <functional>

#include "catalogue/schema/SchemaUpgrade.h"

class TSQLiteQuery;

// Helpers of the data rewrites of the upgrade steps (catalogues written by
// an earlier version only).

// Runs select (id first, the text column second, then whatever convert
// reads) and writes back, as text, every row whose text convert changes.
void RewriteTextColumn(TUpgradeState &u, const QString &table, const QString &column, const QString &select,
                       const std::function<QString(const TSQLiteQuery &row, const QString &text)> &convert);
// Every row of select: column 0 is the id.
void ForEachRow(TUpgradeState &u, const QString &select, const std::function<void(const TSQLiteQuery &row)> &body);
// A column of the current row as text (NULL as empty).
QString RowText(const TSQLiteQuery &row, const char *column);
qint64 RowId(const TSQLiteQuery &row);

// Writes bytes into a column of one row (NULL for none), bound, never in
// the statement's text; a failure ends the upgrade.
void WriteUpgradeBlob(TUpgradeState &u, const QString &table, const QString &column, qint64 id, const QByteArray &bytes);
// Rewrites a BLOB column row by row (rows listed by id first, each read
// alone): convert gets the stored bytes and gives the new ones.
void RewriteBlobColumn(TUpgradeState &u, const QString &table, const QString &column, const QString &condition,
                       const std::function<QByteArray(qint64 id, const QByteArray &bytes)> &convert);

// The old BLOB form 2: a zlib stream of a 32-bit little-endian character
// count and that many UTF-16LE characters. Reading gives an empty text for
// NULL and for data that does not read (traced with table, column and id).
QString GetBlobText_old2(const QByteArray &blob, const QString &table, const QString &column, qint64 id);
QByteArray PackBlobText_old2(const QString &text);

// Makes the upgrade's connection the catalogue that the saved-connection
// functions use while it lives.
class UpgradeCatalogueScope {
public:
    explicit UpgradeCatalogueScope(TUpgradeState &u);
    ~UpgradeCatalogueScope();
    UpgradeCatalogueScope(const UpgradeCatalogueScope &) = delete;
    UpgradeCatalogueScope &operator=(const UpgradeCatalogueScope &) = delete;

private:
    TSQLiteConnection *saved_;
};

// Steps whose data rewrites have files of their own.
// 6.5 -> 6.6: the rows of CloudSettings and the FTP and SFTP access texts
// of source and destination lists become saved connections.
void MoveConnections_65_to_66(TUpgradeState &u);
// 6.5 -> 6.6: the SMTP columns of the tasks and the service's error-mail
// setting become saved SMTP connections.
void MoveSmtpSettings_65_to_66(TUpgradeState &u);
void RewriteFilesLists_67_to_68(TUpgradeState &u);
