// The SQL console's "SELECT * FROM Log" over a catalogue of compressed run
// logs, shown in the sized grid, next to the sqlcipher tool running the same
// query with its output going to /dev/null.
#include "catalogue/engine/CompressedText.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/text/StrUtils.h"
#include "main/DebugSQLFrm.h"
#include "support/CatalogueBuilder.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QAbstractItemModel>
#include <QProcess>
#include <QTableView>
#include <benchmark/benchmark.h>

namespace {

// Compares the console form with the sqlcipher program on one query over one file.
// benchCatalogue() fills the catalogue on its first call, before the timed loop, and keeps its
// connection open for the rest of the run. The form works through that connection, while the tool
// is a new process on each pass and has to open and decrypt the file itself.
constexpr int kConsoleBenchLogs = 100000;

// One catalogue for all runs: the logs are written in one transaction, each
// a short run log in the compressed form the service stores.
struct ConsoleBenchCatalogue {
    TestDir dir;
    // Built from dir, so dir must stay declared above it.
    TestInstallation installation{dir};
    std::unique_ptr<TSQLiteConnection> cn;
    QString file = dir.file(QStringLiteral("VarnokBackup.tid"));

    ConsoleBenchCatalogue()
    {
        cn = MakeTestCatalogue(file, CatalogueShape::Current);
        const int task = AddTask(cn.get(), {{QStringLiteral("name"), QStringLiteral("Documents")}});
        // Without a transaction around them, each of the 100000 inserts would be committed on its
        // own.
        cn->StartTransaction();
        TSQLiteQuery q(cn.get());
        q.SQL = QStringLiteral("INSERT INTO Log (task_id, task_start, status, log) VALUES (:T, :S, :ST, :L)");
        // For i = 61 both times in the log end in :01 and the text says 61 files; the status is 1
        // + 61 % 5 = 2 and the start 46373 + 61 / 1440, about 46373.042.
        for (int i = 0; i < kConsoleBenchLogs; ++i) {
            QByteArray stream;
            QString error;
            ZlibCompressString(QStringLiteral("[17.12.2026 07:00:%1]  Info: task started\r\n"
                                              "[17.12.2026 07:01:%1]  copied %2 files\r\n")
                                   .arg(i % 60, 2, 10, QLatin1Char('0'))
                                   .arg(i),
                               stream, error);
            q.SetParam(QStringLiteral(":T"), task);
            q.SetParam(QStringLiteral(":S"), 46373.0 + i / 1440.0);
            q.SetParam(QStringLiteral(":ST"), 1 + i % 5);
            q.SetParam(QStringLiteral(":L"), stream);
            q.Execute();
        }
        // The tool reads the file from another process and sees only committed rows.
        cn->Commit();
    }
};

ConsoleBenchCatalogue &benchCatalogue()
{
    static ConsoleBenchCatalogue catalogue;
    return catalogue;
}

void BM_ConsoleSelectLogToSizedGrid(benchmark::State &state)
{
    ConsoleBenchCatalogue &c = benchCatalogue();
    TDebugSQLForm form;
    // Borrowed: the static catalogue owns the connection and outlives the form.
    form.cn = c.cn.get();
    for (auto _ : state) {
        form.Query(QStringLiteral("SELECT * FROM Log"));
        if (form.grid->model()->rowCount() != kConsoleBenchLogs)
            state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_ConsoleSelectLogToSizedGrid)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_SqlcipherToolSelectLog(benchmark::State &state)
{
    ConsoleBenchCatalogue &c = benchCatalogue();
    // The key has to come before the first statement that reads the encrypted file.
    const QByteArray commands = QStringLiteral("PRAGMA key = %1;\nPRAGMA cipher = 'aes-128-cbc';\nSELECT * FROM Log;\n")
                                    .arg(InQuote(kTestKey))
                                    .toUtf8();
    for (auto _ : state) {
        QProcess tool;
        tool.setStandardOutputFile(QStringLiteral("/dev/null"));
        tool.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), c.file});
        tool.write(commands);
        // At the end of its input the tool exits; a run of more than two minutes counts as failed.
        tool.closeWriteChannel();
        if (!tool.waitForFinished(120000) || tool.exitCode() != 0)
            state.SkipWithError("sqlcipher failed");
    }
}
BENCHMARK(BM_SqlcipherToolSelectLog)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace
