/*
 * Decodes raw deflate data and computes CRC-32 with the engine named by one process-wide atomic
 * setting. MakeZipInflater and ZipCrc32 read it on each call, so a switch affects later checksums
 * at once, while a decoder already made keeps its engine.
 */
#include "zip/ZipInflate.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>

#ifdef VARNOK_WITH_ISAL
// ZipInflateIsal.cpp
std::unique_ptr<TZipInflater> MakeIsalInflater();
quint32 IsalCrc32(quint32 crc, const uchar *data, size_t size);
#endif

namespace {

#ifdef VARNOK_WITH_ISAL
constexpr TZipInflateEngine kDefaultInflateEngine = TZipInflateEngine::IsaL;
#else
constexpr TZipInflateEngine kDefaultInflateEngine = TZipInflateEngine::Zlib;
#endif

std::atomic<TZipInflateEngine> inflateEngineInUse{kDefaultInflateEngine};

class TZlibInflater : public TZipInflater {
public:
    TZlibInflater()
    {
        // Negative window bits select raw deflate without zlib header or checksum, so damage that
        // still decodes shows only in the entry's CRC.
        if (inflateInit2(&zs_, -MAX_WBITS) != Z_OK)
            failed_ = true;
    }
    ~TZlibInflater() override { inflateEnd(&zs_); }

    // Input of 3 GiB takes at least three calls: each moves the caller's pointers by what zlib
    // used, and kZipInflateMore asks for the next.
    Status Inflate(const uchar *&in, size_t &inLeft, uchar *&out, size_t &outLeft) override
    {
        if (failed_)
            return kZipInflateBad;
        // the counts of zlib are 32-bit: a call takes at most 1 GiB of each
        constexpr size_t kMaxPiece = size_t(1) << 30;
        zs_.next_in = const_cast<uchar *>(in);
        zs_.avail_in = uInt(std::min(inLeft, kMaxPiece));
        zs_.next_out = out;
        zs_.avail_out = uInt(std::min(outLeft, kMaxPiece));
        const uInt inGiven = zs_.avail_in, outGiven = zs_.avail_out;
        const int r = inflate(&zs_, Z_NO_FLUSH);
        in += inGiven - zs_.avail_in;
        inLeft -= inGiven - zs_.avail_in;
        out += outGiven - zs_.avail_out;
        outLeft -= outGiven - zs_.avail_out;
        if (r == Z_STREAM_END)
            return kZipInflateEnd;
        // Z_BUF_ERROR is only "no progress possible": the caller sees that from the counts
        if (r == Z_OK || r == Z_BUF_ERROR)
            return kZipInflateMore;
        // The failure sticks: later calls return kZipInflateBad without touching the stream.
        failed_ = true;
        return kZipInflateBad;
    }

private:
    // Zeroed so that zlib finds null allocator hooks and takes its default ones.
    z_stream zs_{};
    bool failed_ = false;
};

} // namespace

std::unique_ptr<TZipInflater> MakeZipInflater()
{
#ifdef VARNOK_WITH_ISAL
    if (inflateEngineInUse.load(std::memory_order_relaxed) == TZipInflateEngine::IsaL)
        return MakeIsalInflater();
#endif
    return std::make_unique<TZlibInflater>();
}

quint32 ZipCrc32(quint32 crc, const uchar *data, size_t size)
{
#ifdef VARNOK_WITH_ISAL
    if (inflateEngineInUse.load(std::memory_order_relaxed) == TZipInflateEngine::IsaL)
        return IsalCrc32(crc, data, size);
#endif
    // crc32_z takes a size_t length, so no splitting into pieces is needed here.
    return quint32(::crc32_z(crc, data, size));
}

QList<TZipInflateEngine> ZipInflateEngines()
{
#ifdef VARNOK_WITH_ISAL
    return {TZipInflateEngine::IsaL, TZipInflateEngine::Zlib};
#else
    return {TZipInflateEngine::Zlib};
#endif
}

TZipInflateEngine ZipInflateEngine()
{
    return inflateEngineInUse.load();
}

// An engine this build lacks is ignored and the current one stays.
void SetZipInflateEngine(TZipInflateEngine engine)
{
    if (ZipInflateEngines().contains(engine))
        inflateEngineInUse = engine;
}

const char *ZipInflateEngineName(TZipInflateEngine engine)
{
    return engine == TZipInflateEngine::IsaL ? "ISA-L" : "zlib";
}
