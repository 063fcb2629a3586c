/*
 * Gives blocking calls with timeouts over one non-blocking TCP socket. The calls wait in poll,
 * through waitFor, and then do the system call, going back to waiting when it reports EAGAIN. A
 * connection is made by Connect, directly or through a SOCKS proxy, or by Listen and then Accept,
 * which puts the accepted connection in the place of the listening socket. RecvString may read
 * past the line it returns; the surplus stays in buffer_, which RecvToEnd hands on first. Failures
 * go through fail, which records the code and text and returns false.
 */
#include "platform/BlockSocket.h"

#include <QDateTime>
#include <QHostAddress>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// The most that one send call is given, so that a large buffer is sent in steps with a stop check,
// a progress report and the bandwidth limit between them.
constexpr int kBlockSize = 64 * 1024;
// A transfer read to its end takes what the socket holds in pieces this
// large: a fast peer fills more than kBlockSize between two reads, and each
// piece costs a read, a write of it and a progress report.
constexpr int kRecvToEndBlockSize = 256 * 1024;
// Error codes of our own, beside the system's errno values.
constexpr int kErrTimeout = ETIMEDOUT;
// Far above Linux's errno values, so that a refusal by the proxy cannot be mistaken for a system
// error.
constexpr int kErrProxy = 10000;
constexpr int kErrStopped = ECANCELED;

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// sockaddr_storage has room for an IPv4 and an IPv6 address alike; len is the length of the one
// held, which bind and connect need beside it.
struct ResolvedAddress {
    sockaddr_storage addr{};
    socklen_t len = 0;
    int family = 0;
};

// The first address of host:port; any address of the family for an empty host.
bool resolveAddress(const QString &host, const QString &port, int family, ResolvedAddress &out, QString &error)
{
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    // With AI_PASSIVE and a null host getaddrinfo yields the wildcard address, the one to bind to
    // for all interfaces.
    hints.ai_flags = host.isEmpty() ? AI_PASSIVE : 0;
    addrinfo *res = nullptr;
    const QByteArray h = host.toUtf8();
    // getaddrinfo fails when host and port are both null, so an empty port is passed as "0", which
    // leaves the choice of port to the system.
    const QByteArray p = port.isEmpty() ? QByteArray("0") : port.toUtf8();
    const int rc = getaddrinfo(host.isEmpty() ? nullptr : h.constData(), p.constData(), &hints, &res);
    if (rc != 0 || !res) {
        error = QStringLiteral("Host not found: %1 (%2)").arg(host, QString::fromLocal8Bit(gai_strerror(rc)));
        return false;
    }
    // The result list is freed below, so the address is copied out. Further addresses of the host
    // are not tried.
    std::memcpy(&out.addr, res->ai_addr, res->ai_addrlen);
    out.len = res->ai_addrlen;
    out.family = res->ai_family;
    freeaddrinfo(res);
    return true;
}

// Gives the numeric form without a port, and an empty string for a family other than IPv4 and
// IPv6.
QString addressText(const sockaddr_storage &addr)
{
    char text[INET6_ADDRSTRLEN] = {0};
    if (addr.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(addr).sin_addr, text, sizeof text);
    else if (addr.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 &>(addr).sin6_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

int addressPort(const sockaddr_storage &addr)
{
    if (addr.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(addr).sin_port);
    if (addr.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(addr).sin6_port);
    return 0;
}

// AF_UNSPEC means that host is a name and not a literal address. The SOCKS handshake uses this to
// decide whether there is a name that the proxy could resolve.
int familyOfHost(const QString &host)
{
    QHostAddress literal;
    if (!literal.setAddress(host))
        return AF_UNSPEC;
    return literal.protocol() == QAbstractSocket::IPv6Protocol ? AF_INET6 : AF_INET;
}

} // namespace

TBlockSocket::TBlockSocket() = default;

TBlockSocket::~TBlockSocket() { CloseSocket(); }

// Takes over the proxy settings only; the socket, the buffered data and the error state of this
// object stay as they are.
void TBlockSocket::CopyProxyFrom(const TBlockSocket &other)
{
    SocksIP = other.SocksIP;
    SocksPort = other.SocksPort;
    SocksUsername = other.SocksUsername;
    SocksPassword = other.SocksPassword;
    SocksType_ = other.SocksType_;
    SocksResolver = other.SocksResolver;
}

// Returns false in every case, so that callers can write "return fail(...)". Without a text the
// system's description of the code is used, so codes that are not errno values need a text of
// their own.
bool TBlockSocket::fail(int code, const QString &text)
{
    LastError = code;
    LastErrorDesc = text.isEmpty() ? QString::fromLocal8Bit(std::strerror(code)) : text;
    return false;
}

void TBlockSocket::ResetLastError()
{
    LastError = 0;
    LastErrorDesc.clear();
    // Bind, Connect and Listen begin with this reset, so a stop requested before one of them does
    // not end the new operation.
    stop_ = false;
}

void TBlockSocket::CloseSocket()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    family_ = 0;
    // Bytes read ahead belong to the closed connection and must not turn up in the first line of
    // the next one.
    buffer_.clear();
}

