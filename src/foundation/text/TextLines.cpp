/*
 * Splits texts into lines and joins them again. SplitTextLines is SplitFirstTextLines with no
 * practical limit, so both follow the same line break rules. Splitting and joining turns every
 * break into CR LF and closes the last line.
 */
#include "foundation/text/TextLines.h"

#include <climits>

QStringList SplitTextLines(const QString &text)
{
    qsizetype rest = 0;
    return SplitFirstTextLines(text, INT_MAX, rest);
}

QStringList SplitFirstTextLines(const QString &text, int count, qsizetype &rest)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n && lines.size() < count; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.mid(start, i - start);
        // CR LF is one break, so its LF is skipped here; LF followed by CR counts as two.
        if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // Text after the last break is a line too, unless count is already reached. "a\r\nb\nc" with
    // count 2 gives a and b, and rest is 5, the index of "c".
    if (start < n && lines.size() < count) {
        lines << text.mid(start);
        start = n;
    }
    rest = start;
    return lines;
}

QString JoinTextLines(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QLatin1String("\r\n");
    return text;
}

QString OneLineText(const QString &text)
{
    QString line = text;
    // Each character is replaced on its own, so CR LF leaves two blanks and the length does not
    // change.
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}
