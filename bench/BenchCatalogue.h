#pragma once
// An encrypted catalogue in a temporary folder for the benchmarks: the
// working folder and trace point into it, the connection is open with the
// program's settings, and the parameter table exists beside the tables the
// benchmark names.
#include "catalogue/Params.h"
#include "catalogue/RunSQLite.h"
#include "foundation/diagnostics/GlobalVariables.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

struct BenchCatalogue {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/varnok-bench-XXXXXX")};
    std::unique_ptr<TSQLiteConnection> cn = std::make_unique<TSQLiteConnection>();

    explicit BenchCatalogue(const QString &tablesSql)
    {
        GV.WorkPath = dir.path() + QLatin1Char('/');
        GV.TraceLogFileName = dir.filePath(QStringLiteral("trace.log"));
        cn->Database = dir.filePath(QStringLiteral("VarnokBackup.tid"));
        SetConnection_Properties(cn.get());
        cn->Connect();
        SetConnection_PRAGMA(cn.get());
        cn->ExecSQL(QStringLiteral("CREATE TABLE Ini (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, value TEXT, comment TEXT);")
                    + tablesSql);
    }
    ~BenchCatalogue() { ClearParams(); }
    BenchCatalogue(const BenchCatalogue &) = delete;
    BenchCatalogue &operator=(const BenchCatalogue &) = delete;
};
