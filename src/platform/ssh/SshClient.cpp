/*
 * Makes an SSH connection with libssh in a fixed order: options, connection, socket buffers, host
 * key check, login. The session is kept in session_ from its creation, so that the error text and
 * the cleanup work at any stage. Failure paths after that take their message first and then call
 * Disconnect, which frees the session and the text with it. The connection wait can be cut short
 * through a cancel flag; after it the session is blocking again for the host key and login calls.
 */
#include "platform/ssh/SshClient.h"

#include "platform/ssh/SshKey.h"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <QElapsedTimer>
#include <QThread>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>

namespace platform {

namespace {

// libssh's messages go nowhere: they can hold what a server or a user sent.
void sshDropLogLine(int, const char *, const char *, void *) {}

// Log level and callback are set once per process, however many clients are built and on whichever
// threads; call_once makes late callers wait until the first has finished.
void sshQuietOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ssh_init();
        ssh_set_log_level(SSH_LOG_NOLOG);
        ssh_set_log_callback(sshDropLogLine);
    });
}

// Gives 0 when there is no session, no socket or the query fails, so 0 means unknown rather than
// an empty buffer.
int sshSocketOption(void *session, int option)
{
    if (!session)
        return 0;
    const socket_t fd = ssh_get_fd(static_cast<ssh_session>(session));
    int value = 0;
    socklen_t len = sizeof value;
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, option, &value, &len) == 0 ? value : 0;
}

// The host key algorithms the client accepts, strongest first (the library's
// own choice; SHA-1 signatures of RSA keys stay off).
const QStringList kHostKeyAlgorithms = {
    QStringLiteral("ssh-ed25519"),         QStringLiteral("ecdsa-sha2-nistp521"), QStringLiteral("ecdsa-sha2-nistp384"),
    QStringLiteral("ecdsa-sha2-nistp256"), QStringLiteral("rsa-sha2-512"),        QStringLiteral("rsa-sha2-256"),
};

// The algorithms with those of the recorded key types moved to the front.
QByteArray hostKeyPreference(const QStringList &recordedTypes)
{
    QStringList order;
    for (const QString &type : recordedTypes) {
        // A recorded RSA key has the type "ssh-rsa", but the exchange negotiates signature
        // algorithms, so the type stands for its two SHA-2 forms. With only "ssh-rsa" recorded the
        // order becomes rsa-sha2-512, rsa-sha2-256, ssh-ed25519, then the ECDSA ones.
        if (type == QLatin1String("ssh-rsa"))
            order << QStringLiteral("rsa-sha2-512") << QStringLiteral("rsa-sha2-256");
        else if (kHostKeyAlgorithms.contains(type))
            order << type;
    }
    // The full list follows, so a server that no longer has a key of the recorded type can still
    // agree on another one. removeDuplicates keeps the first occurrence, which leaves the recorded
    // types in front.
    order += kHostKeyAlgorithms;
    order.removeDuplicates();
    return order.join(QLatin1Char(',')).toLatin1();
}

// ssh_connect; with a cancel flag the connection is made step by step, so
// that the flag is seen between the steps, and the time-out is counted here.
int connectSession(ssh_session s, long timeoutSeconds, const std::atomic<bool> *cancel, QString &error)
{
    if (!cancel)
        return ssh_connect(s);
    // In non-blocking mode ssh_connect returns SSH_AGAIN while it is unfinished and is called
    // again to go on from there.
    ssh_set_blocking(s, 0);
    QElapsedTimer waited;
    waited.start();
    int rc;
    while ((rc = ssh_connect(s)) == SSH_AGAIN) {
        if (cancel->load()) {
            error = QStringLiteral("Operation stopped");
            break;
        }
        if (waited.elapsed() >= timeoutSeconds * 1000) {
            error = QStringLiteral("Connection timed out");
            break;
        }
        // The 50 ms limit bounds how long a set cancel flag goes unnoticed here. Before a socket
        // exists there is nothing to poll, so a short sleep keeps the loop from spinning.
        pollfd p{ssh_get_fd(s), POLLIN, 0};
        if (p.fd == SSH_INVALID_SOCKET)
            QThread::msleep(10);
        else
            ::poll(&p, 1, 50);
    }
    // The later host key and login calls are made once and expect a final answer, so blocking mode
    // has to be back on.
    ssh_set_blocking(s, 1);
    // SSH_AGAIN is left over only when the loop was broken off; the caller then sees a plain
    // error, with the cause in the error text.
    return rc == SSH_AGAIN ? SSH_ERROR : rc;
}

} // namespace

SshClient::SshClient() { sshQuietOnce(); }

SshClient::~SshClient() { Disconnect(); }

// The text belongs to the session, so this must run before Disconnect; afterwards only the general
// "SSH error" is left.
QString SshClient::sessionError() const
{
    const char *text = session_ ? ssh_get_error(session_) : nullptr;
    return text && *text ? QString::fromUtf8(text) : QStringLiteral("SSH error");
}

