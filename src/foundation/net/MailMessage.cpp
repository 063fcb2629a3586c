/*
 * Builds a complete MIME mail in memory: a head, a quoted-printable text part and one base64 part
 * for each attachment. BuildMailMessage drives the encoders here, which turn header texts, the
 * body and files into short ASCII lines. Addresses go into the head as they are given, so they
 * must pass CheckHeaderAddress beforehand.
 */
#include "foundation/net/MailMessage.h"
#include "platform/DriveTable.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QUrl>

QStringList SplitMailRecipients(const QString &recipients)
{
    QString text = recipients;
    text.remove(QLatin1Char(' '));
    text = text.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char(';'));
    QStringList out;
    for (const QString &piece : text.split(QLatin1Char(';')))
        if (!piece.trimmed().isEmpty())
            out << piece.trimmed();
    return out;
}

// Returns what is wrong with the address, or an empty text when nothing is. A line break would
// start a new header line, and an angle bracket would upset the "<address>" form of the From line.
QString CheckHeaderAddress(const QString &address)
{
    for (QChar c : address)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('<') || c == QLatin1Char('>')
            || c.unicode() < 32)
            return QStringLiteral("a line break, control character or angle bracket");
    return {};
}

namespace {

QString oneLine(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
    return out;
}

// Text holding "=?" has to be encoded although it is ASCII, because a mail reader would take it
// for an encoded word. The length bound keeps plain header lines short.
bool isPlainHeaderText(const QString &text)
{
    if (text.size() > 60 || text.contains(QLatin1String("=?")))
        return false;
    for (QChar c : text)
        if (c.unicode() >= 127)
            return false;
    return true;
}

// The underscore stands for a blank, so a real one is written "=5F". An "é" in UTF-8 becomes
// "=C3=A9".
QByteArray qEncodeWord(const QByteArray &bytes)
{
    QByteArray out;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == ' ')
            out += '_';
        else if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'))
            out += char(b);
        else
            out += '=' + QByteArray::number(b, 16).toUpper().rightJustified(2, '0');
    }
    return out;
}

// A display name or file name as a quoted header parameter, on one line.
QByteArray quoted(const QString &text)
{
    QByteArray out = oneLine(text).toUtf8();
    out.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + out + '"';
}

// 76 characters is the longest base64 line MIME allows; one line holds 57 bytes. Empty data gives
// no line at all.
QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

// A file name parameter: plain when ASCII, else RFC 2231 (UTF-8, percent-encoded).
QByteArray fileNameParameter(const QByteArray &name, const QString &fileName)
{
    if (isPlainHeaderText(fileName))
        return name + '=' + quoted(fileName);
    return name + "*=UTF-8''" + QUrl::toPercentEncoding(oneLine(fileName));
}

} // namespace

QByteArray EncodeHeaderText(const QString &text, QChar encoding, const QString &charSet)
{
    const QString line = oneLine(text);
    if (isPlainHeaderText(line))
        return line.toUtf8();
    // Encoded words of at most 75 characters, never splitting a character.
    const QByteArray prefix = "=?" + charSet.toLatin1() + '?' + QByteArray(1, char(encoding.toUpper().unicode())) + '?';
    const bool base64 = encoding.toUpper() == QLatin1Char('B');
    // The room left after the prefix and the closing "?=". With "=?UTF-8?B?", 10 characters, it is
    // 63; base64 grows in steps of 4, so a word holds up to 60 characters or 45 bytes.
    const int room = 75 - int(prefix.size()) - 2;
    QList<QByteArray> words;
    QByteArray chunk;
    auto encoded = [&](const QByteArray &bytes) { return base64 ? bytes.toBase64() : qEncodeWord(bytes); };
    for (int i = 0; i < line.size(); ++i) {
        // Both halves of a surrogate pair are taken together, since one half alone has no valid
        // UTF-8 form.
        int len = (line.at(i).isHighSurrogate() && i + 1 < line.size()) ? 2 : 1;
        const QByteArray piece = line.mid(i, len).toUtf8();
        // Measures the encoded length with the next character added and closes the word before it
        // would grow too long. The test for an empty chunk prevents empty words.
        if (!chunk.isEmpty() && encoded(chunk + piece).size() > room) {
            words << prefix + encoded(chunk) + "?=";
            chunk.clear();
        }
        chunk += piece;
        i += len - 1;
    }
    if (!chunk.isEmpty())
        words << prefix + encoded(chunk) + "?=";
    // A line break followed by a blank continues the header. Readers drop the gap between encoded
    // words, so the text joins up again.
    return words.join("\r\n ");
}

