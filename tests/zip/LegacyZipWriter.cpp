/*
 * Makes zip archives packed with shrink, reduce or implode, as input for the reader under test.
 * The packers search greedily for repeats and send the result through TestBitWriter, which packs
 * bits from the lowest up. Implode and reduce first go over their whole input, because trees or
 * follower sets made from the counts come ahead of the data; shrink keeps a copy of the decoder's
 * table in step instead. WriteLegacyZip takes entries that are already packed, encrypts them on
 * request and adds headers and directory.
 */
#include "LegacyZipWriter.h"
#include "ZipTestSupport.h"
#include "zip/ZipCrypt.h"

#include <QFile>
#include <algorithm>
#include <map>
#include <gtest/gtest.h>
#include <queue>
#include <zlib.h>

void TestBitWriter::put(quint32 value, int bits)
{
    // put(1, 1) and then put('A', 8) give the byte 0x83 and leave one 0 bit waiting in buffer_.
    // Bits of value above the given count are ignored.
    for (int i = 0; i < bits; ++i) {
        buffer_ |= ((value >> i) & 1u) << count_;
        if (++count_ == 8) {
            out_.append(char(buffer_));
            buffer_ = 0;
            count_ = 0;
        }
    }
}

QByteArray TestBitWriter::finish()
{
    if (count_)
        out_.append(char(buffer_));
    buffer_ = 0;
    count_ = 0;
    return out_;
}

namespace {

// Code lengths of a prefix code for the frequencies (each taken as at least
// 1, so that every symbol has a code), at most maxBits long.
std::vector<int> legacyCodeLengths(std::vector<quint64> freq, int maxBits)
{
    // Builds a Huffman tree and takes the depth of a leaf as its length: {5, 2, 1, 1} gives 1, 2,
    // 3, 3. Needs at least two symbols, as a lone one would get length 0, which putTree can't
    // store.
    for (;;) {
        const size_t n = freq.size();
        struct Node {
            quint64 weight;
            int index;
        };
        auto later = [](const Node &a, const Node &b) { return a.weight > b.weight || (a.weight == b.weight && a.index > b.index); };
        std::priority_queue<Node, std::vector<Node>, decltype(later)> heap(later);
        // Leaves are 0 to n - 1 and joined nodes follow from n; -1 marks the root, where the walk
        // for the depth stops.
        std::vector<int> parent(2 * n, -1);
        for (size_t i = 0; i < n; ++i)
            heap.push({std::max<quint64>(freq[i], 1), int(i)});
        int next = int(n);
        while (heap.size() > 1) {
            const Node a = heap.top();
            heap.pop();
            const Node b = heap.top();
            heap.pop();
            parent[size_t(a.index)] = parent[size_t(b.index)] = next;
            heap.push({a.weight + b.weight, next++});
        }
        std::vector<int> lengths(n);
        int longest = 0;
        for (size_t i = 0; i < n; ++i) {
            int d = 0;
            for (int p = parent[i]; p != -1; p = parent[size_t(p)])
                ++d;
            lengths[i] = d;
            longest = std::max(longest, d);
        }
        if (longest <= maxBits)
            return lengths;
        // Repeated halving brings the counts down to 0 or 1, which gives a balanced code of 8 bits
        // for 256 symbols or 6 for 64, so the outer loop ends.
        for (auto &f : freq)
            f = (f + 1) / 2; // flatter until the code fits
    }
}

struct LegacyCode {
    std::vector<int> lengths;
    std::vector<quint32> bits; // to be written least significant first
};

// Canonical codes in symbol order, stored with their bits inverted and the
// first bit of the code first.
LegacyCode legacyCode(const std::vector<int> &lengths)
{
    LegacyCode c{lengths, std::vector<quint32>(lengths.size())};
    int count[17] = {};
    for (int l : lengths)
        ++count[l];
    // next[l] is the first code of length l. For {1, 2, 3, 3} it is 0, then (0 + 1) << 1 = 2, then
    // (2 + 1) << 1 = 6, giving the codes 0, 10, 110, 111.
    quint32 next[18] = {};
    for (int l = 1; l <= 16; ++l)
        next[l + 1] = (next[l] + quint32(count[l])) << 1;
    for (size_t i = 0; i < lengths.size(); ++i) {
        const int l = lengths[i];
        // Inverting 110 gives 001. As put starts at the lowest bit, the loop below mirrors that to
        // 4, and the bits come out as 0, 0, 1.
        const quint32 inverted = ~next[l]++ & ((1u << l) - 1);
        quint32 r = 0;
        for (int b = 0; b < l; ++b)
            r |= ((inverted >> (l - 1 - b)) & 1u) << b;
        c.bits[i] = r;
    }
    return c;
}

// The lengths as runs: a byte with the count of bytes less one, then per run
// of up to 16 equal lengths (count - 1) << 4 | (length - 1).
void putTree(TestBitWriter &w, const std::vector<int> &lengths)
{
    QByteArray runs;
    for (size_t i = 0; i < lengths.size();) {
        size_t j = i;
        // A run stops at 16, the most that four bits can hold as count - 1. Sixteen lengths of 6
        // become 0xf5.
        while (j < lengths.size() && j - i < 16 && lengths[j] == lengths[i])
            ++j;
        runs.append(char(((j - i - 1) << 4) | size_t(lengths[i] - 1)));
        i = j;
    }
    w.put(quint32(runs.size() - 1), 8);
    for (char b : runs)
        w.put(uchar(b), 8);
}

// literal is a byte value, or -1 for a copy, for which length and distance hold; distance 1 is the
// byte just before.
struct ImplodeToken {
    int literal = -1;
    int length = 0;
    int distance = 0;
};

} // namespace

