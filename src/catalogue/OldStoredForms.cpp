/*
 * Converts between text and its older stored forms: single-byte text in the ANSI code page, a zlib
 * stream of such text, and a block form of several zlib streams behind a header of their lengths.
 * Reading goes from GetBlobText_old through InflateOldText and InflateZlibStream to AnsiToText;
 * PackBlockForm_old takes the opposite way through TextToAnsi and DeflateZlib. Both directions
 * share one character table, built on first use.
 */
#include "catalogue/OldStoredForms.h"
#include "catalogue/IniFile.h"

#include <QHash>
#include <QList>
#include <QStringDecoder>
#include <zlib.h>

namespace {

struct AnsiTable {
    QChar toChar[256];
    QHash<char16_t, char> toByte;
};

const AnsiTable &ansiTable()
{
    static const AnsiTable table = [] {
        AnsiTable t;
        const QByteArray name = IniAnsiCodePage().toLatin1();
        for (int b = 0; b < 256; ++b) {
            QStringDecoder decoder(name.constData(), QStringDecoder::Flag::Stateless);
            const QString s = decoder.isValid() ? decoder(QByteArray(1, char(b))) : QString();
            // Bytes the code page leaves undefined keep their number.
            const QChar c = (s.size() == 1 && s.at(0) != QChar::ReplacementCharacter) ? s.at(0) : QChar(b);
            t.toChar[b] = c;
            // If two bytes decode to the same character, the higher byte wins here, because
            // insert() replaces the earlier entry.
            t.toByte.insert(c.unicode(), char(b));
        }
        return t;
    }();
    return table;
}

const QByteArray kBlockMark = QByteArrayLiteral("compressed;");

} // namespace

// True only when zlib reports the end of the stream, so a truncated stream fails even though its
// first part is already appended to out. A null out just tests the stream.
bool InflateZlibStream(const QByteArray &stream, QByteArray *out)
{
    z_stream zs{};
    if (stream.isEmpty() || inflateInit(&zs) != Z_OK)
        return false;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
    zs.avail_in = uInt(stream.size());
    char buffer[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (out)
            out->append(buffer, qsizetype(sizeof buffer - zs.avail_out));
        if (rc == Z_BUF_ERROR && zs.avail_in == 0)
            break;
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END;
}

QByteArray DeflateZlib(const QByteArray &raw, int level)
{
    // compressBound gives the worst-case size, so one call is enough; compress2 then sets size to
    // the real length.
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(raw.constData()),
                  uLong(raw.size()), level) != Z_OK)
        return {};
    out.resize(qsizetype(size));
    return out;
}

QString AnsiToText(const QByteArray &bytes)
{
    const AnsiTable &t = ansiTable();
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        text[i] = t.toChar[uchar(bytes.at(i))];
    return text;
}

QByteArray TextToAnsi(const QString &text)
{
    const AnsiTable &t = ansiTable();
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes[i] = t.toByte.value(text.at(i).unicode(), '?');
    return bytes;
}

QString InflateOldText(const QByteArray &stream)
{
    QByteArray bytes;
    return InflateZlibStream(stream, &bytes) ? AnsiToText(bytes) : QString();
}

QString GetBlobText_old(const QByteArray &value)
{
    if (!value.startsWith(kBlockMark))
        return AnsiToText(value);
    const qsizetype hash = value.indexOf('#');
    if (hash < 0)
        return {};
    // "compressed;120;95#" splits into the mark, 120 and 95, hence the start at index 1. The first
    // piece lies right behind the '#', the second 120 bytes further on.
    const QList<QByteArray> items = value.left(hash).split(';');
    QString text;
    qsizetype at = hash + 1;
    for (qsizetype i = 1; i < items.size(); ++i) {
        if (items.at(i).isEmpty())
            continue;
        bool ok = false;
        const qsizetype length = items.at(i).toLongLong(&ok);
        // mid() would quietly shorten a piece that runs past the end, so the length is checked
        // first. One bad piece rejects the whole value.
        if (!ok || length < 0 || at + length > value.size())
            return {};
        const QString piece = InflateOldText(value.mid(at, length));
        if (piece.isEmpty())
            return {};
        text += piece;
        at += length;
    }
    return text;
}

QByteArray PackBlockForm_old(const QString &text)
{
    QByteArray header = kBlockMark, pieces;
    QList<QByteArray> lengths;
    for (qsizetype at = 0; at < text.size(); at += kOldBlockPieceChars) {
        const QByteArray piece = DeflateZlib(TextToAnsi(text.mid(at, kOldBlockPieceChars)), Z_DEFAULT_COMPRESSION);
        // Falls back to plain ANSI bytes, the form GetBlobText_old assumes when the mark is
        // absent.
        if (piece.isEmpty())
            return TextToAnsi(text);
        lengths << QByteArray::number(piece.size());
        pieces += piece;
    }
    if (lengths.isEmpty())
        return {};
    return header + lengths.join(';') + '#' + pieces;
}
