/*
 * Swaps neighbouring characters of Base64 text. A second swap restores the order, so
 * DecryptLightQK swaps first and decodes after, the reverse of EncryptLightQK.
 */
#include "foundation/text/Scramble.h"

QString ParaReverse(const QString &text)
{
    QString out = text;
    // A last character without a partner stays put: "abcde" becomes "badce".
    for (qsizetype i = 0; i + 1 < out.size(); i += 2)
        std::swap(out[i], out[i + 1]);
    return out;
}

QString Base64Encode(const QString &text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

QString Base64Decode(const QString &base64) { return QString::fromUtf8(QByteArray::fromBase64(base64.toLatin1())); }

QString EncryptLightQK(const QString &text) { return text.isEmpty() ? QString() : ParaReverse(Base64Encode(text)); }

QString DecryptLightQK(const QString &scrambled)
{
    return scrambled.isEmpty() ? QString() : Base64Decode(ParaReverse(scrambled));
}

QString GetBase64prepared(const QString &text)
{
    QString s = Base64Encode(text);
    // Dropping characters loses data, so the result cannot be decoded back reliably.
    s.remove(QLatin1Char('='));
    s.remove(QLatin1Char('+'));
    s.remove(QLatin1Char('/'));
    return s;
}
