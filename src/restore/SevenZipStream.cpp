/*
 * Adapts a program stream or a new file to the stream interfaces the 7-Zip library calls, and
 * lives as long as its reference count. The target is either stream_, which can also be read and
 * sought, or file_, which takes sequential writes. The first failure is kept in errorText_, and
 * FinishItem commits a new file only while that text is empty. FinishItem and Detach both drop the
 * target, so later reads, writes and seeks answer E_FAIL even if the library still holds a
 * reference.
 */
#include "restore/SevenZipStream.h"

#include "foundation/files/AtomicFileWriter.h"

#include <QBuffer>
#include <QFileDevice>
#include <QIODevice>
#include <utility>

using namespace sevenzip;

T7zStream::T7zStream(QIODevice *stream, T7zStreamOwnership ownership) : stream_(stream), ownership_(ownership) {}

T7zStream::T7zStream(const QString &path) : file_(std::make_unique<AtomicFileWriter>(path))
{
    errorText_ = file_->Open();
}

// Only a stream whose item failed or never ended gets here still open: its
// close has nothing left to report.
T7zStream::~T7zStream()
{
    releaseStream(false);
}

HRESULT T7zStream::QueryInterface(const GUID &iid, void **object)
{
    // Each interface base has its own vtable pointer at its own address, so the cast decides which
    // methods the caller reaches through the void pointer. IUnknown is inherited several times;
    // answering it through the same base each time gives the object one identity.
    if (iid == IID_IUnknown || iid == IID_ISequentialInStream || iid == IID_IInStream)
        *object = static_cast<IInStream *>(this);
    else if (iid == IID_IStreamGetSize)
        *object = static_cast<IStreamGetSize *>(this);
    else if (iid == IID_ISequentialOutStream || iid == IID_IOutStream)
        *object = static_cast<IOutStream *>(this);
    else if (iid == IID_IOutStreamFinish)
        *object = static_cast<IOutStreamFinish *>(this);
    else if (iid == IID_T7zStream)
        *object = this;
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // This reference belongs to the caller, who must release it.
    AddRef();
    return S_OK;
}

ULONG T7zStream::AddRef() { return refs_.increment(); }

ULONG T7zStream::Release()
{
    // The count is kept in a local because refs_ no longer exists after the delete.
    const ULONG left = refs_.decrement();
    if (left == 0)
        delete this;
    return left;
}

void T7zStream::Detach()
{
    releaseStream(false);
    file_.reset();
}

HRESULT T7zStream::fail(const QString &text)
{
    // A later failure does not replace the text, so the item is reported with its first cause.
    if (errorText_.isEmpty())
        errorText_ = text;
    return E_FAIL;
}

QString T7zStream::releaseStream(bool keep)
{
    // The member is emptied before the device is touched, so a second call finds null and cannot
    // delete it twice.
    QIODevice *stream = std::exchange(stream_, nullptr);
    if (!stream || ownership_ != soOwned)
        return QString();
    QString error;
    if (auto *file = qobject_cast<QFileDevice *>(stream)) {
        file->close(); // flushes; close keeps the first error of the two
        if (keep && file->error() != QFileDevice::NoError)
            error = file->errorString();
    }
    delete stream;
    return error;
}

QString T7zStream::FinishItem(bool keep)
{
    // An earlier write error starts the chain, so an item the library calls good is still not
    // committed. Flush, close and commit follow in this order; the close happens even after an
    // error, the commit does not.
    QString error = errorText_;
    if (keep && error.isEmpty())
        error = flushFile();
    const QString closed = releaseStream(keep && error.isEmpty());
    if (error.isEmpty())
        error = closed;
    if (file_) {
        if (keep && error.isEmpty())
            error = file_->Commit();
        file_.reset(); // removes the temporary file unless it took the target's name
    }
    if (!error.isEmpty() && errorText_.isEmpty())
        errorText_ = error;
    return keep ? error : QString();
}

