/*
 * Hands a block, a number with bytes, to another process over a local socket and brings back a
 * 64-bit answer. The sender writes an 8-byte header and the data; the receiver gathers them over
 * as many reads as it takes, calls its handler, replies with 8 bytes and disconnects, so a
 * connection carries one block. Before listening, the receiver checks the runtime folder and
 * clears away a dead socket; each connection is then judged by the user id of its peer. Functions
 * that return a text report success with an empty one.
 */
#include "platform/CopyData.h"
#include "platform/RuntimeDir.h"

#include <QVariant>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {
// Two little-endian 32-bit values: dwData, then the number of data bytes.
constexpr int kHeaderSize = 8;
// A hand-over carries a command line; anything larger is refused.
constexpr quint32 kMaxBlock = 16 * 1024 * 1024;
} // namespace

QString CopyDataText(const CopyDataBlock &block)
{
    // The data is UTF-16 in little-endian order, two bytes a unit; an odd last byte is dropped, so
    // 5 bytes give 2 units.
    const int chars = int(block.data.size() / 2);
    QString text(chars, Qt::Uninitialized);
    const auto *src = reinterpret_cast<const uchar *>(block.data.constData());
    for (int i = 0; i < chars; ++i)
        text[i] = QChar(qFromLittleEndian<quint16>(src + 2 * i));
    return text;
}

CopyDataBlock CopyDataFromText(const QString &text)
{
    CopyDataBlock block;
    block.data.resize(text.size() * 2);
    auto *dst = reinterpret_cast<uchar *>(block.data.data());
    // "Hi" becomes the bytes 48 00 69 00, whatever the byte order of the machine.
    for (int i = 0; i < text.size(); ++i)
        qToLittleEndian<quint16>(text.at(i).unicode(), dst + 2 * i);
    return block;
}

QString CopyDataSocketPath(const QString &windowClass)
{
    // Both sides build the path here, so they meet when they use the same windowClass.
    return RuntimeDir() + QLatin1Char('/') + windowClass + QStringLiteral(".sock");
}

namespace {

QString systemError(const QString &path, const char *step, int err)
{
    return QStringLiteral("%1 \"%2\": %3").arg(QLatin1String(step), path, QString::fromLocal8Bit(strerror(err)));
}

// A socket left behind by a copy that was killed is removed; anything else
// at the path stays and is reported: a file that is no socket of ours, or
// a socket on which some process still listens.
QString removeStaleSocket(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // lstat does not follow a symbolic link, so a link at the path is reported and not taken for
    // the socket it points to.
    if (::lstat(name.constData(), &st) != 0)
        return errno == ENOENT ? QString() : systemError(path, "lstat", errno);
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
        return QStringLiteral("\"%1\" is not a socket of user %2; it is left in place").arg(path).arg(::geteuid());
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // The zeroed address ends the copied name, so one byte must stay free: with the 108 bytes of
    // Linux, a name may have 107.
    if (size_t(name.size()) >= sizeof addr.sun_path)
        return systemError(path, "connect", ENAMETOOLONG);
    std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
    // Non-blocking, so a listener with a full queue answers EAGAIN instead of holding us up.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return systemError(path, "socket", errno);
    const int rc = ::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
    // Kept before close, which may change errno.
    const int err = errno;
    ::close(fd);
    // Only a refused connection shows that nobody listens any more.
    if (rc == 0 || err == EAGAIN || err == EINPROGRESS)
        return QStringLiteral("another process listens on \"%1\"").arg(path);
    if (err != ECONNREFUSED)
        return systemError(path, "connect", err);
    if (::unlink(name.constData()) != 0 && errno != ENOENT)
        return systemError(path, "unlink", errno);
    return {};
}

} // namespace

CopyDataReceiver::CopyDataReceiver(QObject *parent) : QObject(parent) {}

CopyDataReceiver::~CopyDataReceiver() { close(); }

QString CopyDataReceiver::listen(const QString &windowClass, Handler handler, RootFilter fromRoot)
{
    // Calling listen again replaces the earlier server. The order below matters: the path must be
    // free before the server can bind to it.
    close();
    if (const QString error = CheckRuntimeDir(); !error.isEmpty())
        return error;
    const QString path = CopyDataSocketPath(windowClass);
    if (const QString error = removeStaleSocket(path); !error.isEmpty())
        return error;
    handler_ = std::move(handler);
    fromRoot_ = std::move(fromRoot);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        const QString err = server_->errorString();
        delete server_;
        server_ = nullptr;
        // server_ is null again after a failure, so close() has nothing to do.
        return err;
    }
    connect(server_, &QLocalServer::newConnection, this, &CopyDataReceiver::onNewConnection);
    return {};
}

void CopyDataReceiver::close()
{
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
}

namespace {

bool peerUid(qintptr socketDescriptor, uid_t &uid)
{
    struct ucred peer = {};
    socklen_t size = sizeof(peer);
    // The kernel recorded these ids when the connection was made; the peer does not send them
    // itself.
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof(peer))
        return false;
    uid = peer.uid;
    return true;
}

} // namespace