QByteArray EncodeQuotedPrintable(const QByteArray &text)
{
    QByteArray out;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArray line = lines[n];
        // Lines ending in LF or CRLF are both accepted, and CRLF is written for either.
        if (line.endsWith('\r'))
            line.chop(1);
        int column = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const auto b = static_cast<unsigned char>(line[i]);
            // A blank or tab at the end of a line is written as "=20" or "=09", because mail
            // servers may strip it there.
            const bool last = i + 1 == line.size();
            QByteArray token;
            if ((b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !last))
                token = QByteArray(1, char(b));
            else
                token = '=' + QByteArray::number(b, 16).toUpper().rightJustified(2, '0');
            // Leaves room for the "=" of a soft break, which makes 76 characters at most. At
            // column 73 a token such as "=C3" would reach 76, so it moves whole to the next line.
            if (column + token.size() > 75) {
                out += "=\r\n";
                column = 0;
            }
            out += token;
            column += int(token.size());
        }
        if (n + 1 < lines.size())
            out += "\r\n";
    }
    return out;
}

// `out` is assigned only at the very end; when an attachment cannot be opened it keeps its old
// content and `error` names the path.
bool BuildMailMessage(const TMailMessage &message, QByteArray &out, QString &error)
{
    error.clear();
    // The sequence "=_" cannot occur in quoted-printable or base64 text, so no encoded body can
    // contain the boundary.
    const QByteArray boundary = "=_part_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    QByteArray from = message.FromAddress.toUtf8();
    if (!message.FromName.isEmpty()) {
        const QByteArray name = EncodeHeaderText(message.FromName, message.HeaderEncoding, message.CharSet);
        // An encoded word must stay outside quotes, or readers would show it undecoded; a plain
        // name is quoted so that commas in it do not split the address.
        from = (name.startsWith("=?") ? name : quoted(message.FromName)) + " <" + from + '>';
    }
    QByteArray head;
    head += "From: " + from + "\r\n";
    head += "To: " + message.Recipients.join(QStringLiteral(", ")).toUtf8() + "\r\n";
    head += "Subject: " + EncodeHeaderText(message.Subject, message.HeaderEncoding, message.CharSet) + "\r\n";
    // The C locale gives the English day and month names that mail dates require, whatever the
    // user's language.
    head += "Date: " + QLocale::c().toString(message.Date, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")).toLatin1();
    // In minutes, with the sign written separately: -12600 s is -210 minutes, which gives "-0330".
    const int offset = message.Date.offsetFromUtc() / 60;
    head += (offset < 0 ? '-' : '+') + QByteArray::number(qAbs(offset) / 60).rightJustified(2, '0')
            + QByteArray::number(qAbs(offset) % 60).rightJustified(2, '0') + "\r\n";
    head += "MIME-Version: 1.0\r\n";
    head += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    head += "This is a multi-part message in MIME format.\r\n\r\n";

    QString body = message.Body;
    // Brings all three kinds of line break to one form first, so that a CRLF does not count as two
    // breaks.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QByteArray parts = "--" + boundary + "\r\n";
    parts += "Content-Type: text/plain; charset=\"" + message.CharSet.toLatin1() + "\"\r\n";
    parts += "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    parts += EncodeQuotedPrintable(body.replace(QLatin1Char('\n'), QLatin1String("\r\n")).toUtf8()) + "\r\n";

    for (const QString &path : message.Attachments) {
        QFile file(platform::ToHostPath(path));
        if (!file.open(QIODevice::ReadOnly)) {
            error = path + QStringLiteral(": ") + file.errorString();
            return false;
        }
        const QString name = QFileInfo(file.fileName()).fileName();
        parts += "--" + boundary + "\r\n";
        parts += "Content-Type: application/octet-stream; " + fileNameParameter("name", name) + "\r\n";
        parts += "Content-Transfer-Encoding: base64\r\n";
        parts += "Content-Disposition: attachment; " + fileNameParameter("filename", name) + "\r\n\r\n";
        parts += base64Lines(file.readAll());
    }
    out = head + parts + "--" + boundary + "--\r\n";
    return true;
}
