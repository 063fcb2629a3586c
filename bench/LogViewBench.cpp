// Filling a log view with a service log of 50 000 lines, each in the colour
// of its class, next to putting the same text plain into the same view.
#include "ui/LogView.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <benchmark/benchmark.h>

namespace {

// Both benchmarks build the same text from serviceLogText() before the loop starts, then refill a
// single view on each pass, so only the filling is timed. The view is never shown.
constexpr int kLogLines = 50000;

QString serviceLogText()
{
    static const char *const kinds[] = {
        "Info: task started",        "] A, C:\\Data\\file.txt",  "] (case 2) skipped",
        "Warning: file is locked",   "copied 12 files",           "Error: access denied",
        "<<< service stopped",       "RegMessage: scheduled",
    };
    QStringList lines;
    lines.reserve(kLogLines);
    // Seconds advance with i and wrap into minutes, so stamps repeat after 3600 lines; i % 8 picks
    // the kind. For i = 3661 the line is stamped 07:01:01 and takes kind 5, "Error: access
    // denied".
    for (int i = 0; i < kLogLines; ++i)
        lines << QStringLiteral("[17.12.2026 07:%1:%2]  %3")
                     .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                     .arg(i % 60, 2, 10, QLatin1Char('0'))
                     .arg(QLatin1String(kinds[i % 8]));
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

void BM_PutLogReplaceAll(benchmark::State &state)
{
    const QString text = serviceLogText();
    QPlainTextEdit view;
    // Same object name as in the other benchmark, so anything keyed on it affects both alike.
    view.setObjectName(QStringLiteral("memServiceLog"));
    for (auto _ : state)
        PutLog(&view, text, true);
}
BENCHMARK(BM_PutLogReplaceAll)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_PlainTextSameView(benchmark::State &state)
{
    const QString text = serviceLogText();
    QPlainTextEdit view;
    view.setObjectName(QStringLiteral("memServiceLog"));
    for (auto _ : state)
        view.setPlainText(text);
}
BENCHMARK(BM_PlainTextSameView)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
