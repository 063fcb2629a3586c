/*
 * Writes what the SMTP client and the TLS layer report as single trace lines, and fills in the
 * header defaults that a new message starts with.
 */
#include "foundation/net/MyEmailClass.h"
#include "foundation/diagnostics/TraceLog.h"

QString WithoutLineBreaks(const QString &text)
{
    QString out = text;
    // The breaks vanish without a blank in their place: "a\r\nb" becomes "ab".
    out.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    return out;
}

void TMyEmailClass::IdMessageInitializeISO(QChar &headerEncoding, QString &charSet)
{
    headerEncoding = QLatin1Char('B');
    charSet = QStringLiteral("UTF-8");
}

void TMyEmailClass::IdSMTPStatus(const QString &statusText) const
{
    TraceLog(QStringLiteral("DiagnosticMode: IdSMTPStatus=") + WithoutLineBreaks(statusText));
}

void TMyEmailClass::IdSSLIOHandlerStatusInfoEx(const QString &state, int version) const
{
    TraceLog(QStringLiteral("DiagnosticMode: IdSSLIOHandlerStatusInfoEx=") + WithoutLineBreaks(state)
             + QStringLiteral(", AsslSocket.version=") + TlsVersionName(version));
}

QString TMyEmailClass::TlsVersionName(int version)
{
    switch (version) {
    // These are the protocol's wire versions in decimal: 769 is 0x0301, 771 is 0x0303. TLS 1.3,
    // 772, takes the default branch and shows as "772".
    case 769:
        return QStringLiteral("TLS1_VERSION");
    case 770:
        return QStringLiteral("TLS1_1_VERSION");
    case 771:
        return QStringLiteral("TLS1_2_VERSION");
    default:
        return QString::number(version);
    }
}