bool TBlockSocket::Bind(const QString &host, const QString &port)
{
    CloseSocket();
    ResetLastError();
    QString h = host;
    if (h == QLatin1String("0.0.0.0"))
        h.clear();
    ResolvedAddress local;
    QString error;
    // Without a host the IPv4 wildcard is taken; a given host decides the family itself.
    if (!resolveAddress(h, port, h.isEmpty() ? AF_INET : AF_UNSPEC, local, error))
        return fail(EADDRNOTAVAIL, error);
    // An "any" bind is made when the target's family is known (Connect).
    bound_ = !h.isEmpty() || (port != QLatin1String("0") && !port.isEmpty());
    // Bind("", "0") opens no socket and leaves fd_ at -1, while Bind("", "2020") goes on and binds
    // port 2020 on all IPv4 addresses.
    if (!bound_)
        return true;
    fd_ = ::socket(local.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0)
        return fail(errno);
    family_ = local.family;
    const int one = 1;
    // Lets a fixed port be bound again while connections of an earlier socket on it are still in
    // TIME_WAIT.
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd_, reinterpret_cast<sockaddr *>(&local.addr), local.len) != 0) {
        // The code is saved first because close, called in CloseSocket, may overwrite errno.
        const int code = errno;
        CloseSocket();
        return fail(code);
    }
    return true;
}

