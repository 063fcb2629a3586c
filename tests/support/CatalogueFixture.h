#pragma once
#include "catalogue/engine/SQLiteConnection.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QStringList>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>


// A catalogue in a temporary folder: installation settings with the test
// key, GV pointing at the folder, the trace file there, the connection
// open as GV.cnSQLite, a small schema, and short retry pauses.
class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString dbPath() const { return dir_.file(QStringLiteral("VarnokBackup.tid")); }
    QStringList traceLines() const;
    QString trace() const { return traceLines().join(QLatin1Char('\n')); }
    void clearTrace() const;
    // A second connection on the same file, as another program would open it.
    std::unique_ptr<TSQLiteConnection> openSecond() const;
    // The first column of the first row, read over a second connection.
    QVariant scalar(const QString &sql) const;

    TestDir dir_;
    std::unique_ptr<TestInstallation> installation_;
    std::unique_ptr<TSQLiteConnection> cn_;
};

// Runs the sqlcipher command-line tool on a file with the given commands.
struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
};
CliResult RunSqlcipherCli(const QString &file, const QString &commands);
// The tool's commands that open a catalogue with the key.
QString SqlcipherKeyCommands(const QString &key);

struct TTableDef;
// A table's columns as the sqlcipher tool reports them ("name type notnull
// dflt pk"), and the same line for every column of a schema table.
QStringList CliTableColumns(const QString &file, const QString &table);
QStringList SchemaTableColumns(const TTableDef &t);
