/*
 * Decrypts ZIP entries with either the traditional three-key stream cipher or AES in counter mode
 * authenticated by HMAC-SHA1. For AES, derive_key produces one run of bytes that
 * fcrypt_init_derived splits into cipher key, MAC key and verifier. The data then goes through
 * fcrypt_decrypt in order, in pieces of any size, and fcrypt_end gives the MAC after the last
 * piece. Both ciphers carry state from byte to byte, so a new entry or password needs a fresh
 * initialisation.
 */
#include "zip/ZipCrypt.h"
#include "zip/ZipSha1Ni.h"

#include <QtEndian>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <zlib.h>

// The plain SHA-1 state API is deprecated in OpenSSL 3 but is the one that
// lets PBKDF2 copy a hash state without an allocation per iteration.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <vector>

// ---------------------------------------------------------------- traditional

namespace {

const z_crc_t *crcTable()
{
    static const z_crc_t *table = get_crc_table();
    return table;
}

inline quint32 crcStep(quint32 key, uchar c)
{
    // This is the bare CRC-32 table step; zlib's crc32() would also invert the value before and
    // after.
    return crcTable()[(key ^ c) & 0xFF] ^ (key >> 8);
}

} // namespace

void TZipTraditionalCrypt::Init_Keys(const QByteArray &password)
{
    keys_[0] = 0x12345678;
    keys_[1] = 0x23456789;
    keys_[2] = 0x34567890;
    for (const char c : password)
        update_keys(uchar(c));
}

void TZipTraditionalCrypt::update_keys(uchar c)
{
    // Each key feeds the next: the low byte of key 0 enters key 1 and the top byte of key 1 enters
    // key 2, so the order of these steps matters. The arithmetic wraps at 32 bits.
    keys_[0] = crcStep(keys_[0], c);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
    keys_[2] = crcStep(keys_[2], uchar(keys_[1] >> 24));
}

uchar TZipTraditionalCrypt::decrypt_byte() const
{
    // Keeping 16 bits makes the product fit in 32. A low half of 0x7890 gives t = 0x7892 and the
    // result 0xAB.
    const quint32 t = (keys_[2] & 0xFFFF) | 2;
    return uchar((t * (t ^ 1)) >> 8);
}

void TZipTraditionalCrypt::decrypt_buff(uchar *buffer, qint64 count)
{
    for (qint64 i = 0; i < count; ++i) {
        const uchar plain = buffer[i] ^ decrypt_byte();
        // The keys advance by the decrypted byte, so no byte can be skipped or taken out of order.
        update_keys(plain);
        buffer[i] = plain;
    }
}

bool TZipTraditionalCrypt::CheckHeader(const QByteArray &password, const uchar *header, uchar checkByte)
{
    uchar h[kHeaderSize];
    // Works on a copy, leaving the caller's header intact for another password. Afterwards the
    // keys stand just past the header, ready for the entry's data. With a single byte compared,
    // about one wrong password in 256 still passes.
    std::memcpy(h, header, kHeaderSize);
    Init_Keys(password);
    decrypt_buff(h, kHeaderSize);
    return h[kHeaderSize - 1] == checkByte;
}

uchar TraditionalCheckByte(quint16 flags, quint32 dosDateTime, quint32 crc)
{
    // Flag bit 3 says that the CRC follows the data, so the high byte of the DOS time is used
    // instead. A date and time of 0x5A2B6C40 gives 0x6C; without the flag a CRC of 0x12345678
    // gives 0x12.
    return (flags & 8) ? uchar((dosDateTime & 0xFFFF) >> 8) : uchar(crc >> 24);
}

// ---------------------------------------------------------------- AES

int SALT_LENGTH(int mode)
{
    // Modes 1, 2 and 3 give 8, 12 and 16 bytes; 0 marks a mode that is not AES.
    return mode >= 1 && mode <= 3 ? (mode & 3) * 4 + 4 : 0;
}

int KEY_LENGTH(int mode)
{
    // The modes give 16, 24 and 32 bytes.
    return mode >= 1 && mode <= 3 ? 8 * mode + 8 : 0;
}

namespace {

std::atomic<bool> &zipShaNi()
{
    static std::atomic<bool> on{ZipCpuHasShaNi()};
    return on;
}

} // namespace