void TBlockSocket::SetLinger(bool on, int ms)
{
    if (fd_ < 0)
        return;
    // The system counts the linger time in whole seconds, so it is rounded up: 1 ms gives 1 second
    // and 1500 ms give 2, whereas rounding down would turn 1 ms into 0, which discards unsent data
    // on close.
    linger l{on ? 1 : 0, (ms + 999) / 1000};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

// A timeout of 0 or less waits without end. True means that poll reported something, which can
// also be an error or a hang-up; the caller learns which from its next system call on the socket.
bool TBlockSocket::waitFor(bool forWrite, int timeoutMs)
{
    // Waits in slices so that Stop() from another thread is seen soon.
    const qint64 end = timeoutMs > 0 ? nowMs() + timeoutMs : 0;
    for (;;) {
        if (Stopped())
            return fail(kErrStopped, QStringLiteral("Operation stopped"));
        int slice = 200;
        if (end) {
            const qint64 left = end - nowMs();
            if (left <= 0)
                return fail(kErrTimeout, QStringLiteral("Connection timed out"));
            // The last slice is cut to the time left: with a timeout of 500 ms the waits are about
            // 200, 200 and 100 ms.
            slice = int(std::min<qint64>(left, slice));
        }
        pollfd p{fd_, short(forWrite ? POLLOUT : POLLIN), 0};
        const int rc = ::poll(&p, 1, slice);
        if (rc > 0)
            return true;
        if (rc < 0 && errno != EINTR)
            return fail(errno);
    }
}

// Waits for input up to a fixed moment, so that a loop calling it repeatedly keeps one deadline
// for the whole operation. An end of 0 means no deadline. A deadline that has passed fails here,
// since a remaining time of 0 handed to waitFor would wait without end.
bool TBlockSocket::waitForInputUntil(qint64 end)
{
    int wait = 0;
    if (end) {
        const qint64 left = end - nowMs();
        if (left <= 0)
            return fail(kErrTimeout, QStringLiteral("Connection timed out"));
        wait = int(left);
    }
    return waitFor(false, wait);
}

bool TBlockSocket::connectDirect(const QString &host, const QString &port, int timeoutMs)
{
    ResolvedAddress target;
    QString error;
    if (!resolveAddress(host, port, AF_UNSPEC, target, error))
        return fail(EHOSTUNREACH, error);
    // A socket made by Bind is used for the connection, so that its local address applies; it can
    // reach only targets of its own family.
    if (fd_ >= 0 && family_ != target.family) {
        return fail(EAFNOSUPPORT, QStringLiteral("The bound address and %1 are of different families").arg(host));
    }
    if (fd_ < 0) {
        fd_ = ::socket(target.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd_ < 0)
            return fail(errno);
        family_ = target.family;
    }
    if (::connect(fd_, reinterpret_cast<sockaddr *>(&target.addr), target.len) != 0) {
        // A non-blocking connect normally returns EINPROGRESS and goes on in the background; any
        // other error is final.
        if (errno != EINPROGRESS)
            return fail(errno);
        if (!waitFor(true, timeoutMs))
            return false;
        // The socket becomes writable when the attempt ends, whether it succeeded or not. Only
        // SO_ERROR tells the outcome, for example ECONNREFUSED.
        int code = 0;
        socklen_t len = sizeof code;
        getsockopt(fd_, SOL_SOCKET, SO_ERROR, &code, &len);
        if (code != 0)
            return fail(code);
    }
    const int one = 1;
    // Turns off Nagle's algorithm, so that a short request is sent at once and is not held back
    // until earlier data is acknowledged.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

bool TBlockSocket::Connect(const QString &host, const QString &port)
{
    ResetLastError();
    buffer_.clear();
    recvTotal_ = sendTotal_ = 0;
    recvStart_ = sendStart_ = nowMs();
    // The direct way hands the port to getaddrinfo, which also knows service names such as "http".
    // Through a proxy the port travels as two bytes and has to be a number from 1 to 65535.
    if (SocksIP.isEmpty())
        return connectDirect(host, port, ConnectionTimeoutMs);
    if (!connectDirect(SocksIP, SocksPort, ConnectionTimeoutMs))
        return false;
    bool ok = false;
    const int portNumber = port.toInt(&ok);
    if (!ok || portNumber <= 0 || portNumber > 65535)
        return fail(EINVAL, QStringLiteral("Bad port %1").arg(port));
    return socksHandshake(host, quint16(portNumber));
}

// Reads straight from the socket and never more than size bytes, so whatever the target sends
// right after the proxy's reply stays there for the later reads. The timeout starts anew with each
// wait.
bool TBlockSocket::readExact(char *data, int size, int timeoutMs)
{
    int have = 0;
    while (have < size) {
        if (!waitFor(false, timeoutMs))
            return false;
        const ssize_t n = ::recv(fd_, data + have, size_t(size - have), 0);
        if (n == 0)
            return fail(ECONNRESET, QStringLiteral("Connection closed by the proxy"));
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return fail(errno);
        }
        have += int(n);
    }
    return true;
}

bool TBlockSocket::socksHandshake(const QString &host, quint16 port)
{
    // A handshake always has a time limit: 60 seconds when no connection timeout is set.
    const int wait = ConnectionTimeoutMs > 0 ? ConnectionTimeoutMs : 60000;
    const int hostFamily = familyOfHost(host);
    QByteArray request;
    // The target's address when we resolve it ourselves.
    auto resolveHere = [&](int family, ResolvedAddress &addr) {
        QString error;
        return resolveAddress(host, QString::number(port), family, addr, error) || fail(EHOSTUNREACH, error);
    };
    if (SocksType_ == socks4) {
        // Version 4, command 1 (connect), then the port with its high byte first: 8080 is sent as
        // 31 and 144.
        request.append(char(4)).append(char(1)).append(char(port >> 8)).append(char(port & 0xff));
        const bool remoteName = hostFamily == AF_UNSPEC && SocksResolver;
        if (remoteName) {
            request.append(QByteArray("\0\0\0\1", 4)); // SOCKS 4a: the proxy resolves the name
        } else {
            ResolvedAddress addr;
            // SOCKS 4 carries IPv4 addresses only, so an IPv6 literal fails here.
            if (!resolveHere(AF_INET, addr))
                return false;
            request.append(reinterpret_cast<const char *>(&reinterpret_cast<sockaddr_in &>(addr.addr).sin_addr), 4);
        }
        request.append(SocksUsername.toUtf8()).append('\0');
        if (remoteName)
            request.append(host.toUtf8()).append('\0');
        char reply[8];
        if (!SendString(request) || !readExact(reply, 8, wait))
            return false;
        // Code 90 means that the request was granted.
        if (reply[1] != 90)
            return fail(kErrProxy, QStringLiteral("SOCKS 4 proxy refused the connection (code %1)").arg(quint8(reply[1])));
        return true;
    }
    // SOCKS 5: offer no authentication and, with a user, user and password.
    const bool withUser = !SocksUsername.isEmpty();
    request = withUser ? QByteArray("\x05\x02\x00\x02", 4) : QByteArray("\x05\x01\x00", 3);
    char choice[2];
    if (!SendString(request) || !readExact(choice, 2, wait))
        return false;
    // The proxy may pick only a method that was offered: 0 for none, or 2 for user and password
    // when a user is set.
    if (choice[0] != 5 || (choice[1] != 0 && !(withUser && choice[1] == 2)))
        return fail(kErrProxy, QStringLiteral("SOCKS 5 proxy accepts none of our logon methods"));
    if (choice[1] == 2) {
        // Each length is sent in one byte, hence the cut to 255 bytes.
        const QByteArray user = SocksUsername.toUtf8().left(255), pass = SocksPassword.toUtf8().left(255);
        QByteArray auth;
        auth.append(char(1)).append(char(user.size())).append(user).append(char(pass.size())).append(pass);
        char status[2];
        if (!SendString(auth) || !readExact(status, 2, wait))
            return false;
        if (status[1] != 0)
            return fail(kErrProxy, QStringLiteral("SOCKS 5 proxy refused the user name or password"));
    }
    request = QByteArray("\x05\x01\x00", 3);
    if (hostFamily == AF_UNSPEC && SocksResolver) {
        const QByteArray name = host.toUtf8().left(255);
        request.append(char(3)).append(char(name.size())).append(name);
    } else {
        ResolvedAddress addr;
        if (!resolveHere(hostFamily == AF_UNSPEC ? AF_UNSPEC : hostFamily, addr))
            return false;
        if (addr.family == AF_INET)
            request.append(char(1)).append(reinterpret_cast<const char *>(&reinterpret_cast<sockaddr_in &>(addr.addr).sin_addr), 4);
        else
            request.append(char(4)).append(reinterpret_cast<const char *>(&reinterpret_cast<sockaddr_in6 &>(addr.addr).sin6_addr), 16);
    }
    request.append(char(port >> 8)).append(char(port & 0xff));
    char head[4];
    if (!SendString(request) || !readExact(head, 4, wait))
        return false;
    if (head[1] != 0)
        return fail(kErrProxy, QStringLiteral("SOCKS 5 proxy refused the connection (code %1)").arg(quint8(head[1])));
    // The reply goes on with the proxy's own address and port, in a length that depends on the
    // address type. They are not used but must be read, or they would appear as the first data
    // from the target.
    int rest = 0;
    if (head[3] == 1)
        rest = 4 + 2;
    else if (head[3] == 4)
        rest = 16 + 2;
    else if (head[3] == 3) {
        char len;
        if (!readExact(&len, 1, wait))
            return false;
        rest = quint8(len) + 2;
    } else
        return fail(kErrProxy, QStringLiteral("SOCKS 5 proxy sent a bad reply"));
    // Large enough for the longest case, a name of 255 bytes and the port: 257 bytes.
    char skip[300];
    return readExact(skip, rest, wait);
}

bool TBlockSocket::Listen()
{
    ResetLastError();
    if (fd_ < 0 && !Bind(QString(), QStringLiteral("0")))
        return false;
    // A Bind without host and port leaves no socket, so an IPv4 one is made here; Linux gives it a
    // free port in listen.
    if (fd_ < 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        family_ = AF_INET;
    }
    if (::listen(fd_, 1) != 0)
        return fail(errno);
    return true;
}

// Waits for one connection, which then replaces the listening socket in fd_. With allowedPeer set,
// connections from other addresses are closed and the wait goes on, with the same deadline for all
// of them.
bool TBlockSocket::Accept(int timeoutMs, const QString &allowedPeer)
{
    const qint64 end = timeoutMs > 0 ? nowMs() + timeoutMs : 0;
    const QHostAddress allowed(allowedPeer);
    QString refused; // a peer other than the expected one that came meanwhile
    int client = -1;
    for (;;) {
        if (!waitForInputUntil(end))
            return refused.isEmpty() ? false
                                     : fail(kErrTimeout, QStringLiteral("The data connection from %1 was refused: only %2 "
                                                                         "may connect")
                                                              .arg(refused, allowedPeer));
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        client = ::accept4(fd_, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) {
            // The connection can vanish between poll and accept4, which is no reason to stop
            // waiting.
            if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED)
                continue;
            return fail(errno);
        }
        if (allowedPeer.isEmpty() || QHostAddress(addressText(peer)).isEqual(allowed, QHostAddress::TolerantConversion))
            break;
        ::close(client); // someone else than the expected peer
        refused = addressText(peer);
    }
    ::close(fd_);
    fd_ = client;
    buffer_.clear();
    recvTotal_ = sendTotal_ = 0;
    recvStart_ = sendStart_ = nowMs();
    return true;
}

