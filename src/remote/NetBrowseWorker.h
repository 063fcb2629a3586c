#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "foundation/stored/Records.h"
#include "remote/NetBrowseSession.h"

class QThread;

// Runs the remote folder browser's client calls (connect and list, expand,
// make a folder) on a thread of their own, one at a time, so the window
// keeps painting and takes Esc. The thread is the only user of the client
// while an operation runs; log lines and results come back as signals
// (queued to the receiver's thread). An exception in a call becomes a red
// log line. Cancel() sets the flag the client tests after each call; the
// worker and its client go away only once the running call returned.
class TNetBrowseWorker : public QObject {
    Q_OBJECT
public:
    explicit TNetBrowseWorker(std::unique_ptr<TNetBrowseClient> client, QObject *parent = nullptr);
    ~TNetBrowseWorker() override;

    bool Busy() const { return busy_; }
    bool Cancelled() const { return cancel_; }
    TNetBrowseClient &Client() { return *client_; }

    // Each returns false (and does nothing) while another operation runs.
    bool ConnectAndList(const QString &access, const QString &rootFolder);
    bool Expand(const QString &folder);
    bool CreateFolder(const QString &path);
    // Replaces the idle client (a fresh HTTP client after the proxy changed).
    bool ReplaceClient(std::unique_ptr<TNetBrowseClient> client);

    void Cancel() { cancel_ = true; }
    // Cancels and deletes the worker (with its client) once the running
    // operation returned; at once when idle. Nothing waits for it.
    void Dispose();

signals:
    void Log(const QString &text, bool isError);
    // The listing of a folder: ok false after a failure or a cancel.
    void Listed(const QString &folder, const QList<TNetRec> &files, bool ok, bool first);
    // A folder made on the server; error empty on success.
    void FolderMade(const QString &path, const QString &error);
    void Finished(bool cancelled);

private:
    bool start(std::function<void()> job);
    std::unique_ptr<TNetBrowseClient> client_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> busy_{false};
    bool disposed_ = false;
    QThread *thread_ = nullptr;
};