bool SetZipShaNi(bool on)
{
    // Asking for the SHA instructions has no effect on a processor without them; the result is the
    // setting now in force.
    zipShaNi() = on && ZipCpuHasShaNi();
    return zipShaNi();
}

// PBKDF2 (RFC 2898) with HMAC-SHA1 (RFC 2104): the inner and outer hash
// states after the padded key are computed once and copied per iteration.
void derive_key(const QByteArray &password, const uchar *salt, int saltLength, int iterations, uchar *key, int keyLength)
{
    uchar k[SHA_CBLOCK] = {};
    // HMAC wants a key of exactly one 64-byte block: a longer password is replaced by its 20-byte
    // digest, and a shorter one keeps the zeros behind it.
    if (password.size() > SHA_CBLOCK)
        SHA1(reinterpret_cast<const uchar *>(password.constData()), size_t(password.size()), k);
    else
        std::memcpy(k, password.constData(), size_t(password.size()));
    uchar pad[SHA_CBLOCK];
    SHA_CTX inner, outer;
    for (int i = 0; i < SHA_CBLOCK; ++i)
        pad[i] = k[i] ^ 0x36;
    SHA1_Init(&inner);
    SHA1_Update(&inner, pad, SHA_CBLOCK);
    for (int i = 0; i < SHA_CBLOCK; ++i)
        pad[i] = k[i] ^ 0x5C;
    SHA1_Init(&outer);
    SHA1_Update(&outer, pad, SHA_CBLOCK);
    const auto hmac = [&](const uchar *a, size_t aLen, const uchar *b, size_t bLen, uchar out[SHA_DIGEST_LENGTH]) {
        SHA_CTX c = inner;
        SHA1_Update(&c, a, aLen);
        if (bLen)
            SHA1_Update(&c, b, bLen);
        SHA1_Final(out, &c);
        c = outer;
        SHA1_Update(&c, out, SHA_DIGEST_LENGTH);
        SHA1_Final(out, &c);
    };
    // The later iterations hash a 20-byte value: its padded block is made
    // once, and each HMAC is then two compressions of that block.
    uchar padded[SHA_CBLOCK] = {};
    // Standard SHA-1 padding: 0x80 ends the message and the last bytes hold its length in bits.
    // The length includes the key block already hashed, so it is (64 + 20) * 8 = 672, stored as
    // 0x02 and 0xA0.
    padded[SHA_DIGEST_LENGTH] = 0x80;
    const quint32 bits = (SHA_CBLOCK + SHA_DIGEST_LENGTH) * 8;
    padded[SHA_CBLOCK - 2] = uchar(bits >> 8);
    padded[SHA_CBLOCK - 1] = uchar(bits);
    const auto digestInto = [](const SHA_CTX &c, uchar *out) {
        const SHA_LONG h[5] = {c.h0, c.h1, c.h2, c.h3, c.h4};
        for (int i = 0; i < 5; ++i) {
            out[4 * i] = uchar(h[i] >> 24);
            out[4 * i + 1] = uchar(h[i] >> 16);
            out[4 * i + 2] = uchar(h[i] >> 8);
            out[4 * i + 3] = uchar(h[i]);
        }
    };
    // the rounds of one output block; value holds U1 and becomes the block
    const auto rounds = [&](uchar *value) {
        uchar t[SHA_DIGEST_LENGTH];
        std::memcpy(t, value, sizeof t);
        std::memcpy(padded, value, SHA_DIGEST_LENGTH);
        // Starts at 1 because U1 is already made. Each digest overwrites just the first 20 bytes
        // of padded, leaving the padding behind them good for the next compression.
        for (int it = 1; it < iterations; ++it) {
            SHA_CTX c = inner;
            SHA1_Transform(&c, padded);
            digestInto(c, padded);
            c = outer;
            SHA1_Transform(&c, padded);
            digestInto(c, padded);
            for (int j = 0; j < SHA_DIGEST_LENGTH; ++j)
                t[j] ^= padded[j];
        }
        std::memcpy(value, t, sizeof t);
        OPENSSL_cleanse(t, sizeof t);
    };
    const quint32 innerH[5] = {inner.h0, inner.h1, inner.h2, inner.h3, inner.h4};
    const quint32 outerH[5] = {outer.h0, outer.h1, outer.h2, outer.h3, outer.h4};
    // output blocks four at a time: the SHA extensions chain them side by side
    uchar values[4][SHA_DIGEST_LENGTH];
    for (quint32 block = 1; keyLength > 0;) {
        // AES-256 needs 66 bytes, hence four blocks, of which the last supplies only 6.
        const int count = std::min(4, (keyLength + SHA_DIGEST_LENGTH - 1) / SHA_DIGEST_LENGTH);
        for (int b = 0; b < count; ++b, ++block) {
            // PBKDF2 numbers its blocks from 1 and appends the number to the salt in big-endian
            // order.
            const uchar index[4] = {uchar(block >> 24), uchar(block >> 16), uchar(block >> 8), uchar(block)};
            hmac(salt, size_t(saltLength), index, 4, values[b]);
        }
        if (zipShaNi().load(std::memory_order_relaxed) && iterations > 1) {
            // One iteration less, since hmac has already made U1; values is updated in place, as
            // rounds does.
            Pbkdf2Sha1RoundsShaNi(innerH, outerH, values, count, iterations - 1);
        } else {
            for (int b = 0; b < count; ++b)
                rounds(values[b]);
        }
        for (int b = 0; b < count && keyLength > 0; ++b) {
            const int n = std::min(keyLength, SHA_DIGEST_LENGTH);
            std::memcpy(key, values[b], size_t(n));
            key += n;
            keyLength -= n;
        }
    }
    OPENSSL_cleanse(values, sizeof values);
    OPENSSL_cleanse(padded, sizeof padded);
    OPENSSL_cleanse(k, sizeof k);
    OPENSSL_cleanse(pad, sizeof pad);
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
}
#pragma GCC diagnostic pop