namespace {
// The local or the peer's address of a socket; false when it has none.
bool socketAddress(int fd, bool peer, sockaddr_storage &addr)
{
    socklen_t len = sizeof addr;
    if (fd < 0)
        return false;
    auto *raw = reinterpret_cast<sockaddr *>(&addr);
    return (peer ? getpeername(fd, raw, &len) : getsockname(fd, raw, &len)) == 0;
}
} // namespace

QString TBlockSocket::LocalIP() const
{
    sockaddr_storage addr{};
    return socketAddress(fd_, false, addr) ? addressText(addr) : QString();
}

// After a listen on port 0 this tells the port that the system chose.
int TBlockSocket::LocalPort() const
{
    sockaddr_storage addr{};
    return socketAddress(fd_, false, addr) ? addressPort(addr) : 0;
}

// Behind a SOCKS proxy this is the proxy's address, since the socket is connected to it.
QString TBlockSocket::RemoteIP() const
{
    sockaddr_storage addr{};
    return socketAddress(fd_, true, addr) ? addressText(addr) : QString();
}

// Holds the average since startMs down to limit bytes per second. At a limit of 100000, 50000
// bytes are due after 500 ms; if only 200 ms have passed, it sleeps for 300. The bytes are counted
// without a limit too, so one set later covers them as well.
void TBlockSocket::throttle(qint64 limit, qint64 &total, qint64 &startMs, qint64 bytes)
{
    total += bytes;
    if (limit <= 0)
        return;
    const qint64 due = startMs + total * 1000 / limit;
    const qint64 wait = due - nowMs();
    if (wait > 0)
        QThread::msleep(quint64(wait));
}

