#include "remote/FTPListingText.h"

#include "catalogue/stores/IniFile.h"

#include <QStringDecoder>
#include <cstring>

namespace {

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// Hands on the lines of text; a last piece without a line end is a line too.
// Lines end in CR LF, LF or CR; a pattern match per line would cost more than
// the rest of a long listing's reading.
template <typename OnLine>
void splitLines(const QString &text, OnLine &&onLine)
{
    const QChar *c = text.constData();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (c[i] != QLatin1Char('\r') && c[i] != QLatin1Char('\n'))
            continue;
        onLine(QString(c + start, i - start));
        if (c[i] == QLatin1Char('\r') && i + 1 < n && c[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        onLine(QString(c + start, n - start));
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
    QStringList lines;
    splitLines(text, [&lines](QString &&line) { lines << std::move(line); });
    return lines;
}

FTPListingLineReader::FTPListingLineReader(std::function<void(const QString &line)> onLine)
    : onLine_(std::move(onLine))
{
}

void FTPListingLineReader::Read(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype end = bytes.size();
    while (end > done_ && !isLineEnd(data[end - 1]))
        --end;
    if (end > done_)
        hand(bytes, end);
}

void FTPListingLineReader::Finish(const QByteArray &bytes)
{
    if (bytes.size() > done_)
        hand(bytes, bytes.size());
}

// Hands on the lines of bytes [done_, end): they end at a line end, or at the listing's end.
void FTPListingLineReader::hand(const QByteArray &bytes, qsizetype end)
{
    qsizetype from = std::exchange(done_, end);
    if (!utf8_)
        return;
    if (afterCR_ && bytes[from] == '\n')
        ++from;
    afterCR_ = bytes[end - 1] == '\r';
    if (from == end)
        return;
    // Pieces split at line ends decode as the whole does: CR and LF are never
    // inside a UTF-8 sequence. Only the listing's start may lose a byte order mark.
    QStringDecoder utf8(QStringDecoder::Utf8, from == 0 ? QStringDecoder::Flag::Stateless
                                                        : QStringDecoder::Flag::Stateless |
                                                              QStringDecoder::Flag::ConvertInitialBom);
    const QString text = utf8.decode(QByteArrayView(bytes.constData() + from, end - from));
    if (utf8.hasError()) {
        utf8_ = false;
        return;
    }
    splitLines(text, [this](QString &&line) { onLine_(line); });
}
