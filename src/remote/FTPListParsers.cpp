#include "remote/FTPListParsers.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/text/KeyValue.h"

#include <QDate>
#include <QRegularExpression>
#include <new>

namespace {

// The parser numbers of the trace line written when the entry list cannot grow.
constexpr int kUnixParserNo = 11;
constexpr int kMlsdParserNo = 12;
constexpr int kMsDosParserNo = 13;

// Room for an entry a line, so that a long listing's list is not copied as
// it grows; without that room it grows as it can (see appendEntry).
QList<TNetRec> entriesFor(const QStringList &lines)
{
    QList<TNetRec> files;
    try {
        files.reserve(lines.size());
    } catch (const std::bad_alloc &) {
    }
    return files;
}

void appendEntry(QList<TNetRec> &files, TNetRec &&rec, int parserNo)
{
    try {
        files.append(std::move(rec));
    } catch (const std::bad_alloc &e) {
        QString line = QStringLiteral("<<< SetLength(%1): Length(Files)=%2, %3")
                           .arg(parserNo)
                           .arg(files.size())
                           .arg(QString::fromLatin1(e.what()));
        if (parserNo != kUnixParserNo)
            line += QStringLiteral(". ") + GetMemoryUsed_st(4);
        TraceLog(line);
        throw;
    }
}

bool toInteger(const QString &text, int &value)
{
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

// A size the listing gives: a number in 0..2^63-1 (a line with another is not read).
bool listedSize(const QString &text, qint64 &size)
{
    bool ok = false;
    size = text.toLongLong(&ok);
    if (ok && size >= 0)
        return true;
    size = 0;
    return false;
}

bool makeDateTime(int year, int month, int day, int hour, int minute, int second, TDateTime &out)
{
    if (!QDate::isValid(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 59)
        return false;
    out = EncodeDateTime(year, month, day, hour, minute, second);
    return true;
}

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// The words of a line with the position just after each word's end.
struct UnixWords {
    QStringList words;
    QList<qsizetype> ends;
};

UnixWords splitWords(const QString &line)
{
    UnixWords out;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        while (i < n && isBlank(line[i]))
            ++i;
        if (i >= n)
            break;
        const qsizetype start = i;
        while (i < n && !isBlank(line[i]))
            ++i;
        out.words << line.mid(start, i - start);
        out.ends << i;
    }
    return out;
}

bool isPermissionText(const QString &word)
{
    if (word.size() != 10)
        return false;
    for (QChar c : word)
        if (!QStringLiteral("-dlrwx").contains(c))
            return false;
    return true;
}

int monthNumber(const QString &word)
{
    static const QStringList months = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                                       QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                                       QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                       QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    return int(months.indexOf(word)) + 1; // exact case
}

// Date of a UNIX line from its sixth to eighth words; false: skip the line.
bool unixDate(const QStringList &w, TDateTime now, TDateTime &out)
{
    const int month = monthNumber(w[5]);
    int day = 0;
    if (month == 0 || !toInteger(w[6], day) || day > 31)
        return false;
    const QString &yt = w[7];
    const qsizetype colon = yt.indexOf(QLatin1Char(':'));
    if (colon >= 0 && (yt.size() == 4 || yt.size() == 5)) {
        int hour = 0, minute = 0;
        if (!toInteger(yt.left(colon), hour) || !toInteger(yt.right(2), minute))
            return false;
        int year = DecodeDateTime(now).year;
        TDateTime midnight = 0;
        if (!makeDateTime(year, month, day, 0, 0, 0, midnight))
            return false;
        if (midnight > now)
            --year;
        return makeDateTime(year, month, day, hour, minute, 0, out);
    }
    int year = 0;
    if (colon < 0 && yt.size() == 4 && toInteger(yt, year))
        return makeDateTime(year, month, day, 0, 0, 0, out);
    return false;
}

} // namespace

FTPListingStyle ChooseListingStyle(const QString &feat, const QStringList &lines)
{
    if (feat.contains(QLatin1String("MLST")))
        return FTPListingStyle::Mlsd;
    if (!lines.isEmpty()) {
        const QString &first = lines.first();
        int a = 0, b = 0, c = 0;
        if (first.size() > 8 && toInteger(first.mid(0, 2), a) && toInteger(first.mid(3, 2), b) &&
            toInteger(first.mid(6, 2), c) && (first[2] == QLatin1Char('-') || first[2] == QLatin1Char('/')))
            return FTPListingStyle::MsDos;
    }
    return FTPListingStyle::Unix;
}

QString Convert_PermissionToDec(const QString &permission)
{
    if (permission.size() != 10)
        return QString();
    QString out;
    for (int group = 0; group < 3; ++group) {
        const int base = 1 + group * 3;
        int digit = 0;
        if (permission[base] == QLatin1Char('r'))
            digit += 4;
        if (permission[base + 1] == QLatin1Char('w'))
            digit += 2;
        if (permission[base + 2] == QLatin1Char('x'))
            digit += 1;
        out += QString::number(digit);
    }
    return out;
}

QList<TNetRec> ParseUnixListing(const QStringList &lines, TDateTime now, const QString &folder,
                                const FTPLinkProbe &probe)
{
    QList<TNetRec> files = entriesFor(lines);
    bool skipNext = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (skipNext) {
            skipNext = false;
            continue;
        }
        QString line = lines[i];
        QString original = line;
        if (line.isEmpty() || line.endsWith(QLatin1String(" .")) || line.endsWith(QLatin1String(" ..")) ||
            line.startsWith(QLatin1String("total")))
            continue;
        UnixWords w = splitWords(line);
        if (w.words.size() < 9) {
            // A line broken in two: join it with its neighbour.
            const bool hasNext = i + 1 < lines.size();
            if (!hasNext)
                continue;
            const bool startsWithPermission = !w.words.isEmpty() && isPermissionText(w.words[0]);
            line += lines[i + 1];
            w = splitWords(line);
            if (startsWithPermission || (!w.words.isEmpty() && isPermissionText(w.words[0]))) {
                skipNext = true;
            } else {
                if (i <= 1)
                    continue;
                if (!files.isEmpty())
                    files.removeLast();
                original = lines[i - 1];
                line = lines[i - 1] + lines[i];
                w = splitWords(line);
            }
        }
        if (w.words.size() < 9)
            continue;
        quint8 type = 3;
        bool plain = true; // file or folder: the name runs to the end of the line
        switch (line[0].unicode()) {
        case '-': type = 2; break;
        case 'd': type = 1; break;
        case 'p':
        case 's': continue;
        default: plain = false; break;
        }
        TNetRec rec;
        rec.Permission = Convert_PermissionToDec(w.words[0]);
        bool ok = false;
        ok = listedSize(w.words[4], rec.Size);
        if (!ok || !unixDate(w.words, now, rec.Modified_date))
            continue;
        if (plain) {
            rec.Objectname = line.mid(w.ends[7] + 1);
        } else {
            QStringList nameWords;
            for (qsizetype k = 8; k < w.words.size() && w.words[k] != QLatin1String("->"); ++k)
                nameWords << w.words[k];
            rec.Objectname = nameWords.join(QLatin1Char(' '));
            if (probe && probe(folder + QLatin1Char('/') + rec.Objectname))
                type = 4;
        }
        rec.ObjectType = type;
        rec.OriginalLine = original;
        if (rec.Objectname.isEmpty() || rec.Objectname == QLatin1String(".") || rec.Objectname == QLatin1String(".."))
            continue;
        appendEntry(files, std::move(rec), kUnixParserNo);
    }
    return files;
}

QList<TNetRec> ParseMlsdListing(const QStringList &lines, TDateTime now, const QString &folder,
                                const FTPLinkProbe &probe)
{
    QList<TNetRec> files = entriesFor(lines);
    const QChar sep = QLatin1Char(';');
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        const QString lower = line.toLower();
        const qsizetype gap = line.indexOf(QLatin1String("; "));
        if (gap < 0)
            continue;
        TNetRec rec;
        rec.Objectname = line.mid(gap + 2);
        if (rec.Objectname.isEmpty() || rec.Objectname == QLatin1String(".") || rec.Objectname == QLatin1String(".."))
            continue;
        if (lower.contains(QLatin1String("type=file;")))
            rec.ObjectType = 2;
        else if (lower.contains(QLatin1String("type=dir;")))
            rec.ObjectType = 1;
        else if (lower.contains(QLatin1String("type=os.unix=symlink;")))
            rec.ObjectType = probe && probe(folder + QLatin1Char('/') + rec.Objectname) ? 4 : 3;
        else
            continue;
        const QString modify = GetVal(lower, QStringLiteral("modify"), sep);
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        if (toInteger(modify.mid(0, 4), y) && toInteger(modify.mid(4, 2), mo) && toInteger(modify.mid(6, 2), d) &&
            toInteger(modify.mid(8, 2), h) && toInteger(modify.mid(10, 2), mi) && toInteger(modify.mid(12, 2), s)) {
            if (!makeDateTime(y, mo, d, h, mi, s, rec.Modified_date))
                continue;
        } else {
            rec.Modified_date = now;
        }
        if (rec.ObjectType != 1) {
            bool ok = false;
            ok = listedSize(GetVal(lower, QStringLiteral("size"), sep), rec.Size);
            if (!ok && rec.ObjectType == 2)
                continue;
            if (!ok)
                rec.Size = 0; // a link without a size fact
        }
        rec.Permission = GetVal(lower, QStringLiteral("unix.mode"), sep);
        if (rec.Permission.isEmpty())
            rec.Permission = GetVal(lower, QStringLiteral("perm"), sep);
        rec.OriginalLine = line;
        appendEntry(files, std::move(rec), kMlsdParserNo);
    }
    return files;
}

QList<TNetRec> ParseMsDosListing(const QStringList &lines)
{
    static const QRegularExpression parts(QStringLiteral(R"(^\s*(\S+)\s+(\S+)\s+(\S+)\s+(.+)$)"));
    QList<TNetRec> files = entriesFor(lines);
    for (const QString &line : lines) {
        if (line.isEmpty() || line.endsWith(QLatin1String(" .")) || line.endsWith(QLatin1String(" ..")))
            continue;
        const QRegularExpressionMatch m = parts.match(line);
        if (!m.hasMatch())
            continue;
        TNetRec rec;
        const QString sizePart = m.captured(3);
        if (sizePart == QLatin1String("<DIR>") || sizePart == QLatin1String("Directory")) {
            rec.ObjectType = 1;
        } else {
            QString digits = sizePart;
            digits.remove(QLatin1Char('.')).remove(QLatin1Char(','));
            qint64 size = 0;
            const bool ok = listedSize(digits, size);
            rec.ObjectType = ok ? 2 : 255;
            rec.Size = ok ? size : 0;
        }
        const QString date = m.captured(1);
        int month = 0, day = 0, year = 0;
        if (!toInteger(date.mid(0, 2), month) || !toInteger(date.mid(3, 2), day) || !toInteger(date.mid(6), year))
            continue;
        if (date.mid(6).size() == 2)
            year += year >= 51 ? 1900 : 2000;
        const QString time = m.captured(2).toUpper();
        int hour = 0, minute = 0;
        if (!toInteger(time.mid(0, 2), hour) || !toInteger(time.mid(3, 2), minute))
            continue;
        if (time.contains(QLatin1String("AM")) && hour == 12)
            hour = 0;
        else if (time.contains(QLatin1String("PM")) && hour != 12)
            hour += 12;
        if (!makeDateTime(year, month, day, hour, minute, 0, rec.Modified_date))
            continue;
        rec.Objectname = m.captured(4);
        rec.OriginalLine = line;
        appendEntry(files, std::move(rec), kMsDosParserNo);
    }
    return files;
}
