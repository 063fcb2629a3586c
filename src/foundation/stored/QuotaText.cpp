/*
 * Converts a task's quota settings between their "#"-separated text and a struct. Parsing finds
 * each value by its key and reports a bad number under that key, while packing writes the keys in
 * a fixed order, each limit as a switch and a number joined by a comma.
 */
#include "foundation/stored/QuotaText.h"
#include "foundation/stored/JsonText.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/NumberUtils.h"
#include "foundation/text/QKError.h"

namespace {

// The number of a key; one that is missing or no number raises EConversionFailed
// naming the key and the value.
int readNumber(const char *key, const QString &number, const QString &value)
{
    try {
        return MyStrToInt(number);
    } catch (const EConversionFailed &) {
        // The general conversion error is replaced by one that shows the whole value, so a limit
        // reports "1,x" and not just "x".
        throw EConversionFailed(QStringLiteral("%1=\"%2\" is no whole number").arg(QLatin1String(key), TextForError(value)));
    }
}

// "1,5" -> on, 5; "0,30" -> off, 30.
void readLimit(const QString &text, const char *key, bool &on, int &number)
{
    const QString value = GetVal(text, QLatin1String(key), QLatin1Char('#'));
    on = value.startsWith(QLatin1String("1,"));
    // The number is read even when the limit is off, so "0,30" keeps its 30 and a bad number
    // raises either way.
    number = readNumber(key, value.mid(2), value);
}

QString limit(bool on, int number) { return LBoolToStr(on) + QLatin1Char(',') + QString::number(number); }

} // namespace

TQuotaFullBackups ParseQuotaFullBackups(const QString &text)
{
    if (text.isEmpty())
        throw EAssertionFailed(QStringLiteral("ParseQuotaFullBackups: the quota text is empty"));
    TQuotaFullBackups q;
    // Any value other than "1" reads as false without an error, unlike the numbers below.
    q.DeleteOldBackups = GetVal(text, QStringLiteral("DeleteOldBackups")) == QLatin1String("1");
    const QString alg = GetVal(text, QStringLiteral("Alg"));
    q.Alg = readNumber("Alg", alg, alg);
    readLimit(text, "QuotaCount", q.IsQuotaCount, q.QuotaCount);
    readLimit(text, "QuotaPeriod", q.IsQuotaPeriod, q.QuotaPeriod);
    readLimit(text, "QuotaSize", q.IsQuotaSize, q.QuotaSize);
    return q;
}

QString PackQuotaFullBackups(const TQuotaFullBackups &q)
{
    return QStringLiteral("DeleteOldBackups=") + LBoolToStr(q.DeleteOldBackups) + QStringLiteral("#Alg=")
           + QString::number(q.Alg) + QStringLiteral("#QuotaCount=") + limit(q.IsQuotaCount, q.QuotaCount)
           + QStringLiteral("#QuotaPeriod=") + limit(q.IsQuotaPeriod, q.QuotaPeriod) + QStringLiteral("#QuotaSize=")
           + limit(q.IsQuotaSize, q.QuotaSize);
}
