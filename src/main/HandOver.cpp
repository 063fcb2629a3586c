/*
 * Both ends of passing a command line to a copy that already runs. The second start joins its
 * arguments into one text and sends it repeatedly until it is taken, the instance lock comes free
 * or the time is up; the receiving side splits the text into commands and makes a traceable form
 * of it.
 */
#include "main/HandOver.h"
#include "main/MainFormLogic.h"
#include "platform/CopyData.h"

#include <QElapsedTimer>
#include <QThread>

// "-minimize" and "-run=5" become "-minimize#-run=5#"; no arguments give an empty text.
QString BuildHandOverText(const QStringList &arguments)
{
    QString text;
    for (const QString &arg : arguments)
        text += arg + QLatin1Char('#');
    return text;
}

HandOverCommands ParseHandOverText(const QString &text, int cbData)
{
    HandOverCommands c;
    // Compared as a whole: an argument of that name from BuildHandOverText arrives as "NeedClose#"
    // and does not match.
    if (text == QLatin1String("NeedClose")) {
        c.needClose = true;
        return c;
    }
    if (cbData == 0) {
        c.showProgram = true;
        return c;
    }
    for (const QString &piece : text.split(QLatin1Char('#'))) {
        if (piece == QLatin1String("-minimize")) {
            c.minimize = true;
        } else if (piece == QLatin1String("-q")) {
            c.quiet = true;
        } else if (piece.contains(QLatin1String("-run="))) {
            ParseRunIds(piece, c.runTaskIds, c.refusedIds);
        }
    }
    return c;
}

bool HandOverAcceptedFromRoot(const QString &text) { return text == QLatin1String("NeedClose"); }

QString HandOverTraceText(const QString &text)
{
    QString shown = text.left(kHandOverTraceChars);
    for (QChar &c : shown)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char('?');
    // The size is that of the whole text: 1200 characters show the first 1000 and "... (1200
    // characters)".
    if (text.size() > kHandOverTraceChars)
        shown += QStringLiteral("... (%1 characters)").arg(text.size());
    return shown;
}

HandOverTimings &HandOverTimingSettings()
{
    static HandOverTimings timings;
    return timings;
}

HandOverResult HandOverToRunningCopy(const QString &windowClass, const QString &text,
                                     const std::function<bool()> &takeLock)
{
    const HandOverTimings &t = HandOverTimingSettings();
    const platform::CopyDataBlock block = platform::CopyDataFromText(text);
    QElapsedTimer total;   // the whole wait
    QElapsedTimer unheard; // since a copy last listened
    total.start();
    unheard.start();
    for (;;) {
        // Sent at most once: a copy that took the text is never sent it again.
        // A copy that ended before it answered did not take it.
        qint64 result = 0;
        // What is left of the whole wait, but at least one pause: with 20 ms left a try still gets
        // 50.
        const int left = int(qMax<qint64>(t.startWaitMs - total.elapsed(), t.pauseMs));
        const bool heard = platform::SendCopyData(windowClass, block, &result, left);
        if (heard && result == 1)
            return HandOverResult::Delivered;
        // Asked before the limits are checked, so a lock that came free during the last try still
        // counts.
        if (takeLock())
            return HandOverResult::LockTaken;
        // A copy that listened and answered "not taken" is ending: its lock comes free.
        if (heard)
            unheard.restart();
        if (unheard.elapsed() >= t.waitMs || total.elapsed() >= t.startWaitMs)
            return HandOverResult::NoAnswer;
        QThread::msleep(t.pauseMs);
    }
}
