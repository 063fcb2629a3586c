/*
 * Turns text into the stored byte form and back, compressed or plain. Both writers pass through
 * ToCRLFLines and encodeLines; ZlibCompressString then deflates the bytes, while TextToStream
 * keeps them as they are. Both readers end in decodeUtf8, but only StreamToText normalizes the
 * line ends again; ZLibDecompressString returns them as stored. The compressed pair reports
 * failures through its error argument, the plain pair only by a trace line and an empty result.
 */
#include "catalogue/engine/CompressedText.h"
#include "catalogue/engine/ThreadDeflater.h"
#include "foundation/text/TextLines.h"

#include "foundation/diagnostics/InstallSettings.h"
#include "foundation/diagnostics/TraceLog.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <cstring>
#include <zlib.h>

namespace {

constexpr qsizetype kCompressChunk = 1024 * 1024;
constexpr qsizetype kDecompressChunk = 8192;
constexpr qint64 kDefaultMaxTextMB = 256;

// UTF-8 with a byte-order mark; false when the text holds what UTF-8 cannot carry.
bool encodeLines(const QString &lines, QByteArray &out)
{
    QStringEncoder encoder(QStringEncoder::Utf8);
    // requiredSpace is an upper bound, so the buffer is cut back to the real end after encoding.
    // The encoder writes no mark by itself with its default flags, hence the copy in front.
    out.resize(kUtf8Bom.size() + encoder.requiredSpace(lines.size()));
    std::memcpy(out.data(), kUtf8Bom.constData(), size_t(kUtf8Bom.size()));
    char *end = encoder.appendToBuffer(out.data() + kUtf8Bom.size(), lines);
    out.truncate(end - out.constData());
    return !encoder.hasError();
}

// True when every line break is CR LF and the text ends with one.
bool isCRLFLines(const QString &text)
{
    const QChar *c = text.constData();
    const qsizetype n = text.size();
    if (n < 2 || c[n - 2] != QLatin1Char('\r') || c[n - 1] != QLatin1Char('\n'))
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        if (c[i] == QLatin1Char('\r')) {
            if (i + 1 >= n || c[i + 1] != QLatin1Char('\n'))
                return false;
            // Steps over the LF of the pair, which the next pass would otherwise take for a lone
            // one.
            ++i;
        } else if (c[i] == QLatin1Char('\n')) {
            return false;
        }
    }
    return true;
}

bool decodeUtf8(const QByteArray &bytes, QString &text)
{
    // Stateless makes a sequence cut off at the end of the bytes an error; a stateful decoder
    // would hold it back and wait for more.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QByteArrayView data = bytes.startsWith(kUtf8Bom) ? QByteArrayView(bytes).sliced(3) : QByteArrayView(bytes);
    // The assignment runs the conversion, so hasError means something only after it. On failure
    // text holds replacement characters, and the callers discard it.
    text = decoder(data);
    return !decoder.hasError();
}

const QString kNoMapping = QStringLiteral("No mapping for the Unicode character exists in the target multi-byte code page");

QString zlibMessage(const z_stream &zs, int rc)
{
    // zlib does not set msg for every failure; the text for the return code stands in then.
    return zs.msg ? QString::fromLatin1(zs.msg) : QString::fromLatin1(zError(rc));
}

} // namespace

QString ToCRLFLines(const QString &text)
{
    if (text.isEmpty() || isCRLFLines(text))
        return text; // shared, not copied: stored texts usually have their line ends already
    QString out;
    out.reserve(text.size() + text.size() / 32 + 2);
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // Each pass copies one line without its break and adds CR LF: "a\n\nb" becomes "a", an
        // empty line and "b", each ended. A break at the very end adds no further empty line,
        // because i has then reached n.
        qsizetype j = i;
        while (j < n && text[j] != QLatin1Char('\r') && text[j] != QLatin1Char('\n'))
            ++j;
        out.append(QStringView(text).mid(i, j - i));
        out.append(QLatin1String("\r\n"));
        // CR LF counts as one break, but LF CR as two.
        if (j < n && text[j] == QLatin1Char('\r') && j + 1 < n && text[j + 1] == QLatin1Char('\n'))
            ++j;
        i = j + 1;
    }
    return out;
}