HRESULT T7zStream::Read(void *data, std::uint32_t size, std::uint32_t *processedSize)
{
    if (processedSize)
        *processedSize = 0;
    if (!stream_)
        return E_FAIL;
    // Fewer bytes than asked for is no error, and 0 bytes with S_OK tells the library that the
    // data have ended.
    const qint64 n = stream_->read(static_cast<char *>(data), size);
    if (n < 0)
        return fail(stream_->errorString());
    if (processedSize)
        *processedSize = std::uint32_t(n);
    return S_OK;
}

HRESULT T7zStream::Write(const void *data, std::uint32_t size, std::uint32_t *processedSize)
{
    if (processedSize)
        *processedSize = 0;
    if (file_) {
        // The writer reports only an error text, so this branch counts the whole block or, on
        // failure, nothing.
        const QString error = file_->Write(data, size);
        if (!error.isEmpty())
            return fail(error);
        if (processedSize)
            *processedSize = size;
        return S_OK;
    }
    if (!stream_)
        return E_FAIL;
    // A file device stops at the first short write without the system's
    // reason; the next attempt, from the first unwritten byte, gives it.
    const char *bytes = static_cast<const char *>(data);
    qint64 done = 0;
    // If 6000 of 10000 bytes are taken, the next call offers the remaining 4000; if that takes
    // none, processedSize is 6000 and the item fails.
    while (done < qint64(size)) {
        const qint64 n = stream_->write(bytes + done, qint64(size) - done);
        if (n <= 0)
            break;
        done += n;
    }
    if (processedSize)
        *processedSize = std::uint32_t(done);
    return done == qint64(size) ? S_OK : fail(stream_->errorString());
}

HRESULT T7zStream::Seek(std::int64_t offset, std::uint32_t seekOrigin, std::uint64_t *newPosition)
{
    if (!stream_)
        return E_FAIL;
    qint64 base = 0;
    switch (seekOrigin) {
    case kSeekSet:
        break;
    case kSeekCur:
        base = stream_->pos();
        break;
    case kSeekEnd:
        base = stream_->size();
        break;
    default:
        return E_INVALIDARG;
    }
    const qint64 target = base + offset;
    // From position 100, kSeekCur with -150 gives -50. The refusal does not go through fail, so
    // such a seek leaves the item's outcome untouched.
    if (target < 0)
        return E_NEGATIVE_SEEK;
    if (!stream_->seek(target))
        return fail(stream_->errorString());
    if (newPosition)
        *newPosition = std::uint64_t(target);
    return S_OK;
}

HRESULT T7zStream::SetSize(std::uint64_t newSize)
{
    // The casts give null for a null stream_, so a detached adapter, or one writing through file_,
    // ends at E_NOTIMPL.
    if (auto *file = qobject_cast<QFileDevice *>(stream_))
        return file->resize(qint64(newSize)) ? S_OK : fail(file->errorString());
    if (auto *buffer = qobject_cast<QBuffer *>(stream_)) {
        buffer->buffer().resize(qsizetype(newSize));
        return S_OK;
    }
    return E_NOTIMPL;
}

HRESULT T7zStream::GetSize(std::uint64_t *size)
{
    if (!stream_)
        return E_FAIL;
    *size = std::uint64_t(stream_->size());
    return S_OK;
}

HRESULT T7zStream::OutStreamFinish()
{
    // A flush could succeed after a lost write, so an earlier failure is answered first.
    if (!errorText_.isEmpty())
        return E_FAIL;
    const QString error = flushFile();
    return error.isEmpty() ? S_OK : fail(error);
}

QString T7zStream::flushFile()
{
    // Null for other devices and for an adapter writing through file_; both count as flushed.
    auto *file = qobject_cast<QFileDevice *>(stream_);
    // as with writes, a flush that stopped part-way is tried once more for the reason
    if (!file || file->flush() || file->flush())
        return QString();
    return file->errorString();
}