QString SshClient::Connect()
{
    // A repeated Connect starts afresh, dropping any earlier session.
    Disconnect();
    ssh_session s = ssh_new();
    if (!s)
        return QStringLiteral("SSH session cannot be created");
    session_ = s;
    const QByteArray host = HostName.toUtf8(), user = User.toUtf8();
    const int port = Port;
    const long timeout = TimeoutSeconds > 0 ? TimeoutSeconds : 15;
    const int verbosity = SSH_LOG_NOLOG;
    const int no = 0;
    ssh_options_set(s, SSH_OPTIONS_LOG_VERBOSITY, &verbosity);
    ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &no); // the user's ssh configuration plays no part
    if (ssh_options_set(s, SSH_OPTIONS_HOST, host.constData()) != SSH_OK ||
        ssh_options_set(s, SSH_OPTIONS_PORT, &port) != SSH_OK ||
        ssh_options_set(s, SSH_OPTIONS_USER, user.constData()) != SSH_OK ||
        ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &timeout) != SSH_OK) {
        const QString error = sessionError();
        Disconnect();
        return error;
    }
    // With nothing recorded the option is left unset and the library's own order applies.
    if (const QStringList recorded = RecordedHostKeyTypes ? RecordedHostKeyTypes(HostName, Port) : QStringList();
        !recorded.isEmpty()) {
        const QByteArray preference = hostKeyPreference(recorded);
        if (ssh_options_set(s, SSH_OPTIONS_HOSTKEYS, preference.constData()) != SSH_OK) {
            const QString error = sessionError();
            Disconnect();
            return error;
        }
    }
    QString stopped;
    if (connectSession(s, timeout, Cancel, stopped) != SSH_OK) {
        const QString error = QStringLiteral("Cannot connect to %1:%2: %3")
                                  .arg(HostName)
                                  .arg(Port)
                                  .arg(stopped.isEmpty() ? sessionError() : stopped);
        Disconnect();
        return error;
    }
    // The results are not checked: a size the system refuses does not fail the connection, and the
    // actual sizes can be read back afterwards.
    const socket_t fd = ssh_get_fd(s);
    if (SocketReceiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &SocketReceiveBuffer, sizeof SocketReceiveBuffer);
    if (SocketSendBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &SocketSendBuffer, sizeof SocketSendBuffer);

    // The host key, before anything of the user's is sent.
    HostKeyInfo info;
    info.Host = HostName;
    info.Port = Port;
    ssh_key serverKey = nullptr;
    if (ssh_get_server_publickey(s, &serverKey) != SSH_OK || !serverKey) {
        const QString error = sessionError();
        Disconnect();
        return error;
    }
    char *b64 = nullptr;
    unsigned char *hash = nullptr;
    size_t hashLen = 0;
    // If the export fails, PublicKey stays empty, the handler is not asked and the connection is
    // refused below.
    if (ssh_pki_export_pubkey_base64(serverKey, &b64) == SSH_OK && b64) {
        info.PublicKey = QString::fromLatin1(b64);
        ssh_string_free_char(b64);
    }
    info.Type = QString::fromLatin1(ssh_key_type_to_char(ssh_key_type(serverKey)));
    if (ssh_get_publickey_hash(serverKey, SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLen) == SSH_OK) {
        char *fp = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hashLen);
        if (fp) {
            info.Fingerprint = QString::fromLatin1(fp);
            ssh_string_free_char(fp);
        }
        ssh_clean_pubkey_hash(&hash);
    }
    ssh_key_free(serverKey);
    // Starts as refusal, so a missing handler or one that leaves accept untouched ends the
    // connection before login.
    bool accept = false;
    QString reason;
    if (OnServerKeyValidate && !info.PublicKey.isEmpty())
        OnServerKeyValidate(info, accept, reason);
    if (!accept) {
        Disconnect();
        if (!reason.isEmpty())
            return reason;
        return QStringLiteral("The host key of %1 (port %2, %3) was not accepted.")
            .arg(HostName)
            .arg(Port)
            .arg(info.Fingerprint);
    }

    int rc = SSH_AUTH_DENIED;
    if (Authentication == AuthPassword) {
        const QByteArray password = Password.toUtf8();
        // The null user name makes libssh use the one set in the options above.
        rc = ssh_userauth_password(s, nullptr, password.constData());
    } else {
        // The shared pointer keeps the key alive while libssh works with its raw handle.
        const std::shared_ptr<SshKey> key = Keys ? Keys->Find(PrivateKeyName) : nullptr;
        if (!key) {
            Disconnect();
            return QStringLiteral("Authentication failed: no private key \"%1\" in the key store").arg(PrivateKeyName);
        }
        rc = ssh_userauth_publickey(s, nullptr, static_cast<ssh_key>(key->Handle()));
    }
    // Anything short of full success fails, including a partial login where the server wants a
    // further method. Only SSH_AUTH_ERROR takes its text from the session; the other results name
    // the user.
    if (rc != SSH_AUTH_SUCCESS) {
        const QString error = rc == SSH_AUTH_ERROR ? sessionError()
                                                   : QStringLiteral("Authentication failed for user \"%1\"").arg(User);
        Disconnect();
        return error;
    }
    return QString();
}

// Does nothing without a session, so the destructor and the failure paths may call it again.
// session_ is cleared before the session is freed, leaving no pointer to freed memory.
void SshClient::Disconnect()
{
    if (!session_)
        return;
    ssh_session s = static_cast<ssh_session>(session_);
    session_ = nullptr;
    if (ssh_is_connected(s))
        ssh_disconnect(s);
    ssh_free(s);
}

// Tells about the connection, not the login: it can already be true while the host key handler
// runs.
bool SshClient::Connected() const { return session_ && ssh_is_connected(static_cast<ssh_session>(session_)); }

int SshClient::ActualReceiveBuffer() const { return sshSocketOption(session_, SO_RCVBUF); }

int SshClient::ActualSendBuffer() const { return sshSocketOption(session_, SO_SNDBUF); }

} // namespace platform
