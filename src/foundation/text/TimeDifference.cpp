/*
 * Reads a written time difference, measures one between two times and applies one to a time. Sign,
 * hours and minutes travel separately, and sign 0 means no shift.
 */
#include "foundation/text/TimeDifference.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/NumberUtils.h"
#include "foundation/text/QKError.h"

#include <climits>
#include <cmath>

namespace {

int checkedProduct(int direction, int sign, int n)
{
    // The product is formed in 64 bits so that the range test sees the true value before it is
    // narrowed.
    const qint64 product = qint64(direction) * sign * n;
    if (product > INT_MAX || product < INT_MIN)
        throw QKError(QStringLiteral("Integer overflow in a time offset"));
    return int(product);
}

} // namespace

void ParseTimeDifference(const QString &text, int &sign, int &hours, int &minutes)
{
    sign = hours = minutes = 0;
    if (text.isEmpty())
        return;
    if (text.size() < 4)
        throw EAssertionFailed(QStringLiteral("A time difference of fewer than four characters: \"%1\"").arg(text));
    QString rest = text;
    sign = 1;
    if (rest.startsWith(QLatin1Char('-'))) {
        sign = -1;
        rest.remove(0, 1);
    }
    // A one-digit hour gets a leading zero so that the fixed positions below fit: "-1:30" becomes
    // "01:30" with sign -1.
    if (rest.size() == 4)
        rest.prepend(QLatin1Char('0'));
    hours = MyStrToInt(rest.mid(0, 2));
    minutes = MyStrToInt(rest.mid(3, 2));
}

void HoursDifference(TDateTime reference, TDateTime other, int &sign, int &hours)
{
    sign = other > reference ? 1 : other < reference ? -1 : 0;
    // Rounding to milliseconds keeps a tiny floating-point error from losing a minute.
    const qint64 ms = std::llround(std::fabs(other - reference) * double(kMsPerDay));
    // 2 h 55 min is 175 minutes, and 180 / 60 gives 3; 2 h 54 min gives 179 / 60, which is 2.
    hours = int((ms / 60000 + 5) / 60);
    if (hours == 0)
        sign = 0;
}

TDateTime OffsetDateTime(int direction, int sign, int hours, TDateTime dt, int minutes)
{
    if (sign == 0)
        return dt;
    dt = AddDateTime(checkedProduct(direction, sign, hours), 2, dt);
    return AddDateTime(checkedProduct(direction, sign, minutes), 3, dt);
}
