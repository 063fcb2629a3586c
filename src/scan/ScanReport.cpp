/*
 * Text helpers for the scan reports, plus a parameter lookup that does not let a failed read stop
 * its caller.
 */
#include "scan/ScanReport.h"

#include "catalogue/stores/Params.h"
#include "foundation/text/FormatFloat.h"
#include "foundation/text/SizeText.h"

QString ScanParam(const QString &name, const QString &defaultValue)
{
    try {
        return GetParam(name, defaultValue);
    } catch (const std::exception &) {
        // The error is dropped here, so callers cannot tell a failed read from a parameter that
        // holds the default.
        return defaultValue;
    }
}

QString ScanCountText(qint64 n) { return FormatFloat(QStringLiteral("###,###,###0"), double(n), SystemFormatSettings()); }

QString UpperFirstLetter(QString s)
{
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}

QString ScanSizeText(qint64 bytes)
{
    return FormatSize(0, 2, true, bytes)
           + (bytes > 0 ? QStringLiteral(" (") + FormatSize(2, 0, true, bytes) + QLatin1Char(')') : QString());
}
