#pragma once
#include "zip/ZipDataPath.h"

#include <QString>
#include <functional>
#include <vector>

// The decoders of the older ZIP methods share a bit reader over the entry's
// compressed bytes and an output window that is also the output buffer.

// Bits least significant first over the (decrypted, multi-part) compressed
// input. Past the end of the data zero bits come; Overrun() tells when any
// of them were used.
class TZipBitReader {
public:
    explicit TZipBitReader(TZipCompressedInput &input);
    // Makes sure at least n (at most 25) bits are in the buffer.
    void NEEDBITS(int n)
    {
        while (k_ < n)
            FillBitBuffer();
    }
    quint32 Bits() const { return b_; }
    void DUMPBITS(int n)
    {
        b_ >>= n;
        k_ -= n;
    }
    // Fills the buffer to at least 25 bits (zero bits past the data end); true when a byte came.
    bool FillBitBuffer();
    bool Overrun() const { return k_ < pad_; }

private:
    int nextByte();

    TZipCompressedInput &input_;
    std::vector<uchar> block_;
    qint64 pos_ = 0, len_ = 0;
    bool ended_ = false;
    quint32 b_ = 0; // bit buffer
    int k_ = 0;     // bits in it
    int pad_ = 0;   // zero bits past the end of the data at its top
};

// The decoded bytes: a 32 KiB window that is flushed to the output each
// time it is full, so earlier bytes stay readable for copies.
class TZipWindow {
public:
    static constexpr int kSize = kZipBlockSize;
    explicit TZipWindow(TZipOutput &output) : output_(output), slide_(kSize + 1) {}
    void OUTB(uchar c)
    {
        slide_[size_t(w_++)] = c;
        if (w_ == kSize)
            xFlushOutput();
    }
    // Copies length bytes from distance back; false when that reaches before
    // the entry's first byte.
    bool Copy(quint32 distance, quint32 length);
    void xFlushOutput();
    quint64 Produced() const { return output_.BytesWritten() + quint64(w_); }

private:
    TZipOutput &output_;
    std::vector<uchar> slide_;
    int w_ = 0;
};

// Lookup tables of a prefix code: a root table indexed by the next
// rootBits bits and, for longer codes, a second table per root entry.
struct THuft {
    enum Kind : quint8 { Leaf, Sub, Invalid };
    quint8 kind = Invalid;
    quint8 bits = 0;    // code length (Leaf) or width of the second table (Sub)
    quint16 value = 0;  // symbol (Leaf) or index of the second table (Sub)
};
struct THuftTable {
    int rootBits = 0;
    int maxBits = 0;
    std::vector<THuft> root;
    std::vector<std::vector<THuft>> subs;
};

enum { kHuftComplete = 0, kHuftIncomplete = 1, kHuftBad = 2, kHuftNoMemory = 3 };
// Builds the tables of the canonical code with the given lengths (0 = unused,
// at most 16). Returns kHuftComplete, kHuftIncomplete (the tables still
// decode every code there is) or kHuftBad; kHuftNoMemory after showing
// message 193 through showMessage.
int huft_build(const quint8 *lengths, int n, int lookupBits, THuftTable &table, const TZipMessageRoutine &showMessage);
void huft_free(THuftTable &table);

// Decoder results: 0 = the data were read to the uncompressed size.
enum TZipDecodeResult { kDecodeOk = 0, kDecodeBadData = 1, kDecodeNoMemory = 3 };

// Method 6: imploded. flags are the entry's general-purpose bits.
int Explode(TZipCompressedInput &input, TZipOutput &output, quint16 flags, quint64 compressedSize,
            quint64 uncompressedSize, const TZipMessageRoutine &showMessage);

// Method 1: shrunk.
int Unshrink(TZipCompressedInput &input, TZipOutput &output, quint64 uncompressedSize);
// Methods 2 to 5: reduced with compression factor 1 to 4 (method - 1).
int Unreduce(TZipCompressedInput &input, TZipOutput &output, int factor, quint64 uncompressedSize);
