/*
 * Reads a private key from its text through libssh and keeps such keys in a list searched by name.
 * An SshKey owns a single libssh key behind an untyped pointer and frees it on destruction or
 * before the next import. A failed import leaves the object without a key, the state in which
 * KeyStore::Add refuses it.
 */
#include "platform/ssh/SshKey.h"

#include <libssh/libssh.h>

namespace platform {

SshKey::SshKey(const QString &name) : Name(name) {}

SshKey::~SshKey()
{
    if (key_)
        ssh_key_free(static_cast<ssh_key>(key_));
}

QString SshKey::Import(const QByteArray &keyText, const QString &passPhrase)
{
    // The old key goes before the new text is looked at, so a failed import never leaves the
    // former key in use.
    if (key_) {
        ssh_key_free(static_cast<ssh_key>(key_));
        key_ = nullptr;
    }
    const QByteArray text = keyText.trimmed();
    if (text.startsWith("PuTTY-User-Key-File-"))
        return QStringLiteral("a PuTTY key cannot be read; convert it to the OpenSSH form");
    if (text.isEmpty())
        return QStringLiteral("the key text is empty");
    const QByteArray phrase = passPhrase.toUtf8();
    ssh_key key = nullptr;
    const int rc = ssh_pki_import_privkey_base64(text.constData(), phrase.isEmpty() ? nullptr : phrase.constData(),
                                                 nullptr, nullptr, &key);
    if (rc != SSH_OK || !key)
        return QStringLiteral("the private key cannot be read (a wrong pass phrase or a form that is not supported)");
    key_ = key;
    return QString();
}

QString KeyStore::Add(std::shared_ptr<SshKey> key)
{
    if (!key || !key->IsValid())
        return QStringLiteral("the key is empty");
    if (Find(key->Name))
        return QStringLiteral("a key named \"%1\" is in the store already").arg(key->Name);
    keys_ << std::move(key);
    return QString();
}

void KeyStore::Remove(const QString &name)
{
    // Only the store's share is dropped; a key that a caller got from Find lives on until that
    // pointer goes.
    keys_.removeIf([&name](const std::shared_ptr<SshKey> &k) { return k->Name == name; });
}

std::shared_ptr<SshKey> KeyStore::Find(const QString &name) const
{
    for (const auto &k : keys_)
        if (k->Name == name)
            return k;
    return nullptr;
}

} // namespace platform
