#pragma once
#include <QString>

#include "foundation/text/DateTime.h"
#include "foundation/text/FormatSettings.h"

// Appends one line to the trace log GV.TraceLogFileName. Safe from any
// thread and beside other processes writing the same file: each line is
// one append of the whole line. Never raises and never shows anything;
// a line that cannot be written after the retries is dropped.
// A line break in text (a value pasted into it) becomes a blank: every
// call is one line, so no value can forge or split a line.
void TraceLog(const QString &text);
// While one lives (on any thread), the trace file stays open between
// lines, the stamps are formatted once a second and the lines are held
// (up to 64 KiB) and written together, in their order, once the oldest is
// about 100 ms old and when the last burst ends: for loops that trace a few
// lines per item by the thousand. Keep one short (a batch of work): a
// trace file deleted or renamed meanwhile keeps getting its lines.
class TTraceLogBurst {
public:
    TTraceLogBurst();
    ~TTraceLogBurst();
    TTraceLogBurst(const TTraceLogBurst &) = delete;
    TTraceLogBurst &operator=(const TTraceLogBurst &) = delete;
};
// Writes the lines a burst holds now: before a pause (a retry's), so that
// they do not wait through it.
void FlushTraceLog();
// Writes the lines a burst holds, without locking or allocating: for a
// fatal signal's handler, before its own lines. Only whole lines: those
// the writers have finished copying.
void WriteHeldTraceLines() noexcept;
// A text of several lines (a stack text), each line its own trace line.
void TraceLogLines(const QString &text);
// The text with its line breaks turned into blanks.
QString OneTraceLine(const QString &text);

// The stamp of a trace line: "[" short date " " long time "." ms "]",
// with an English day-half marker moved behind the bracket.
QString TraceStamp(TDateTime now, const TFormatSettings &fs);

// " PM." / " AM." inside the stamp: the marker moves to the end.
QString CorrectENtime_forLog(const QString &stamp);

// "BackupService_" + yyyy-mm-dd + ".log".
QString GetLogFileName_ForDay(TDateTime day);

// The size rule applied at start-up: a trace file strictly larger than
// 8 MiB is deleted. Returns true when it was deleted.
constexpr qint64 kTraceLogMaxSize = 8388608;
bool DeleteTraceLogIfTooLarge();

// Retry counts and pauses of the trace writer; tests shorten them.
struct TraceLogRetries {
    int openTries = 10;
    int openPauseMs = 100;
    int writeTries = 10;
    int writePauseMs = 10;
};
TraceLogRetries &TraceLogRetrySettings();
