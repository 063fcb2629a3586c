// Methods 2 to 5 (reduced with compression factor 1 to 4): bytes coded
// through follower sets, with the escape byte 144 leading a copy from
// earlier output.
#include "zip/ZipLegacy.h"

#include <algorithm>
#include <memory>

namespace {

constexpr int kReduceEscape = 144;
// The largest count that the 6-bit field can state, so a set always fits its row.
constexpr int kMaxFollowers = 63;

struct TFollowerSets {
    uchar count[256] = {};
    uchar bits[256] = {}; // bits of an index into the set
    uchar set[256][kMaxFollowers + 1] = {};
};

// Bits needed for an index into a set of n bytes.
int followerIndexBits(int n)
{
    // Finds the smallest width for indexes 0 to n - 1: 5 followers need 3 bits and 4 need 2. A
    // single follower still takes 1 bit, an empty set none.
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    return std::max(bits, n > 0 ? 1 : 0);
}

// The sets from byte 255 down to 0: a 6-bit count and that many bytes.
bool LoadFollowers(TZipBitReader &in, TFollowerSets &f)
{
    for (int j = 255; j >= 0; --j) {
        in.NEEDBITS(6);
        const int n = int(in.Bits() & 0x3f);
        in.DUMPBITS(6);
        f.count[j] = uchar(n);
        f.bits[j] = uchar(followerIndexBits(n));
        for (int i = 0; i < n; ++i) {
            in.NEEDBITS(8);
            f.set[j][i] = uchar(in.Bits() & 0xff);
            in.DUMPBITS(8);
        }
    }
    // One check after all sets is enough, since whatever the bits say, the counts stay within the
    // arrays.
    return !in.Overrun();
}

} // namespace

int Unreduce(TZipCompressedInput &input, TZipOutput &output, int factor, quint64 uncompressedSize)
{
    const int lengthMask = 0xff >> factor;
    auto followers = std::make_unique<TFollowerSets>();
    TZipBitReader in(input);
    if (!LoadFollowers(in, *followers))
        return kDecodeBadData;
    TZipWindow out(output);
    quint64 left = uncompressedSize;
    int last = 0;
    enum { Plain, Escaped, MoreLength, Distance } state = Plain;
    int v = 0, length = 0;
    while (left > 0) {
        int c;
        const int n = followers->count[last];
        in.NEEDBITS(1);
        // An empty set has no flag bit in the data: the 8 bits that follow are the byte itself.
        if (n == 0 || (in.Bits() & 1)) {
            if (n > 0)
                in.DUMPBITS(1);
            in.NEEDBITS(8);
            c = int(in.Bits() & 0xff);
            in.DUMPBITS(8);
        } else {
            in.DUMPBITS(1);
            const int bits = followers->bits[last];
            in.NEEDBITS(bits);
            const int index = int(in.Bits() & ((1u << bits) - 1));
            in.DUMPBITS(bits);
            // The width may name more slots than the set has: with 5 followers, indexes 5 to 7 are
            // bad data.
            if (index >= n)
                return kDecodeBadData;
            c = followers->set[last][index];
        }
        if (in.Overrun())
            return kDecodeBadData;
        // The next set is chosen by the last coded byte, including escapes, lengths and distances,
        // not by the last output byte.
        last = c;
        switch (state) {
        case Plain:
            if (c == kReduceEscape) {
                state = Escaped;
            } else {
                out.OUTB(uchar(c));
                --left;
            }
            break;
        case Escaped:
            if (c == 0) {
                out.OUTB(uchar(kReduceEscape));
                --left;
                state = Plain;
            } else {
                v = c;
                length = c & lengthMask;
                // A length field of all ones means that another byte adds to it.
                state = length == lengthMask ? MoreLength : Distance;
            }
            break;
        case MoreLength:
            length += c;
            state = Distance;
            break;
        case Distance: {
            // With factor 2, v = 0x45 and c = 0x10 give length 5 and distance 256 + 16 + 1 = 273,
            // so 8 bytes are copied.
            const quint32 distance = quint32(((v >> (8 - factor)) << 8) + c + 1);
            // A copy running past the stated size is cut, which also keeps left from wrapping
            // below zero.
            const quint32 count = quint32(std::min<quint64>(left, quint64(length + 3)));
            if (!out.Copy(distance, count))
                return kDecodeBadData;
            left -= count;
            state = Plain;
            break;
        }
        }
    }
    out.xFlushOutput();
    return kDecodeOk;
}
