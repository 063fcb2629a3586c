#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace platform {

// A private key of the client, read from its text (OpenSSH or PEM form;
// RSA, ECDSA or Ed25519; with or without a pass phrase). Error texts never
// hold the key or the pass phrase.
class SshKey {
public:
    explicit SshKey(const QString &name = QString());
    ~SshKey();
    SshKey(const SshKey &) = delete;
    SshKey &operator=(const SshKey &) = delete;

    QString Name;
    // Reads the key; the error text, empty on success (the key is then valid).
    QString Import(const QByteArray &keyText, const QString &passPhrase);
    bool IsValid() const { return key_ != nullptr; }
    // The libssh key (ssh_key), owned by this object.
    void *Handle() const { return key_; }

private:
    void *key_ = nullptr;
};

// The keys a client may log in with, found by name.
class KeyStore {
public:
    // Refuses a key that is not valid or whose name is taken; error text.
    QString Add(std::shared_ptr<SshKey> key);
    void Remove(const QString &name);
    void Clear() { keys_.clear(); }
    std::shared_ptr<SshKey> Find(const QString &name) const;
    qsizetype Count() const { return keys_.size(); }

private:
    QList<std::shared_ptr<SshKey>> keys_;
};

} // namespace platform
