#pragma once
#include <QByteArrayView>
#include <QString>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <memory>
#include <vector>

#include "foundation/stored/FilesList.h"

// The files-list text, as the background service writes it (UTF-8, lines
// ending in LF or CR LF):
//   - an optional permission block: a first line containing "BEGIN ACL",
//     one access-list text a line, a line containing "END ACL";
//   - the header, "#"-separated key=value pairs with "TotalCountElem";
//   - the elements in index order, each an ignored separator line, a kind
//     line and the kind's value lines:
//       1 root:   IsFile, IsEndNode, SourcePath, DestPath, Size, ModifDate,
//                 CreationDate, Attr, Permissions, NeedAction, ResultAction,
//                 FailedReason
//       2 folder on a path: Parent_ix, SourcePath, Attr, Permissions
//       3 object below a root: Parent_ix, IsFile, SourcePath, Size,
//                 ModifDate, CreationDate, Attr, Permissions, NeedAction,
//                 ResultAction, FailedReason
//     any other kind: an element with the defaults and no value lines.
// Booleans are "1" or false; dates are day counts with any single
// non-digit as decimal separator; "-" is an empty Permissions or FailedReason.

// Where the reader takes the bytes of a text from.
class TFilesListTextSource {
public:
    virtual ~TFilesListTextSource() = default;
    // Up to room bytes into buf; 0 at the end. Throws QKError on failure.
    virtual qsizetype Read(char *buf, qsizetype room) = 0;
    // Back to the first byte; throws QKError when that fails.
    virtual void Rewind() = 0;
};

// The bytes of an open file descriptor.
class TFileDescriptorSource : public TFilesListTextSource {
public:
    explicit TFileDescriptorSource(int fd) : fd_(fd) {}
    qsizetype Read(char *buf, qsizetype room) override;
    void Rewind() override;

private:
    int fd_;
};

// Lines of a text, read in large pieces. A line is valid until the next call.
class TFilesListTextReader {
public:
    explicit TFilesListTextReader(TFilesListTextSource &source);
    // The next line without its line end; false at the end of the text.
    // Throws QKError when the source cannot be read.
    bool ReadLine(QByteArrayView &line)
    {
        const char *start = buf_.get() + pos_;
        const char *nl = findLineEnd(start, buf_.get() + end_);
        if (!nl)
            return readLineAcrossFill(line);
        takeLine(start, nl, line);
        return true;
    }
    // The next n lines when the buffer holds them whole (most of the time:
    // one look finds many short lines); false, with nothing taken, when not.
    bool ReadBufferedLines(QByteArrayView *lines, int n)
    {
        const char *start = buf_.get() + pos_, *limit = buf_.get() + end_;
        int got = 0;
        for (const char *p = start; p < limit && got < n; p += 16)
            for (unsigned hits = lineEndsIn16(p, limit); hits && got < n; hits &= hits - 1) {
                const char *nl = p + __builtin_ctz(hits);
                lines[got++] = lineBefore(start, nl);
                start = nl + 1;
            }
        if (got < n)
            return false;
        pos_ = size_t(start - buf_.get());
        return true;
    }
    bool Eof();
    // Back to the start of the text; throws QKError when that fails.
    void Rewind();
    // Bytes of the text taken by the lines read so far.
    qint64 Consumed() const { return discarded_ + qint64(pos_); }

private:
    // Bytes after the buffer's end that a 16-byte look may touch (never read as text).
    static constexpr size_t kLookPast = 16;

    // Bit i set when p[i] is an LF, of the 16 bytes from p those before
    // limit. Most lines of a list are a few bytes long: one look finds
    // several, without a call.
    static unsigned lineEndsIn16(const char *p, const char *limit)
    {
        const qsizetype room = limit - p;
#if defined(__SSE2__)
        const unsigned hits = unsigned(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), _mm_set1_epi8('\n'))));
        return room < 16 ? hits & ((1u << room) - 1) : hits;
#else
        unsigned hits = 0;
        for (qsizetype i = 0; i < 16 && i < room; ++i)
            hits |= unsigned(p[i] == '\n') << i;
        return hits;
#endif
    }
    // The first LF from p before limit, or null.
    static const char *findLineEnd(const char *p, const char *limit)
    {
        for (; p < limit; p += 16)
            if (const unsigned hits = lineEndsIn16(p, limit))
                return p + __builtin_ctz(hits);
        return nullptr;
    }
    bool fill();
    bool readLineAcrossFill(QByteArrayView &line);
    // The line from start to end, without a CR before it.
    static QByteArrayView lineBefore(const char *start, const char *end)
    {
        const qsizetype length = end - start;
        return QByteArrayView(start, length > 0 && start[length - 1] == '\r' ? length - 1 : length);
    }
    // The line from start to its end (nl: the LF, or the end of the text).
    void takeLine(const char *start, const char *nl, QByteArrayView &line)
    {
        pos_ += size_t(nl - start) + (nl < buf_.get() + end_ ? 1 : 0);
        line = lineBefore(start, nl);
    }

    TFilesListTextSource &source_;
    std::unique_ptr<char[]> buf_; // not cleared: only what the source wrote is read
    size_t size_ = 0;
    size_t pos_ = 0;
    size_t end_ = 0;
    bool atFileEnd_ = false;
    bool atStart_ = true;
    qint64 discarded_ = 0; // bytes of the text dropped from the buffer's front
    size_t bom_ = 0;       // length of the byte-order mark skipped
};

// Reads the permission block at the start of the text: its lines joined by
// CR LF and trimmed. When the first line does not contain "BEGIN ACL" the
// file is read again from its start and the block is empty. A block
// without an "END ACL" line keeps every line up to the end of the text
// (the loader then reports the missing header).
void Read_ACL_BLOCK_IfNeeded(TFilesListTextReader &file, QString &block);

// Reads a files-list text into files (replaced). Errors come back in error,
// empty on success; the list then holds only the elements read. A text
// that holds fewer elements than its header counts, a count the file
// cannot hold, a parent index outside -1 .. count-1 or equal to the
// element's own index are load errors.
void LoadFilesListFromDisk(const QString &fileName, PMassSourceFiles &files, QString &block, bool diagnostic,
                           QString &error);

// The same from any text: the permission block, the header and the
// elements. textBytesAtMost bounds the size of the text (the file size, or
// what a compressed stream can expand to), against which the header's count
// is checked. Errors are "Load, " + what was wrong. spareElements: room
// kept for that many more elements, which a caller appends afterwards
// without moving the list.
void ReadFilesListText(TFilesListTextReader &reader, qint64 textBytesAtMost, PMassSourceFiles &files, QString &block,
                       QString &error, qint64 spareElements = 0);