quint16 ImplodeFlags(const ImplodeOptions &o)
{
    return quint16((o.window8k ? 2 : 0) | (o.literalTree ? 4 : 0));
}

QByteArray ImplodeForTest(const QByteArray &data, const ImplodeOptions &o)
{
    const int window = o.window8k ? 8192 : 4096;
    const int lowBits = o.window8k ? 7 : 6;
    const int minMatch = o.literalTree ? 3 : 2;
    // Length code 63 is followed by a byte with up to 255 more: 3 + 63 + 255 = 321 with a literal
    // tree, 320 without.
    const int maxMatch = minMatch + 63 + 255;
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    const int n = int(data.size());

    // greedy matching over chains of earlier positions with the same two bytes
    std::vector<ImplodeToken> tokens;
    // head holds the latest position for a pair of bytes, prev the one before it with the same
    // pair.
    std::vector<int> head(65536, -1), prev(size_t(n), -1);
    auto insert = [&](int at) {
        if (at + 1 < n) {
            const int h = p[at] << 8 | p[at + 1];
            prev[size_t(at)] = head[size_t(h)];
            head[size_t(h)] = at;
        }
    };
    for (int i = 0; i < n;) {
        int bestLen = 0, bestDist = 0;
        if (i + 1 < n) {
            int chain = 256;
            // Goes from the nearest position outward, so the first one beyond the window ends the
            // search, and a farther match wins only by being longer. At most 256 candidates are
            // tried, to bound the time.
            for (int c = head[size_t(p[i] << 8 | p[i + 1])]; c >= 0 && i - c <= window && chain-- > 0; c = prev[size_t(c)]) {
                int l = 0;
                while (l < maxMatch && i + l < n && p[c + l] == p[i + l])
                    ++l;
                if (l > bestLen) {
                    bestLen = l;
                    bestDist = i - c;
                }
            }
        }
        if (bestLen >= minMatch) {
            tokens.push_back({-1, bestLen, bestDist});
            // Positions inside the copy are entered too, so that later matches can start there.
            for (int k = 0; k < bestLen; ++k)
                insert(i + k);
            i += bestLen;
        } else {
            tokens.push_back({p[i], 0, 0});
            insert(i);
            ++i;
        }
    }

    std::vector<quint64> litFreq(256), lenFreq(64), distFreq(64);
    for (const ImplodeToken &t : tokens) {
        if (t.literal >= 0) {
            ++litFreq[size_t(t.literal)];
        } else {
            // Must map lengths and distances to symbols just as the writing loop does. Both
            // windows give 64 distance symbols: 4095 >> 6 and 8191 >> 7 are 63.
            ++lenFreq[size_t(std::min(t.length - minMatch, 63))];
            ++distFreq[size_t((t.distance - 1) >> lowBits)];
        }
    }
    TestBitWriter w;
    const LegacyCode lit = legacyCode(legacyCodeLengths(litFreq, 16));
    const LegacyCode len = legacyCode(legacyCodeLengths(lenFreq, 16));
    const LegacyCode dist = legacyCode(legacyCodeLengths(distFreq, 16));
    if (o.literalTree)
        putTree(w, lit.lengths);
    putTree(w, len.lengths);
    putTree(w, dist.lengths);
    for (const ImplodeToken &t : tokens) {
        if (t.literal >= 0) {
            w.put(1, 1);
            if (o.literalTree)
                w.put(lit.bits[size_t(t.literal)], lit.lengths[size_t(t.literal)]);
            else
                w.put(quint32(t.literal), 8);
            continue;
        }
        w.put(0, 1);
        const int d = t.distance - 1;
        // Distance goes before length, its low bits as they are and the rest through the code:
        // distance 4096 in the 4 KiB window is d = 4095, low 63 and high 63.
        w.put(quint32(d & ((1 << lowBits) - 1)), lowBits);
        const size_t high = size_t(d >> lowBits);
        w.put(dist.bits[high], dist.lengths[high]);
        const int l = t.length - minMatch;
        const size_t code = size_t(std::min(l, 63));
        w.put(len.bits[code], len.lengths[code]);
        // The extra byte belongs to code 63 even when it is 0: l = 63 writes 0, l = 318 writes
        // 255.
        if (code == 63)
            w.put(quint32(l - 63), 8);
    }
    return w.finish();
}

