#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <functional>

// A compressed text column (see CompressedText.h) read in pieces, noting
// where its deflate blocks begin. A new text that shares a long beginning
// with it is written by keeping the compressed bits of that beginning and
// deflating only the rest: the result is one zlib stream of the new text
// (its compressed bytes may differ from a fresh deflate of it).
class TMarkedStream {
public:
    // Gets the inflated bytes still held (from byte at of the text) each
    // time more came, and sets keepFrom: the text before it will not be kept
    // (WithTail's keep is not below it), so that its bytes can go. False
    // stops the reading.
    using Reader = std::function<bool(QByteArrayView held, qsizetype at, qsizetype &keepFrom)>;

    // Inflates stream; false when it is no complete zlib stream, its check
    // value fails, it holds more than maxBytes of text or reader said false.
    bool Read(const QByteArray &stream, qint64 maxBytes, const Reader &reader);
    // The bytes held at the end of a successful Read and where they begin.
    QByteArrayView Held() const { return held_; }
    qsizetype HeldAt() const { return heldAt_; }
    // One zlib stream of the text's first keep bytes followed by rest
    // (keep not below the reader's last keepFrom, nor past the text);
    // empty when zlib fails.
    QByteArray WithTail(qsizetype keep, QByteArrayView rest) const;
    // The text from its byte keep on is rest (keep as for WithTail): the
    // new text is the one read.
    bool SameTail(qsizetype keep, QByteArrayView rest) const;

private:
    // A block begins at this bit of the stream and this byte of the text;
    // check is the adler32 of the text before it.
    struct Mark {
        qint64 bit;
        qsizetype text;
        quint32 check;
    };
    const Mark *markBefore(qsizetype text) const;
    // Lets go of held bytes that no keep from keepFrom on needs.
    void release(qsizetype keepFrom);

    QByteArray stream_;
    QByteArray held_;
    qsizetype heldAt_ = 0;
    QList<Mark> marks_;
};
