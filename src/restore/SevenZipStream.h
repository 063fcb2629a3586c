#pragma once
// T7zStream: a program stream (QIODevice) seen by the 7-Zip library as its
// input and output stream interfaces.
#include <QString>

#include "restore/SevenZipComPtr.h"
#include "restore/SevenZipInterfaces.h"

class QIODevice;

// soOwned: the adapter deletes the stream when it is released;
// soReference: the stream stays the caller's and stays open.
enum T7zStreamOwnership { soOwned, soReference };

class T7zStream final : public sevenzip::IInStream,
                        public sevenzip::IStreamGetSize,
                        public sevenzip::IOutStream,
                        public sevenzip::IOutStreamFinish {
public:
    // The stream must be open in the modes the library will use.
    T7zStream(QIODevice *stream, T7zStreamOwnership ownership);

    sevenzip::HRESULT QueryInterface(const sevenzip::GUID &iid, void **object) override;
    sevenzip::ULONG AddRef() override;
    sevenzip::ULONG Release() override;

    sevenzip::HRESULT Read(void *data, std::uint32_t size, std::uint32_t *processedSize) override;
    sevenzip::HRESULT Write(const void *data, std::uint32_t size, std::uint32_t *processedSize) override;
    sevenzip::HRESULT Seek(std::int64_t offset, std::uint32_t seekOrigin, std::uint64_t *newPosition) override;
    sevenzip::HRESULT SetSize(std::uint64_t newSize) override;
    sevenzip::HRESULT GetSize(std::uint64_t *size) override;
    sevenzip::HRESULT OutStreamFinish() override;

    // Cuts the adapter off its stream: a reference the library still holds
    // can no longer reach a stream its owner may close or free.
    void Detach();
    // The program stream's text for the last failed operation, else empty.
    QString ErrorText() const { return errorText_; }

private:
    ~T7zStream();
    sevenzip::HRESULT fail(const QString &text);

    TComRefCount refs_;
    QIODevice *stream_;
    T7zStreamOwnership ownership_;
    QString errorText_;
};