// Drops what has been received so far without waiting for more; the loop ends as soon as the
// socket has nothing ready, is closed or fails.
void TBlockSocket::Purge()
{
    buffer_.clear();
    if (fd_ < 0)
        return;
    char scratch[4096];
    while (::recv(fd_, scratch, sizeof scratch, MSG_DONTWAIT) > 0) {
    }
}

// Returns one line without its LF or CR LF. A line already in the buffer is returned without
// touching the socket. The timeout covers the whole line, so a peer sending single bytes cannot
// prolong it.
bool TBlockSocket::RecvString(int timeoutMs, QByteArray &line, qsizetype maxLength)
{
    line.clear();
    if (fd_ < 0)
        return fail(ENOTCONN);
    const qint64 end = timeoutMs > 0 ? nowMs() + timeoutMs : 0;
    const auto tooLong = [this, maxLength] {
        return fail(EMSGSIZE, QStringLiteral("Line longer than %1 bytes").arg(maxLength));
    };
    qsizetype scanned = 0; // the bytes searched already: only new ones are searched again
    for (;;) {
        const qsizetype lf = buffer_.indexOf('\n', scanned);
        if (lf >= 0) {
            line = buffer_.left(lf);
            // Later lines from the same block stay in the buffer for the next call.
            buffer_.remove(0, lf + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            if (maxLength > 0 && line.size() > maxLength) {
                line.clear();
                return tooLong();
            }
            return true;
        }
        scanned = buffer_.size();
        // The extra byte allows for a CR whose LF has not come yet: with a maximum of 10, 11 bytes
        // without LF may still be a valid line, but 12 may not.
        if (maxLength > 0 && scanned > maxLength + 1)
            return tooLong();
        if (!waitForInputUntil(end))
            return false;
        char block[4096];
        const ssize_t n = ::recv(fd_, block, sizeof block, 0);
        if (n == 0)
            return fail(ECONNRESET, QStringLiteral("Connection closed by the peer"));
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return fail(errno);
        }
        buffer_.append(block, n);
    }
}

