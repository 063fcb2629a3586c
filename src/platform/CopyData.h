#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;
class QLocalSocket;

namespace platform {

// Stand-in for handing a block of data to the top-level window of a given
// class (WM_COPYDATA): the window listens on a per-user local socket named
// after its class; the sender connects, sends the block and waits for the
// handler's result, so the call is synchronous as SendMessage is.
//
// Wire form: quint32 dwData, quint32 cbData, cbData bytes; reply: qint64.

struct CopyDataBlock {
    quint32 dwData = 0;
    QByteArray data; // cbData == data.size()
};

// The UTF-16 text of a block, cbData / 2 characters, no terminating zero.
QString CopyDataText(const CopyDataBlock &block);
CopyDataBlock CopyDataFromText(const QString &text);

// Whether the process at the other end of a connected local socket runs
// as this process's user (a receiver takes hand-overs from no one else).
bool CopyDataPeerIsOurUser(qintptr socketDescriptor);
// Whether it runs as the superuser.
bool CopyDataPeerIsRoot(qintptr socketDescriptor);

class CopyDataReceiver : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<qint64(const CopyDataBlock &)>;
    // Which blocks are taken from the superuser as well (from a helper that
    // runs elevated for our user); without it only our user is heard.
    using RootFilter = std::function<bool(const CopyDataBlock &)>;

    explicit CopyDataReceiver(QObject *parent = nullptr);
    ~CopyDataReceiver() override;

    // Starts listening for the window class; returns an error text, empty on
    // success. The runtime folder is checked first (CheckRuntimeDir). A
    // socket left at the path by a copy that was killed is removed; any
    // other file there, or a socket some process listens on, is an error.
    QString listen(const QString &windowClass, Handler handler, RootFilter fromRoot = {});
    void close();

    // While a handler runs: whether the sender of its block still waits for
    // the answer (it has not closed its end). A handler that keeps its
    // sender waiting looks at this so as not to carry out a block whose
    // sender gave up.
    bool senderWaiting() const;

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);

    QLocalServer *server_ = nullptr;
    Handler handler_;
    RootFilter fromRoot_;
    QLocalSocket *answering_ = nullptr; // the socket whose block the handler has
};

// Sends the block to the window of the class. Returns false when no such
// window listens, or the runtime folder fails its check (nothing was
// sent). result receives the handler's result.
bool SendCopyData(const QString &windowClass, const CopyDataBlock &block, qint64 *result = nullptr,
                  int timeoutMs = 120000);

// Path of the socket that stands for the window class.
QString CopyDataSocketPath(const QString &windowClass);

} // namespace platform
