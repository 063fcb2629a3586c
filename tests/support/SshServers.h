#pragma once
// SSH peers of the SFTP tests, on loopback through TestServer:
// - OpenSSH's sshd with a host key of its own, taking key logins of the
//   tests' account (`nobody` when the tests run as root) for the keys
//   given; it serves the real file system (no chroot), so tests stay in
//   their own tree();
// - an asyncssh server taking one user name and password, serving its tree as "/".
// Keys come from ssh-keygen.
#include "support/TestServer.h"

#include <QString>
#include <QStringList>

// Makes a key pair with ssh-keygen: type "ed25519", "rsa", "ecdsa"; format
// "" (OpenSSH) or "PEM"; the private key's file path (".pub" beside it), empty on failure.
QString MakeSshKey(const QString &folder, const QString &name, const QString &type, const QString &passPhrase,
                   const QString &format = QString());
QString ReadTextFile(const QString &path);

class SshdServer {
public:
    // authorizedKeys: public key files; hostKeyType: the host key's type.
    bool start(const QStringList &authorizedKeys, const QString &hostKeyType = QStringLiteral("ed25519"));
    // Starts again on the same port with a new host key.
    bool restartWithNewHostKey(const QString &hostKeyType = QStringLiteral("ed25519"));
    // Starts again on the same port with a host key of the type added to
    // the keys it had.
    bool restartWithAddedHostKey(const QString &hostKeyType);
    QString tree() const { return tree_; }
    quint16 port() const { return port_; }
    QString log() const { return server_.log(); }
    // Stops the server and its sessions; restart() starts it again on the
    // same port with the same host keys.
    void stop() { server_.stop(); }
    bool restart() { return server_.restart(); }
    // The account the server takes logins for.
    static QString user();

private:
    bool run();
    QString makeHostKey(const QString &hostKeyType);
    TestServer server_;
    QStringList hostKeys_;
    QString tree_;
    quint16 port_ = 0;
    int generation_ = 0;
};

class AsyncSshServer {
public:
    // crafted: folders named "crafted" and "huge" list crafted entries and
    // REALPATH echoes its path (see sftp_password_server.py).
    bool start(const QString &user, const QString &password, bool crafted = false);
    QString tree() const { return tree_; } // served as "/"
    quint16 port() const { return server_.port(); }
    QString log() const { return server_.log(); }

private:
    TestServer server_;
    QString tree_;
};
