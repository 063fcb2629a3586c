/*
 * Checks Ed25519 signatures with OpenSSL: the key is parsed from PEM, its type is tested, and the
 * data is verified in a single call, with every failure on the way ending in false and a reason.
 */
#include "foundation/net/PublisherSignature.h"
#include "foundation/net/NetSettings.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

bool VerifyEd25519Signature(const QString &publicKeyPem, const QByteArray &data, const QByteArray &signature,
                            QString *reason)
{
    auto fail = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (publicKeyPem.trimmed().isEmpty())
        return fail(QStringLiteral("No publisher key is configured (setting PublisherPublicKey)."));
    const QByteArray pem = publicKeyPem.toUtf8();
    // The BIO reads straight from the bytes of pem without copying them, so pem must stay alive
    // and unchanged until the key is read.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    if (!key)
        return fail(QStringLiteral("The publisher key cannot be read (a PEM public key is expected)."));
    // A PEM text may hold another kind of key, such as RSA, which would parse just as well.
    if (EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return fail(QStringLiteral("The publisher key is not an Ed25519 key."));
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 does its own hashing, so the digest argument must be null and only the one-shot
    // EVP_DigestVerify works, not the update and final calls.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return fail(QStringLiteral("The signature check cannot be set up."));
    const int ok = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                                    size_t(signature.size()), reinterpret_cast<const unsigned char *>(data.constData()),
                                    size_t(data.size()));
    // A mismatch gives 0 and other errors may give a negative value, so only 1 counts as success.
    if (ok != 1)
        return fail(QStringLiteral("The signature does not match the publisher key."));
    if (reason)
        reason->clear();
    return true;
}

bool VerifyPublisherSignature(const QByteArray &data, const QByteArray &signature, QString *reason)
{
    return VerifyEd25519Signature(PublisherPublicKey(), data, signature, reason);
}
