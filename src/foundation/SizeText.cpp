/*
 * Turns byte counts into display text with a unit word and the user's separators. The short
 * FormatSize adds the shared settings, which are read from the system locale on first use unless
 * SetUserFormatSettings came earlier. The number is built from a rounded whole number, so its
 * digits do not depend on any locale.
 */
#include "foundation/SizeText.h"
#include "foundation/CommonStrings.h"
#include "foundation/GlobalVariables.h"

#include <QMutex>
#include <cmath>
#include <optional>

namespace {
QMutex g_lock;
std::optional<TFormatSettings> g_user;

QString groupDigits(const QString &digits, QChar sep)
{
    QString out;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        // A separator goes in wherever a multiple of three digits remains: "1234567" is split
        // before "2" and before "5".
        if (i > 0 && (n - i) % 3 == 0)
            out += sep;
        out += digits.at(i);
    }
    return out;
}
} // namespace

const TFormatSettings &UserFormatSettings()
{
    QMutexLocker lock(&g_lock);
    if (!g_user)
        g_user = TFormatSettings::FromLocale(QLocale::system());
    return *g_user;
}

void SetUserFormatSettings(const TFormatSettings &fs)
{
    QMutexLocker lock(&g_lock);
    g_user = fs;
}

QString FormatSize(int unit, int decimals, bool withUnitName, qint64 bytes)
{
    return FormatSize(unit, decimals, withUnitName, bytes, UserFormatSettings());
}

QString FormatSize(int unit, int decimals, bool withUnitName, qint64 bytes, const TFormatSettings &fs)
{
    // Here -1 means an unknown size and gives an empty text.
    if (bytes == -1)
        return {};
    // Unit 0 picks the unit by size, each limit belonging to the smaller unit: 1024 stays in
    // bytes, 1025 becomes KB.
    if (unit == 0) {
        if (bytes <= 1024) {
            unit = 2;
            decimals = 0;
        } else if (bytes <= 1048576) {
            unit = 3;
        } else if (bytes <= 1073741824) {
            unit = 4;
        } else {
            unit = 5;
        }
    }
    double value = 0;
    QString word;
    switch (unit) {
    case 1: value = double(bytes); break;
    case 2: value = double(bytes); word = Bytes_st; break;
    case 3: value = double(bytes) / 1024.0; word = KB_st; break;
    case 4: value = double(bytes) / 1048576.0; word = MB_st; break;
    case 5: value = double(bytes) / 1073741824.0; word = GB_st; break;
    default: value = 0;
    }
    decimals = qMax(0, decimals);
    // The decimals are moved into the whole number: 1536 bytes in KB with two decimals is 1.5,
    // scaled to 150, then cut into "1" and "50".
    const double scaled = std::round(std::fabs(value) * std::pow(10.0, decimals));
    QString digits = QString::number(scaled, 'f', 0);
    // Zeros fill up to one digit before the separator: "0" with two decimals becomes "000" and
    // shows as 0.00.
    while (digits.size() <= decimals)
        digits.prepend(QLatin1Char('0'));
    const QString intPart = digits.left(digits.size() - decimals);
    QString text = groupDigits(intPart, fs.ThousandSeparator);
    if (decimals > 0)
        text += fs.DecimalSeparator + digits.right(decimals);
    // A negative value that rounds to zero gets no minus sign.
    if (value < 0 && scaled != 0)
        text.prepend(QLatin1Char('-'));
    if (withUnitName && !word.isEmpty())
        text += QLatin1Char(' ') + word;
    // A no-break space as the group separator is shown as a plain blank.
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    text.replace(QChar(0x202F), QLatin1Char(' '));
    return text.trimmed();
}