namespace {

// The table of the shrink decoder, kept in step by the writer.
struct ShrinkWriterTable {
    // Codes have at most 13 bits, hence 8192. 0 to 255 are the bytes, 256 is the control code, and
    // strings start at 257.
    static constexpr int kCodes = 8192;
    std::vector<int> parent = std::vector<int>(kCodes, 0);
    std::vector<uchar> value = std::vector<uchar>(kCodes, 0);
    std::vector<bool> used = std::vector<bool>(kCodes, false);
    std::map<int, int> child; // parent << 8 | byte -> code
    int freeCode = 257;
    int freeCount = kCodes - 257;

    ShrinkWriterTable()
    {
        for (int c = 0; c < 256; ++c) {
            value[size_t(c)] = uchar(c);
            used[size_t(c)] = true;
        }
    }
    QByteArray string(int code) const
    {
        QByteArray s;
        // Walks from the last byte to the first along the parents; a code below 257 is the first
        // byte itself, so 256 must not be passed in.
        for (; code >= 257; code = parent[size_t(code)])
            s.prepend(char(value[size_t(code)]));
        return s.prepend(char(code));
    }
    void add(int last, uchar first)
    {
        if (freeCode >= kCodes)
            return;
        parent[size_t(freeCode)] = last;
        value[size_t(freeCode)] = first;
        used[size_t(freeCode)] = true;
        child[last << 8 | first] = freeCode;
        --freeCount;
        while (freeCode < kCodes && used[size_t(freeCode)])
            ++freeCode;
    }
    void partialClear()
    {
        // Frees the codes that no other used code builds on. Prefixes are gathered before the
        // first code is freed, so a parent whose children go in this clear stays until a later
        // one.
        std::vector<bool> isPrefix(kCodes, false);
        for (int c = 257; c < kCodes; ++c)
            if (used[size_t(c)])
                isPrefix[size_t(parent[size_t(c)])] = true;
        for (int c = 257; c < kCodes; ++c) {
            if (used[size_t(c)] && !isPrefix[size_t(c)]) {
                used[size_t(c)] = false;
                // A later code may have taken over the map entry for the same parent and byte;
                // that entry must stay.
                const auto it = child.find(parent[size_t(c)] << 8 | value[size_t(c)]);
                if (it != child.end() && it->second == c)
                    child.erase(it);
            }
        }
        freeCode = 257;
        while (freeCode < kCodes && used[size_t(freeCode)])
            ++freeCode;
        freeCount = int(std::count(used.begin() + 257, used.end(), false));
    }
};

} // namespace