bool CopyDataPeerIsOurUser(qintptr socketDescriptor)
{
    uid_t uid = 0;
    return peerUid(socketDescriptor, uid) && uid == ::geteuid();
}

bool CopyDataPeerIsRoot(qintptr socketDescriptor)
{
    // Starts at a value other than 0, so root is never the default.
    uid_t uid = 1;
    return peerUid(socketDescriptor, uid) && uid == 0;
}

void CopyDataReceiver::onNewConnection()
{
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        // Only a process of our own user may hand over a command line; the
        // superuser only what the filter lets through.
        const bool ours = CopyDataPeerIsOurUser(socket->socketDescriptor());
        if (!ours && !(fromRoot_ && CopyDataPeerIsRoot(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Set for root as a foreign user. When we run as root ourselves, such a peer is ours and
        // the filter is not asked.
        socket->setProperty("fromRoot", !ours);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // Bytes that came before the connect above may bring no further readyRead, so they are
        // looked at once by hand.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void CopyDataReceiver::onReadyRead(QLocalSocket *socket)
{
    // Later bytes, or a handler that runs an event loop, must not start a second block on this
    // connection.
    if (socket->property("done").toBool())
        return;
    if (socket->bytesAvailable() < kHeaderSize)
        return;
    // peek leaves the header in the buffer, so an incomplete block can be examined afresh at the
    // next call.
    QByteArray header = socket->peek(kHeaderSize);
    const auto *h = reinterpret_cast<const uchar *>(header.constData());
    const quint32 dwData = qFromLittleEndian<quint32>(h);
    const quint32 cb = qFromLittleEndian<quint32>(h + 4);
    if (cb > kMaxBlock) {
        socket->abort();
        return;
    }
    // With cb = 10 nothing is taken until 18 bytes are there. The 64-bit sum cannot overflow.
    if (socket->bytesAvailable() < kHeaderSize + qint64(cb))
        return;
    socket->read(kHeaderSize);
    CopyDataBlock block;
    block.dwData = dwData;
    block.data = socket->read(cb);
    socket->setProperty("done", true);
    // fromRoot_ can be called without a check, as onNewConnection lets root in only when the
    // filter is set. A refused block is answered with 0, as without a handler.
    const bool refused = socket->property("fromRoot").toBool() && !fromRoot_(block);
    // Set just while the handler runs, so that it can ask senderWaiting() whether an answer is
    // still wanted.
    answering_ = socket;
    qint64 result = handler_ && !refused ? handler_(block) : 0;
    answering_ = nullptr;
    uchar reply[8];
    qToLittleEndian<qint64>(result, reply);
    // The sender may have gone while the handler worked. disconnectFromServer still sends pending
    // bytes before it closes.
    if (socket->state() == QLocalSocket::ConnectedState) {
        socket->write(reinterpret_cast<const char *>(reply), 8);
        socket->flush();
        socket->disconnectFromServer();
    }
}

bool CopyDataReceiver::senderWaiting() const
{
    if (!answering_)
        return false;
    // The sender's end is closed once a read finds the end of the stream.
    char byte = 0;
    // Asks the system directly, as the socket object may not have noticed the end yet. MSG_PEEK
    // leaves the byte in place; no data yet counts as still waiting.
    const ssize_t n = ::recv(int(answering_->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
}

bool SendCopyData(const QString &windowClass, const CopyDataBlock &block, qint64 *result, int timeoutMs)
{
    // Our arguments go only to a socket in a folder that nobody else controls.
    if (!CheckRuntimeDir().isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(CopyDataSocketPath(windowClass));
    if (!socket.waitForConnected(3000))
        return false;
    uchar header[kHeaderSize];
    qToLittleEndian<quint32>(block.dwData, header);
    qToLittleEndian<quint32>(quint32(block.data.size()), header + 4);
    socket.write(reinterpret_cast<const char *>(header), kHeaderSize);
    socket.write(block.data);
    socket.flush();
    // timeoutMs applies to each wait for progress here; the wait for the answer below has a time
    // limit of its own.
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(timeoutMs)) {
    }
    QElapsedTimer timer;
    timer.start();
    // At least 1 ms is passed on: time may run out after the loop's check, and a wait of -1 would
    // have no limit.
    while (socket.bytesAvailable() < 8 && timer.elapsed() < timeoutMs
           && socket.state() == QLocalSocket::ConnectedState)
        socket.waitForReadyRead(int(qMax<qint64>(1, timeoutMs - timer.elapsed())));
    // Without a full answer the result is 0, and the return value is still true: it says that a
    // receiver was reached.
    if (result) {
        *result = 0;
        if (socket.bytesAvailable() >= 8) {
            const QByteArray r = socket.read(8);
            *result = qFromLittleEndian<qint64>(reinterpret_cast<const uchar *>(r.constData()));
        }
    }
    return true;
}

} // namespace platform
