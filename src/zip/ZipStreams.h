#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// A byte stream with a position: the archive files, output files and memory.
class TStream {
public:
    virtual ~TStream() = default;
    // Reads up to count bytes; returns how many came (0 at the end).
    virtual qint64 Read(void *buffer, qint64 count) = 0;
    // Writes count bytes; returns how many were written.
    virtual qint64 Write(const void *buffer, qint64 count) = 0;
    // Moves the position; returns the new one.
    virtual qint64 Seek(qint64 offset, int origin) = 0;
    virtual qint64 GetSize();
    virtual void SetSize(qint64 newSize);

    qint64 Position() { return Seek(0, soCurrent); }
    void SetPosition(qint64 pos) { Seek(pos, soBeginning); }
    // Reads exactly count bytes; false (position undefined) when fewer came.
    bool ReadExact(void *buffer, qint64 count) { return Read(buffer, count) == count; }
};

// A stream over a file descriptor, which it closes.
class THandleStream : public TStream {
public:
    explicit THandleStream(int fd) : fd_(fd) {}
    ~THandleStream() override;
    qint64 Read(void *buffer, qint64 count) override;
    qint64 Write(const void *buffer, qint64 count) override;
    qint64 Seek(qint64 offset, int origin) override;
    void SetSize(qint64 newSize) override;
    int Handle() const { return fd_; }

private:
    int fd_;
};

// A stream in memory.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(QByteArray data) : data_(std::move(data)) {}
    qint64 Read(void *buffer, qint64 count) override;
    qint64 Write(const void *buffer, qint64 count) override;
    qint64 Seek(qint64 offset, int origin) override;
    qint64 GetSize() override { return data_.size(); }
    void SetSize(qint64 newSize) override;
    const QByteArray &Data() const { return data_; }

private:
    QByteArray data_;
    qint64 pos_ = 0;
};

// A buffered stream over another stream. While reading, the buffer holds
// data ahead of the position; while writing, data not yet written. A read
// or write of at least one buffer passes straight through.
class TS_BufferStream : public TStream {
public:
    TS_BufferStream(TStream *underlying, int bufferSize, bool ownsUnderlying = false);
    ~TS_BufferStream() override;
    qint64 Read(void *buffer, qint64 count) override;
    qint64 Write(const void *buffer, qint64 count) override;
    qint64 Seek(qint64 offset, int origin) override;
    qint64 GetSize() override;

    // The next byte, or -1 at the end.
    int ReadByte()
    {
        if (state_ == Reading && pos_ < len_)
            return static_cast<unsigned char>(buffer_[pos_++]);
        unsigned char b;
        return Read(&b, 1) == 1 ? b : -1;
    }
    // Gives back the byte just read; raises "Putback overflow" at the buffer start.
    virtual void PutBack(char byte);
    bool IsEof();

    std::function<void()> AfterFillBuffer;
    std::function<void()> AfterFlushBuffer;

protected:
    virtual qint64 FillBuffer();
    virtual bool FlushBuffer();
    TStream *Underlying() const { return underlying_; }
    // Puts the underlying stream at position and forgets the buffer.
    void DropBuffer(qint64 position);
    bool wroteData_ = false;

private:
    enum State { Idle, Reading, Writing };
    qint64 logicalPosition() const { return start_ + pos_; }
    void startWriting();

    TStream *underlying_;
    bool owns_;
    std::vector<char> buffer_;
    State state_ = Idle;
    qint64 start_ = 0; // underlying position of buffer_[0]
    qint64 len_ = 0;   // valid bytes while reading
    qint64 pos_ = 0;   // position inside the buffer (bytes pending while writing)
};

enum TFileOpenMode {
    fmOpenReadShareDenyWrite, // an archive: others may read
    fmOpenReadShareDenyNone,  // a further part of a set
    fmCreate,                 // an output file: created or emptied
    fmCreateNew,              // an output file that must not exist yet
};

// A buffered stream over a file named in the program's Windows path grammar.
class TLFNFileStream : public TS_BufferStream {
public:
    // Raises EFileOpenFailed when the file cannot be opened or created
    // (defined with the file helpers, where names meet the host).
    static std::unique_ptr<TLFNFileStream> CreateFile(const QString &fileName, int bufferSize, bool flushOnClose,
                                                      TFileOpenMode mode);
    ~TLFNFileStream() override;
    qint64 GetSize() override;
    void SetSize(qint64 newSize) override;
    int GetHandle() const;

private:
    TLFNFileStream(THandleStream *file, int bufferSize, bool flushOnClose);
    THandleStream *file_;
    bool flushOnClose_;
};