namespace {

// Algorithms fetched once: fetching them per entry costs more than a small entry.
const EVP_CIPHER *aesCipher(int mode)
{
    // ECB is used because the counter blocks are built by hand: ZIP counts in little-endian order,
    // while OpenSSL's CTR mode counts in big-endian. The mode must be 1 to 3 here, and a failed
    // fetch leaves a null that fcrypt_init_derived checks for.
    static EVP_CIPHER *ciphers[3] = {EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr),
                                     EVP_CIPHER_fetch(nullptr, "AES-192-ECB", nullptr),
                                     EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr)};
    return ciphers[mode - 1];
}

EVP_MAC *hmacAlgorithm()
{
    static EVP_MAC *mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    return mac;
}

} // namespace

struct TZipAesCrypt::State {
    // key stream made in pieces this big (kept in the first-level cache):
    // counter blocks encrypted in place, in one call
    static constexpr int kChunk = 16384;

    EVP_CIPHER_CTX *cipher = nullptr;
    EVP_MAC_CTX *hmac = nullptr;
    quint64 counter = 0;      // the last block counter used (little-endian in the block)
    uchar keystream[16] = {}; // of the last block, for its bytes not used yet
    // Starting at 16 means that no key stream is left over, so the first call begins with a new
    // block.
    int used = 16;            // key-stream bytes used of that block
    alignas(64) uchar stream[kChunk];

    ~State()
    {
        EVP_CIPHER_CTX_free(cipher);
        EVP_MAC_CTX_free(hmac);
        OPENSSL_cleanse(keystream, sizeof keystream);
        OPENSSL_cleanse(stream, sizeof stream);
    }
};

TZipAesCrypt::TZipAesCrypt() : s_(std::make_unique<State>()) {}
TZipAesCrypt::~TZipAesCrypt() = default;

int TZipAesCrypt::DerivedSize(int mode)
{
    return 2 * KEY_LENGTH(mode) + kVerifierSize;
}

int TZipAesCrypt::fcrypt_init(int mode, const QByteArray &password, const uchar *salt, uchar verifier[kVerifierSize])
{
    // Negative results are refusals that leave the verifier unfilled; 0 means the object is ready
    // to decrypt.
    if (password.size() > kMaxPasswordLength)
        return -100;
    if (mode < 1 || mode > 3)
        return -101;
    uchar derived[kMaxDerivedSize];
    derive_key(password, salt, SALT_LENGTH(mode), kIterations, derived, DerivedSize(mode));
    const int r = fcrypt_init_derived(mode, derived, verifier);
    OPENSSL_cleanse(derived, sizeof derived);
    return r;
}

