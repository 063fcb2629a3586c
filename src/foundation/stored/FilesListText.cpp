#include "foundation/stored/FilesListText.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/LockedFiles.h"
#include "foundation/files/TextFiles.h"
#include "foundation/stored/NamePool.h"
#include "foundation/stored/PrefaultThread.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/QKError.h"
#include "foundation/text/SizeText.h"
#include "platform/DriveTable.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <new>
#include <unistd.h>

namespace {

// Fresh memory costs a page fault a page: the buffer stays small.
constexpr size_t kFilesListReadPiece = 256 * 1024;

// A value line that does not read as the value asked for.
struct FilesListValueError {
    QString message;
};

QString fromUtf8(QByteArrayView v) { return QString::fromUtf8(v.data(), v.size()); }

QByteArrayView trimmedAscii(QByteArrayView v)
{
    while (!v.isEmpty() && (v.front() == ' ' || v.front() == '\t'))
        v = v.sliced(1);
    while (!v.isEmpty() && (v.back() == ' ' || v.back() == '\t'))
        v.chop(1);
    return v;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits from p on, up to 18 of them, as a number; p left at the first
// other byte. false when there are none or more.
bool shortDigits(const char *&p, const char *end, quint64 &value, int &digits)
{
    const char *from = p;
    quint64 v = 0;
    while (p < end && isDigit(*p) && p - from < 18)
        v = v * 10 + quint64(*p++ - '0');
    digits = int(p - from);
    value = v;
    return digits > 0 && (p == end || !isDigit(*p));
}

// The common forms, "123" and "-45", read without a library call; false
// for any other, which the full rules below then read.
bool plainWhole(QByteArrayView line, qint64 &value)
{
    const char *p = line.data(), *end = p + line.size();
    const bool negative = p < end && *p == '-';
    p += negative;
    quint64 v;
    int digits;
    if (!shortDigits(p, end, v, digits) || p != end)
        return false;
    value = negative ? -qint64(v) : qint64(v);
    return true;
}

// The full rules: spaces and tabs around, a sign.
Q_NEVER_INLINE qint64 parseAnyWhole(QByteArrayView line, qint64 min, qint64 max)
{
    const QByteArrayView v = trimmedAscii(line);
    const char *b = v.data(), *e = v.data() + v.size();
    if (b != e && *b == '+')
        ++b;
    qint64 value = 0;
    const auto r = std::from_chars(b, e, value);
    if (v.isEmpty() || r.ec != std::errc() || r.ptr != e || value < min || value > max)
        throw FilesListValueError{QStringLiteral("'%1' is not a valid integer value").arg(fromUtf8(line))};
    return value;
}

Q_ALWAYS_INLINE qint64 parseWhole(QByteArrayView line, qint64 min, qint64 max)
{
    qint64 plain;
    return plainWhole(line, plain) && plain >= min && plain <= max ? plain : parseAnyWhole(line, min, max);
}

// A day count of up to 15 digits, with a separator and digits after it or
// without: read as digits / 10^(digits after the separator), which is
// exact as both are exact doubles, the same value as the full rules give.
// false for any other form.
bool plainDate(QByteArrayView line, double &value)
{
    static constexpr quint64 kTens[] = {1,           10,           100,           1000,           10000,          100000,
                                        1000000,     10000000,     100000000,     1000000000,     10000000000,    100000000000,
                                        1000000000000, 10000000000000, 100000000000000, 1000000000000000};
    const char *p = line.data(), *end = p + line.size();
    const bool negative = p < end && *p == '-';
    p += negative;
    quint64 whole, fraction = 0;
    int wholeDigits, fractionDigits = 0;
    if (!shortDigits(p, end, whole, wholeDigits))
        return false;
    if (p != end) {
        ++p; // the separator, any non-digit
        if (!shortDigits(p, end, fraction, fractionDigits) || p != end)
            return false;
    }
    if (wholeDigits + fractionDigits > 15)
        return false;
    const quint64 ten = kTens[fractionDigits];
    const double v = double(whole * ten + fraction) / double(ten);
    value = negative ? -v : v;
    return true;
}

// A day count: digits, then any single non-digit as the decimal separator
// and more digits.
Q_NEVER_INLINE double parseAnyDate(QByteArrayView line)
{
    const QByteArrayView v = trimmedAscii(line);
    char text[64];
    bool ok = !v.isEmpty() && v.size() < qsizetype(sizeof text);
    qsizetype n = 0;
    bool separator = false, digits = false;
    for (qsizetype i = 0; ok && i < v.size(); ++i) {
        const char c = v[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            text[n++] = c;
        } else if (i == 0 && (c == '-' || c == '+')) {
            if (c == '-')
                text[n++] = c;
        } else if (!separator && digits) {
            separator = true;
            text[n++] = '.';
        } else {
            ok = false;
        }
    }
    double value = 0;
    if (ok && digits) {
        const auto r = std::from_chars(text, text + n, value);
        ok = r.ec == std::errc() && r.ptr == text + n;
    } else {
        ok = false;
    }
    if (!ok)
        throw FilesListValueError{QStringLiteral("'%1' is not a valid floating point value").arg(fromUtf8(line))};
    return value;
}

Q_ALWAYS_INLINE double parseDate(QByteArrayView line)
{
    double plain;
    return plainDate(line, plain) ? plain : parseAnyDate(line);
}

// Whether the line is that one character (compared inline: most lines are).
bool isOneChar(QByteArrayView line, char c) { return line.size() == 1 && line.front() == c; }

bool parseBool(QByteArrayView line) { return isOneChar(line, '1'); }

QString parseOptionalText(QByteArrayView line) { return isOneChar(line, '-') ? QString() : fromUtf8(line); }

// The value lines of one element.
class ElementLines {
public:
    // Most value lines a kind has.
    static constexpr int kMostValues = 12;

    ElementLines(TFilesListTextReader &reader, qint64 index, TNamePool &names)
        : reader_(reader), index_(index), names_(names)
    {
    }

    // Takes the next n lines at once when the reader holds them; the rest
    // are read one by one.
    void expect(int n) { buffered_ = reader_.ReadBufferedLines(lines_.at, n) ? n : 0; }
    QByteArrayView next() { return taken_ < buffered_ ? lines_.at[taken_++] : readOne(); }
    QString text() { return fromUtf8(next()); }
    QString name() { return names_.Take(next()); }
    QString optionalText() { return parseOptionalText(next()); }
    bool flag() { return parseBool(next()); }
    qint64 whole(qint64 min, qint64 max) { return parseWhole(next(), min, max); }
    double date() { return parseDate(next()); }
    int attr() { return int(quint32(parseWhole(next(), INT32_MIN, UINT32_MAX))); }
    qint64 parent(qint64 count)
    {
        const qint64 parent = whole(INT64_MIN, INT64_MAX);
        if (parent < -1 || parent >= count || parent == index_)
            throw FilesListValueError{
                QStringLiteral("element %1 has the parent index %2 (the text holds %3 elements)").arg(index_).arg(parent).arg(count)};
        return parent;
    }

private:
    Q_NEVER_INLINE QByteArrayView readOne()
    {
        QByteArrayView line;
        if (!reader_.ReadLine(line))
            throw FilesListValueError{QStringLiteral("the text ends inside element %1").arg(index_)};
        return line;
    }

    TFilesListTextReader &reader_;
    qint64 index_;
    TNamePool &names_;
    // left unset (an element is read some million times): only lines
    // taken into it are read
    union Lines {
        Lines() {}
        QByteArrayView at[kMostValues];
    } lines_;
    int buffered_ = 0;
    int taken_ = 0;
};

// The values an object has in kinds 1 and 3, from Size to FailedReason.
void readObjectValues(ElementLines &in, TSourceFile &e)
{
    e.Size = in.whole(INT64_MIN, INT64_MAX);
    e.ModifDate = in.date();
    e.CreationDate = in.date();
    e.Attr = in.attr();
    e.Permissions = in.optionalText();
    e.NeedAction = qint8(in.whole(-128, 127));
    e.ResultAction = quint8(in.whole(0, 255));
    e.FailedReason = in.optionalText();
}

// Reads the kind line (unless it was read with the separator) and the
// kind's values into e (which holds the defaults).
void readElement(TFilesListTextReader &reader, qint64 index, qint64 count, TSourceFile &e, TNamePool &names,
                 const QByteArrayView *kindRead)
{
    ElementLines in(reader, index, names);
    const QByteArrayView kind = kindRead ? *kindRead : in.next();
    if (isOneChar(kind, '1')) {
        in.expect(12);
        e.Parent_ix = -1;
        e.IsFile = in.flag();
        e.IsEndNode = in.flag();
        e.SourcePath = in.text();
        e.DestPath = in.text();
        readObjectValues(in, e);
        if (!e.IsEndNode) {
            e.ModifDate = 0;
            e.CreationDate = 0;
            e.NeedAction = 0;
        }
    } else if (isOneChar(kind, '2')) {
        in.expect(4);
        e.Parent_ix = in.parent(count);
        e.SourcePath = in.name();
        e.Attr = in.attr();
        e.Permissions = in.optionalText();
    } else if (isOneChar(kind, '3')) {
        in.expect(11);
        e.IsEndNode = true;
        e.Parent_ix = in.parent(count);
        e.IsFile = in.flag();
        e.SourcePath = in.name();
        readObjectValues(in, e);
        if (!e.IsFile)
            e.Size = 0;
    }
}

QString lockedByText(const QString &fileName)
{
    const QString holder = GetLockedFileProcess(fileName);
    return holder.isEmpty() ? QString()
                            : QStringLiteral(" The file \"") + fileName + QStringLiteral("\" was locked by ") + holder;
}

} // namespace

qsizetype TFileDescriptorSource::Read(char *buf, qsizetype room)
{
    for (;;) {
        const ssize_t n = ::read(fd_, buf, size_t(room));
        if (n >= 0)
            return qsizetype(n);
        if (errno != EINTR)
            throw QKError(QStringLiteral("read: ") + QString::fromLocal8Bit(std::strerror(errno)));
    }
}

void TFileDescriptorSource::Rewind()
{
    if (::lseek(fd_, 0, SEEK_SET) < 0)
        throw QKError(QStringLiteral("seek: ") + QString::fromLocal8Bit(std::strerror(errno)));
}

TFilesListTextReader::TFilesListTextReader(TFilesListTextSource &source)
    : source_(source), buf_(new char[kFilesListReadPiece + kLookPast]), size_(kFilesListReadPiece)
{
}

bool TFilesListTextReader::fill()
{
    if (atFileEnd_)
        return false;
    if (pos_ > 0) {
        discarded_ += qint64(pos_);
        std::memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    if (end_ == size_) { // a line longer than the piece
        std::unique_ptr<char[]> larger(new char[size_ * 2 + kLookPast]);
        std::memcpy(larger.get(), buf_.get(), end_);
        buf_ = std::move(larger);
        size_ *= 2;
    }
    for (;;) {
        const qsizetype n = source_.Read(buf_.get() + end_, qsizetype(size_ - end_));
        if (n == 0) {
            atFileEnd_ = true;
            return false;
        }
        end_ += size_t(n);
        if (atStart_) {
            if (end_ < 3)
                continue; // a byte-order mark may still come whole
            atStart_ = false;
            if (std::memcmp(buf_.get(), "\xEF\xBB\xBF", 3) == 0)
                pos_ = bom_ = 3;
        }
        return true;
    }
}

bool TFilesListTextReader::readLineAcrossFill(QByteArrayView &line)
{
    for (;;) {
        const size_t scanned = end_ - pos_; // bytes known to hold no LF
        if (!fill()) {
            if (pos_ >= end_) {
                line = QByteArrayView();
                return false;
            }
            takeLine(buf_.get() + pos_, buf_.get() + end_, line); // the last line has no LF
            return true;
        }
        const char *start = buf_.get() + pos_; // fill moved the bytes to the front
        const char *from = start + std::min(scanned, end_ - pos_);
        if (const char *nl = findLineEnd(from, buf_.get() + end_)) {
            takeLine(start, nl, line);
            return true;
        }
    }
}

bool TFilesListTextReader::Eof()
{
    while (pos_ >= end_)
        if (!fill())
            return true;
    return false;
}

void TFilesListTextReader::Rewind()
{
    if (discarded_ == 0 && !atStart_) { // the start is still in the buffer: read it again from there
        pos_ = bom_;
        return;
    }
    source_.Rewind();
    discarded_ = 0;
    bom_ = 0;
    pos_ = end_ = 0;
    atFileEnd_ = false;
    atStart_ = true;
}

void Read_ACL_BLOCK_IfNeeded(TFilesListTextReader &file, QString &block)
{
    block.clear();
    QByteArrayView line;
    if (!file.ReadLine(line) || !line.contains(QByteArrayView("BEGIN ACL"))) {
        file.Rewind();
        return;
    }
    QStringList lines;
    while (file.ReadLine(line) && !line.contains(QByteArrayView("END ACL")))
        lines.append(fromUtf8(line));
    block = lines.join(QStringLiteral("\r\n")).trimmed();
}

void LoadFilesListFromDisk(const QString &fileName, PMassSourceFiles &files, QString &block, bool diagnostic,
                           QString &error)
{
    error.clear();
    block.clear();
    files.clear();
    const qint64 fileSize = QFileInfo(platform::ToHostPath(fileName)).size();
    if (diagnostic)
        TraceLog(QStringLiteral("LoadFilesListFromDisk - begin. FileName=") + fileName + QStringLiteral(", FileSize: ")
                 + FormatSize(2, 0, true, fileSize));
    QElapsedTimer timer;
    timer.start();

    TTextFile file;
    TryAssignFile(fileName, file, error);
    if (error.isEmpty())
        TryOpenFile(file, kTextFileReset, error);
    if (!error.isEmpty()) {
        error += lockedByText(fileName);
        return;
    }

    try {
        TFileDescriptorSource source(file.Handle());
        TFilesListTextReader reader(source);
        ReadFilesListText(reader, fileSize, files, block, error);
    } catch (const std::exception &e) {
        error = QStringLiteral("Load, ") + QString::fromUtf8(e.what());
    }

    QString closeError;
    TryCloseFile(file, closeError);
    if (error.isEmpty())
        error = closeError;
    if (diagnostic && error.isEmpty())
        TraceLog(QStringLiteral("LoadFilesListFromDisk - end, time: ") + QString::number(timer.elapsed())
                 + QStringLiteral(" msec."));
}

void ReadFilesListText(TFilesListTextReader &reader, qint64 textBytesAtMost, PMassSourceFiles &files, QString &block,
                       QString &error, qint64 spareElements)
{
    error.clear();
    block.clear();
    files.clear();
    qint64 index = 0;
    qint64 count = 0;
    try {
        Read_ACL_BLOCK_IfNeeded(reader, block);
        QByteArrayView header;
        if (!reader.ReadLine(header))
            throw FilesListValueError{QStringLiteral("the text has no header line")};
        const QString countText = GetVal(fromUtf8(header), QStringLiteral("TotalCountElem"));
        if (countText.isEmpty())
            throw FilesListValueError{QStringLiteral("the header has no TotalCountElem")};
        count = parseWhole(countText.toUtf8(), 0, INT64_MAX);
        // every element takes at least a separator line and a kind line
        const qint64 canHold = (qMax<qint64>(0, textBytesAtMost - reader.Consumed()) + 1) / 2;
        if (count > canHold)
            throw FilesListValueError{QStringLiteral("TotalCountElem=%1 is more than the text of %2 bytes can hold")
                                          .arg(count)
                                          .arg(textBytesAtMost)};
        try {
            files.reserve(size_t(count + qMax<qint64>(0, spareElements)));
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
            TraceLog(QStringLiteral("<<< SetLength(LoadFilesListFromDisk): TotalCountElem=") + QString::number(count)
                     + QStringLiteral(", ") + error + QStringLiteral(". ") + GetMemoryUsed_st(4));
        }
        TPrefaultThread pages(files.data(), files.capacity() * sizeof(TSourceFile));
        TNamePool names;
        QByteArrayView head[2]; // the separator and the kind line
        auto readSeparator = [&] {
            head[1] = QByteArrayView();
            return reader.ReadBufferedLines(head, 2) || reader.ReadLine(head[0]);
        };
        while (error.isEmpty() && index < count && readSeparator()) {
            try {
                TSourceFile &e = files.emplace_back(); // read in place: the list holds only whole elements
                try {
                    readElement(reader, index, count, e, names, head[1].data() ? &head[1] : nullptr);
                } catch (...) {
                    files.pop_back();
                    throw;
                }
                if (++index % 1024 == 0)
                    pages.Filled(files.size() * sizeof(TSourceFile));
            } catch (const std::bad_alloc &e) {
                error = QString::fromUtf8(e.what());
                TraceLog(QStringLiteral("<<< new(LoadFilesListFromDisk): ix=") + QString::number(index)
                         + QStringLiteral(", ") + error + QStringLiteral(". ") + GetMemoryUsed_st(4));
            }
        }
        if (error.isEmpty() && index < count)
            error = QStringLiteral("Load, the text holds %1 of TotalCountElem=%2 elements").arg(index).arg(count);
    } catch (const FilesListValueError &e) {
        error = QStringLiteral("Load, ") + e.message;
    } catch (const QKError &e) {
        error = QStringLiteral("Load, ") + e.message();
    } catch (const std::exception &e) {
        error = QStringLiteral("Load, ") + QString::fromUtf8(e.what());
    }

    if (!error.isEmpty() && files.capacity() > files.size() * 2)
        files.shrink_to_fit(); // what was sized for a count that did not come
}
