#pragma once
// T7zStream: a program stream (QIODevice), or a new file that takes its name
// only when complete, seen by the 7-Zip library as its input and output
// stream interfaces.
#include <QString>
#include <memory>

#include "restore/SevenZipComPtr.h"
#include "restore/SevenZipInterfaces.h"

class AtomicFileWriter;
class QIODevice;

// soOwned: the adapter closes and deletes the stream at the end of the item
// (or when it is released); soReference: the stream stays the caller's and
// stays open.
enum T7zStreamOwnership { soOwned, soReference };

// Our own id: an archive object asks a stream for it to reach the adapter
// behind an ISequentialOutStream (the library never asks for it).
constexpr sevenzip::GUID IID_T7zStream{0x5A1C0E52, 0x7B3D, 0x4F6A, {0x9C, 0x21, 0x3E, 0x84, 0xD0, 0x6B, 0x17, 0xF5}};

class T7zStream final : public sevenzip::IInStream,
                        public sevenzip::IStreamGetSize,
                        public sevenzip::IOutStream,
                        public sevenzip::IOutStreamFinish {
public:
    // The stream must be open in the modes the library will use.
    T7zStream(QIODevice *stream, T7zStreamOwnership ownership);
    // An item's data into a new file at path (any program form): written
    // beside it under a temporary name and renamed over it when the item
    // ended well (foundation/files/AtomicFileWriter.h). When the temporary
    // file cannot be made, ErrorText says why and the item fails.
    explicit T7zStream(const QString &path);

    sevenzip::HRESULT QueryInterface(const sevenzip::GUID &iid, void **object) override;
    sevenzip::ULONG AddRef() override;
    sevenzip::ULONG Release() override;

    sevenzip::HRESULT Read(void *data, std::uint32_t size, std::uint32_t *processedSize) override;
    sevenzip::HRESULT Write(const void *data, std::uint32_t size, std::uint32_t *processedSize) override;
    sevenzip::HRESULT Seek(std::int64_t offset, std::uint32_t seekOrigin, std::uint64_t *newPosition) override;
    sevenzip::HRESULT SetSize(std::uint64_t newSize) override;
    sevenzip::HRESULT GetSize(std::uint64_t *size) override;
    // Flushes a file stream; a failure is the item's.
    sevenzip::HRESULT OutStreamFinish() override;

    // The end of an item. keep: the library reported the item good; its data
    // are flushed, an owned stream is closed and a new file takes its name,
    // each step checked; returns the first failure's text, else empty.
    // Otherwise an owned stream is closed and a new file removed. Either way
    // the adapter is done: later calls fail.
    QString FinishItem(bool keep);
    // Cuts the adapter off its stream: a reference the library still holds
    // can no longer reach a stream its owner may close or free.
    void Detach();
    // The program stream's text for the first failed operation, else empty.
    QString ErrorText() const { return errorText_; }

private:
    ~T7zStream();
    sevenzip::HRESULT fail(const QString &text);
    // Closes and deletes an owned stream; the close's error text when keep.
    QString releaseStream(bool keep);
    // Flushes a file device; its error text, else empty.
    QString flushFile();

    TComRefCount refs_;
    QIODevice *stream_ = nullptr;
    T7zStreamOwnership ownership_ = soReference;
    std::unique_ptr<AtomicFileWriter> file_;
    QString errorText_;
};
