/*
 * Builds a catalogue file in stages: connect with retries, create the four tables in one
 * transaction, then fill the parameter store and save it through the same connection. An exception
 * from connecting or from the table statements comes back as text; the parameters are written
 * after the commit, outside that transaction.
 */
#include "catalogue/schema/CreateDatabase.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/schema/Schema.h"

#include "foundation/diagnostics/TraceLog.h"

#include <QElapsedTimer>
#include <cmath>
#include <memory>

namespace {

const QStringList kTablesAt14 = {QStringLiteral("Tasks"), QStringLiteral("Backups"), QStringLiteral("Log"),
                                 QStringLiteral("Ini")};

QString createStatement(const QString &table)
{
    // Both arguments go into one arg call, so a percent mark inside the column text is not taken
    // for a placeholder.
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(table, CurrentSchemaTable(table).columnSql(QStringLiteral("1.4")));
}

} // namespace

QString CreateDatabase_SQLite_14(const QString &fileName)
{
    TraceLog(QStringLiteral("CreateDatabase_SQLite_14 (begin)"));
    QString error;
    QElapsedTimer timer;
    timer.start();

    std::unique_ptr<TSQLiteConnection> cn;
    for (int attempt = 0; attempt < kCreateDatabaseAttempts; ++attempt) {
        auto candidate = std::make_unique<TSQLiteConnection>();
        candidate->Database = fileName;
        SetConnection_Properties(candidate.get());
        try {
            candidate->Connect();
            cn = std::move(candidate);
            error.clear();
            break;
        } catch (const std::exception &e) {
            error = QStringLiteral("<<< Error: CreateDatabase_SQLite (0). ") + QString::fromUtf8(e.what());
        }
    }
    if (!cn)
        return error;

    try {
        cn->StartTransaction();
        for (const QString &table : kTablesAt14)
            RunSQLite(cn.get(), createStatement(table), true, false);
        cn->Commit();
    } catch (const std::exception &e) {
        // The exception may come from StartTransaction itself, and then there is nothing to roll
        // back.
        if (cn->InTransaction())
            cn->Rollback();
        return QStringLiteral("<<< Error: CreateDatabase_SQLite. ") + QString::fromUtf8(e.what());
    }

    // SetParam is given no connection: the values gather in shared state and SaveParams hands them
    // to the file.
    ClearParams();
    for (const auto &[name, value] : CreationParameters()) {
        QString err;
        SetParam(name, value, err);
    }
    SaveParams(cn.get());

    cn->Disconnect();
    cn.reset();
    TraceLog(QStringLiteral("CreateDatabase_SQLite_14 (end)"));
    TraceLog(QStringLiteral("Creation time: %1 msec").arg(std::lround(double(timer.nsecsElapsed()) / 1e6)));
    return {};
}
