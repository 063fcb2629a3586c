// One activity tick of the main window while the service runs a task with
// a long run log, beside one raw read of the same status buffer. Nothing
// changes between the ticks: the tick should cost little more than the
// read, and nothing new reaches the log pane ("new chars" stays 0).
// The idle tick (no task runs; the buffer empty, or still holding the log
// of the run that ended) should cost no more than the read.
#include "catalogue/stores/Params.h"
#include "mainlists/ServiceFollow.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/service/SharedBuffers.h"
#include "foundation/text/TextLines.h"

#include "support/CatalogueBuilder.h"
#include "support/FakeService.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr qint64 kBufferSize = 32 << 20;
constexpr int kRunningTask = 17;

// The running task is focused; the pane shows the run log and takes only
// what was added to it.
class PaneWindow : public IFollowWindow {
public:
    QString pane;
    qint64 newChars = 0;

    void ApplyAlertTexts(const TAlertTexts &) override {}
    void ShowActionAfterAllTasks(const QString &) override {}
    bool AlertShowing() const override { return true; }
    int AlertDisplayLimit() const override { return 0; }
    void ShowAlert(int) override {}
    void CloseAlert(bool) override {}
    bool AfterAllTasksQuestionOpen() const override { return false; }
    int FocusedTaskId() const override { return kRunningTask; }
    int FocusedTaskType() const override { return 1; }
    bool MarkRunningNode(int) override { return true; }
    void UnmarkRunningNode(int) override {}
    void RepaintNode(int) override {}
    void SetAnimationTimer(bool) override {}
    bool RefreshTaskNode(int, const TSQLiteQuery &) override { return true; }
    void RequeryTasks() override {}
    int RequeryBackups(int) override { return -1; }
    void SetRunButtonCancel(bool) override {}
    void SetPauseItemEnabled(bool) override {}
    void SetPauseCaptions(const QString &) override {}
    bool TrayAnimating() const override { return true; }
    void SetTrayAnimating(bool) override {}
    void ShowTrayPaused(bool) override {}
    void ShowTrayIdle() override {}
    void RefreshLogRec(const TLogRowUpdate &row) override
    {
        if (row.logText == pane)
            return;
        if (row.logText.startsWith(pane)) {
            newChars += row.logText.size() - pane.size();
            pane += row.logText.mid(pane.size());
        } else {
            newChars += row.logText.size();
            pane = row.logText.toString();
        }
    }
    bool PlannedRunsTabActive() const override { return false; }
    int PlannedRunsCount() const override { return 0; }
    TPlannedRunRow PlannedRun(int) const override { return {}; }
    void SetPlannedRunStarted(int, const QString &) override {}
    void AddNotice(const QString &, int, int, const QString &, const QString &) override {}
    void ShowNotices() override {}
};

struct Setup {
    Setup()
    {
        if (qEnvironmentVariableIsEmpty("VARNOK_TEST_BIN"))
            qputenv("VARNOK_TEST_BIN", (QCoreApplication::applicationDirPath() + QStringLiteral("/../tests")).toUtf8());
        installation = std::make_unique<TestInstallation>(dir);
        cn = MakeTestCatalogue(dir.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        GV.cnSQLite = cn.get();
        LoadParams(cn.get());
        GV.ShortAbbr = QStringLiteral("QKSmt");
        service = std::make_unique<FakeService>(SharedMemorySuffix(), kBufferSize);
        service->create();
        OpenSharedMemoryLink();
    }
    ~Setup()
    {
        CloseSharedMemoryPointers();
        service.reset();
        GV.cnSQLite = nullptr;
    }
    void status(int logLines, bool running = true)
    {
        QStringList lines(31);
        lines[0] = running ? QString::number(kRunningTask) : QStringLiteral("-1");
        lines[1] = running ? QStringLiteral("STARTED") : QStringLiteral("ENDED");
        lines[2] = QStringLiteral("Documents");
        lines[5] = QStringLiteral("42");
        lines[6] = QStringLiteral("5");
        lines[23] = lines[24] = QStringLiteral("-");
        for (int i = 0; i < logLines; ++i)
            lines << QStringLiteral("[17.12.2026 10:04:09]  Copied \"C:\\Users\\user\\Documents\\file%1.docx\"").arg(i);
        WriteBuffer(pBSThread, JoinTextLines(lines));
    }
    TestDir dir;
    std::unique_ptr<TestInstallation> installation;
    std::unique_ptr<TSQLiteConnection> cn;
    std::unique_ptr<FakeService> service;
};

Setup &setup()
{
    static Setup s;
    return s;
}

void BM_RawStatusRead(benchmark::State &state)
{
    setup().status(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadBuffer(pBSThread).size());
}
BENCHMARK(BM_RawStatusRead)->Arg(0)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The window's side of the following, with no task seen running yet.
struct BenchFollower {
    PaneWindow window;
    int running = -1, frame = 0;
    bool paused = false, pausedShown = false;
    TRunFollowState follow{running, paused, pausedShown, frame};
    TServiceFollower follower{window, follow};
};

void BM_ActivityTick(benchmark::State &state)
{
    setup().status(int(state.range(0)));
    BenchFollower f;
    f.follower.ActivityBSTimerTimer(); // the pane takes the whole log once
    f.window.newChars = 0;
    for (auto _ : state)
        f.follower.ActivityBSTimerTimer();
    state.counters["new chars"] = double(f.window.newChars);
}
BENCHMARK(BM_ActivityTick)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_ActivityTickIdle(benchmark::State &state)
{
    setup().status(int(state.range(0)), false);
    BenchFollower f;
    for (auto _ : state)
        f.follower.ActivityBSTimerTimer();
    state.counters["new chars"] = double(f.window.newChars);
}
BENCHMARK(BM_ActivityTickIdle)->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
