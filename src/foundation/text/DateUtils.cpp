/*
 * Answers calendar questions and turns dates and durations into text. GetFnByDT takes a date apart
 * with DecodeDateTime and fills a name template, with names from GetMonthStr and GetDayOfWeekStr,
 * which pass their texts through Tr. SecToString works on a plain count of seconds; with words it
 * uses Sec_st, so TranslateCommonStrings has to run first. Both record their input through
 * SetHiddenText when an exception passes through.
 */
#include "foundation/text/DateUtils.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/NumberUtils.h"
#include "foundation/text/StrUtils.h"
#include "foundation/text/Translate.h"

#include <cmath>

int getWeekDay(TDateTime dt) { return DayOfTheWeek(dt); }

// Century years count only when divisible by 400: 2000 is a leap year, 1900 is not.
bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysPerMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Checked before the table is read, since month - 1 is its index; callers get 0 for a month
    // that does not exist.
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

int MonthToNumber(const QString &text)
{
    static const char *names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (text == QLatin1String(names[i]))
            return i + 1;
    return 0;
}

QString GetMonthStr(int month)
{
    static const char *const names[12] = {
        "[258]Января", "[319]Февраля", "[487]Марта",    "[608]Апреля",  "[660]Мая",    "[711]Июня",
        "[738]Июля",   "[816]Августа", "[818]Сентября", "[819]Октября", "[825]Ноября", "[941]Декабря",
    };
    return month >= 1 && month <= 12 ? Tr(QString::fromUtf8(names[month - 1])) : QString();
}

QString GetDayOfWeekStr(TDateTime dt)
{
    static const char *const names[7] = {
        "[339]Понедельник", "[340]Вторник", "[341]Среда",       "[342]Четверг",
        "[343]Пятница",     "[344]Суббота", "[345]Воскресенье",
    };
    // getWeekDay counts from 1 and the table from 0, so Monday (1) reads entry 0.
    return Tr(QString::fromUtf8(names[getWeekDay(dt) - 1]));
}

QString GetFnByDT(const QString &templ, TDateTime dt)
{
    QString tmp = templ;
    try {
        const DateTimeParts p = DecodeDateTime(dt);
        const QString year = QString::number(p.year);
        const QString month = QString::number(p.month);
        const QString day = QString::number(p.day);
        const QString hour = QString::number(p.hour);
        const QString minute = QString::number(p.minute);
        const QString second = QString::number(p.second);
        // The order matters: the longer forms go first, and each match is case-exact.
        const std::pair<const char *, QString> all[] = {
            {"[YYYY]", year},         {"[yyyy]", year},         {"[YY]", year.right(2)},  {"[yy]", year.right(2)},
            {"[MM]", norm(month)},    {"[M]", month},           {"[DD]", norm(day)},      {"[dd]", norm(day)},
            {"[D]", day},             {"[d]", day},             {"[HH]", norm(hour)},     {"[hh]", norm(hour)},
            {"[H]", hour},            {"[h]", hour},            {"[mm]", norm(minute)},   {"[m]", minute},
            {"[SS]", norm(second)},   {"[ss]", norm(second)},   {"[S]", second},          {"[s]", second},
        };
        // Each key includes its brackets, so [M] cannot match inside [MM], and case alone tells
        // [MM] (month) from [mm] (minute). All occurrences are replaced. The values are digits,
        // which occur in no placeholder, so inserted text cannot form a new one.
        for (const auto &[placeholder, value] : all)
            tmp.replace(QLatin1String(placeholder), value, Qt::CaseSensitive);

        const QString monthName = GetMonthStr(p.month);
        const QString dayName = GetDayOfWeekStr(dt);
        const std::pair<const char *, QString> first[] = {
            {"[month]", monthName},
            {"[Month]", FirstLetterCase(monthName, QStringLiteral("UPPER"))},
            {"[DayOfWeek]", dayName},
            {"[dayOfWeek]", dayName.toLower()},
        };
        // Unlike the numeric placeholders, a name is filled in only at its first occurrence; a
        // second [month] stays in the result as written.
        for (const auto &[placeholder, value] : first) {
            const qsizetype pos = tmp.indexOf(QLatin1String(placeholder), 0, Qt::CaseSensitive);
            if (pos >= 0)
                tmp.replace(pos, qsizetype(qstrlen(placeholder)), value);
        }
        return tmp;
    } catch (...) {
        // tmp shows how far the expansion had come. The bare throw passes on the same exception.
        SetHiddenText(QStringLiteral("GetFn: tmp=") + tmp + QStringLiteral(", dt=") + FloatToSQL(dt));
        throw;
    }
}

QString SecToString(bool words, qint64 seconds)
{
    try {
        // 90061 seconds split into 1 day (rest 3661), 1 hour (rest 61), 1 minute and 1 second.
        // Hours stay below 24 because whole days are taken off first.
        const qint64 days = seconds / 86400;
        qint64 rest = seconds % 86400;
        const qint64 hours = rest / 3600;
        rest %= 3600;
        const qint64 minutes = rest / 60;
        const qint64 secs = rest % 60;
        const auto num = [](qint64 v) { return QString::number(v); };
        if (!words) {
            QString s = norm(num(hours)) + QLatin1Char(':') + norm(num(minutes)) + QLatin1Char(':') + norm(num(secs));
            return days > 0 ? norm(num(days)) + QLatin1Char(':') + s : s;
        }
        // ForceEN works on a copy, so the shared Sec_st is not touched.
        const auto word = [](qint64 n, const QString &text) {
            QString w = text;
            ForceEN(n, w);
            return w;
        };
        QString s;
        if (days > 0)
            s += num(days) + QLatin1Char(' ') + word(days, Tr(QStringLiteral("[332]дней"))) + QLatin1Char(' ');
        if (hours > 0)
            s += num(hours) + QLatin1Char(' ') + word(hours, Tr(QStringLiteral("[350]час")));
        // Zero minutes are written only between hours and seconds: 3605 gives hours, 0 minutes and
        // 5 seconds, while 3600 gives the hours alone.
        if (minutes > 0 || (hours != 0 && secs != 0))
            s += QLatin1Char(' ') + num(minutes) + QLatin1Char(' ') + word(minutes, Tr(QStringLiteral("[351]мин.")));
        // A zero duration still gives "0" with its unit instead of an empty text.
        if (secs > 0 || seconds == 0)
            s += QLatin1Char(' ') + num(secs) + QLatin1Char(' ') + word(secs, Sec_st);
        // Removes the blank left in front when minutes or seconds come first, or behind when only
        // days were written.
        return s.trimmed();
    } catch (...) {
        SetHiddenText(QStringLiteral("<<< SecToString: sec=") + QString::number(seconds));
        throw;
    }
}
