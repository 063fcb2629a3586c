/*
 * Converts date-time values to text and back and moves them by calendar or clock units. The locale
 * functions only choose a pattern and leave the writing to FormatDateTime, while MyStrToDateTime
 * and MyDateTimeToStr share one fixed layout and must change together. Shifts by days or less go
 * through a linear millisecond count, and shifts by years through QDate.
 */
#include "foundation/text/LDateTime.h"
#include "foundation/text/QKError.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

QString LDateToStr(bool shortForm, TDateTime dt, const TFormatSettings &patterns, const TFormatSettings &texts)
{
    return FormatDateTime(shortForm ? patterns.ShortDateFormat : patterns.LongDateFormat, dt, texts);
}

QString LTimeToStr(bool shortForm, TDateTime dt, const TFormatSettings &patterns, const TFormatSettings &texts)
{
    return FormatDateTime(shortForm ? patterns.ShortTimeFormat : patterns.LongTimeFormat, dt, texts);
}

QString LDateTimeToStr(bool shortForm, TDateTime dt, const TFormatSettings &patterns, const TFormatSettings &texts)
{
    const QString pattern = shortForm ? patterns.ShortDateFormat + QLatin1Char(' ') + patterns.ShortTimeFormat
                                      : patterns.LongDateFormat + QLatin1Char(' ') + patterns.LongTimeFormat;
    return FormatDateTime(pattern, dt, texts);
}

void ReadLocaleSettings()
{
    // The reset has to come first. The second call's result is dropped: it is made so that the
    // patterns are read now and not at the next use.
    ResetSystemFormatSettings();
    SystemFormatSettings();
}

QString LGetTimeFormat_forControls(const QLocale &locale)
{
    QString f = locale.timeFormat(QLocale::LongFormat);
    // A time picker shows no time zone.
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b"));
    // Takes the blanks before the zone along: "HH:mm:ss t" becomes "HH:mm:ss", and the last step
    // leaves "HH:mm". The cut to 19 characters is made while the seconds are still in the pattern.
    f.remove(zone);
    f = f.trimmed().left(19);
    f.remove(QLatin1String(":ss"));
    return f;
}

namespace {

[[noreturn]] void notADateTime(const QString &text)
{
    throw EConversionFailed(QLatin1Char('\'') + text + QStringLiteral("' is not a valid date and time"));
}

// A number at a 1-based position of the fixed layout.
int fieldAt(const QString &text, int pos, int len)
{
    bool ok = false;
    // A position behind the end gives an empty view, which fails to convert, so a text that is too
    // short raises the error here.
    const int v = QStringView(text).mid(pos - 1, len).toInt(&ok);
    if (!ok)
        notADateTime(text);
    return v;
}


// Milliseconds on a straight time line (day counts before the zero day keep
// their time of day as a forward fraction, so plain addition would not do).
qint64 toMs(TDateTime dt)
{
    const DateTimeParts p = DecodeDateTime(dt);
    const qint64 days = qint64(EncodeDateTime(p.year, p.month, p.day));
    return days * kMsPerDay + ((p.hour * 60LL + p.minute) * 60 + p.second) * 1000 + p.msec;
}

TDateTime fromMs(qint64 ms)
{
    qint64 days = ms / kMsPerDay;
    qint64 rest = ms % kMsPerDay;
    // Division rounds toward zero, so a negative rest has to borrow a day. For -64,800,000 ms the
    // quotient is 0; the borrow makes it day -1 with 21,600,000 ms, which is 06:00.
    if (rest < 0) {
        rest += kMsPerDay;
        --days;
    }
    const DateTimeParts d = DecodeDateTime(double(days));
    return EncodeDateTime(d.year, d.month, d.day, int(rest / 3600000), int(rest / 60000 % 60), int(rest / 1000 % 60),
                          int(rest % 1000));
}

qint64 checkedMul(qint64 a, qint64 b)
{
    qint64 r = 0;
    // The builtin returns true on overflow, so a huge count raises an error and does not wrap
    // round to a wrong date.
    if (__builtin_mul_overflow(a, b, &r))
        throw QKError(QStringLiteral("Integer overflow"));
    return r;
}

} // namespace

TDateTime MyStrToDateTime(const QString &text)
{
    const int day = fieldAt(text, 1, 2);
    const int month = fieldAt(text, 4, 2);
    const int year = fieldAt(text, 7, 4);
    int hour = 0, minute = 0, second = 0;
    // From 12 characters on, hour and minute are both required: "01.02.2024 10" raises, while the
    // date alone means midnight. The characters between the fields are not looked at.
    if (text.size() >= 12) {
        hour = fieldAt(text, 12, 2);
        minute = fieldAt(text, 15, 2);
    }
    if (text.size() >= 18)
        second = fieldAt(text, 18, 2);
    // The fields may be numbers and still name no real moment, such as 31.02 or 24:00.
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second))
        notADateTime(text);
    return EncodeDateTime(year, month, day, hour, minute, second);
}

QString MyDateTimeToStr(TDateTime dt, bool withSeconds)
{
    const DateTimeParts p = DecodeDateTime(dt);
    // The digit writer below has room for four year digits and no sign, so other years are
    // formatted here.
    if (p.year < 0 || p.year > 9999) {
        QString text = QString::asprintf("%02d.%02d.%04d %02d:%02d", p.day, p.month, p.year, p.hour, p.minute);
        if (withSeconds)
            text += QString::asprintf(":%02d", p.second);
        return text;
    }
    // Digits written in place: the stored texts hold many of these.
    QString text(withSeconds ? 19 : 16, Qt::Uninitialized);
    // The buffer length must match what is put below: 2+1+2+1+4+1+2+1+2 = 16, and 3 more for the
    // seconds.
    QChar *c = text.data();
    const auto put = [&c](int value, int digits) {
        // Fills from the right: 24 puts "4" in the second place, then 2 in the first. Small values
        // get leading zeros.
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            c[i] = QLatin1Char(char('0' + value % 10));
        c += digits;
    };
    const auto sep = [&c](char s) { *c++ = QLatin1Char(s); };
    put(p.day, 2), sep('.'), put(p.month, 2), sep('.'), put(p.year, 4), sep(' '), put(p.hour, 2), sep(':'), put(p.minute, 2);
    if (withSeconds)
        sep(':'), put(p.second, 2);
    return text;
}

TDateTime AddDateTime(qint64 n, int unit, TDateTime dt)
{
    switch (unit) {
    case 0: {
        const DateTimeParts p = DecodeDateTime(dt);
        // Going by months lets QDate fall back to the last day of a shorter month: 29.02.2024 plus
        // one year gives 28.02.2025. The time of day is carried over unchanged.
        const QDate d = QDate(p.year, p.month, p.day).addMonths(checkedMul(n, 12));
        return EncodeDateTime(d.year(), d.month(), d.day(), p.hour, p.minute, p.second, p.msec);
    }
    case 1: return fromMs(toMs(dt) + checkedMul(n, 24 * 3600000LL));
    case 2: return fromMs(toMs(dt) + checkedMul(n, 3600000LL));
    case 3: return fromMs(toMs(dt) + checkedMul(n, 60000LL));
    case 4: return fromMs(toMs(dt) + checkedMul(n, 1000LL));
    default: return dt;
    }
}

int YearOf(TDateTime dt) { return DecodeDateTime(dt).year; }
int HourOf(TDateTime dt) { return DecodeDateTime(dt).hour; }
int MinuteOf(TDateTime dt) { return DecodeDateTime(dt).minute; }
int SecondOf(TDateTime dt) { return DecodeDateTime(dt).second; }
