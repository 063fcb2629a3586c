#pragma once
// The text of an e-mail as it goes to the server: multipart/mixed with a
// UTF-8 quoted-printable text part and base64 attachments; the sender's
// name and the subject as RFC 2047 encoded words when they need it.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

struct TMailMessage {
    QString FromName;
    QString FromAddress;
    QString Subject;
    QStringList Recipients; // addresses, already checked
    QString Body;
    QStringList Attachments; // file paths in the program's form
    QDateTime Date;
    QChar HeaderEncoding = QLatin1Char('B'); // "B" (Base64) or "Q"
    QString CharSet = QStringLiteral("UTF-8");
};

// The recipients text split into addresses: blanks removed, "," and ";"
// both separate, empty pieces dropped.
QStringList SplitMailRecipients(const QString &recipients);
// Empty when the address may stand in a header; else the reason (a line
// break or an angle bracket in it).
QString CheckHeaderAddress(const QString &address);

// A header value as encoded words when it holds non-ASCII characters (or
// is long or looks like an encoded word); line breaks become blanks.
QByteArray EncodeHeaderText(const QString &text, QChar encoding, const QString &charSet);
// Quoted-printable of text whose lines end in CR LF (soft breaks at 76).
QByteArray EncodeQuotedPrintable(const QByteArray &text);

// The whole message; false with `error` set when an attachment cannot be read.
bool BuildMailMessage(const TMailMessage &message, QByteArray &out, QString &error);
