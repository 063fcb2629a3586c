// Method 6 (imploded): literals and copies coded with up to three prefix
// codes whose lengths lead the data.
#include "zip/ZipLegacy.h"

#include <algorithm>

namespace {

constexpr int kLiteralLookupBits = 9;
constexpr int kLengthLookupBits = 7;
constexpr qint64 kWideDistanceLookupFrom = 200000; // compressed size above which the distance lookup takes 8 bits
constexpr int kLengthCodes = 64;
constexpr int kDistanceCodes = 64;
constexpr int kLongLengthCode = 63; // followed by 8 more bits of length

// Reads the code lengths of n symbols: a byte with the number of bytes that
// follow less one, then per byte the count less one (high nibble) of
// symbols in a row with the same length less one (low nibble).
bool get_tree(TZipBitReader &in, quint8 *lengths, int n)
{
    in.NEEDBITS(8);
    int bytes = int(in.Bits() & 0xff) + 1;
    in.DUMPBITS(8);
    int k = 0;
    while (bytes-- > 0) {
        in.NEEDBITS(8);
        const int b = int(in.Bits() & 0xff);
        in.DUMPBITS(8);
        const int run = (b >> 4) + 1;
        if (k + run > n)
            return false;
        std::fill_n(lengths + k, run, quint8((b & 0xf) + 1));
        k += run;
    }
    return k == n && !in.Overrun();
}

// The next symbol; -1 when the bits match no code. The codes are stored
// with their bits inverted.
int decodeSymbol(TZipBitReader &in, const THuftTable &t)
{
    in.NEEDBITS(t.maxBits);
    const quint32 bits = ~in.Bits();
    THuft e = t.root[bits & ((1u << t.rootBits) - 1)];
    if (e.kind == THuft::Sub)
        e = t.subs[e.value][(bits >> t.rootBits) & ((1u << e.bits) - 1)];
    if (e.kind != THuft::Leaf)
        return -1;
    in.DUMPBITS(e.bits);
    return e.value;
}

int readCodeTree(TZipBitReader &in, int n, int lookupBits, THuftTable &table, const TZipMessageRoutine &showMessage)
{
    quint8 lengths[256];
    if (!get_tree(in, lengths, n))
        return kDecodeBadData;
    const int r = huft_build(lengths, n, lookupBits, table, showMessage);
    if (r == kHuftNoMemory)
        return kDecodeNoMemory;
    return r == kHuftBad ? kDecodeBadData : kDecodeOk;
}

} // namespace

int Explode(TZipCompressedInput &input, TZipOutput &output, quint16 flags, quint64 compressedSize,
            quint64 uncompressedSize, const TZipMessageRoutine &showMessage)
{
    const bool literalTree = flags & 4;
    const int distanceLowBits = (flags & 2) ? 7 : 6; // 8 KiB window, else 4 KiB
    const quint32 minMatch = literalTree ? 3 : 2;
    TZipBitReader in(input);
    THuftTable literals, lengths, distances;
    int r = kDecodeOk;
    if (literalTree)
        r = readCodeTree(in, 256, kLiteralLookupBits, literals, showMessage);
    if (r == kDecodeOk)
        r = readCodeTree(in, kLengthCodes, kLengthLookupBits, lengths, showMessage);
    if (r == kDecodeOk)
        r = readCodeTree(in, kDistanceCodes, qint64(compressedSize) > kWideDistanceLookupFrom ? 8 : 7, distances,
                     showMessage);
    if (r != kDecodeOk)
        return r;

    TZipWindow window(output);
    quint64 left = uncompressedSize;
    while (left > 0) {
        in.NEEDBITS(1);
        const bool literal = in.Bits() & 1;
        in.DUMPBITS(1);
        if (literal) {
            int c;
            if (literalTree) {
                c = decodeSymbol(in, literals);
            } else {
                in.NEEDBITS(8);
                c = int(in.Bits() & 0xff);
                in.DUMPBITS(8);
            }
            if (c < 0 || in.Overrun())
                return kDecodeBadData;
            window.OUTB(uchar(c));
            --left;
            continue;
        }
        in.NEEDBITS(distanceLowBits);
        quint32 distance = in.Bits() & ((1u << distanceLowBits) - 1);
        in.DUMPBITS(distanceLowBits);
        const int high = decodeSymbol(in, distances);
        if (high < 0)
            return kDecodeBadData;
        distance = (distance | (quint32(high) << distanceLowBits)) + 1;
        int length = decodeSymbol(in, lengths);
        if (length < 0)
            return kDecodeBadData;
        if (length == kLongLengthCode) {
            in.NEEDBITS(8);
            length += int(in.Bits() & 0xff);
            in.DUMPBITS(8);
        }
        if (in.Overrun())
            return kDecodeBadData;
        const quint32 n = quint32(std::min<quint64>(left, quint32(length) + minMatch));
        if (!window.Copy(distance, n))
            return kDecodeBadData;
        left -= n;
    }
    window.xFlushOutput();
    return kDecodeOk;
}
