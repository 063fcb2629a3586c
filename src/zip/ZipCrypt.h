#pragma once
#include <QByteArray>
#include <QtGlobal>
#include <array>
#include <memory>

// Decrypts the data of one entry block by block, in archive order.
class TZipDecryptor {
public:
    virtual ~TZipDecryptor() = default;
    virtual void decrypt_buff(uchar *buffer, qint64 count) = 0;
};

// The traditional PKWARE encryption: three keys driven by CRC-32 steps.
class TZipTraditionalCrypt : public TZipDecryptor {
public:
    static constexpr int kHeaderSize = 12;

    void Init_Keys(const QByteArray &password);
    void update_keys(uchar c);
    uchar decrypt_byte() const;
    void decrypt_buff(uchar *buffer, qint64 count) override;

    // Sets the keys from password and decrypts a copy of the 12-byte header;
    // true when its last byte equals checkByte. The keys then go on with the data.
    bool CheckHeader(const QByteArray &password, const uchar *header, uchar checkByte);

private:
    quint32 keys_[3] = {0, 0, 0};
};

// The byte a traditional header must end with: the high byte of the DOS
// time when a data descriptor follows the data, else that of the CRC.
uchar TraditionalCheckByte(quint16 flags, quint32 dosDateTime, quint32 crc);

// WinZip AES (AE-1, AE-2): PBKDF2-HMAC-SHA1 keys, AES in counter mode with a
// little-endian counter, HMAC-SHA1 over the encrypted data.
class TZipAesCrypt : public TZipDecryptor {
public:
    static constexpr int kVerifierSize = 2;
    static constexpr int kMacSize = 10;
    static constexpr int kMaxPasswordLength = 128;
    static constexpr int kIterations = 1000;

    TZipAesCrypt();
    ~TZipAesCrypt() override;

    // The bytes PBKDF2 gives an entry: AES key, HMAC key, password verifier.
    static constexpr int kMaxDerivedSize = 2 * 32 + kVerifierSize;
    static int DerivedSize(int mode);

    // Returns 0, -100 (password longer than 128 bytes) or -101 (mode not 1..3).
    int fcrypt_init(int mode, const QByteArray &password, const uchar *salt, uchar verifier[kVerifierSize]);
    // The same from bytes derive_key made earlier (DerivedSize(mode) of them).
    int fcrypt_init_derived(int mode, const uchar *derived, uchar verifier[kVerifierSize]);
    void fcrypt_decrypt(uchar *buffer, qint64 count);
    void decrypt_buff(uchar *buffer, qint64 count) override { fcrypt_decrypt(buffer, count); }
    // Writes the authentication code; returns its length (10).
    int fcrypt_end(uchar mac[kMacSize]);

private:
    struct State;
    std::unique_ptr<State> s_;
};

// Salt length of AES mode 1, 2, 3 (8, 12, 16); 0 for another mode.
int SALT_LENGTH(int mode);
// Key length of AES mode 1, 2, 3 (16, 24, 32).
int KEY_LENGTH(int mode);
// PBKDF2 with HMAC-SHA1.
void derive_key(const QByteArray &password, const uchar *salt, int saltLength, int iterations, uchar *key, int keyLength);
// Key derivation on the processor's SHA extensions where it has them (the
// default); false turns them off. Returns whether they are in use.
bool SetZipShaNi(bool on);