QByteArray ShrinkForTest(const QByteArray &data)
{
    ShrinkWriterTable t;
    TestBitWriter w;
    int codeSize = 9;
    int last = -1;
    const qsizetype n = data.size();
    for (qsizetype i = 0; i < n;) {
        int code = uchar(data[i]);
        qsizetype len = 1;
        while (i + len < n) {
            const auto it = t.child.find(code << 8 | uchar(data[i + len]));
            if (it == t.child.end() || !t.used[size_t(it->second)])
                break;
            code = it->second;
            ++len;
        }
        // The decoder defines an entry on reading the code after it, so the newest code can be
        // used at once. AAAAAA becomes 'A', 257, 258, which stand for 1, 2 and 3 bytes.
        if (last >= 0 && t.freeCode < ShrinkWriterTable::kCodes) {
            // the code about to be defined: the last string and its own first byte
            QByteArray ahead = t.string(last);
            ahead.append(ahead[0]);
            if (ahead.size() > len && data.mid(i, ahead.size()) == ahead) {
                code = t.freeCode;
                len = ahead.size();
            }
        }
        // The decoder expects a clear as soon as its table is full, and the
        // code that fills it must be a literal, which a clear never frees:
        // the next entry's prefix is then always a code in use.
        const bool fills = last >= 0 && t.freeCount == 1;
        if (fills) {
            code = uchar(data[i]);
            len = 1;
        }
        // 256 and 1 go out in the old width, as the decoder widens after reading them. Code 512 is
        // the first that needs 10 bits.
        while (code >= (1 << codeSize)) {
            w.put(256, codeSize);
            w.put(1, codeSize);
            ++codeSize;
        }
        w.put(quint32(code), codeSize);
        // Comes after the put, as the decoder defines the entry after reading the code. data[i] is
        // the first byte of the current string, so i must not have moved yet.
        if (last >= 0)
            t.add(last, uchar(data[i]));
        last = code;
        i += len;
        if (fills) {
            w.put(256, codeSize);
            w.put(2, codeSize);
            t.partialClear();
        }
    }
    return w.finish();
}

QByteArray ReduceForTest(const QByteArray &data, int factor, int maxFollowers)
{
    // V holds the length in its low 8 - factor bits and the high part of the distance above them.
    // Factor 4 has mask 15, distances up to 15 * 256 + 256 = 4096 and lengths up to 15 + 255 + 3 =
    // 273.
    const int mask = 0xff >> factor;
    const int maxDistance = ((0xff >> (8 - factor)) << 8) + 256;
    const int maxLength = mask + 255 + 3;
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    const int n = int(data.size());

    // the byte sequence: literals, 144 0 for a literal 144, 144 V [more] C for a copy
    QByteArray bytes;
    for (int i = 0; i < n;) {
        int bestLen = 0, bestDist = 0;
        for (int d = 1; d <= std::min(i, maxDistance); ++d) {
            int l = 0;
            while (l < maxLength && i + l < n && p[i + l - d] == p[i + l])
                ++l;
            if (l > bestLen) {
                bestLen = l;
                bestDist = d;
            }
            if (l == maxLength)
                break;
        }
        const int len = bestLen - 3;
        const int high = (bestDist - 1) >> 8;
        const int v = (high << (8 - factor)) | std::min(len, mask);
        if (bestLen >= 3 && v != 0) { // V = 0 would read as a literal 144
            // With factor 4 a copy of 23 bytes from 2 back has len 20: V = 15, then 20 - 15 = 5,
            // then 2 - 1 = 1. The middle byte is written even when it is 0, since length bits of
            // all ones announce it.
            bytes.append(char(144));
            bytes.append(char(v));
            if (len >= mask)
                bytes.append(char(len - mask));
            bytes.append(char((bestDist - 1) & 0xff));
            i += bestLen;
        } else {
            bytes.append(char(p[i]));
            if (p[i] == 144)
                bytes.append('\0');
            ++i;
        }
    }

    // follower sets: the most frequent bytes after each byte
    std::vector<std::vector<quint64>> freq(256, std::vector<quint64>(256, 0));
    // Counts run over the escaped sequence and not over data, as the sets are applied to that. The
    // byte before the first counts as 0.
    int last = 0;
    for (char c : bytes) {
        ++freq[size_t(last)][uchar(c)];
        last = uchar(c);
    }
    std::vector<std::vector<int>> sets(256);
    for (int j = 0; j < 256; ++j) {
        std::vector<int> order(256);
        for (int k = 0; k < 256; ++k)
            order[size_t(k)] = k;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return freq[size_t(j)][size_t(a)] > freq[size_t(j)][size_t(b)]; });
        // Bytes that did not follow j stay out. maxFollowers must not exceed 63, as the count is
        // written in 6 bits.
        for (int k = 0; k < maxFollowers && freq[size_t(j)][size_t(order[size_t(k)])] > 0; ++k)
            sets[size_t(j)].push_back(order[size_t(k)]);
    }
    TestBitWriter w;
    for (int j = 255; j >= 0; --j) {
        w.put(quint32(sets[size_t(j)].size()), 6);
        for (int c : sets[size_t(j)])
            w.put(quint32(c), 8);
    }
    last = 0;
    for (char ch : bytes) {
        const int c = uchar(ch);
        const std::vector<int> &set = sets[size_t(last)];
        if (set.empty()) {
            w.put(quint32(c), 8);
        } else {
            const auto at = std::find(set.begin(), set.end(), c);
            if (at == set.end()) {
                w.put(1, 1);
                w.put(quint32(c), 8);
            } else {
                // The smallest width that covers the set, but at least 1: a set of 1 takes 1 bit,
                // 3 take 2, 5 take 3.
                int bits = 1;
                while ((1u << bits) < set.size())
                    ++bits;
                w.put(0, 1);
                w.put(quint32(at - set.begin()), bits);
            }
        }
        last = c;
    }
    return w.finish();
}