int TZipAesCrypt::fcrypt_init_derived(int mode, const uchar *derived, uchar verifier[kVerifierSize])
{
    if (mode < 1 || mode > 3)
        return -101;
    const int keyLength = KEY_LENGTH(mode);
    // A fresh state sets the counter back to zero and drops leftover key stream, so the same
    // object can serve another attempt.
    s_ = std::make_unique<State>();
    const EVP_CIPHER *cipher = aesCipher(mode);
    s_->cipher = EVP_CIPHER_CTX_new();
    s_->hmac = hmacAlgorithm() ? EVP_MAC_CTX_new(hmacAlgorithm()) : nullptr;
    char digest[] = "SHA1";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
    // The derived bytes hold the cipher key, the MAC key and the verifier in that order; for mode
    // 3 they begin at 0, 32 and 64. Padding is off so that the output is exactly as long as the
    // counter blocks.
    if (!cipher || !s_->cipher || !s_->hmac || !EVP_EncryptInit_ex(s_->cipher, cipher, nullptr, derived, nullptr)
        || !EVP_CIPHER_CTX_set_padding(s_->cipher, 0) || !EVP_MAC_init(s_->hmac, derived + keyLength, size_t(keyLength), params))
        throw std::runtime_error("AES set-up failed");
    std::memcpy(verifier, derived + 2 * keyLength, kVerifierSize);
    return 0;
}

namespace {

void xorInto(uchar *data, const uchar *stream, qint64 count)
{
    qint64 k = 0;
    // Copying through memcpy allows buffers of any alignment; the last bytes, up to seven, are
    // done singly.
    for (; k + 8 <= count; k += 8) {
        quint64 d, x;
        std::memcpy(&d, data + k, 8);
        std::memcpy(&x, stream + k, 8);
        d ^= x;
        std::memcpy(data + k, &d, 8);
    }
    for (; k < count; ++k)
        data[k] ^= stream[k];
}

} // namespace

void TZipAesCrypt::fcrypt_decrypt(uchar *buffer, qint64 count)
{
    State &s = *s_;
    // The MAC covers the encrypted bytes, so it must be updated before the buffer is decrypted in
    // place.
    EVP_MAC_update(s.hmac, buffer, size_t(count));
    qint64 i = 0;
    // Uses up the rest of the previous call's last block first, which lets callers cut the data
    // anywhere.
    while (i < count && s.used < 16)
        buffer[i++] ^= s.keystream[s.used++];
    while (i < count) {
        const qint64 n = std::min<qint64>(count - i, State::kChunk);
        // A first call with 20 bytes makes two blocks and leaves used at 4; the next call then
        // starts with bytes 4 to 15 of the saved block.
        const int blocks = int((n + 15) / 16);
        for (int b = 0; b < blocks; ++b) {
            // The counter is raised before use, so the first block has number 1. Encryption
            // overwrote the earlier blocks, so all 16 bytes are written anew.
            const quint64 c = qToLittleEndian(++s.counter);
            std::memcpy(s.stream + 16 * b, &c, 8);
            std::memset(s.stream + 16 * b + 8, 0, 8);
        }
        int outLen = 0;
        EVP_EncryptUpdate(s.cipher, s.stream, &outLen, s.stream, blocks * 16);
        xorInto(buffer + i, s.stream, n);
        i += n;
        const int tail = int(n % 16);
        s.used = tail == 0 ? 16 : tail;
        if (tail != 0)
            std::memcpy(s.keystream, s.stream + 16 * (blocks - 1), 16);
    }
}

int TZipAesCrypt::fcrypt_end(uchar mac[kMacSize])
{
    uchar full[EVP_MAX_MD_SIZE];
    size_t len = 0;
    // This finishes the MAC, so it belongs after the last data. Only the first kMacSize bytes of
    // the 20-byte digest are handed out, and comparing them is left to the caller.
    EVP_MAC_final(s_->hmac, full, &len, sizeof full);
    std::memcpy(mac, full, kMacSize);
    return kMacSize;
}
