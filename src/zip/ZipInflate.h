#pragma once
#include <QList>
#include <QtGlobal>
#include <memory>

// The raw deflate decoder and the CRC-32 of the data path, behind one small
// interface: ISA-L's where the build has it (much faster on x86-64), zlib's
// otherwise. Both engines give the same bytes and the same CRC.
enum class TZipInflateEngine { IsaL, Zlib };

class TZipInflater {
public:
    enum Status {
        kZipInflateMore, // needs more input or more room for output
        kZipInflateEnd,  // the final block is decoded and its output given out
        kZipInflateBad,  // the data are not a deflate stream
    };
    virtual ~TZipInflater() = default;
    // Decodes from in (inLeft bytes) into out (outLeft bytes of room) as far
    // as either goes; moves the pointers on and lowers the counts.
    virtual Status Inflate(const uchar *&in, size_t &inLeft, uchar *&out, size_t &outLeft) = 0;
};

// A decoder of the engine in use.
std::unique_ptr<TZipInflater> MakeZipInflater();
// The CRC-32 of the engine in use, chained like zlib's crc32 (start with 0).
quint32 ZipCrc32(quint32 crc, const uchar *data, size_t size);

// The engines this build has, the default first.
QList<TZipInflateEngine> ZipInflateEngines();
TZipInflateEngine ZipInflateEngine();
// Tests and fuzzing run the data path on each engine the build has.
void SetZipInflateEngine(TZipInflateEngine engine);
const char *ZipInflateEngineName(TZipInflateEngine engine);
