/*
 * Reads and writes a list of runs as lines of text. A run takes five "key=value" lines in fixed
 * order, and a blank line parts it from the next, so the parser moves on six lines at a time and
 * finds values by position. Writer and parser must therefore change together.
 */
#include "foundation/stored/TimeTable.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/NumberUtils.h"
#include "foundation/text/QKError.h"

namespace {

// The plain number is tried only after the date text fails to convert; if that fails too, its
// exception reaches ParseTimeTable.
TDateTime readRunTime(const QString &text)
{
    try {
        return MyStrToDateTime(text);
    } catch (const EConversionFailed &) {
        return MyStrToFloat(text); // any one non-digit is taken for the decimal separator
    }
}

// The lines of a text split at CR LF, CR or LF.
QList<QStringView> textLines(const QString &text)
{
    // The views point into the caller's text, which must outlive them unchanged.
    QList<QStringView> lines;
    lines.reserve(text.size() / 12);
    const QChar *begin = text.constData();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = begin[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(QStringView(begin + start, i - start));
            // CR LF counts as one break; without this step each would add an empty line and upset
            // the count of six.
            if (c == QLatin1Char('\r') && i + 1 < n && begin[i + 1] == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    lines.append(QStringView(begin + start, n - start));
    return lines;
}

// Skips prefix characters without comparing the key: "Weekday=3" with 8 gives 3. An empty rest
// raises the error.
int numberAfter(QStringView line, qsizetype prefix)
{
    bool ok = false;
    const int v = line.mid(prefix).toInt(&ok);
    if (!ok)
        throw EConversionFailed(QLatin1Char('\'') + line.mid(prefix).toString() + QStringLiteral("' is not a valid integer value"));
    return v;
}

QStringView lineAt(const QList<QStringView> &lines, qsizetype i)
{
    if (i >= lines.size())
        throw QKError(QStringLiteral("The timetable ends inside a run (line %1)").arg(i + 1));
    return lines.at(i);
}

void appendNumber(QString &text, int n)
{
    // Enough for the longest int, "-2147483648", at 11 characters; digits are filled in from the
    // end.
    char digits[12];
    char *end = digits + sizeof digits;
    char *p = end;
    // Negating as unsigned also works for the smallest int, whose positive value does not fit an
    // int.
    unsigned u = n < 0 ? 0u - unsigned(n) : unsigned(n);
    do {
        *--p = char('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (n < 0)
        *--p = '-';
    text.append(QLatin1String(p, end - p));
}

} // namespace

void ParseTimeTable(const QString &text, TMassTimeTable &mass)
{
    // Cleared first, so an empty text gives an empty list. After an exception the list holds the
    // runs read before the faulty one.
    mass.clear();
    if (text.isEmpty())
        return;
    try {
        const QList<QStringView> lines = textLines(text);
        for (qsizetype i = 0; i < lines.size() && lines.at(i).startsWith(QLatin1String("dt=")); i += 6) {
            TTimeTable run;
            run.dt = readRunTime(lines.at(i).mid(3).toString());
            run.Weekday = numberAfter(lineAt(lines, i + 1), 8);
            run.EvType = numberAfter(lineAt(lines, i + 2), 7);
            run.Started = lineAt(lines, i + 3).mid(8).toString();
            const QStringView type = lineAt(lines, i + 4);
            // The fifth line must exist, but under another key it leaves the field at its default.
            if (type.startsWith(QLatin1String("ThisBackupType=")))
                run.ThisBackupType = quint8(numberAfter(type, 15));
            mass.append(run);
        }
    } catch (...) {
        SetHiddenText(QStringLiteral("ParseTimeTable: st=") + text);
        throw;
    }
}

void PackTimeTable(const TMassTimeTable &mass, QStringList &lines)
{
    lines = TimeTableText(mass).split(QStringLiteral("\r\n"));
    // One run leaves 5 lines, two leave 11. An empty list splits into one empty string, so nothing
    // remains.
    lines.removeLast(); // after the last line's break
}

QString TimeTableText(const TMassTimeTable &mass)
{
    static const QLatin1String kBreak("\r\n");
    QString text;
    try {
        text.reserve(mass.size() * 84);
        for (const TTimeTable &run : mass) {
            // The previous run already ended its last line, so this second break makes the blank
            // line.
            if (!text.isEmpty())
                text += kBreak;
            text += QLatin1String("dt=");
            text += MyDateTimeToStr(run.dt, false);
            text += QLatin1String("\r\nWeekday=");
            appendNumber(text, run.Weekday);
            text += QLatin1String("\r\nEvType=");
            appendNumber(text, run.EvType);
            text += QLatin1String("\r\nStarted=");
            text += run.Started;
            text += QLatin1String("\r\nThisBackupType=");
            appendNumber(text, run.ThisBackupType);
            text += kBreak;
        }
    } catch (...) {
        SetHiddenText(QStringLiteral("PackTimeTable: length(mass)=") + QString::number(mass.size()));
        throw;
    }
    return text;
}
