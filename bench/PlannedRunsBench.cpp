// Planned runs: a thousand tasks from their stored texts to the packed
// texts, the day list of a one-minute interval, DoCalc on an encrypted
// catalogue of a thousand scheduled tasks with the shares of SQL and
// compression, and the recomputation of a task that has run every minute
// for a year.
#include "catalogue/engine/CompressedText.h"
#include "catalogue/stores/PlannedRunsStore.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/stores/TimeTableStore.h"
#include "foundation/stored/PlannedRuns.h"

#include "PeakResident.h"
#include "catalogue/engine/BlobText.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/text/LDateTime.h"

#include "support/CatalogueBuilder.h"
#include "support/PlannedRun.h"
#include "support/ScheduleCodes.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

constexpr int kTasks = 1000;
constexpr int kPastRuns = 30;

TDateTime BenchMoment() { return EncodeDateTime(2026, 3, 17, 12, 0); }

struct BenchTask {
    QString code;
    QString smallCode; // differential tasks only
    QString stored;    // the TimeTable text
};

// One to four times a day, at distinct minutes.
TScheduleItems timesOfDay(int n)
{
    static const char *const kTimes[] = {"06:15", "11:40", "17:05", "22:30"};
    TScheduleItems items;
    for (int i = 0; i < n; ++i)
        items << FixedTimeItem(kTimes[i]);
    return items;
}

QString storedText(int backupType)
{
    TMassTimeTable past;
    for (int i = kPastRuns; i > 0; --i) {
        const TDateTime dt = BenchMoment() - i * 0.5;
        past << PlannedRun(dt, DayOfTheWeek(dt), 2, QStringLiteral("01.03.2026 10:00:00"), backupType ? (i % 5 ? 2 : 1) : 0);
    }
    return TimeTableText(past);
}

// Every schedule kind and differential tasks in equal shares.
QList<BenchTask> benchTasks()
{
    QList<BenchTask> tasks;
    for (int i = 0; i < kTasks; ++i) {
        const TScheduleItems times = timesOfDay(1 + i % 4);
        BenchTask t;
        switch (i % 5) {
        case 0: t.code = OnceCode("20.03.2026", "10:00"); break;
        case 1: t.code = EveryNDaysCode(1 + i % 3, times); break;
        case 2:
            t.code = EveryNWeeksCode(1 + i % 2, {{QStringLiteral("1,3,5"), times}, {QStringLiteral("6"), timesOfDay(1)}});
            break;
        case 3: t.code = EveryNMonthsCode(1, "1,15,penultimate,last", times); break;
        default:
            t.code = EveryNWeeksCode(1, {{QStringLiteral("7"), timesOfDay(1)}});
            t.smallCode = EveryNDaysCode(1, times);
        }
        t.stored = storedText(t.smallCode.isEmpty() ? 0 : 2);
        tasks << t;
    }
    return tasks;
}

QString planTask(const BenchTask &t, TDateTime moment)
{
    TMassTimeTable stored;
    ParseTimeTable(t.stored, stored);
    TMassTimeTable mass = stored;
    CalcTable(mass, t.code, t.smallCode.isEmpty() ? 0 : 1, moment);
    if (!t.smallCode.isEmpty()) {
        TMassTimeTable small = stored;
        CalcTable(small, t.smallCode, 2, moment);
        TMassTimeTable merged;
        CombineTimeTables(mass, small, merged, moment, 2);
        mass = std::move(merged);
    }
    return TimeTableText(mass);
}

void BM_PlanThousandTasks(benchmark::State &state)
{
    const QList<BenchTask> tasks = benchTasks();
    qint64 chars = 0;
    for (auto _ : state) {
        for (const BenchTask &t : tasks)
            chars += planTask(t, BenchMoment()).size();
    }
    state.counters["tasks"] = kTasks;
    state.counters["chars/task"] = double(chars) / double(state.iterations()) / kTasks;
}
BENCHMARK(BM_PlanThousandTasks)->Unit(benchmark::kMillisecond);

void BM_DayListEveryMinute(benchmark::State &state)
{
    const TScheduleItems items = {IntervalItem("1m"), FixedTimeItem("12:00"), IntervalItem("5m", "08:00", "18:00")};
    for (auto _ : state)
        benchmark::DoNotOptimize(CalcTime_day(items).size());
}
BENCHMARK(BM_DayListEveryMinute)->Unit(benchmark::kMicrosecond);

