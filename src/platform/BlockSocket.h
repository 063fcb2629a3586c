#pragma once
#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

namespace platform {

// A blocking TCP socket over IPv4 or IPv6, for line-based protocol clients:
// bind, connect (directly or through a SOCKS 4, 4a or 5 proxy), listen and
// accept, line and block reads with a wait, sends, linger, a stop flag that
// ends a transfer, a rate limit per direction, and the last error kept as a
// code and a text (no exceptions). One object is used by one thread; only
// Stop() may be called from elsewhere.
class TBlockSocket {
public:
    enum SocksType { socks4, socks5 };
    enum StatusReason { srReadCount, srWriteCount };

    TBlockSocket();
    ~TBlockSocket();
    TBlockSocket(const TBlockSocket &) = delete;
    TBlockSocket &operator=(const TBlockSocket &) = delete;

    // Proxy: all connections of this socket go through it when SocksIP is set.
    QString SocksIP;
    QString SocksPort = QStringLiteral("1080");
    QString SocksUsername;
    QString SocksPassword;
    SocksType SocksType_ = socks5;
    bool SocksResolver = true; // the proxy resolves host names (SOCKS 4a, SOCKS 5 domain names)
    void CopyProxyFrom(const TBlockSocket &other);

    int ConnectionTimeoutMs = 0;  // 0: the system's wait
    int SendTimeoutMs = 300000;   // the longest wait for room to send
    qint64 MaxRecvBandwidth = 0;  // bytes per second, 0: unlimited
    qint64 MaxSendBandwidth = 0;
    // Called after each block sent or received, with the bytes of the block;
    // a handler may call Stop() to end the transfer.
    std::function<void(StatusReason reason, qint64 bytes)> OnStatus;

    // Closes any open socket and makes a new one for the family of host
    // (an IPv6 literal or name gives IPv6; empty, "0.0.0.0": IPv4) bound to
    // host:port ("0" or empty: any port).
    bool Bind(const QString &host, const QString &port);
    // Connects (binding first to any address of the target's family when
    // not bound). Through the proxy when SocksIP is set.
    bool Connect(const QString &host, const QString &port);
    bool Listen();
    // Waits up to timeoutMs for one incoming connection, which then
    // replaces the listening socket. With allowedPeer set, a connection from
    // another address is closed and the wait goes on.
    bool Accept(int timeoutMs, const QString &allowedPeer = QString());
    void CloseSocket();
    void SetLinger(bool on, int ms);

    // One line without its line end (LF, CR LF); false at a time-out (for
    // the whole line, not each read), an error, the end of the stream or a
    // line longer than maxLength bytes when that is above 0 (EMSGSIZE), with
    // LastError set.
    bool RecvString(int timeoutMs, QByteArray &line, qsizetype maxLength = 0);
    // Bytes until the peer closes; each block goes to sink (false from the
    // sink stops with an error). False on time-out, error or Stop().
    bool RecvToEnd(int timeoutMs, const std::function<bool(const char *, qint64)> &sink);
    bool SendBuffer(const char *data, qint64 size);
    bool SendString(const QByteArray &data) { return SendBuffer(data.constData(), data.size()); }
    // Discards input already waiting on the socket.
    void Purge();

    bool IsOpen() const { return fd_ >= 0; }
    bool IsIPv6() const { return family_ == 10 /* AF_INET6 */; }
    QString LocalIP() const;
    int LocalPort() const;
    QString RemoteIP() const;

    int LastError = 0; // errno-like code, 0 when none
    QString LastErrorDesc;
    void ResetLastError();

    // Ends a running transfer soon; cleared by ResetLastError().
    void Stop() { stop_ = true; }
    bool Stopped() const { return stop_ || (Cancel && Cancel->load()); }
    // The owner's cancel flag, set from another thread: every wait ends
    // soon after it is set, like Stop(), but nothing here clears it.
    const std::atomic<bool> *Cancel = nullptr;

private:
    bool fail(int code, const QString &text = QString());
    bool waitFor(bool forWrite, int timeoutMs);
    // Input until the time end (ms since 1970; 0: no end).
    bool waitForInputUntil(qint64 end);
    bool connectDirect(const QString &host, const QString &port, int timeoutMs);
    bool socksHandshake(const QString &host, quint16 port);
    bool readExact(char *data, int size, int timeoutMs);
    void throttle(qint64 limit, qint64 &total, qint64 &startMs, qint64 bytes);

    int fd_ = -1;
    int family_ = 0;
    bool bound_ = false;
    QByteArray buffer_; // received, not yet taken
    std::atomic<bool> stop_{false};
    qint64 recvTotal_ = 0, recvStart_ = 0, sendTotal_ = 0, sendStart_ = 0;
};

} // namespace platform
