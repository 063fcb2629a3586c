#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>
#include <memory>

class TSQLiteConnection;

// Real encrypted catalogues for tests, filled from short descriptions: a
// map of column name to value; columns that must not be NULL and are not
// given get plain defaults. The connection uses the installation's key
// (see TestInstallation).
enum class CatalogueShape {
    At14,    // what the creation of a new catalogue leaves: four tables at 1.4
    Current, // every table of the current schema, column by column, with the
             // parameters of a new catalogue after its upgrade
};

std::unique_ptr<TSQLiteConnection> OpenTestCatalogue(const QString &file);
// A catalogue as earlier versions of the program left it at the given
// schema version (one of SchemaVersions()): the tables and columns of that
// version, the obsolete columns the upgrade steps read, and the parameters
// of a new catalogue with DBVer set to the version.
std::unique_ptr<TSQLiteConnection> MakeCatalogueAtVersion(const QString &file, const QString &version);
// The obsolete columns of a table with the types the builder gives them.
QList<QPair<QString, QString>> ObsoleteColumnTypes(const QString &table);
std::unique_ptr<TSQLiteConnection> MakeTestCatalogue(const QString &file, CatalogueShape shape);

// Each returns the new row's id.
int AddTask(TSQLiteConnection *cn, const QVariantMap &values = {});
int AddGroup(TSQLiteConnection *cn, const QString &name, const QVariantMap &values = {});
int AddBackup(TSQLiteConnection *cn, int taskId, const QVariantMap &values = {});
// The log text is stored compressed, as the service stores it.
int AddLog(TSQLiteConnection *cn, int taskId, const QString &logText, const QVariantMap &values = {});
int AddGarbage(TSQLiteConnection *cn, const QVariantMap &values = {});
// id 0: the next free id.
int AddConnection(TSQLiteConnection *cn, int dataType, const QString &accessParam,
                  const QString &description = QString(), int id = 0);
// Sets (adds or replaces) parameters in the table `Ini`.
void SetIniParams(TSQLiteConnection *cn, const QList<QPair<QString, QString>> &params);
// The stored value of a parameter in the table `Ini`; "<none>" without a row.
QString StoredIniValue(TSQLiteConnection *cn, const QString &name);

// Inserts one row; values not given fall back to defaults. Returns the id.
int InsertRow(TSQLiteConnection *cn, const QString &table, const QVariantMap &defaults, const QVariantMap &values);
// A value as an SQL literal: NULL, a number, a quoted text or X'..' for bytes.
QString SqlLiteral(const QVariant &value);
