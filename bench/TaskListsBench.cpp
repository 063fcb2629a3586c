// The main window's task tree and the three lists of a newly focused task
// over a catalogue of 1,000 tasks, 100,000 backups and 1,000,000 run-log
// rows, and over one with ten times the rows of the other tasks: what is
// shown costs the same in both. Beside them the sqlcipher tool runs the
// same SELECTs with its output going to /dev/null.
//
// The catalogues (ListBenchCatalogue.h) are built once into
// build/bench/task-lists and kept; the indexes are made as the program's
// start makes them. The main window's
// Init, from its first step to the window being ready, runs on the same
// catalogue with the service manager played by the systemd stand-in (no
// service installed).
#include "ListBenchCatalogue.h"
#include "catalogue/stores/ColumnLists.h"
#include "catalogue/startup/DataModule.h"
#include "catalogue/schema/ListIndexes.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/text/StrUtils.h"
#include "main/MainFrm.h"
#include "main/StartFlags.h"
#include "main/TaskListsPanel.h"
#include "support/SystemdStandIn.h"
#include "support/CatalogueBuilder.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTreeView>
#include <benchmark/benchmark.h>

namespace {

// The kept catalogues and the program's state over one of them.
struct ListBenchCatalogues {
    TestDir dir;
    TestInstallation installation{dir};

    QString file(int scale) const { return ListBenchCatalogue(scale); }

    ListBenchCatalogues()
    {
        for (int scale : {1, 10})
            file(scale);
    }
};

ListBenchCatalogues &listCatalogues()
{
    static ListBenchCatalogues catalogues;
    return catalogues;
}

// The program's connection, field lists, indexes and the main window's
// lists over one catalogue.
struct OpenLists {
    std::unique_ptr<TSQLiteConnection> cn;
    std::unique_ptr<TSQLiteQuery> qrTasks;
    TDM dm;
    TTaskListsPanel panel;

    explicit OpenLists(const QString &file)
    {
        cn = OpenTestCatalogue(file);
        SetConnection_PRAGMA(cn.get());
        CreateListIndexes(cn.get());
        GV.cnSQLite = cn.get();
        ClearParams();
        LoadParams(cn.get());
        GetFieldListWithoutBLOB_AllTables(cn.get());
        SetDM(&dm);
        panel.tasks->Env.tasks = [this] { return qrTasks.get(); };
        panel.tasks->Env.requeryTasks = [this] { ReadTaskQuery(cn.get(), qrTasks); };
        panel.resize(1200, 800);
        panel.show();
    }
    ~OpenLists()
    {
        panel.hide();
        panel.tasks->Clear();
        SetDM(nullptr);
        GV.cnSQLite = nullptr;
    }
};

void BM_TaskTreeShown(benchmark::State &state)
{
    const int scale = int(state.range(0));
    OpenLists lists(listCatalogues().file(scale));
    for (auto _ : state) {
        lists.panel.RebuildTree();
        lists.panel.vtTasks->doItemsLayout();
        if (lists.panel.tasks->TopCount() != kListBenchTasks / 10 + 1)
            state.SkipWithError("wrong tree");
    }
}
BENCHMARK(BM_TaskTreeShown)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_FocusedTaskPagesShown(benchmark::State &state)
{
    const int scale = int(state.range(0));
    OpenLists lists(listCatalogues().file(scale));
    lists.panel.RebuildTree();
    const QModelIndex focused = lists.panel.tasks->IndexOf(FindTaskNodeById(*lists.panel.tasks, kFocusedTask));
    const QModelIndex other = lists.panel.tasks->IndexOf(FindTaskNodeById(*lists.panel.tasks, 1));
    for (auto _ : state) {
        state.PauseTiming();
        lists.panel.vtTasks->setCurrentIndex(other);
        state.ResumeTiming();
        // A newly focused task: its planned runs, backups and run log.
        lists.panel.vtTasks->setCurrentIndex(focused);
        lists.panel.vtBackups->doItemsLayout();
        lists.panel.vtLog->doItemsLayout();
        if (lists.panel.backups->TopCount() != kFocusedBackups || lists.panel.log->TopCount() != kFocusedLogRows)
            state.SkipWithError("wrong lists");
    }
}
BENCHMARK(BM_FocusedTaskPagesShown)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_MainWindowInitToReady(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("VARNOK_TEST_BIN"))
        qputenv("VARNOK_TEST_BIN", (QCoreApplication::applicationDirPath() + QStringLiteral("/../tests")).toUtf8());
    ListBenchCatalogues &catalogues = listCatalogues();
    const QString units = catalogues.dir.file(QStringLiteral("units"));
    catalogues.dir.write(QStringLiteral("VarnokBackup.conf"),
                         QStringLiteral("[Settings]\nCatalogueKey=\"%1\"\nServiceUnitFolder=%2\n").arg(kTestKey, units).toUtf8());
    qputenv("VARNOK_RUNTIME_DIR", catalogues.dir.file(QStringLiteral("run")).toUtf8());
    SystemdStandIn bus(units);
    if (!bus.startError().isEmpty()) {
        state.SkipWithError(qPrintable(bus.startError()));
        return;
    }
    GV.SrvNameInternal = QStringLiteral("VarnokBackupSummit");
    GV.SrvNameDisplay = QStringLiteral("Varnok Backup Summit");
    OpenLists lists(catalogues.file(int(state.range(0))));
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<TMainFormSmt>();
        window->Lists()->tasks->Env.tasks = [&lists] { return lists.qrTasks.get(); };
        window->Lists()->tasks->Env.requeryTasks = [&lists] { ReadTaskQuery(lists.cn.get(), lists.qrTasks); };
        gStart.mainFormReady = false;
        state.ResumeTiming();
        if (!window->Init() || window->Lists()->tasks->TopCount() != kListBenchTasks / 10 + 1)
            state.SkipWithError("Init did not reach the ready window");
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    gStart.mainFormReady = false;
}
BENCHMARK(BM_MainWindowInitToReady)->Arg(1)->Unit(benchmark::kMillisecond);

