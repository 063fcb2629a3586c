// The ISA-L engine of ZipInflate.h; built only where the library is found.
#include "zip/ZipInflate.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>

namespace {

class TIsalInflater : public TZipInflater {
public:
    TIsalInflater()
    {
        // the state holds the window (tens of KiB): made without clearing,
        // the init sets what the decoder reads
        state_.reset(new inflate_state);
        isal_inflate_init(state_.get());
        state_->crc_flag = ISAL_DEFLATE; // raw deflate; the CRC is taken over the output
    }

    Status Inflate(const uchar *&in, size_t &inLeft, uchar *&out, size_t &outLeft) override
    {
        if (failed_)
            return kZipInflateBad;
        // the counts of ISA-L are 32-bit: a call takes at most 1 GiB of each
        constexpr size_t kMaxPiece = size_t(1) << 30;
        inflate_state &s = *state_;
        s.next_in = const_cast<uint8_t *>(in);
        s.avail_in = uint32_t(std::min(inLeft, kMaxPiece));
        s.next_out = out;
        s.avail_out = uint32_t(std::min(outLeft, kMaxPiece));
        const uint32_t inGiven = s.avail_in, outGiven = s.avail_out;
        const int r = isal_inflate(&s);
        in += inGiven - s.avail_in;
        inLeft -= inGiven - s.avail_in;
        out += outGiven - s.avail_out;
        outLeft -= outGiven - s.avail_out;
        if (r < 0 || r == ISAL_NEED_DICT) {
            failed_ = true;
            return kZipInflateBad;
        }
        // finished only when the last block is decoded and nothing waits in the state's own buffer
        return s.block_state == ISAL_BLOCK_FINISH ? kZipInflateEnd : kZipInflateMore;
    }

private:
    std::unique_ptr<inflate_state> state_;
    bool failed_ = false;
};

} // namespace

std::unique_ptr<TZipInflater> MakeIsalInflater()
{
    return std::make_unique<TIsalInflater>();
}

quint32 IsalCrc32(quint32 crc, const uchar *data, size_t size)
{
    return crc32_gzip_refl(crc, data, size);
}
