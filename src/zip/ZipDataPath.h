#pragma once
#include "zip/ZipCrypt.h"
#include "zip/ZipRecords.h"

#include <QList>
#include <functional>
#include <memory>
#include <vector>

class TStream;
class TZipAesKeyPrefetch;

// Blocks of the older methods' readers and windows.
constexpr int kZipBlockSize = 32768;
// Blocks of stored and deflated data: read from the archive and written out
// in pieces this big (smaller for a smaller entry).
constexpr qint64 kZipBigBlockSize = 256 * 1024;

// Where an entry's bytes come from: the open part of the archive, and the
// way on to the next part of a split or spanned set.
class IZipArchiveSource {
public:
    virtual ~IZipArchiveSource() = default;
    virtual TStream &Stream() = 0;
    virtual bool IsMultiPart() const = 0;
    // Opens the part after the current one; raises EUserCanceled when the
    // part is refused and EFatalUnzipError when there is none.
    virtual void OpenNextPart() = 0;
    // Called once per block: dispatch messages, honour pause and cancel.
    virtual void YieldProcess() = 0;
};

// A single-file archive.
class TSingleFileSource : public IZipArchiveSource {
public:
    explicit TSingleFileSource(TStream &stream) : stream_(stream) {}
    TStream &Stream() override { return stream_; }
    bool IsMultiPart() const override { return false; }
    void OpenNextPart() override;
    void YieldProcess() override {}

private:
    TStream &stream_;
};

// The compressed bytes of one entry, read in blocks of at most 32 KiB from
// the source's position on, across parts, decrypted when a decryptor is set.
class TZipCompressedInput {
public:
    TZipCompressedInput(IZipArchiveSource &source, qint64 compressedSize);
    // Takes count bytes off the front (encryption header); false when the
    // entry holds fewer.
    bool ReadFront(uchar *buffer, int count);
    // Keeps count bytes at the end out of the data (the AES authentication code).
    bool ReserveTrailer(int count);
    bool ReadTrailer(uchar *buffer);
    void SetDecryptor(TZipDecryptor *decryptor) { decryptor_ = decryptor; }
    // The next block of data (at most capacity bytes), decrypted; 0 when the
    // data are used up.
    qint64 ReadBlock(uchar *buffer, qint64 capacity = kZipBlockSize);
    qint64 Remaining() const { return remaining_; }

private:
    void readRaw(uchar *buffer, qint64 count);

    IZipArchiveSource &source_;
    qint64 remaining_;
    int trailer_ = 0;
    TZipDecryptor *decryptor_ = nullptr;
};

// The decoded bytes of one entry: the size limit, CRC-32 and progress.
class TZipOutput {
public:
    // target may be null (test mode: nothing is written).
    TZipOutput(TStream *target, quint64 uncompressedSize);
    // Raises EBiggerThanUncompressed past the announced size and ECantWriteUCF
    // on a short write.
    void Write(const uchar *data, qint64 count);
    quint32 Crc() const { return crc_; }
    quint64 BytesWritten() const { return written_; }
    // Called after each block with its length.
    std::function<void(qint64)> OnBlockWritten;

private:
    TStream *target_;
    quint64 limit_;
    quint64 written_ = 0;
    quint32 crc_;
};

// Shows a message of the reader (id, text, caption).
using TZipMessageRoutine = std::function<void(int id, const QString &text, const QString &caption)>;

// Method 0: stored.
void UnStore(TZipCompressedInput &input, TZipOutput &output);
// Method 8: deflated (raw deflate); EZCompressionError on corrupt data.
// The output block is sized by uncompressedSize (the announced size).
void kpInflate(TZipCompressedInput &input, TZipOutput &output, quint64 uncompressedSize);

// One entry's data from its first byte after the local header: the password
// check, the decoder of its method, the CRC and the AES code.
class TZipEntryDecoder {
public:
    // Whether Decode can unpack the method (0 stored, 1 shrunk, 2 to 5
    // reduced, 6 imploded, 8 deflated).
    static bool MethodSupported(quint16 method);
    // The method's number with its usual name when it has one: "12 (BZIP2)".
    static QString MethodText(quint16 method);

    // The source stands at the entry's data. Reads nothing yet.
    TZipEntryDecoder(IZipArchiveSource &source, const TZipHeaderInfo &entry);
    ~TZipEntryDecoder();

    // Encrypted entries: reads the encryption header (once) and tests the
    // password forms in turn from index from on; true when one passes.
    // Unencrypted: true.
    bool CheckPassword(const QList<QByteArray> &passwordForms, int from = 0);
    // AES keys derived ahead of time, asked before deriving one here.
    void SetAesKeys(TZipAesKeyPrefetch *keys) { aesKeys_ = keys; }
    // The index of the form that passed the check; -1 when none did.
    int PasswordForm() const { return passwordForm_; }

    struct Result {
        bool knownMethod = true;
        bool decoderError = false; // the data did not decode: the entry fails as a bad CRC
        bool authenticated = true; // the AES code matched (true for other entries)
        quint32 crc = 0;
        quint64 bytes = 0;
    };
    // Decodes into target (null: test only). Raises what the decoders raise.
    Result Decode(TStream *target, const std::function<void(qint64)> &onBlock = {});
    // True when the result is the entry's data: the AES code matched, and the
    // CRC matched unless the entry is AE-2 (which stores no CRC).
    bool Verify(const Result &result) const;

    // The reader's message routine (a decoder out of memory).
    TZipMessageRoutine OnMessage;

    bool HeaderRead() const { return headerState_ == HeaderOk; }

private:
    IZipArchiveSource &source_;
    const TZipHeaderInfo entry_;
    TZipCompressedInput input_;
    enum { HeaderUnread, HeaderOk, HeaderShort } headerState_ = HeaderUnread;
    std::vector<uchar> header_;
    std::unique_ptr<TZipTraditionalCrypt> traditional_;
    std::unique_ptr<TZipAesCrypt> aes_;
    TZipAesKeyPrefetch *aesKeys_ = nullptr;
    int passwordForm_ = -1;
};

// Short names of the methods 0..8 ("STOR", "SHR", "RED1".."RED4", "IMP", "TOK", "DEF").
QString GetCompressMethodStr(int method);
