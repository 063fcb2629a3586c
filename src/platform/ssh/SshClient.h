#pragma once
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

#include "platform/ssh/KnownHosts.h"

namespace platform {

class KeyStore;

// One SSH connection. The server's host key is shown to OnServerKeyValidate
// right after the key exchange, before any password or key is offered; a
// client without the handler, or a handler that does not accept, refuses
// the connection. libssh's own logging stays off, so no secret reaches a log.
class SshClient {
public:
    SshClient();
    ~SshClient();
    SshClient(const SshClient &) = delete;
    SshClient &operator=(const SshClient &) = delete;

    enum AuthKind { AuthPassword, AuthPublicKey };

    QString HostName;
    int Port = 22;
    QString User;
    QString Password;
    AuthKind Authentication = AuthPassword;
    KeyStore *Keys = nullptr;    // where PrivateKeyName is looked up
    QString PrivateKeyName;      // the key for AuthPublicKey
    int TimeoutSeconds = 15;
    // The owner's cancel flag, set from another thread: the wait for the
    // server's first answers ends soon after it is set. Null: none.
    const std::atomic<bool> *Cancel = nullptr;
    int SocketReceiveBuffer = 0; // bytes; 0 leaves the system's size
    int SocketSendBuffer = 0;
    // reason: why a key is refused, which becomes the connection's error text.
    std::function<void(const HostKeyInfo &key, bool &accept, QString &reason)> OnServerKeyValidate;
    // The key types recorded for a host and port ("ssh-ed25519", "ssh-rsa",
    // ...). The key exchange asks the server for those types first, so that
    // a server that also offers a key of another type still shows the key
    // that was recorded; without the hook (or with none recorded) the
    // library's order holds.
    std::function<QStringList(const QString &host, int port)> RecordedHostKeyTypes;

    // Connects, checks the host key and logs in; the error text, empty on success.
    QString Connect();
    void Disconnect();
    bool Connected() const;
    // The libssh session (ssh_session) while connected, else null.
    void *Session() const { return session_; }
    // The socket buffer sizes in force after Connect (what the system granted).
    int ActualReceiveBuffer() const;
    int ActualSendBuffer() const;

private:
    QString sessionError() const;
    void *session_ = nullptr;
};

} // namespace platform
