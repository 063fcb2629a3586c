#include "remote/FTPListingText.h"

#include "catalogue/stores/IniFile.h"
#include "foundation/text/StrUtils.h"
#include "foundation/text/TextLines.h"

#include <QStringDecoder>

namespace {

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// Hands on the lines of bytes as (start, length), split as SplitTextLines
// splits a text; a last piece without a line end is a line too. A pattern
// match per line would cost more than the rest of a long listing's reading.
template <typename OnLine>
void splitLines(const char *c, qsizetype n, OnLine &&onLine)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (!isLineEnd(c[i]))
            continue;
        onLine(start, i - start);
        if (c[i] == '\r' && i + 1 < n && c[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        onLine(start, n - start);
}

} // namespace

QStringList DecodeListingLines(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        QStringDecoder ansi(IniAnsiCodePage().toLatin1().constData());
        text = ansi.isValid() ? ansi.decode(bytes) : QString::fromLatin1(bytes);
    }
    return SplitTextLines(text);
}

FTPListingLineReader::FTPListingLineReader(std::function<void(const QString &line)> onLine)
    : onLine_(std::move(onLine))
{
}

void FTPListingLineReader::Read(const char *data, qsizetype size)
{
    if (size <= 0)
        return;
    pieces_.append(QByteArray(data, size));
    size_ += size;
    qsizetype end = size;
    while (end > 0 && !isLineEnd(data[end - 1]))
        --end;
    if (end == 0) {
        partial_.append(data, size);
        return;
    }
    if (partial_.isEmpty()) {
        hand(data, end);
    } else {
        partial_.append(data, end);
        hand(partial_.constData(), partial_.size());
        partial_.clear();
    }
    partial_.append(data + end, size - end);
}

void FTPListingLineReader::Finish()
{
    if (!partial_.isEmpty())
        hand(partial_.constData(), partial_.size());
    partial_.clear();
}

// Hands on the lines of size bytes: they end at a line end, or at the listing's end.
void FTPListingLineReader::hand(const char *data, qsizetype size)
{
    const bool first = !started_;
    started_ = true;
    if (!utf8_)
        return;
    qsizetype from = 0;
    if (afterCR_ && data[0] == '\n')
        ++from;
    afterCR_ = data[size - 1] == '\r';
    if (from == size)
        return;
    data += from;
    size -= from;
    if (IsAsciiBytes(QByteArrayView(data, size))) {
        // The common case: each line straight from its bytes.
        splitLines(data, size, [&](qsizetype start, qsizetype length) {
            onLine_(QString::fromLatin1(data + start, length));
        });
        return;
    }
    // Pieces split at line ends decode as the whole does: CR and LF are never
    // inside a UTF-8 sequence. Only the listing's start may lose a byte order mark.
    QStringDecoder utf8(QStringDecoder::Utf8, first ? QStringDecoder::Flag::Stateless
                                                    : QStringDecoder::Flag::Stateless |
                                                          QStringDecoder::Flag::ConvertInitialBom);
    const QString text = utf8.decode(QByteArrayView(data, size));
    if (utf8.hasError()) {
        utf8_ = false;
        return;
    }
    for (const QString &line : SplitTextLines(text))
        onLine_(line);
}