// Passes everything up to the peer's close to sink, which ends the transfer by returning false.
// The timeout limits each pause between data, not the whole transfer.
bool TBlockSocket::RecvToEnd(int timeoutMs, const std::function<bool(const char *, qint64)> &sink)
{
    if (fd_ < 0)
        return fail(ENOTCONN);
    if (!buffer_.isEmpty()) {
        // Bytes that RecvString read ahead come first in the stream. They bypass OnStatus and the
        // bandwidth limit.
        const QByteArray held = std::exchange(buffer_, QByteArray());
        if (!sink(held.constData(), held.size()))
            return fail(EIO, QStringLiteral("Cannot store the received data"));
    }
    std::vector<char> block(kRecvToEndBlockSize);
    for (;;) {
        // Data that is there already is taken at once; the wait (and the
        // timeout) is only for a socket that has nothing yet.
        if (Stopped())
            return fail(kErrStopped, QStringLiteral("Operation stopped"));
        const ssize_t n = ::recv(fd_, block.data(), block.size(), MSG_DONTWAIT);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!waitFor(false, timeoutMs))
                    return false;
                continue;
            }
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (!sink(block.data(), n))
            return fail(EIO, QStringLiteral("Cannot store the received data"));
        if (OnStatus)
            OnStatus(srReadCount, n);
        throttle(MaxRecvBandwidth, recvTotal_, recvStart_, n);
    }
}

// Returns true once the system has taken all the bytes. The timeout applies to each wait, and a
// size of 0 succeeds without waiting.
bool TBlockSocket::SendBuffer(const char *data, qint64 size)
{
    if (fd_ < 0)
        return fail(ENOTCONN);
    qint64 sent = 0;
    while (sent < size) {
        if (!waitFor(true, SendTimeoutMs))
            return false;
        const qint64 piece = std::min<qint64>(size - sent, kBlockSize);
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; otherwise SIGPIPE
        // would end the process by default. The call may take less than the piece, so the loop
        // advances by n.
        const ssize_t n = ::send(fd_, data + sent, size_t(piece), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return fail(errno);
        }
        sent += n;
        if (OnStatus)
            OnStatus(srWriteCount, n);
        throttle(MaxSendBandwidth, sendTotal_, sendStart_, n);
    }
    return true;
}

} // namespace platform
