/*
 * Writes a byte count as text in a chosen or automatic unit. The shorter FormatSize passes the
 * shared user settings to the longer one, which picks the unit, scales the value, builds a number
 * pattern and leaves the writing to MyFormatFloat. The settings sit in g_user, filled under g_lock
 * from the system locale unless SetUserFormatSettings ran first.
 */
#include "foundation/text/SizeText.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/NumberUtils.h"

#include <QMutex>
#include <optional>

namespace {
QMutex g_lock;
std::optional<TFormatSettings> g_user;

// A unit word inside a number pattern is quoted so that its letters and
// marks stay text.
QString quotedWord(const QString &word)
{
    // A word that holds a double quote is wrapped in single quotes, or its own mark would end the
    // quoted part early.
    const QChar q = word.contains(QLatin1Char('"')) ? QLatin1Char('\'') : QLatin1Char('"');
    return q + word + q;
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
    try {
        if (bytes == -1)
            return {};
        if (unit == 0) {
            // Each limit still belongs to the smaller unit: 1024 stays in bytes, 1025 goes to KB.
            // Bytes have no fraction, so the caller's decimals are dropped.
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
        QString pattern = QStringLiteral("###,###,###");
        // 1536 bytes in unit 3 with 2 decimals give the value 1.5 and the pattern ###,###,###0.00.
        pattern += decimals <= 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
        if (withUnitName && !word.isEmpty())
            pattern += QLatin1Char(' ') + quotedWord(word);
        return MyFormatFloat(pattern, value, fs);
    } catch (...) {
        SetHiddenText(QStringLiteral("FormatSize: Sz=") + QString::number(bytes));
        throw;
    }
}
