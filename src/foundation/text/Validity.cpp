/*
 * Checks server names, volume names and paths, and finds wildcards and expressions in "<...>". The
 * three-way results must be compared with a value, not used as a bool, since -1 counts as true.
 * IsValidSymbol is the common character test behind volume names. A volume label "<label>:" also
 * uses angle brackets, so the path functions set it aside before they look for others.
 */
#include "foundation/text/Validity.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/Translate.h"

#include <QStringList>

namespace {

bool isLatinLetterOrDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

bool containsAnyOf(const QString &text, const char *chars)
{
    for (const char *p = chars; *p; ++p)
        if (text.contains(QLatin1Char(*p)))
            return true;
    return false;
}

// "<label>:" at the start of a volume-label path: the index just after the
// ":", or 0 when the path does not start with one.
qsizetype afterLeadingVolumeLabel(const QString &path)
{
    if (!path.startsWith(QLatin1Char('<')))
        return 0;
    // In "<Data>:\x" the ">:" is found at 5, so the path proper starts at 7.
    const qsizetype end = path.indexOf(QLatin1String(">:"));
    return end > 0 ? end + 2 : 0;
}

} // namespace

qint8 IsValidServerName(const QString &text)
{
    try {
        // Only a wholly blank name gives 0; a blank inside or beside a name fails the character
        // test below.
        if (text.trimmed().isEmpty())
            return 0;
        for (QChar c : text)
            if (!isLatinLetterOrDigit(c) && !QStringLiteral("-._").contains(c))
                return -1;
        // Dots may only stand between parts that are not empty.
        if (text.contains(QLatin1String("..")) || text.startsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('.')))
            return -1;
        return 1;
    } catch (...) {
        SetHiddenText(QStringLiteral("IsValidServerName: servername=") + text);
        throw;
    }
}

bool IsValidSymbol(QChar c) { return !QStringLiteral("\"*/:<>?\\|").contains(c); }

qint8 IsValidVolumeName(const QString &text)
{
    try {
        if (text.trimmed().isEmpty())
            return 0;
        // Parentheses are refused here although IsValidSymbol accepts them.
        for (QChar c : text)
            if (!IsValidSymbol(c) || c == QLatin1Char('(') || c == QLatin1Char(')'))
                return -1;
        return 1;
    } catch (...) {
        SetHiddenText(QStringLiteral("IsValidVolumeName: VolumeName=") + text);
        throw;
    }
}

qint8 IsValidPath(const QString &path, bool isNET)
{
    try {
        QString s = path;
        // A volume-label path is tested without its "<label>" part.
        const qsizetype open = s.indexOf(QLatin1Char('<'));
        const qsizetype labelEnd = s.indexOf(QLatin1String(">:"));
        // The cut keeps the colon: "<Data>:\dir" becomes ":\dir", which still passes the ":\" test
        // for local paths below.
        if (open >= 0 && labelEnd >= 0 && labelEnd > open)
            s = s.mid(s.indexOf(QLatin1Char(':')));
        if (s.trimmed().isEmpty())
            return 0;
        if (containsAnyOf(s, "\"*<>?|") || (!isNET && s.contains(QLatin1Char('/'))))
            return -1;
        // A double backslash is accepted only at the very start, as in a UNC path.
        if (s.indexOf(QLatin1String("\\\\")) > 0)
            return -1;
        if (!isNET) {
            const bool hasColon = s.contains(QLatin1Char(':'));
            // A local path must be absolute: either a double backslash or a colon has to be there,
            // and with a colon also ":\". "dir\file" and "C:file" both fail.
            if (!s.contains(QLatin1String("\\\\")) && !hasColon)
                return -1;
            if (hasColon && !s.contains(QLatin1String(":\\")))
                return -1;
        }
        return 1;
    } catch (...) {
        SetHiddenText(QStringLiteral("IsValidPath: path=") + path + QStringLiteral(",isNET=")
                      + (isNET ? QLatin1Char('1') : QLatin1Char('0')));
        throw;
    }
}

int IsMaskPresent(const QString &text)
{
    // A "?" wins even when a "*" stands before it: "a*b?" gives 4, not 2.
    const qsizetype q = text.indexOf(QLatin1Char('?'));
    if (q >= 0)
        return int(q + 1);
    return int(text.indexOf(QLatin1Char('*')) + 1);
}

bool IsRegEx(const QString &text)
{
    return text.startsWith(QLatin1Char('<')) && text.indexOf(QLatin1Char('>')) == text.size() - 1;
}

bool IsRegExPresent(const QString &path, int &openPos, int &closePos, bool isNET)
{
    // For "<Data>:\<.*>" the search starts at 7 and gives 9 and 12; with isNET it starts at 0 and
    // finds the label's own brackets, 1 and 6. Both positions are written even when the result is
    // false.
    const qsizetype from = isNET ? 0 : afterLeadingVolumeLabel(path);
    openPos = int(path.indexOf(QLatin1Char('<'), from) + 1);
    closePos = int(path.indexOf(QLatin1Char('>'), from) + 1);
    return openPos > 0 && closePos > 0 && openPos < closePos;
}
