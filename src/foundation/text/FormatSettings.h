#pragma once
#include <QLocale>
#include <QString>
#include <QStringList>

#include "foundation/text/DateTime.h"

// Locale format settings in the pattern language of the stored texts and
// the program's messages: d dd ddd dddd, m mm mmm mmmm (minutes right after
// an hour), yy yyyy, h hh, n nn, s ss, z zzz, AMPM, am/pm, a/p, "/" and ":"
// as the date and time separators, text in '...' or "...".
struct TFormatSettings {
    QString ShortDateFormat, LongDateFormat;
    QString ShortTimeFormat, LongTimeFormat;
    QChar DateSeparator = QLatin1Char('.');
    QChar TimeSeparator = QLatin1Char(':');
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    QStringList ShortMonthNames, LongMonthNames; // 12 each, January first
    QStringList ShortDayNames, LongDayNames;     // 7 each, Sunday first

    static TFormatSettings FromLocale(const QLocale &locale);
};

// The settings of the system-default locale (LC_ALL / LC_TIME / LANG), read
// once. Tests replace them with SetSystemFormatSettings.
const TFormatSettings &SystemFormatSettings();
void SetSystemFormatSettings(const TFormatSettings &settings);
// Back to the system locale's settings.
void ResetSystemFormatSettings();

// Converts a date or time pattern of QLocale into the pattern language above.
QString PatternFromQt(const QString &qtPattern);

QString FormatDateTime(const QString &pattern, TDateTime dt, const TFormatSettings &fs);
