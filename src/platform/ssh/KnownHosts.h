#pragma once
#include <QString>
#include <QStringList>

namespace platform {

// A server's host key as the SSH client met it.
struct HostKeyInfo {
    QString Host;        // as the user wrote it
    int Port = 22;
    QString Type;        // "ssh-ed25519", "rsa-sha2-512" keys read as "ssh-rsa", ...
    QString PublicKey;   // Base64 of the public key blob
    QString Fingerprint; // "SHA256:..."
};

// The host keys met so far, one file in OpenSSH's known_hosts line form
// ("host type key", "[host]:port type key" for a port other than 22),
// readable by its owner only. The first key met for a host and port is
// recorded; a recorded key must then match in type and public key.
// Recording writes a new file beside the store and renames it, under a lock
// file, so that connections made at once never lose a line or read half a file.
class KnownHostsStore {
public:
    explicit KnownHostsStore(const QString &hostPath) : path_(hostPath) {}

    enum Verdict { Accepted, Recorded, Changed, Failed };
    // Checks the key; records it when the host and port have none yet.
    // Changed and Failed come with an error text naming the host, port,
    // the key's fingerprint and the store file.
    Verdict Check(const HostKeyInfo &key, QString &error) const;
    // The key types recorded for the host and port, in file order (none
    // when the store cannot be read).
    QStringList RecordedTypes(const QString &host, int port) const;
    // The OpenSSH host field: "host" on port 22, else "[host]:port".
    static QString HostField(const QString &host, int port);
    const QString &Path() const { return path_; }

private:
    QString path_;
};

} // namespace platform
