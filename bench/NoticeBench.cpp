// A notice report with a run log of 50 000 mixed lines, next to putting the
// same text plain into the same kind of view.
#include "main/ScreenNotificationFrm.h"

#include <QStringList>
#include <QPlainTextEdit>
#include <benchmark/benchmark.h>

namespace {

QString noticeLogText()
{
    static const char *const kinds[] = {"Info: task started", "copied C:\\Data\\file.txt", "Warning: file is locked",
                                        "Error: access denied", "<<< stopped", "12 files"};
    QStringList lines;
    for (int i = 0; i < 50000; ++i)
        lines << QStringLiteral("%1 %2").arg(i).arg(QLatin1String(kinds[i % 6]));
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

void BM_AddReport(benchmark::State &state)
{
    const QString text = noticeLogText();
    TScreenNotificationForm form;
    for (auto _ : state) {
        form.AddReport(QStringLiteral("Docs"), 1, text, QStringLiteral("OK"), 1);
        // Closing is left out of the time, yet must happen on each pass so that every report after
        // the first meets a form that has just been closed.
        state.PauseTiming();
        form.btnCloseClick();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddReport)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_NoticePlainText(benchmark::State &state)
{
    const QString text = noticeLogText();
    QPlainTextEdit view;
    view.setObjectName(QStringLiteral("memLog"));
    // Without wrapping, each line stays one row whatever the view's width.
    view.setLineWrapMode(QPlainTextEdit::NoWrap);
    for (auto _ : state)
        view.setPlainText(text);
}
BENCHMARK(BM_NoticePlainText)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