// DoCalc on a catalogue of the thousand tasks, on a connection set up as
// the program's. "again": every iteration at the same moment, so after the
// first one every list stays as stored; "changed": each iteration starts
// from the first stored lists, so every task's list changes. The shares:
// the same compression and decompression of the stored texts alone, and
// the calculation alone; SQL and the rest is what remains (the lists are
// compressed beside the rest, so the shares may add up to more than all).
void BM_DoCalcThousandTasks(benchmark::State &state)
{
    const bool changed = state.range(0) == 1;
    TestDir dir;
    TestInstallation installation(dir);
    auto cn = MakeTestCatalogue(dir.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
    SetConnection_PRAGMA(cn.get());
    const QList<BenchTask> tasks = benchTasks();
    QList<int> ids;
    cn->StartTransaction();
    for (const BenchTask &t : tasks) {
        QVariantMap values = {{QStringLiteral("IsScheduled"), 1}, {QStringLiteral("RaspisCode"), t.code}};
        if (!t.smallCode.isEmpty()) {
            values.insert(QStringLiteral("BackupType"), 2);
            values.insert(QStringLiteral("IsScheduledSmall"), 1);
            values.insert(QStringLiteral("RaspisCodeSmall"), t.smallCode);
        }
        ids << AddTask(cn.get(), values);
    }
    cn->Commit();
    const auto storeFirstLists = [&] {
        cn->StartTransaction();
        for (int i = 0; i < kTasks; ++i) {
            TMassTimeTable stored;
            ParseTimeTable(tasks[i].stored, stored);
            SaveTimeTable(cn.get(), ids[i], stored);
        }
        cn->Commit();
    };
    storeFirstLists();

    QList<QByteArray> streams;
    QStringList planned;
    for (const BenchTask &t : tasks) {
        planned << planTask(t, BenchMoment());
        QByteArray stream;
        QString error;
        ZlibCompressString(t.stored, stream, error);
        streams << stream;
    }

    double total = 0, compression = 0, calculation = 0, longestBatch = 0, batches = 0;
    for (auto _ : state) {
        QElapsedTimer timer, sinceBatch;
        timer.start();
        sinceBatch.start();
        DoCalc(cn.get(), BenchMoment(), [&] {
            longestBatch = std::max(longestBatch, double(sinceBatch.restart()));
            ++batches;
            return true;
        });
        longestBatch = std::max(longestBatch, double(sinceBatch.elapsed()));
        ++batches;
        total += double(timer.nsecsElapsed());

        state.PauseTiming();
        timer.restart();
        for (int i = 0; i < kTasks; ++i) {
            QString text, error;
            ZLibDecompressString(streams[i], text, error);
            QByteArray stream;
            ZlibCompressString(planned[i], stream, error);
        }
        compression += double(timer.nsecsElapsed());
        timer.restart();
        for (const BenchTask &t : tasks)
            benchmark::DoNotOptimize(planTask(t, BenchMoment()));
        calculation += double(timer.nsecsElapsed());
        if (changed)
            storeFirstLists();
        state.ResumeTiming();
    }
    state.SetLabel(changed ? "changed" : "again");
    state.counters["compression_%"] = 100.0 * compression / total;
    state.counters["calculation_%"] = 100.0 * calculation / total;
    state.counters["sql_and_rest_%"] = 100.0 * (total - compression - calculation) / total;
    // the longest time the window waits (one batch) and the batches a run
    state.counters["longest_batch_ms"] = longestBatch;
    state.counters["batches"] = batches / double(state.iterations());
}
BENCHMARK(BM_DoCalcThousandTasks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// A task planned every minute whose stored list holds a year of runs
// (each started) and the five days it planned last: about 48 million
// characters. Recomputed an hour later, as the program does at its start
// and at every save: wall time and how far the resident size peaks above
// where it began. "whole_list" is the recomputation from the whole parsed
// list (read, inflate, parse, compute, pack, deflate, store) beside it.
struct YearOfRuns {
    TestDir dir;
    TestInstallation installation{dir};
    std::unique_ptr<TSQLiteConnection> cn =
        MakeTestCatalogue(dir.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
    const QString code = EveryNDaysCode(1, {IntervalItem("1m")});
    int id = 0;

    YearOfRuns()
    {
        SetConnection_PRAGMA(cn.get()); // the page cache of the program's connection
        constexpr int kDays = 365;
        const TDateTime first = BenchMoment() - kDays;
        TMassTimeTable runs;
        runs.reserve(kDays * 1440);
        for (int m = 0; m < kDays * 1440; ++m) {
            const TDateTime dt = first + m / 1440.0;
            runs << PlannedRun(dt, DayOfTheWeek(dt), 3, MyDateTimeToStr(dt + 2.0 / 86400, true));
        }
        CalcTable(runs, code, 0, BenchMoment());
        id = AddTask(cn.get(), {{QStringLiteral("IsScheduled"), 1}, {QStringLiteral("RaspisCode"), code}});
        SaveTimeTable(cn.get(), id, runs);
    }
    TDateTime later() const { return BenchMoment() + 1.0 / 24; }
};

void wholeListRecompute(TSQLiteConnection *cn, int id, const QString &code, TDateTime moment)
{
    cn->StartTransaction();
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn, QStringLiteral("SELECT TimeTable FROM Tasks WHERE id=%1").arg(id), true, qr, true, false);
    TMassTimeTable mass;
    ParseTimeTable(BLOB_to_TEXT(*qr, QStringLiteral("TimeTable")), mass);
    qr.reset();
    CalcTable(mass, code, 0, moment);
    SaveTimeTable(cn, id, mass);
    cn->Commit();
}

void BM_RecomputeYearOfMinuteRuns(benchmark::State &state)
{
    static YearOfRuns year; // built once for both variants
    const bool whole = state.range(0) == 1;
    double wallMs = 0, peakMB = 0; // the worst iteration
    for (auto _ : state) {
        FreeMemory(); // what earlier work left to the allocator does not hide the peak
        QElapsedTimer timer;
        timer.start();
        TPeakResident peak;
        if (whole)
            wholeListRecompute(year.cn.get(), year.id, year.code, year.later());
        else
            CalcTimeTable_IfNeeded(year.cn.get(), year.id, year.later());
        wallMs = std::max(wallMs, double(timer.nsecsElapsed()) / 1e6);
        peakMB = std::max(peakMB, peak.GrowthMB());
    }
    state.SetLabel(whole ? "whole_list" : "store");
    state.counters["worst_wall_ms"] = wallMs;
    state.counters["peak_MB"] = peakMB;
}
// the two side by side by turns, five times, for medians of five
BENCHMARK(BM_RecomputeYearOfMinuteRuns)
    ->Apply([](benchmark::internal::Benchmark *b) {
        for (int i = 0; i < 5; ++i)
            b->Arg(1)->Arg(0);
    })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
