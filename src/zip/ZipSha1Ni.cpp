/*
 * Runs the repeated HMAC-SHA1 rounds of PBKDF2 with the x86 SHA instructions, for one to four
 * independent values at once. Each round hashes the last value from the inner key state, hashes
 * that result from the outer key state, and XORs the outcome into a total that finally replaces
 * the input values. ZipCpuHasShaNi() has to confirm the processor before Pbkdf2Sha1RoundsShaNi()
 * is called. On other architectures the former returns false and the latter does nothing.
 */
#include "zip/ZipSha1Ni.h"

#include <QtEndian>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>

// Enables the instructions for single functions, without a compiler switch for the whole file. The
// always_inline helpers need it too, as they can only be inlined where the targets match.
#define VARNOK_SHA_NI __attribute__((target("sha,sse4.1")))

namespace {

// One SHA-1 compression on each of N states (abcd: A in the top lane;
// e: E in the top lane, zero below) over its message block m (words W0..W15
// four to a register, the first in the top lane). The N chains interleave,
// so one's latency hides behind the others.
#define VARNOK_SHA1_SCHEDULE(g)                                                                                   \
    for (int l = 0; l < N; ++l)                                                                                   \
        m[l][(g)&3] = _mm_sha1msg2_epu32(                                                                         \
            _mm_xor_si128(_mm_sha1msg1_epu32(m[l][(g)&3], m[l][((g) + 1) & 3]), m[l][((g) + 2) & 3]),             \
            m[l][((g) + 3) & 3]);
// Four rounds. Their E is the A of four rounds earlier, rotated, which sha1nexte takes from prev
// and adds to the message words. (g) / 5 selects the round function, 0 to 3, and must be a
// compile-time constant, so g is written out as a literal.
#define VARNOK_SHA1_GROUP(g)                                                                                      \
    for (int l = 0; l < N; ++l) {                                                                                 \
        const __m128i x = _mm_sha1nexte_epu32(prev[l], m[l][(g)&3]);                                              \
        prev[l] = abcd[l];                                                                                        \
        abcd[l] = _mm_sha1rnds4_epu32(abcd[l], x, (g) / 5);                                                       \
    }
// The group must read register g & 3 before the schedule overwrites it with the words for group g
// + 4. Group 15 makes the last ones, so groups 16 to 19 schedule nothing.
#define VARNOK_SHA1_GROUP_SCHEDULE(g) VARNOK_SHA1_GROUP(g) VARNOK_SHA1_SCHEDULE(g)

template <int N>
VARNOK_SHA_NI inline __attribute__((always_inline)) void sha1Compress(__m128i *abcd, __m128i *e, __m128i (*m)[4])
{
    __m128i abcd0[N], e0[N], prev[N];
    for (int l = 0; l < N; ++l) {
        abcd0[l] = abcd[l];
        e0[l] = e[l];
        // Group 0 adds E as it stands; sha1nexte would rotate it.
        const __m128i x = _mm_add_epi32(e[l], m[l][0]);
        prev[l] = abcd[l];
        abcd[l] = _mm_sha1rnds4_epu32(abcd[l], x, 0);
    }
    VARNOK_SHA1_SCHEDULE(0)
    VARNOK_SHA1_GROUP_SCHEDULE(1)
    VARNOK_SHA1_GROUP_SCHEDULE(2)
    VARNOK_SHA1_GROUP_SCHEDULE(3)
    VARNOK_SHA1_GROUP_SCHEDULE(4)
    VARNOK_SHA1_GROUP_SCHEDULE(5)
    VARNOK_SHA1_GROUP_SCHEDULE(6)
    VARNOK_SHA1_GROUP_SCHEDULE(7)
    VARNOK_SHA1_GROUP_SCHEDULE(8)
    VARNOK_SHA1_GROUP_SCHEDULE(9)
    VARNOK_SHA1_GROUP_SCHEDULE(10)
    VARNOK_SHA1_GROUP_SCHEDULE(11)
    VARNOK_SHA1_GROUP_SCHEDULE(12)
    VARNOK_SHA1_GROUP_SCHEDULE(13)
    VARNOK_SHA1_GROUP_SCHEDULE(14)
    VARNOK_SHA1_GROUP_SCHEDULE(15)
    VARNOK_SHA1_GROUP(16)
    VARNOK_SHA1_GROUP(17)
    VARNOK_SHA1_GROUP(18)
    VARNOK_SHA1_GROUP(19)
    for (int l = 0; l < N; ++l) {
        // sha1nexte adds in the top lane only and passes on the lower lanes of e0, so their zeros
        // survive. hashValueMessage() relies on that when it ORs the end bit in below W4.
        e[l] = _mm_sha1nexte_epu32(prev[l], e0[l]);
        abcd[l] = _mm_add_epi32(abcd[l], abcd0[l]);
    }
}
#undef VARNOK_SHA1_GROUP_SCHEDULE
#undef VARNOK_SHA1_GROUP
#undef VARNOK_SHA1_SCHEDULE

inline quint32 be32(const uchar *p)
{
    return qFromBigEndian<quint32>(p);
}

// The message block of an HMAC over a 20-byte hash value (abcd, e) after a
// 64-byte key block: the value's words as they stand, W5 = 0x80000000, and
// W15 = the message length in bits.
template <int N>
VARNOK_SHA_NI inline __attribute__((always_inline)) void hashValueMessage(__m128i (*m)[4], const __m128i *abcd,
                                                                         const __m128i *e)
{
    const __m128i endBit = _mm_set_epi32(0, int(0x80000000u), 0, 0);
    const __m128i length = _mm_set_epi32(0, 0, 0, (64 + 20) * 8);
    for (int l = 0; l < N; ++l) {
        m[l][0] = abcd[l];
        m[l][1] = _mm_or_si128(e[l], endBit);
        m[l][2] = _mm_setzero_si128();
        m[l][3] = length;
    }
}

// inner and outer are the SHA-1 states after the two key blocks. On entry values holds the first
// HMAC results, which also start the XOR totals, so 1000 PBKDF2 iterations need rounds = 999.
template <int N>
VARNOK_SHA_NI void pbkdf2Rounds(const quint32 inner[5], const quint32 outer[5], uchar (*values)[20], int rounds)
{
    const __m128i innerAbcd = _mm_set_epi32(int(inner[0]), int(inner[1]), int(inner[2]), int(inner[3]));
    const __m128i innerE = _mm_set_epi32(int(inner[4]), 0, 0, 0);
    const __m128i outerAbcd = _mm_set_epi32(int(outer[0]), int(outer[1]), int(outer[2]), int(outer[3]));
    const __m128i outerE = _mm_set_epi32(int(outer[4]), 0, 0, 0);
    __m128i ua[N], ue[N], ta[N], te[N];
    for (int l = 0; l < N; ++l) {
        const uchar *u = values[l];
        ua[l] = ta[l] = _mm_set_epi32(int(be32(u)), int(be32(u + 4)), int(be32(u + 8)), int(be32(u + 12)));
        ue[l] = te[l] = _mm_set_epi32(int(be32(u + 16)), 0, 0, 0);
    }
    for (int r = 0; r < rounds; ++r) {
        __m128i m[N][4], a[N], e[N];
        hashValueMessage<N>(m, ua, ue);
        for (int l = 0; l < N; ++l) {
            a[l] = innerAbcd;
            e[l] = innerE;
        }
        sha1Compress<N>(a, e, m);
        hashValueMessage<N>(m, a, e);
        for (int l = 0; l < N; ++l) {
            ua[l] = outerAbcd;
            ue[l] = outerE;
        }
        sha1Compress<N>(ua, ue, m);
        for (int l = 0; l < N; ++l) {
            ta[l] = _mm_xor_si128(ta[l], ua[l]);
            te[l] = _mm_xor_si128(te[l], ue[l]);
        }
    }
    for (int l = 0; l < N; ++l) {
        alignas(16) quint32 w[8];
        _mm_store_si128(reinterpret_cast<__m128i *>(w), ta[l]);
        _mm_store_si128(reinterpret_cast<__m128i *>(w + 4), te[l]);
        // The store puts the top lane last, so A is in w[3] and E in w[7].
        quint32 h[5] = {w[3], w[2], w[1], w[0], w[7]};
        for (int i = 0; i < 5; ++i)
            qToBigEndian(h[i], values[l] + 4 * i);
        // An optimiser may drop a plain memset of memory that is not read again; explicit_bzero
        // stays.
        explicit_bzero(w, sizeof w);
        explicit_bzero(h, sizeof h);
    }
}

} // namespace

void Pbkdf2Sha1RoundsShaNi(const quint32 inner[5], const quint32 outer[5], uchar (*values)[20], int count, int rounds)
{
    // A count other than 1, 2 or 3 runs four chains, so values must then have four rows.
    switch (count) {
    case 1: pbkdf2Rounds<1>(inner, outer, values, rounds); break;
    case 2: pbkdf2Rounds<2>(inner, outer, values, rounds); break;
    case 3: pbkdf2Rounds<3>(inner, outer, values, rounds); break;
    default: pbkdf2Rounds<4>(inner, outer, values, rounds); break;
    }
}

bool ZipCpuHasShaNi()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Both features must be present, since the target attribute names SSE4.1 as well as SHA.
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSE4_1))
        return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA);
}

#else

void Pbkdf2Sha1RoundsShaNi(const quint32 *, const quint32 *, uchar (*)[20], int, int) {}

bool ZipCpuHasShaNi()
{
    return false;
}

#endif