// The sqlcipher tool with the same statements (its output discarded).
void runTool(benchmark::State &state, const QString &file, const QString &selects)
{
    const QByteArray commands =
        (QStringLiteral("PRAGMA key = %1;\nPRAGMA cipher = 'aes-128-cbc';\n").arg(InQuote(kTestKey)) + selects).toUtf8();
    for (auto _ : state) {
        QProcess tool;
        tool.setStandardOutputFile(QStringLiteral("/dev/null"));
        tool.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), file});
        tool.write(commands);
        tool.closeWriteChannel();
        if (!tool.waitForFinished(600000) || tool.exitCode() != 0)
            state.SkipWithError("sqlcipher failed");
    }
}

void BM_SqlcipherToolTaskTree(benchmark::State &state)
{
    const QString file = listCatalogues().file(int(state.range(0)));
    { OpenLists lists(file); } // field lists and indexes as the program has them
    runTool(state, file, QStringLiteral("SELECT ") + FieldListWithoutBLOB_Tasks + QStringLiteral(" FROM Tasks ORDER BY sort;\n"));
}
BENCHMARK(BM_SqlcipherToolTaskTree)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_SqlcipherToolFocusedTaskPages(benchmark::State &state)
{
    const QString file = listCatalogues().file(int(state.range(0)));
    { OpenLists lists(file); }
    const QString id = QString::number(kFocusedTask);
    runTool(state, file,
            QStringLiteral("SELECT TaskType, BackupType, IsScheduledSmall, RaspisCodeSmall, TimeTable FROM Tasks WHERE id=") + id
                + QStringLiteral(";\nSELECT ") + FieldListWithoutBLOB_Backups + QStringLiteral(" FROM Backups WHERE task_id=") + id
                + QStringLiteral(" ORDER BY dtCreate;\nSELECT ") + FieldListWithoutBLOB_Log + QStringLiteral(" FROM Log WHERE task_id=")
                + id + QStringLiteral(" ORDER BY task_start;\nSELECT log FROM Log WHERE id=(SELECT max(id) FROM Log WHERE task_id=")
                + id + QStringLiteral(");\n"));
}
BENCHMARK(BM_SqlcipherToolFocusedTaskPages)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace
