/*
 * Holds the locale's format settings and writes date-times by their pattern language. FromLocale
 * reads a QLocale and translates its patterns with PatternFromQt; SystemFormatSettings keeps one
 * such set in g_system, under g_lock. FormatDateTime decodes the day count once and hands the
 * fields to appendFormatted, which walks the pattern and calls itself for tokens that stand for a
 * whole date or time format of the settings.
 */
#include "foundation/text/FormatSettings.h"

#include <QMutex>
#include <QMutexLocker>
#include <optional>

namespace {

// Guards g_system, which stays empty until the first request or an explicit set.
QMutex g_lock;
std::optional<TFormatSettings> g_system;

QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Short date patterns show the year with four digits: "yy" becomes "yyyy".
QString widenYear(const QString &qt)
{
    // A pattern that already has "yyyy" must be left alone, or the replacement would double it to
    // eight letters.
    if (qt.contains(QLatin1String("yyyy")) || !qt.contains(QLatin1String("yy")))
        return qt;
    QString s = qt;
    s.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return s;
}

// Takes a Qt pattern: "dd.MM.yyyy" gives "." and "H:mm" gives ":". Letters, blanks and quoted text
// are passed over.
QChar firstSeparator(const QString &pattern, QChar fallback)
{
    bool quoted = false;
    for (QChar c : pattern) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && !c.isLetter() && !c.isSpace())
            return c;
    }
    return fallback;
}

} // namespace

// Builds a new string run by run, so the shift of M to m and m to n cannot convert a letter twice:
// "dd.MM.yyyy HH:mm" becomes "dd.mm.yyyy hh:nn".
QString PatternFromQt(const QString &qt)
{
    QString out;
    for (int i = 0; i < qt.size();) {
        const QChar c = qt.at(i);
        if (c == QLatin1Char('\'')) {
            // Quoted text is copied with its quotes, as both languages use them; without a closing
            // quote it reaches to the end.
            const int end = qt.indexOf(QLatin1Char('\''), i + 1);
            const int stop = end < 0 ? qt.size() : end + 1;
            out += qt.mid(i, stop - i);
            i = stop;
            continue;
        }
        int run = 1;
        while (i + run < qt.size() && qt.at(i + run) == c)
            ++run;
        switch (c.unicode()) {
        case 'M': out += QString(run, QLatin1Char('m')); break;
        case 'm': out += QString(run, QLatin1Char('n')); break;
        // The difference between H and h may be dropped, because appendFormatted chooses the
        // 12-hour clock by the AM/PM token.
        case 'H': out += QString(run, QLatin1Char('h')); break;
        case 'A':
        case 'a':
            out += QLatin1String("AMPM");
            // Takes the P of "AP" along with the A, so that it is not copied as text: "h:mm AP"
            // gives "h:nn AMPM".
            if (i + run < qt.size() && (qt.at(i + run) == QLatin1Char('P') || qt.at(i + run) == QLatin1Char('p')))
                ++run;
            break;
        case 't':
            // Time zone: not part of these patterns; drop it with its blank.
            if (out.endsWith(QLatin1Char(' ')))
                out.chop(1);
            break;
        default: out += qt.mid(i, run);
        }
        i += run;
    }
    return out.trimmed();
}

TFormatSettings TFormatSettings::FromLocale(const QLocale &locale)
{
    TFormatSettings fs;
    // Widened before use, so the stored pattern has a four-digit year; the separator is taken from
    // the same text.
    const QString shortDate = widenYear(locale.dateFormat(QLocale::ShortFormat));
    fs.ShortDateFormat = PatternFromQt(shortDate);
    fs.LongDateFormat = PatternFromQt(locale.dateFormat(QLocale::LongFormat));
    fs.ShortTimeFormat = PatternFromQt(locale.timeFormat(QLocale::ShortFormat));
    fs.LongTimeFormat = PatternFromQt(locale.timeFormat(QLocale::LongFormat));
    fs.DateSeparator = firstSeparator(shortDate, QLatin1Char('.'));
    fs.TimeSeparator = firstSeparator(locale.timeFormat(QLocale::ShortFormat), QLatin1Char(':'));
    // The settings keep a single character, so only the first one of the locale's separator is
    // used.
    fs.DecimalSeparator = locale.decimalPoint().isEmpty() ? QLatin1Char('.') : locale.decimalPoint().at(0);
    fs.ThousandSeparator = locale.groupSeparator().isEmpty() ? QLatin1Char(' ') : locale.groupSeparator().at(0);
    fs.TimeAMString = locale.amText();
    fs.TimePMString = locale.pmText();
    for (int m = 1; m <= 12; ++m) {
        fs.ShortMonthNames << locale.monthName(m, QLocale::ShortFormat);
        fs.LongMonthNames << locale.monthName(m, QLocale::LongFormat);
    }
    for (int d = 0; d < 7; ++d) { // Sunday first
        // QLocale numbers days 1 Monday ... 7 Sunday. The lists start with Sunday to match
        // weekday0 in appendFormatted.
        const int qtDay = d == 0 ? 7 : d;
        fs.ShortDayNames << locale.dayName(qtDay, QLocale::ShortFormat);
        fs.LongDayNames << locale.dayName(qtDay, QLocale::LongFormat);
    }
    return fs;
}

// The locale is read at the first call, or the first after a reset, unless settings were set
// before. The reference points into g_system: its contents change with SetSystemFormatSettings,
// and it must not be used after ResetSystemFormatSettings.
const TFormatSettings &SystemFormatSettings()
{
    QMutexLocker lock(&g_lock);
    if (!g_system)
        g_system = TFormatSettings::FromLocale(QLocale::system());
    return *g_system;
}

void SetSystemFormatSettings(const TFormatSettings &settings)
{
    QMutexLocker lock(&g_lock);
    g_system = settings;
}

void ResetSystemFormatSettings()
{
    QMutexLocker lock(&g_lock);
    g_system.reset();
}

namespace {

bool startsWithCI(const QString &s, int pos, const char *what)
{
    // Near the end of the text mid returns fewer characters, which then compare as unequal.
    return s.mid(pos, int(qstrlen(what))).compare(QLatin1String(what), Qt::CaseInsensitive) == 0;
}

void appendFormatted(QString &out, const QString &pattern, const DateTimeParts &p, int weekday0,
                     const TFormatSettings &fs, int depth);

} // namespace

QString FormatDateTime(const QString &pattern, TDateTime dt, const TFormatSettings &fs)
{
    const DateTimeParts p = DecodeDateTime(dt);
    const int weekday0 = DayOfTheWeek(dt) % 7; // 0 Sunday
    QString out;
    // An empty pattern acts as "c": the short date, with the time when it is not midnight.
    appendFormatted(out, pattern.isEmpty() ? QStringLiteral("c") : pattern, p, weekday0, fs, 0);
    return out;
}

namespace {

void appendFormatted(QString &out, const QString &pat, const DateTimeParts &p, int weekday0,
                     const TFormatSettings &fs, int depth)
{
    // The settings' own formats may contain tokens such as "c" or "t" that lead back to a format.
    // The limit ends such a cycle; levels 0 to 2 are written, deeper ones add nothing.
    if (depth > 2)
        return;
    // A pattern with an AM/PM token shows the hour on the 12-hour clock.
    const bool twelve = pat.contains(QLatin1String("ampm"), Qt::CaseInsensitive)
                        || pat.contains(QLatin1String("am/pm"), Qt::CaseInsensitive)
                        || pat.contains(QLatin1String("a/p"), Qt::CaseInsensitive);
    // Hours 0 and 12 both show as 12, and 15 as 3. The clock is chosen before the walk, since the
    // hour usually stands ahead of its AM/PM token.
    int hour12 = p.hour % 12;
    if (hour12 == 0)
        hour12 = 12;
    const int hour = twelve ? hour12 : p.hour;
    // Set by an hour token so that the next "m" or "mm" means minutes. Separators and literal text
    // leave it set, which lets "hh:mm" work. Each nested call has its own.
    bool afterHour = false;
    for (int i = 0; i < pat.size();) {
        const QChar c = pat.at(i);
        const QChar lc = c.toLower();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = pat.indexOf(c, i + 1);
            // The quotes are not written out. An unclosed quote takes the rest of the pattern, and
            // stop + 1 then ends the loop.
            const int stop = end < 0 ? pat.size() : end;
            out += pat.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        int run = 1;
        while (i + run < pat.size() && pat.at(i + run).toLower() == lc)
            ++run;
        // The three AM/PM forms are tested before the switch, or the "m" in them would be read as
        // a month. This one uses the settings' texts; the other two write fixed letters in the
        // case of their first character.
        if (startsWithCI(pat, i, "ampm")) {
            out += p.hour < 12 ? fs.TimeAMString : fs.TimePMString;
            i += 4;
            continue;
        }
        if (startsWithCI(pat, i, "am/pm")) {
            const QString t = p.hour < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            out += c.isUpper() ? t.toUpper() : t;
            i += 5;
            continue;
        }
        if (startsWithCI(pat, i, "a/p")) {
            const QString t = p.hour < 12 ? QStringLiteral("a") : QStringLiteral("p");
            out += c.isUpper() ? t.toUpper() : t;
            i += 3;
            continue;
        }
        switch (lc.unicode()) {
        case 'c':
            appendFormatted(out, fs.ShortDateFormat, p, weekday0, fs, depth + 1);
            // At exactly midnight "c" writes the date alone.
            if (p.hour || p.minute || p.second || p.msec) {
                out += QLatin1Char(' ');
                appendFormatted(out, fs.LongTimeFormat, p, weekday0, fs, depth + 1);
            }
            i += 1;
            continue;
        case 'd':
            if (run == 1) out += QString::number(p.day);
            else if (run == 2) out += twoDigits(p.day);
            else if (run == 3) out += fs.ShortDayNames.value(weekday0);
            else if (run == 4) out += fs.LongDayNames.value(weekday0);
            else if (run == 5) appendFormatted(out, fs.ShortDateFormat, p, weekday0, fs, depth + 1);
            else appendFormatted(out, fs.LongDateFormat, p, weekday0, fs, depth + 1);
            // At most six letters are taken at a time; a longer run starts a new token with the
            // rest. The name lists are read with value(), which gives an empty text if an entry is
            // absent.
            i += qMin(run, 6);
            afterHour = false;
            continue;
        case 'm':
            // In "hh:mm mm" the first "mm" is the minute and the second the month, because the
            // flag is cleared below. Three or more letters are the month name even after an hour.
            if (afterHour && run <= 2) {
                out += run == 1 ? QString::number(p.minute) : twoDigits(p.minute);
            } else if (run == 1) out += QString::number(p.month);
            else if (run == 2) out += twoDigits(p.month);
            else if (run == 3) out += fs.ShortMonthNames.value(p.month - 1);
            else out += fs.LongMonthNames.value(p.month - 1);
            i += qMin(run, 4);
            afterHour = false;
            continue;
        case 'y':
            // 2024 gives "24" for one or two letters and "2024" for three or more.
            out += run <= 2 ? twoDigits(p.year % 100) : QString::number(p.year);
            i += run;
            afterHour = false;
            continue;
        case 'h':
            out += run == 1 ? QString::number(hour) : twoDigits(hour);
            i += qMin(run, 2);
            afterHour = true;
            continue;
        case 'n':
            out += run == 1 ? QString::number(p.minute) : twoDigits(p.minute);
            i += qMin(run, 2);
            afterHour = false;
            continue;
        case 's':
            out += run == 1 ? QString::number(p.second) : twoDigits(p.second);
            i += qMin(run, 2);
            afterHour = false;
            continue;
        case 'z':
            // 7 milliseconds give "007" for "zzz" and "7" for "z".
            out += run >= 3 ? QStringLiteral("%1").arg(p.msec, 3, 10, QLatin1Char('0')) : QString::number(p.msec);
            i += run >= 3 ? 3 : 1;
            continue;
        case 't':
            // A single "t" uses the short time format, a longer run the long one. Either may have
            // its own AM/PM token, which sets the clock for that part alone.
            appendFormatted(out, run >= 2 ? fs.LongTimeFormat : fs.ShortTimeFormat, p, weekday0, fs, depth + 1);
            i += qMin(run, 2);
            continue;
        case '/':
            out += fs.DateSeparator;
            i += 1;
            continue;
        case ':':
            out += fs.TimeSeparator;
            i += 1;
            continue;
        default:
            // Other characters are copied and leave afterHour as it is, so "hh.mm" also shows
            // minutes.
            out += c;
            i += 1;
        }
    }
}

} // namespace
