// Splitting long texts: the time per piece must stay flat as the text grows.
#include "foundation/files/PathText.h"
#include "foundation/text/StrUtils.h"

#include <QStringList>
#include <benchmark/benchmark.h>

namespace {
// Builds texts of growing length and times two list splitters and one cut at a separator on them.
// The texts are made before the timed loops, so their making does not count. The item and byte
// rates are what to compare between sizes: a steady rate means time linear in the length.
QString joined(qint64 pieces, QChar separator)
{
    QString text;
    text.reserve(pieces * 12);
    for (qint64 i = 0; i < pieces; ++i) {
        if (i)
            text += separator;
        // The remainder keeps numbers to five digits: piece 123456 is "file23456.txt".
        text += QStringLiteral("file%1.txt").arg(i % 100000);
    }
    return text;
}
} // namespace

static void BM_MyParseString(benchmark::State &state)
{
    const QString text = joined(state.range(0), QLatin1Char(';'));
    const QString separator = QStringLiteral(";");
    QStringList list;
    for (auto _ : state) {
        MyParseString(text, separator, list);
        benchmark::DoNotOptimize(list.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MyParseString)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BM_ParseExcludedObjects(benchmark::State &state)
{
    const QString text = joined(state.range(0), QLatin1Char('|'));
    QStringList list;
    for (auto _ : state) {
        ParseExcludedObjects(text, QLatin1Char('|'), list);
        benchmark::DoNotOptimize(list.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseExcludedObjects)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// One cut from a long text whose separator stands near its end.
static void BM_LeftStrCut(benchmark::State &state)
{
    const QString text = QString(state.range(0), QLatin1Char('a')) + QStringLiteral("#tail");
    const QString separator = QStringLiteral("#");
    for (auto _ : state) {
        // Each pass cuts a new copy, so the separator is there every time. QString shares its
        // characters until one copy changes, so this line itself copies no text.
        QString t = text;
        benchmark::DoNotOptimize(LeftStrCut(t, separator));
    }
    // A QChar takes two bytes: 100000 characters count as 200000 bytes, with "#tail" left out.
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_LeftStrCut)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