void ZlibCompressString(const QString &text, QByteArray &stream, QString &error)
{
    error.clear();
    stream.clear();
    QByteArray input;
    if (!encodeLines(ToCRLFLines(text), input)) {
        error = QStringLiteral("ZlibCompressString(1): ") + kNoMapping;
        return;
    }
    int rc = Z_OK;
    // The stream is only borrowed by reference, so no path here calls deflateEnd on it.
    z_stream &zs = ThreadDeflater(MAX_WBITS, rc);
    if (rc != Z_OK) {
        error = QStringLiteral("ZlibCompressString(2): ") + zlibMessage(zs, rc);
        return;
    }
    stream.reserve(input.size() / 3 + 64);
    char out[16384];
    for (qsizetype pos = 0;;) {
        const qsizetype chunk = std::min(kCompressChunk, input.size() - pos);
        zs.next_in = reinterpret_cast<Bytef *>(input.data() + pos);
        zs.avail_in = uInt(chunk);
        pos += chunk;
        // Only the last chunk finishes the stream: 2.5 MiB go in as 1, 1 and 0.5 MiB, the last
        // with Z_FINISH. Exactly 1 MiB finishes in its first pass.
        const int flush = pos >= input.size() ? Z_FINISH : Z_NO_FLUSH;
        do {
            zs.next_out = reinterpret_cast<Bytef *>(out);
            zs.avail_out = sizeof out;
            rc = deflate(&zs, flush);
            // Z_BUF_ERROR is no failure here: it comes when the previous call exactly filled the
            // buffer and nothing was left to write.
            if (rc == Z_STREAM_ERROR) {
                error = QStringLiteral("ZlibCompressString(2): ") + zlibMessage(zs, rc);
                stream.clear();
                return;
            }
            stream.append(out, qsizetype(sizeof out - zs.avail_out));
        } while (zs.avail_out == 0);
        if (flush == Z_FINISH)
            break;
    }
}

qint64 MaxDecompressedTextBytes()
{
    bool ok = false;
    const qint64 mb = InstallSetting(QStringLiteral("MaxTextColumnMB"), QString()).toLongLong(&ok);
    // A setting that is missing, not a number, zero or negative falls back to the default.
    return (ok && mb > 0 ? mb : kDefaultMaxTextMB) * 1024 * 1024;
}

void ZLibDecompressString(const QByteArray &stream, QString &text, QString &error, qint64 maxBytes)
{
    error.clear();
    text.clear();
    // Zeroed fields give zlib its default allocators and an empty input, which the first pass then
    // fills.
    z_stream zs{};
    int rc = inflateInit(&zs);
    QByteArray result;
    // The guess of four times the input is capped, so the limit also holds for this reservation.
    result.reserve(std::min<qint64>(stream.size() * 4, maxBytes));
    char out[kDecompressChunk];
    qsizetype pos = 0;
    bool needInput = true;
    while (rc == Z_OK) {
        if (zs.avail_in == 0 && needInput) {
            // Leaves rc at Z_OK, which is how the code after the loop tells a truncated or empty
            // stream from a zlib error.
            if (pos >= stream.size())
                break; // the stream ends before the data does
            const qsizetype chunk = std::min(kDecompressChunk, stream.size() - pos);
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData() + pos));
            zs.avail_in = uInt(chunk);
            pos += chunk;
        }
        zs.next_out = reinterpret_cast<Bytef *>(out);
        zs.avail_out = sizeof out;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_OK || rc == Z_STREAM_END) {
            const qsizetype produced = qsizetype(sizeof out - zs.avail_out);
            // Checked before appending, so result never outgrows the limit. It counts UTF-8 bytes
            // with the byte-order mark, not characters: with a limit of 10,000, a second full
            // buffer would make 16,384 and stops the work.
            if (result.size() + produced > maxBytes) {
                inflateEnd(&zs);
                error = QStringLiteral("ZlibDecompressString(3): the text is longer than %1 bytes").arg(maxBytes);
                return;
            }
            result.append(out, produced);
        }
        else if (rc == Z_BUF_ERROR && zs.avail_in == 0)
            rc = Z_OK; // no progress without more input
        // A full output buffer may leave output inside zlib: call again first.
        needInput = zs.avail_out != 0;
    }
    // Z_STREAM_END is the only good ending; input after it is ignored.
    if (rc != Z_STREAM_END) {
        const QString message = rc == Z_OK ? QStringLiteral("unexpected end of data") : zlibMessage(zs, rc);
        inflateEnd(&zs);
        error = QStringLiteral("ZlibDecompressString(1): ") + message;
        return;
    }
    inflateEnd(&zs);
    if (!decodeUtf8(result, text)) {
        text.clear();
        error = QStringLiteral("ZlibDecompressString(2): ") + kNoMapping;
    }
}

void TextToStream(const QString &text, QByteArray &stream)
{
    stream.clear();
    if (text.isEmpty())
        return;
    if (!encodeLines(ToCRLFLines(text), stream)) {
        stream.clear();
        TraceLog(QStringLiteral("<<< TextToStream: Unable to save TStringList to TMemoryStream. ") + kNoMapping);
    }
}

QString StreamToText(const QByteArray &stream)
{
    QString text;
    if (!decodeUtf8(stream, text)) {
        TraceLog(QStringLiteral("<<< StreamToText: Unable to load TMemoryStream to TStringList. ") + kNoMapping);
        return {};
    }
    return ToCRLFLines(text);
}
