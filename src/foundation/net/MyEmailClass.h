#pragma once
// The trace side of a mail transfer: what the SMTP client, the TLS layer
// and the message report while a message is sent, as diagnostic trace lines.
#include <QChar>
#include <QString>

class TMyEmailClass {
public:
    // The header encoding and character set of the message headers.
    static void IdMessageInitializeISO(QChar &headerEncoding, QString &charSet);
    // "DiagnosticMode: IdSMTPStatus=" + the status text on one line.
    void IdSMTPStatus(const QString &statusText) const;
    // "DiagnosticMode: IdSSLIOHandlerStatusInfoEx=" + the state text +
    // ", AsslSocket.version=" + TlsVersionName(version).
    void IdSSLIOHandlerStatusInfoEx(const QString &state, int version) const;
    // "TLS1_VERSION" for 769, "TLS1_1_VERSION" for 770, "TLS1_2_VERSION" for
    // 771, any other number in decimal.
    static QString TlsVersionName(int version);
};

// The text with its CR and LF removed.
QString WithoutLineBreaks(const QString &text);
