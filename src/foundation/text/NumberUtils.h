#pragma once
#include <QString>

#include "foundation/text/FormatSettings.h"
#include "foundation/text/SizeText.h"

// Number texts. The functions that read or write a decimal separator use
// the user's format settings unless others are given.

// Not empty and reads as a 64-bit integer.
bool IsIntNumeric(const QString &text);
// When the text lacks the decimal separator, its first character that is
// not a digit (a leading "-" excepted) becomes the separator: "3.5" -> "3,5"
// under a comma locale.
QString ReplaceToDecimalSeparator(const QString &text, const TFormatSettings &fs = UserFormatSettings());
bool IsFloatNumeric(const QString &text, const TFormatSettings &fs = UserFormatSettings());
// Raises EConversionFailed for a text that is not a number.
double MyStrToFloat(const QString &text, const TFormatSettings &fs = UserFormatSettings());
// A whole decimal number (sign allowed, no blanks); EConversionFailed otherwise.
int MyStrToInt(const QString &text);
// The shortest text of x with "." as the decimal point, no grouping (for SQL).
QString FloatToSQL(double x);
// x formatted by a number pattern ("###,###,###0.00"), no-break spaces
// turned into blanks, trimmed.
QString MyFormatFloat(const QString &pattern, double x, const TFormatSettings &fs = UserFormatSettings());
// x rounded to digits decimals, halves away from zero.
double RoundFloat(int digits, double x);

bool IsBitSet(quint32 value, int bit);
inline int LBoolToInt(bool b) { return b ? 1 : 0; }
inline QString LBoolToStr(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }
inline bool LStrToBool(const QString &s) { return s == QLatin1String("1"); }

// MD5 of the text's UTF-8 bytes, upper-case hexadecimal.
QString md5(const QString &text);
