/*
 * Moves bytes between callers and a file descriptor or a memory array, with a buffering layer that
 * can sit on any stream. The buffering layer keeps the caller's position as start_ + pos_. The
 * underlying stream stands at start_ + len_ while reading and at start_ while writing, so moving
 * it from outside puts the two out of step. Going from writing to reading flushes first; going
 * from reading to writing seeks back over the data read ahead. The file variant on top adds
 * resizing and an optional sync to disk on close.
 */
#include "zip/ZipStreams.h"
#include "zip/ZipErrors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// Finds the size by seeking to the end and back, so the stream must be seekable.
qint64 TStream::GetSize()
{
    const qint64 here = Position();
    const qint64 size = Seek(0, soEnd);
    Seek(here, soBeginning);
    return size;
}

void TStream::SetSize(qint64)
{
    throw EFileStreamError(QStringLiteral("Stream size cannot be changed"));
}

// ---------------------------------------------------------------- THandleStream

THandleStream::~THandleStream()
{
    if (fd_ >= 0)
        ::close(fd_);
}

namespace {

// Repeats a read or write step until count bytes moved, the end, or an error.
template <typename Step>
qint64 transferAll(qint64 count, Step step)
{
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = step(done);
        // A signal that arrives before any byte moved is no failure, so the step is repeated.
        if (n < 0 && errno == EINTR)
            continue;
        // An error shows only as a short count: 60 of 100 bytes moved and then a failure returns
        // 60, not -1.
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

} // namespace

qint64 THandleStream::Read(void *buffer, qint64 count)
{
    char *out = static_cast<char *>(buffer);
    return transferAll(count, [&](qint64 done) { return ::read(fd_, out + done, size_t(count - done)); });
}

qint64 THandleStream::Write(const void *buffer, qint64 count)
{
    const char *in = static_cast<const char *>(buffer);
    return transferAll(count, [&](qint64 done) { return ::write(fd_, in + done, size_t(count - done)); });
}

qint64 THandleStream::Seek(qint64 offset, int origin)
{
    const int whence = origin == soCurrent ? SEEK_CUR : origin == soEnd ? SEEK_END : SEEK_SET;
    return ::lseek(fd_, offset, whence);
}

void THandleStream::SetSize(qint64 newSize)
{
    if (::ftruncate(fd_, newSize) != 0)
        throw EFileStreamError(QStringLiteral("Stream size cannot be changed"));
}

// ---------------------------------------------------------------- TMemoryStream

qint64 TMemoryStream::Read(void *buffer, qint64 count)
{
    // Seek may leave pos_ beyond the data: with 10 bytes and pos_ 15 the minimum is -5, which
    // becomes 0 bytes read.
    const qint64 n = std::max<qint64>(0, std::min(count, data_.size() - pos_));
    if (n > 0)
        std::memcpy(buffer, data_.constData() + pos_, size_t(n));
    pos_ += n;
    return n;
}

qint64 TMemoryStream::Write(const void *buffer, qint64 count)
{
    if (pos_ + count > data_.size())
        data_.resize(pos_ + count);
    std::memcpy(data_.data() + pos_, buffer, size_t(count));
    pos_ += count;
    return count;
}

qint64 TMemoryStream::Seek(qint64 offset, int origin)
{
    const qint64 base = origin == soCurrent ? pos_ : origin == soEnd ? data_.size() : 0;
    // A target before the start is ignored and the old position returned, where THandleStream
    // would pass on lseek's -1.
    if (base + offset >= 0)
        pos_ = base + offset;
    return pos_;
}

void TMemoryStream::SetSize(qint64 newSize)
{
    data_.resize(newSize);
    pos_ = std::min(pos_, newSize);
}

// ---------------------------------------------------------------- TS_BufferStream

TS_BufferStream::TS_BufferStream(TStream *underlying, int bufferSize, bool ownsUnderlying)
    : underlying_(underlying), owns_(ownsUnderlying), buffer_(size_t(std::max(bufferSize, 16)))
{
    // The underlying stream may be handed over part way through, so positions count from where it
    // stands.
    start_ = underlying_->Position();
}

TS_BufferStream::~TS_BufferStream()
{
    if (state_ == Writing)
        FlushBuffer();
    if (owns_)
        delete underlying_;
}

qint64 TS_BufferStream::FillBuffer()
{
    // Counts the old buffer as used up, so call this only when pos_ has reached len_; otherwise
    // the caller's position would jump.
    start_ += len_;
    pos_ = 0;
    len_ = underlying_->Read(buffer_.data(), qint64(buffer_.size()));
    if (len_ < 0)
        len_ = 0;
    state_ = Reading;
    if (AfterFillBuffer)
        AfterFillBuffer();
    return len_;
}

bool TS_BufferStream::FlushBuffer()
{
    // Nothing pending counts as success, so callers may flush in any state.
    if (state_ != Writing || pos_ == 0)
        return true;
    const qint64 n = underlying_->Write(buffer_.data(), pos_);
    const bool ok = n == pos_;
    start_ += std::max<qint64>(n, 0);
    pos_ = 0;
    wroteData_ = true;
    if (AfterFlushBuffer)
        AfterFlushBuffer();
    return ok;
}

qint64 TS_BufferStream::Read(void *buffer, qint64 count)
{
    // Reading reuses the same buffer, so pending bytes must leave it first.
    if (state_ == Writing && !FlushBuffer())
        return 0;
    if (state_ != Reading) {
        state_ = Reading;
        len_ = pos_ = 0;
    }
    char *out = static_cast<char *>(buffer);
    qint64 done = 0;
    while (done < count) {
        if (pos_ < len_) {
            const qint64 n = std::min(count - done, len_ - pos_);
            std::memcpy(out + done, buffer_.data() + pos_, size_t(n));
            pos_ += n;
            done += n;
            continue;
        }
        if (count - done >= qint64(buffer_.size())) {
            // large reads bypass the buffer; the underlying stream is at start_ + len_
            const qint64 n = underlying_->Read(out + done, count - done);
            // Both the used-up buffer and the direct read now lie behind the position: start_ 0,
            // len_ 4096 and 10000 bytes read give 14096.
            start_ += len_ + std::max<qint64>(n, 0);
            len_ = pos_ = 0;
            done += std::max<qint64>(n, 0);
            break;
        }
        if (FillBuffer() == 0)
            break;
    }
    return done;
}

void TS_BufferStream::startWriting()
{
    if (state_ == Writing)
        return;
    const qint64 logical = logicalPosition();
    // With start_ 0, len_ 100 and pos_ 10 the underlying stream is at 100; without this seek the
    // write would land there instead of at 10.
    if (state_ == Reading && logical != start_ + len_)
        underlying_->Seek(logical, soBeginning);
    start_ = logical;
    len_ = pos_ = 0;
    state_ = Writing;
}

qint64 TS_BufferStream::Write(const void *buffer, qint64 count)
{
    startWriting();
    const char *in = static_cast<const char *>(buffer);
    qint64 done = 0;
    while (done < count) {
        // Only an empty buffer may be bypassed, or new bytes would overtake pending ones. With a
        // 16-byte buffer and 6 pending, a write of 40 first fills and flushes 10, then sends 30
        // directly.
        if (pos_ == 0 && count - done >= qint64(buffer_.size())) {
            const qint64 n = underlying_->Write(in + done, count - done);
            wroteData_ = true;
            start_ += std::max<qint64>(n, 0);
            done += std::max<qint64>(n, 0);
            break;
        }
        const qint64 n = std::min(count - done, qint64(buffer_.size()) - pos_);
        std::memcpy(buffer_.data() + pos_, in + done, size_t(n));
        pos_ += n;
        done += n;
        if (pos_ == qint64(buffer_.size()) && !FlushBuffer())
            break;
    }
    return done;
}

qint64 TS_BufferStream::Seek(qint64 offset, int origin)
{
    const qint64 logical = logicalPosition();
    qint64 target;
    switch (origin) {
    case soBeginning: target = offset; break;
    case soCurrent: target = logical + offset; break;
    case soEnd: {
        // Pending bytes may reach past the underlying end: 100 bytes stored and 20 pending there
        // make the end 120.
        const qint64 end = std::max(underlying_->GetSize(), logical);
        target = end + offset;
        break;
    }
    default: throw EFileStreamError(ZipResString(zmInvalidSeekOrigin).replace(QLatin1String("%d"), QString::number(origin)));
    }
    // Position() comes through here, so asking for it neither flushes nor drops the buffer.
    if (target == logical)
        return logical;
    if (state_ == Reading && target >= start_ && target <= start_ + len_) {
        pos_ = target - start_; // inside the data already read
        return target;
    }
    if (state_ == Writing && !FlushBuffer())
        throw EFileStreamError(ZipResString(zmSeekError));
    DropBuffer(target);
    return start_;
}

// Pending writes are lost here, so callers flush beforehand.
void TS_BufferStream::DropBuffer(qint64 position)
{
    const qint64 moved = underlying_->Seek(position, soBeginning);
    start_ = moved < 0 ? logicalPosition() : moved;
    len_ = pos_ = 0;
    state_ = Idle;
}

qint64 TS_BufferStream::GetSize()
{
    if (state_ == Writing)
        FlushBuffer();
    const qint64 size = underlying_->GetSize();
    return std::max(size, logicalPosition());
}

void TS_BufferStream::PutBack(char byte)
{
    // Right after a refill or a direct read pos_ is 0, so there is no room to give a byte back.
    if (state_ != Reading || pos_ == 0)
        throw EFileStreamError(ZipResString(zmPutbackOverflow));
    buffer_[size_t(--pos_)] = byte;
}

bool TS_BufferStream::IsEof()
{
    if (state_ == Reading && pos_ < len_)
        return false;
    return logicalPosition() >= GetSize();
}

// ---------------------------------------------------------------- TLFNFileStream

TLFNFileStream::TLFNFileStream(THandleStream *file, int bufferSize, bool flushOnClose)
    : TS_BufferStream(file, bufferSize, true), file_(file), flushOnClose_(flushOnClose)
{
}

TLFNFileStream::~TLFNFileStream()
{
    // The base destructor would flush only after this body, too late for the fsync; it also
    // deletes file_, whose handle is still needed here.
    FlushBuffer();
    if (flushOnClose_ && wroteData_)
        ::fsync(file_->Handle());
}

qint64 TLFNFileStream::GetSize()
{
    return TS_BufferStream::GetSize();
}

void TLFNFileStream::SetSize(qint64 newSize)
{
    const qint64 here = Position();
    // Pending bytes written after the resize could lengthen the file again, so they go out first.
    if (!FlushBuffer())
        throw EFileStreamError(ZipResString(zmSeekError));
    file_->SetSize(newSize);
    // Data read ahead may lie past the new end; a position of 500 in a file cut to 200 becomes
    // 200.
    DropBuffer(std::min(here, newSize));
}

int TLFNFileStream::GetHandle() const
{
    return file_->Handle();
}
