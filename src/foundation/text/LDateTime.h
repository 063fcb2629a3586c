#pragma once
#include <QLocale>
#include <QString>

#include "foundation/text/DateTime.h"
#include "foundation/text/FormatSettings.h"
#include "foundation/text/SizeText.h"

// Date and time texts in the patterns of the system-default locale
// (SystemFormatSettings(), read once); the names and separators in them come
// from the user's settings.
QString LDateToStr(bool shortForm, TDateTime dt, const TFormatSettings &patterns = SystemFormatSettings(),
                   const TFormatSettings &texts = UserFormatSettings());
QString LTimeToStr(bool shortForm, TDateTime dt, const TFormatSettings &patterns = SystemFormatSettings(),
                   const TFormatSettings &texts = UserFormatSettings());
QString LDateTimeToStr(bool shortForm, TDateTime dt, const TFormatSettings &patterns = SystemFormatSettings(),
                       const TFormatSettings &texts = UserFormatSettings());
// Reads the system-default locale's patterns again.
void ReadLocaleSettings();
// The user's long time pattern without seconds, in the display-format
// notation of the time pickers (QTimeEdit); empty when the locale has none.
QString LGetTimeFormat_forControls(const QLocale &locale = QLocale());

// Reads "DD.MM.YYYY hh:mm:ss" by fixed positions; the time, or its seconds,
// may be missing. Raises EConversionFailed for a malformed text.
TDateTime MyStrToDateTime(const QString &text);
// The stored form that MyStrToDateTime reads: "DD.MM.YYYY hh:mm", with
// withSeconds ":ss" too; smaller parts are cut off, not rounded.
QString MyDateTimeToStr(TDateTime dt, bool withSeconds);

// Adds n units: 0 years, 1 days, 2 hours, 3 minutes, 4 seconds; any other
// unit returns dt unchanged.
TDateTime AddDateTime(qint64 n, int unit, TDateTime dt);

int YearOf(TDateTime dt);
int HourOf(TDateTime dt);
int MinuteOf(TDateTime dt);
int SecondOf(TDateTime dt);
