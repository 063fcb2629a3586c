// Method 1 (shrunk): LZW with codes of 9 to 13 bits. Code 256 is followed by
// 1 (the codes get one bit wider) or 2 (the codes that are no other code's
// prefix are freed: partial_clear).
#include "zip/ZipLegacy.h"

#include <algorithm>

namespace {

constexpr int kShrinkMaxBits = 13;
constexpr int kShrinkCodes = 1 << kShrinkMaxBits;
constexpr int kShrinkControl = 256;
constexpr int kShrinkFirstFree = 257;

struct TShrinkTable {
    std::vector<qint16> parent = std::vector<qint16>(kShrinkCodes, 0);
    std::vector<uchar> value = std::vector<uchar>(kShrinkCodes, 0);
    std::vector<uchar> used = std::vector<uchar>(kShrinkCodes, 0);
    int freeCode = kShrinkFirstFree;
    int highest = kShrinkFirstFree - 1; // the highest code in use: clears look no further

    TShrinkTable()
    {
        for (int c = 0; c < 256; ++c) {
            value[size_t(c)] = uchar(c);
            used[size_t(c)] = 1;
        }
    }
    void nextFree()
    {
        while (freeCode < kShrinkCodes && used[size_t(freeCode)])
            ++freeCode;
    }
    void add(int prefix, uchar byte)
    {
        parent[size_t(freeCode)] = qint16(prefix);
        value[size_t(freeCode)] = byte;
        used[size_t(freeCode)] = 1;
        highest = std::max(highest, freeCode);
        nextFree();
    }
    void partial_clear()
    {
        std::vector<uchar> isPrefix(kShrinkCodes, 0); // a stale prefix may lie above highest
        for (int c = kShrinkFirstFree; c <= highest; ++c)
            if (used[size_t(c)])
                isPrefix[size_t(parent[size_t(c)])] = 1;
        int stillUsed = kShrinkFirstFree - 1;
        for (int c = kShrinkFirstFree; c <= highest; ++c) {
            if (!isPrefix[size_t(c)])
                used[size_t(c)] = 0;
            else if (used[size_t(c)])
                stillUsed = c;
        }
        highest = stillUsed;
        freeCode = kShrinkFirstFree;
        nextFree();
    }
};

} // namespace

int Unshrink(TZipCompressedInput &input, TZipOutput &output, quint64 uncompressedSize)
{
    TShrinkTable t;
    std::vector<uchar> stack(kShrinkCodes + 1);
    TZipBitReader in(input);
    TZipWindow out(output);
    int codeSize = 9;
    int last = -1;
    quint64 left = uncompressedSize;
    while (left > 0) {
        in.NEEDBITS(codeSize);
        const int code = int(in.Bits() & ((1u << codeSize) - 1));
        in.DUMPBITS(codeSize);
        if (in.Overrun())
            return kDecodeBadData;
        if (code == kShrinkControl) {
            in.NEEDBITS(codeSize);
            const int what = int(in.Bits() & ((1u << codeSize) - 1));
            in.DUMPBITS(codeSize);
            if (in.Overrun())
                return kDecodeBadData;
            if (what == 1 && codeSize < kShrinkMaxBits)
                ++codeSize;
            else if (what == 2)
                t.partial_clear();
            else
                return kDecodeBadData;
            continue;
        }
        // the string of a code not yet defined is the last one and its first byte,
        // but only for the code about to be defined
        const bool ahead = !t.used[size_t(code)];
        if (ahead && (code != t.freeCode || last < 0))
            return kDecodeBadData;
        int len = 0;
        int c = ahead ? last : code;
        while (c >= kShrinkFirstFree) {
            if (len == kShrinkCodes)
                return kDecodeBadData; // a chain of stale prefixes that loops
            stack[size_t(len++)] = t.value[size_t(c)];
            c = t.parent[size_t(c)];
        }
        if (c == kShrinkControl)
            return kDecodeBadData;
        const uchar first = uchar(c);
        stack[size_t(len++)] = first;
        std::reverse(stack.begin(), stack.begin() + len);
        if (ahead)
            stack[size_t(len++)] = first;
        const int n = int(std::min<quint64>(left, quint64(len)));
        for (int i = 0; i < n; ++i)
            out.OUTB(stack[size_t(i)]);
        left -= quint64(n);
        if (last >= 0 && t.freeCode < kShrinkCodes)
            t.add(last, first);
        last = code;
    }
    out.xFlushOutput();
    return kDecodeOk;
}