quint32 LegacyEntryDosTime()
{
    // 2024-05-06 07:08:10, with the seconds stored halved: 10 becomes 5.
    const quint32 date = quint32((2024 - 1980) << 9 | 5 << 5 | 6);
    const quint32 time = quint32(7 << 11 | 8 << 5 | 10 / 2);
    return date << 16 | time;
}

void WriteLegacyZip(const QString &file, const QList<LegacyEntry> &entries, const QByteArray &password)
{
    QByteArray zip, central;
    const quint32 dosTime = LegacyEntryDosTime();
    quint32 seed = 7;
    for (const LegacyEntry &e : entries) {
        const quint32 crc = quint32(::crc32(0, reinterpret_cast<const Bytef *>(e.plain.constData()), uInt(e.plain.size())));
        const quint16 flags = quint16(e.flags | (password.isEmpty() ? 0 : 1));
        QByteArray data = e.packed;
        if (!password.isEmpty()) {
            QByteArray header(TZipTraditionalCrypt::kHeaderSize, 0);
            // The seed is fixed, so the archive is the same on each run. The last header byte is
            // the check byte by which a reader can tell a wrong password.
            for (int i = 0; i < header.size() - 1; ++i)
                header[i] = char((seed = seed * 1103515245u + 12345u) >> 16);
            header[header.size() - 1] = char(TraditionalCheckByte(flags, dosTime, crc));
            data = header + data;
            TZipTraditionalCrypt keys;
            keys.Init_Keys(password);
            for (auto &c : data) {
                const uchar plainByte = uchar(c);
                c = char(plainByte ^ keys.decrypt_byte());
                keys.update_keys(plainByte);
            }
        }
        const QByteArray name = e.name.toUtf8();
        // The local and central headers must agree in these fields. data is read after encryption,
        // so the compressed size includes the encryption header.
        auto common = [&](QByteArray &b) {
            PutLE16(b, 20); // version needed
            PutLE16(b, flags);
            PutLE16(b, quint16(e.method));
            PutLE32(b, dosTime);
            PutLE32(b, crc);
            PutLE32(b, quint32(data.size()));
            PutLE32(b, quint32(e.plain.size()));
            PutLE16(b, quint16(name.size()));
            PutLE16(b, 0); // extra field
        };
        const quint32 offset = quint32(zip.size());
        PutLE32(zip, 0x04034b50);
        common(zip);
        zip += name + data;
        PutLE32(central, 0x02014b50);
        PutLE16(central, 3 << 8 | 20); // made on Unix
        common(central);
        PutLE16(central, 0); // comment
        PutLE16(central, 0); // disk
        PutLE16(central, 0); // internal attributes
        // For an entry made on Unix the upper half holds the file mode.
        PutLE32(central, 0100644u << 16);
        PutLE32(central, offset);
        central += name;
    }
    const quint32 centralOffset = quint32(zip.size());
    zip += central;
    PutLE32(zip, 0x06054b50);
    PutLE16(zip, 0);
    PutLE16(zip, 0);
    PutLE16(zip, quint16(entries.size()));
    PutLE16(zip, quint16(entries.size()));
    PutLE32(zip, quint32(central.size()));
    PutLE32(zip, centralOffset);
    PutLE16(zip, 0);
    QFile f(file);
    // A failed ASSERT leaves this function only; the calling test goes on without a usable
    // archive.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(zip), zip.size());
}
