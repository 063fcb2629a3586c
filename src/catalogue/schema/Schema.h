#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The catalogue schema: its tables column by column as a catalogue has them
// at the current version, the versions in order, the columns that only
// upgraded catalogues carry, and the parameters written at creation.

struct TColumnDef {
    QString name;
    QString declared; // as the creating statement gives it
    QString since;    // the schema version whose step adds the column
};

struct TTableDef {
    QString name;
    QList<TColumnDef> columns;
    // The column definitions joined for CREATE TABLE, optionally only those
    // that exist at the given version (empty: all).
    QString columnSql(const QString &atVersion = QString()) const;
};

constexpr const char *kCatalogueFileName = "VarnokBackup.tid";
constexpr const char *kCurrentSchemaVersion = "7.1";

// Every schema version, oldest first ("1.4" ... "7.1").
const QStringList &SchemaVersions();
// Position of a version in SchemaVersions(), -1 when unknown.
int SchemaVersionIndex(const QString &version);

// Tasks, Backups, Log, Ini, Garbage, Connections, in this order.
const QList<TTableDef> &CurrentSchemaTables();
const TTableDef &CurrentSchemaTable(const QString &name);

// Table name -> columns that catalogues upgraded from older versions still carry.
const QList<QPair<QString, QStringList>> &ObsoleteColumns();

// The parameters a new catalogue gets at creation, in order.
const QList<QPair<QString, QString>> &CreationParameters();
// What the silent upgrade adds or changes on a new catalogue.
const QList<QPair<QString, QString>> &UpgradeAddedParameters();
