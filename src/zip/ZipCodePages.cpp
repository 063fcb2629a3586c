/*
 * Turns stored entry names into text and typed passwords into candidate byte strings by way of an
 * OEM and an ANSI code page. The pages of an object stay as constructed; a changed setting puts a
 * new object into g_current under g_lock, so the conversions themselves take no lock.
 */
#include "zip/ZipCodePages.h"
#include "foundation/text/StrUtils.h"

#include <QMutex>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

QMutex g_lock;
TZipCodePages *g_current = nullptr;

// Decodes or encodes; false when the page does not know a byte or a character.
bool decodeIn(const QString &page, const QByteArray &bytes, QString &out)
{
    QStringDecoder d(page.toLatin1().constData());
    if (!d.isValid())
        return false;
    // The output is written even when the conversion reports an error, so it counts only after a
    // true result.
    out = d.decode(bytes);
    return !d.hasError();
}

bool encodeIn(const QString &page, const QString &text, QByteArray &out)
{
    QStringEncoder e(page.toLatin1().constData());
    if (!e.isValid())
        return false;
    out = e.encode(text);
    return !e.hasError();
}

} // namespace

TZipCodePages::TZipCodePages(const QString &oemPage, const QString &ansiPage) : oem_(oemPage), ansi_(ansiPage) {}

const TZipCodePages &TZipCodePages::Current()
{
    QMutexLocker lock(&g_lock);
    if (!g_current)
        g_current = new TZipCodePages(QStringLiteral("CP866"), QStringLiteral("CP1251"));
    return *g_current;
}

void TZipCodePages::SetCurrent(const QString &oemPage, const QString &ansiPage)
{
    QMutexLocker lock(&g_lock);
    if (g_current && g_current->oem_ == oemPage && g_current->ansi_ == ansiPage)
        return;
    // the old object stays alive: references handed out before remain valid
    g_current = new TZipCodePages(oemPage, ansiPage);
}

QString TZipCodePages::DecodeOemName(const QByteArray &bytes) const
{
    if (IsAsciiBytes(bytes))
        return QString::fromLatin1(bytes);
    QString oemText, ansiText;
    QByteArray ansiBytes, backToOem;
    // In CP866 with CP1251, byte 0x80 becomes 0xC0 and returns as 0x80, so the name is accepted.
    // Byte 0xC4 is a line-drawing character that CP1251 lacks, so that name falls through to
    // UTF-8.
    if (decodeIn(oem_, bytes, oemText) && encodeIn(ansi_, oemText, ansiBytes) && decodeIn(ansi_, ansiBytes, ansiText)
        && encodeIn(oem_, ansiText, backToOem) && backToOem.compare(bytes, Qt::CaseInsensitive) == 0)
        return ansiText;
    return QString::fromUtf8(bytes);
}

QList<QByteArray> TZipCodePages::PasswordForms(const QString &password) const
{
    QList<QByteArray> forms;
    QByteArray ansi;
    if (encodeIn(ansi_, password, ansi))
        forms.append(ansi);
    const QByteArray utf8 = password.toUtf8();
    // With CP1251 a plain ASCII password has the same bytes both ways and is tried once.
    if (!forms.contains(utf8))
        forms.append(utf8);
    return forms;
}
