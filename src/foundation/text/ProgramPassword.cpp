/*
 * Makes and checks the stored forms of the program password and the control answer. New values get
 * a random salt and a PBKDF2 hash through hashText. A check first tries to parse the stored text
 * as such a hash and repeats the derivation with the salt and iteration count found in it. Only a
 * text that does not parse is compared as an older form.
 */
#include "foundation/text/ProgramPassword.h"

#include "foundation/text/Scramble.h"

#include <QByteArray>
#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

const QString kPasswordHashTag = QStringLiteral("$pbkdf2-sha256$");
constexpr int kPasswordSaltBytes = 16;
// parsePasswordHash demands exactly this length, so a different value here would keep existing
// hashes from being recognised.
constexpr int kPasswordHashBytes = 32;

QByteArray pbkdf2(const QString &text, const QByteArray &salt, int iterations)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out(kPasswordHashBytes, '\0');
    // OpenSSL returns 1 on success. A failure gives an empty array, which both callers test for.
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), int(out.size()),
                          reinterpret_cast<unsigned char *>(out.data()))
        != 1)
        return {};
    return out;
}

struct ParsedPasswordHash {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

// The fields of parsed may be partly filled when this returns false, so use them only after true.
bool parsePasswordHash(const QString &stored, ParsedPasswordHash &parsed)
{
    if (!stored.startsWith(kPasswordHashTag))
        return false;
    const QStringList parts = stored.mid(kPasswordHashTag.size()).split(QLatin1Char('$'));
    if (parts.size() != 3)
        return false;
    bool ok = false;
    parsed.iterations = parts[0].toInt(&ok);
    if (!ok || parsed.iterations < 1)
        return false;
    // The strict option makes a bad character an error; by default the decoder skips it.
    const auto salt = QByteArray::fromBase64Encoding(parts[1].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.size() != kPasswordHashBytes)
        return false;
    parsed.salt = salt.decoded;
    parsed.hash = hash.decoded;
    return true;
}

QString hashText(const QString &text)
{
    QByteArray salt(kPasswordSaltBytes, '\0');
    // Without random bytes no hash is made, and the empty text tells the caller so.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), int(salt.size())) != 1)
        return {};
    // Read once, so that the count written into the text is the one used for the hash.
    const int iterations = ProgramPasswordIterations();
    const QByteArray hash = pbkdf2(text, salt, iterations);
    if (hash.isEmpty())
        return {};
    return kPasswordHashTag + QString::number(iterations) + QLatin1Char('$') + QString::fromLatin1(salt.toBase64())
           + QLatin1Char('$') + QString::fromLatin1(hash.toBase64());
}

// Equal bytes, compared in a time that does not depend on where they differ.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

bool checkHashed(const QString &text, const QString &stored, bool &wasHash)
{
    ParsedPasswordHash parsed;
    // wasHash separates two kinds of false: a hash that does not match, which is final, and a text
    // that is no hash, for which the caller tries the older form.
    wasHash = parsePasswordHash(stored, parsed);
    if (!wasHash)
        return false;
    const QByteArray hash = pbkdf2(text, parsed.salt, parsed.iterations);
    return !hash.isEmpty() && sameBytes(hash, parsed.hash);
}

} // namespace

int &ProgramPasswordIterations()
{
    static int iterations = kProgramPasswordIterations;
    return iterations;
}

bool IsPasswordHash(const QString &stored)
{
    ParsedPasswordHash parsed;
    return parsePasswordHash(stored, parsed);
}

QString HashProgramPassword(const QString &password) { return hashText(password); }

bool CheckProgramPassword(const QString &typed, const QString &stored)
{
    bool wasHash = false;
    const bool right = checkHashed(typed, stored, wasHash);
    if (wasHash)
        return right;
    return sameBytes(typed.toUtf8(), DecryptLightQK(stored).toUtf8());
}

// Stored hashes are made from this result, so changing the rule would make correct answers fail
// against them. "New York" becomes "newyork".
QString NormalizeControlAnswer(const QString &answer) { return answer.toLower().remove(QLatin1Char(' ')); }

QString HashControlAnswer(const QString &answer) { return hashText(NormalizeControlAnswer(answer)); }

bool CheckControlAnswer(const QString &typed, const QString &stored)
{
    bool wasHash = false;
    const bool right = checkHashed(NormalizeControlAnswer(typed), stored, wasHash);
    if (wasHash)
        return right;
    // The older answer is stored as plain text, perhaps with capitals or blanks, so it is
    // normalised here too.
    return sameBytes(NormalizeControlAnswer(typed).toUtf8(), NormalizeControlAnswer(stored).toUtf8());
}
