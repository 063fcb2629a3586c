#include "restore/SevenZipStream.h"

#include <QBuffer>
#include <QFileDevice>
#include <QIODevice>

using namespace sevenzip;

T7zStream::T7zStream(QIODevice *stream, T7zStreamOwnership ownership) : stream_(stream), ownership_(ownership) {}

T7zStream::~T7zStream()
{
    if (ownership_ == soOwned)
        delete stream_;
}

HRESULT T7zStream::QueryInterface(const GUID &iid, void **object)
{
    if (iid == IID_IUnknown || iid == IID_ISequentialInStream || iid == IID_IInStream)
        *object = static_cast<IInStream *>(this);
    else if (iid == IID_IStreamGetSize)
        *object = static_cast<IStreamGetSize *>(this);
    else if (iid == IID_ISequentialOutStream || iid == IID_IOutStream)
        *object = static_cast<IOutStream *>(this);
    else if (iid == IID_IOutStreamFinish)
        *object = static_cast<IOutStreamFinish *>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG T7zStream::AddRef() { return refs_.increment(); }

ULONG T7zStream::Release()
{
    const ULONG left = refs_.decrement();
    if (left == 0)
        delete this;
    return left;
}

void T7zStream::Detach()
{
    if (ownership_ == soOwned)
        delete stream_;
    stream_ = nullptr;
}

HRESULT T7zStream::fail(const QString &text)
{
    errorText_ = text;
    return E_FAIL;
}

HRESULT T7zStream::Read(void *data, std::uint32_t size, std::uint32_t *processedSize)
{
    if (processedSize)
        *processedSize = 0;
    if (!stream_)
        return E_FAIL;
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
    if (!stream_)
        return E_FAIL;
    const qint64 n = stream_->write(static_cast<const char *>(data), size);
    if (n < 0)
        return fail(stream_->errorString());
    if (processedSize)
        *processedSize = std::uint32_t(n);
    return n == qint64(size) ? S_OK : fail(stream_->errorString());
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

HRESULT T7zStream::OutStreamFinish() { return S_OK; }
