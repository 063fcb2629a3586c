// The bit reader, the output window and the prefix-code tables of the older
// ZIP decoders.
#include "zip/ZipErrors.h"
#include "zip/ZipLegacy.h"

#include <algorithm>
#include <new>

// ---------------------------------------------------------------- bit reader

TZipBitReader::TZipBitReader(TZipCompressedInput &input) : input_(input), block_(kZipBlockSize + 1) {}

// Gives the next input byte, or -1 once ReadBlock() delivers an empty block. ended_ makes that
// final, so later calls do not ask the input again.
int TZipBitReader::nextByte()
{
    if (pos_ == len_) {
        if (ended_)
            return -1;
        len_ = input_.ReadBlock(block_.data());
        pos_ = 0;
        if (len_ == 0) {
            ended_ = true;
            return -1;
        }
    }
    return block_[size_t(pos_++)];
}

bool TZipBitReader::FillBitBuffer()
{
    bool came = false;
    // With at most 24 bits held a whole byte still fits: at k_ = 24 it lands in bits 24 to 31. At
    // the end of the input the loop stops after one padding byte, so a call adds at most eight
    // bits that no input backs.
    while (k_ <= 24) {
        const int c = nextByte();
        if (c < 0) {
            pad_ += 8; // zero bits: the caller learns of them through Overrun()
        } else {
            b_ |= quint32(c) << k_;
            came = true;
        }
        k_ += 8;
        if (c < 0)
            break;
    }
    return came;
}

// ---------------------------------------------------------------- window

bool TZipWindow::Copy(quint32 distance, quint32 length)
{
    if (distance == 0 || distance > kSize || quint64(distance) > Produced())
        return false;
    while (length > 0) {
        const int from = (w_ - int(distance)) & (kSize - 1);
        // a run that neither wraps nor overlaps its own output is copied at once
        const int run = int(std::min<quint32>(length, quint32(kSize - std::max(from, w_))));
        // At w_ = 10, distance 1 and length 5 give from = 9 and run = 5, which overlap. Bytes then
        // go out one at a time, each reading the one just written, and the last byte is repeated
        // five times.
        if (from + run <= w_ || from >= w_ + run) {
            std::copy_n(slide_.begin() + from, run, slide_.begin() + w_);
            w_ += run;
            length -= quint32(run);
            if (w_ == kSize)
                xFlushOutput();
        } else {
            OUTB(slide_[size_t(from)]);
            --length;
        }
    }
    return true;
}

// slide_ keeps its content when w_ returns to 0, so Copy() can still fetch matches from before the
// flush.
void TZipWindow::xFlushOutput()
{
    output_.Write(slide_.data(), w_);
    w_ = 0;
}

// ---------------------------------------------------------------- tables

namespace {

constexpr int kMaxCodeBits = 16;

quint32 reverseBits(quint32 code, int length)
{
    quint32 r = 0;
    for (int i = 0; i < length; ++i, code >>= 1)
        r = (r << 1) | (code & 1);
    return r;
}

} // namespace

int huft_build(const quint8 *lengths, int n, int lookupBits, THuftTable &table, const TZipMessageRoutine &showMessage)
{
    huft_free(table);
    int count[kMaxCodeBits + 1] = {};
    for (int i = 0; i < n; ++i) {
        if (lengths[i] > kMaxCodeBits)
            return kHuftBad;
        ++count[lengths[i]];
    }
    count[0] = 0;
    // left counts the codes still free at the current length. Lengths 2, 1, 3, 3 take it through
    // 1, 1 and 0, which is a complete code.
    int left = 1;
    int maxBits = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
        left <<= 1;
        left -= count[len];
        if (left < 0)
            return kHuftBad; // more codes than the lengths allow
        if (count[len])
            maxBits = len;
    }
    if (maxBits == 0)
        return kHuftBad;
    // next[len] becomes the first code of each length. For lengths 2, 1, 3, 3 it is 0, 2 and 6, so
    // symbols 0 to 3 get the codes 10, 0, 110 and 111.
    quint32 next[kMaxCodeBits + 2] = {};
    for (int len = 1; len <= kMaxCodeBits; ++len)
        next[len + 1] = (next[len] + quint32(count[len])) << 1;
    const int rootBits = std::min(lookupBits, maxBits);
    try {
        table.rootBits = rootBits;
        table.maxBits = maxBits;
        table.root.assign(size_t(1) << rootBits, THuft{});
        // codes are read least significant bit first: table indexes are the reversed codes
        std::vector<quint32> codes(static_cast<size_t>(n), 0);
        std::vector<int> subWidth(table.root.size(), 0);
        for (int i = 0; i < n; ++i) {
            const int len = lengths[i];
            if (len == 0)
                continue;
            codes[size_t(i)] = reverseBits(next[len]++, len);
            if (len > rootBits) {
                int &width = subWidth[codes[size_t(i)] & ((1u << rootBits) - 1)];
                width = std::max(width, len - rootBits);
            }
        }
        // Codes longer than rootBits share a second table per root slot, as wide as the longest of
        // them needs. With rootBits = 2, the codes 110 and 111 reverse to 3 and 7. Both have 3 in
        // their low two bits, so root[3] points to a table of width 1 with the symbols at 0 and 1.
        for (size_t r = 0; r < subWidth.size(); ++r) {
            if (!subWidth[r])
                continue;
            table.root[r] = {THuft::Sub, quint8(subWidth[r]), quint16(table.subs.size())};
            table.subs.emplace_back(size_t(1) << subWidth[r], THuft{});
        }
        for (int i = 0; i < n; ++i) {
            const int len = lengths[i];
            if (len == 0)
                continue;
            const quint32 code = codes[size_t(i)];
            const THuft leaf{THuft::Leaf, quint8(len), quint16(i)};
            if (len <= rootBits) {
                // The bits above a short code belong to the next one, so the leaf goes into every
                // slot whose low len bits match: code 0 of length 1 fills slots 0 and 2 of four.
                for (quint32 at = code; at < table.root.size(); at += 1u << len)
                    table.root[at] = leaf;
            } else {
                const THuft &sub = table.root[code & ((1u << rootBits) - 1)];
                std::vector<THuft> &second = table.subs[sub.value];
                for (quint32 at = code >> rootBits; at < second.size(); at += 1u << (len - rootBits))
                    second[at] = leaf;
            }
        }
    } catch (const std::bad_alloc &) {
        // Drops the half-built tables, so no caller finds a root slot pointing to a missing second
        // table.
        huft_free(table);
        if (showMessage)
            showMessage(zmInflateOutOfMemory, ZipResString(zmInflateOutOfMemory), QStringLiteral("Error"));
        return kHuftNoMemory;
    }
    return left > 0 ? kHuftIncomplete : kHuftComplete;
}

void huft_free(THuftTable &table)
{
    table.root.clear();
    table.root.shrink_to_fit();
    table.subs.clear();
    table.subs.shrink_to_fit();
    table.rootBits = table.maxBits = 0;
}
