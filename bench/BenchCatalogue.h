#pragma once
// An encrypted catalogue in a temporary folder for the benchmarks: the
// working folder and trace point into it, the connection is open with the
// program's settings, and the parameter table exists beside the tables the
// benchmark names.
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "foundation/diagnostics/GlobalVariables.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <optional>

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

// Runs the sqlcipher tool on a catalogue file with the commands on its
// standard input; its output, or nothing when it failed or timed out.
inline std::optional<QByteArray> RunSqlcipherTool(const QString &file, const QString &commands, int timeoutMs)
{
    QProcess p;
    p.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), file});
    p.write(commands.toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs) || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput();
}
