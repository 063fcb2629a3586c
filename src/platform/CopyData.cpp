#include "platform/CopyData.h"
#include "platform/RuntimeDir.h"

#include <QVariant>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>

namespace platform {

namespace {
constexpr int kHeaderSize = 8;
// A hand-over carries a command line; anything larger is refused.
constexpr quint32 kMaxBlock = 16 * 1024 * 1024;
} // namespace

QString CopyDataText(const CopyDataBlock &block)
{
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
    for (int i = 0; i < text.size(); ++i)
        qToLittleEndian<quint16>(text.at(i).unicode(), dst + 2 * i);
    return block;
}

QString CopyDataSocketPath(const QString &windowClass)
{
    return RuntimeDir() + QLatin1Char('/') + windowClass + QStringLiteral(".sock");
}

CopyDataReceiver::CopyDataReceiver(QObject *parent) : QObject(parent) {}

CopyDataReceiver::~CopyDataReceiver() { close(); }

QString CopyDataReceiver::listen(const QString &windowClass, Handler handler)
{
    close();
    handler_ = std::move(handler);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = CopyDataSocketPath(windowClass);
    if (!server_->listen(path)) {
        // A socket left behind by a process that died; the instance lock
        // guarantees that no live window of this class listens on it.
        QLocalServer::removeServer(path);
        if (!server_->listen(path)) {
            const QString err = server_->errorString();
            delete server_;
            server_ = nullptr;
            return err;
        }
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

void CopyDataReceiver::onNewConnection()
{
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void CopyDataReceiver::onReadyRead(QLocalSocket *socket)
{
    if (socket->property("done").toBool())
        return;
    if (socket->bytesAvailable() < kHeaderSize)
        return;
    QByteArray header = socket->peek(kHeaderSize);
    const auto *h = reinterpret_cast<const uchar *>(header.constData());
    const quint32 dwData = qFromLittleEndian<quint32>(h);
    const quint32 cb = qFromLittleEndian<quint32>(h + 4);
    if (cb > kMaxBlock) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < kHeaderSize + qint64(cb))
        return;
    socket->read(kHeaderSize);
    CopyDataBlock block;
    block.dwData = dwData;
    block.data = socket->read(cb);
    socket->setProperty("done", true);
    qint64 result = handler_ ? handler_(block) : 0;
    uchar reply[8];
    qToLittleEndian<qint64>(result, reply);
    if (socket->state() == QLocalSocket::ConnectedState) {
        socket->write(reinterpret_cast<const char *>(reply), 8);
        socket->flush();
        socket->disconnectFromServer();
    }
}

bool SendCopyData(const QString &windowClass, const CopyDataBlock &block, qint64 *result, int timeoutMs)
{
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
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(timeoutMs)) {
    }
    QElapsedTimer timer;
    timer.start();
    while (socket.bytesAvailable() < 8 && timer.elapsed() < timeoutMs
           && socket.state() == QLocalSocket::ConnectedState)
        socket.waitForReadyRead(int(qMax<qint64>(1, timeoutMs - timer.elapsed())));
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
