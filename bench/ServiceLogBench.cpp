// The service log window's work: the first show of a day's log of 100 000
// lines (read, then put line by line in the colour of its class) next to the
// same text put plain into the same view, and one tick of today's log after
// 1 KiB was added to a 50 MiB log (the whole lines read and added).
#include "settings/ServiceLog.h"
#include "ui/LogView.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextEdit>
#include <benchmark/benchmark.h>

namespace {

constexpr int kShowLines = 100000;
constexpr qint64 kFollowedLogBytes = 50LL * 1024 * 1024;
constexpr int kAddedBytes = 1024;

QByteArray logLines(int count, int from = 0)
{
    static const char *const kinds[] = {"Info: task started", "Warning: file is locked", "copied 12 files",
                                        "Error: access denied"};
    QByteArray text;
    for (int i = from; i < from + count; ++i)
        text += "[17.12.2026 07:00:00]  " + QByteArray::number(i) + ' ' + kinds[i % 4] + "\r\n";
    return text;
}

struct LogFile {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("BackupService_2026-12-17.log"));
    void write(const QByteArray &bytes, bool append)
    {
        QFile f(path);
        f.open(append ? QIODevice::Append : QIODevice::WriteOnly);
        f.write(bytes);
    }
};

void BM_FirstShowColoured(benchmark::State &state)
{
    LogFile log;
    log.write(logLines(kShowLines), false);
    QTextEdit view;
    view.setObjectName(QStringLiteral("memServiceLog"));
    for (auto _ : state) {
        TServiceLogFollower follower;
        QString text;
        follower.Load(log.path, true, text);
        PutLog(&view, text, true);
    }
}
BENCHMARK(BM_FirstShowColoured)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_FirstShowPlain(benchmark::State &state)
{
    LogFile log;
    log.write(logLines(kShowLines), false);
    QTextEdit view;
    view.setObjectName(QStringLiteral("memServiceLog"));
    for (auto _ : state) {
        QFile f(log.path);
        f.open(QIODevice::ReadOnly);
        view.setPlainText(QString::fromUtf8(f.readAll()));
    }
}
BENCHMARK(BM_FirstShowPlain)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_TickAfter1KiB(benchmark::State &state)
{
    LogFile log;
    const QByteArray chunk = logLines(20000);
    for (qint64 written = 0; written < kFollowedLogBytes; written += chunk.size())
        log.write(chunk, written > 0);
    TServiceLogFollower follower;
    QString text;
    follower.Load(log.path, true, text);
    text.clear();
    QTextEdit view;
    view.setObjectName(QStringLiteral("memServiceLog"));
    QByteArray added = logLines(40, 1000000);
    added.truncate(kAddedBytes - 2);
    added += "\r\n";
    for (auto _ : state) {
        state.PauseTiming();
        log.write(added, true);
        state.ResumeTiming();
        QString lines;
        if (follower.Poll(lines) != TServiceLogFollower::Change::Appended)
            state.SkipWithError("nothing appended");
        for (const QString &line : lines.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            AddLogLine(&view, line, false);
    }
}
BENCHMARK(BM_TickAfter1KiB)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace
