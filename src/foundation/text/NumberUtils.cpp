/*
 * Reads and writes numbers as text, with a few helpers for rounding, bits and MD5. IsFloatNumeric
 * and MyStrToFloat both go through readFloat, so they accept the same texts and differ only in how
 * they report a bad one.
 */
#include "foundation/text/NumberUtils.h"
#include "foundation/text/FormatFloat.h"
#include "foundation/text/QKError.h"

#include <QCryptographicHash>
#include <cmath>

bool IsIntNumeric(const QString &text)
{
    bool ok = false;
    text.toLongLong(&ok);
    return ok && !text.isEmpty();
}

QString ReplaceToDecimalSeparator(const QString &text, const TFormatSettings &fs)
{
    if (text.contains(fs.DecimalSeparator))
        return text;
    QString s = text;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i).isDigit() || (i == 0 && s.at(i) == QLatin1Char('-')))
            continue;
        // Only the first such character is changed, whatever it is. Under a comma locale "1.234.5"
        // becomes "1,234.5", which readFloat then refuses for its remaining point.
        s[i] = fs.DecimalSeparator;
        break;
    }
    return s;
}

namespace {

// Reads a number written with the given decimal separator and no grouping.
bool readFloat(const QString &text, const TFormatSettings &fs, double &value)
{
    QString s = ReplaceToDecimalSeparator(text, fs).trimmed();
    if (fs.DecimalSeparator != QLatin1Char('.')) {
        // Must be tested before the replacement, after which a stray point could not be told from
        // the decimal separator.
        if (s.contains(QLatin1Char('.')))
            return false;
        s.replace(fs.DecimalSeparator, QLatin1Char('.'));
    }
    QLocale c = QLocale::c();
    // The C locale would otherwise accept "," as grouping and read "1,234.5".
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    value = c.toDouble(s, &ok);
    return ok && std::isfinite(value);
}

} // namespace

bool IsFloatNumeric(const QString &text, const TFormatSettings &fs)
{
    double v = 0;
    return readFloat(text, fs, v);
}

double MyStrToFloat(const QString &text, const TFormatSettings &fs)
{
    double v = 0;
    if (!readFloat(text, fs, v))
        throw EConversionFailed(QLatin1Char('\'') + text + QStringLiteral("' is not a valid floating point value"));
    return v;
}

int MyStrToInt(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    // Also reached for a value outside the range of int.
    if (!ok)
        throw EConversionFailed(QLatin1Char('\'') + text + QStringLiteral("' is not a valid integer value"));
    return v;
}

QString FloatToSQL(double x)
{
    // The C locale writes "." and no grouping; shortest text that reads back as x.
    return QLocale::c().toString(x, 'g', QLocale::FloatingPointShortest);
}

QString MyFormatFloat(const QString &pattern, double x, const TFormatSettings &fs)
{
    QString s = FormatFloat(pattern, x, fs);
    s.replace(QChar(0x00A0), QLatin1Char(' '));
    s.replace(QChar(0x202F), QLatin1Char(' ')); // the narrow one some locales group with
    return s.trimmed();
}

double RoundFloat(int digits, double x)
{
    const double scale = std::pow(10.0, digits);
    // Rounds the absolute value and puts the sign back afterwards, so both signs behave alike:
    // -2.5 with 0 digits becomes 2.5 + 0.5 = 3, then -3.
    const double r = std::trunc(std::fabs(x) * scale + 0.5) / scale;
    return x < 0 ? -r : r;
}

// The range test comes first because shifting by a negative count or by 32 and more is undefined.
bool IsBitSet(quint32 value, int bit) { return bit >= 0 && bit < 32 && ((value >> bit) & 1u) != 0; }

QString md5(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}
