/*
 * Hands each client call to start(), which runs it on a new thread and reports back by signals.
 * busy_ admits one operation at a time, and cancel_ is shared with the client through a pointer. A
 * thread is waited for before the next one starts and before the worker is destroyed, so client_
 * outlives the call that uses it.
 */
#include "remote/NetBrowseWorker.h"

#include <QThread>
#include <exception>

#include "foundation/text/QKError.h"

TNetBrowseWorker::TNetBrowseWorker(std::unique_ptr<TNetBrowseClient> client, QObject *parent)
    : QObject(parent), client_(std::move(client))
{
    client_->Cancel = &cancel_;
    client_->Log = [this](const QString &text, bool isError) { emit Log(text, isError); };
}

TNetBrowseWorker::~TNetBrowseWorker()
{
    cancel_ = true;
    if (thread_) {
        thread_->wait();
        delete thread_;
    }
}

bool TNetBrowseWorker::start(std::function<void()> job)
{
    if (busy_ || disposed_)
        return false;
    if (thread_) {
        // busy_ is already false, so only the tail of the last thread remains to wait for. cancel_
        // is reset after that, when the old Finished has read it.
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
    busy_ = true;
    cancel_ = false;
    thread_ = QThread::create([this, job = std::move(job)] {
        try {
            job();
        } catch (const QKError &e) {
            emit Log(e.message(), true);
        } catch (const std::exception &e) {
            emit Log(QString::fromLocal8Bit(e.what()), true);
        } catch (...) {
            emit Log(QStringLiteral("Unknown error"), true);
        }
        // Cleared before Finished goes out, so that its receiver can start the next operation at
        // once.
        busy_ = false;
        emit Finished(cancel_);
    });
    thread_->start();
    return true;
}

bool TNetBrowseWorker::ConnectAndList(const QString &access, const QString &rootFolder)
{
    return start([this, access, rootFolder] {
        QString folder;
        QList<TNetRec> files;
        const bool ok = NetBrowseConnectAndList(*client_, access, rootFolder, folder, files);
        emit Listed(folder, files, ok && !cancel_, true);
    });
}

bool TNetBrowseWorker::Expand(const QString &folder)
{
    return start([this, folder] {
        QList<TNetRec> files;
        const bool ok = NetBrowseExpand(*client_, folder, files);
        emit Listed(folder, files, ok && !cancel_, false);
    });
}

bool TNetBrowseWorker::CreateFolder(const QString &path)
{
    return start([this, path] { emit FolderMade(path, client_->CreateFolder(path)); });
}

bool TNetBrowseWorker::ReplaceClient(std::unique_ptr<TNetBrowseClient> client)
{
    if (busy_)
        return false;
    client_ = std::move(client);
    client_->Cancel = &cancel_;
    client_->Log = [this](const QString &text, bool isError) { emit Log(text, isError); };
    return true;
}

void TNetBrowseWorker::Dispose()
{
    disposed_ = true;
    cancel_ = true;
    // Without a parent, the end of the window cannot delete the worker and block in the
    // destructor's wait.
    setParent(nullptr);
    // Connected before busy_ is read: a call that ends meanwhile still deletes it.
    connect(this, &TNetBrowseWorker::Finished, this, &QObject::deleteLater);
    if (!busy_)
        deleteLater();
}
