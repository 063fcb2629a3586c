/*
 * Measures the free space of destinations on a worker and stores the results in the list on the
 * refresher's side. A request is merged into the pending set, startPending turns that set into
 * jobs, and the worker posts one message per measured job and a last one when it ends. That last
 * message releases the shared block and starts whatever became pending meanwhile, so one refresher
 * has one worker at a time. The shared block carries the stop flags one way and guards the window
 * pointer for the messages going the other way.
 */
#include "taskeditor/FreeSpaceWorker.h"

#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/NetShares.h"
#include "foundation/files/PathText.h"
#include "foundation/shares/NetworkConnect.h"
#include "foundation/text/Secrets.h"
#include "platform/WindowMessages.h"
#include "remote/WebDAV.h"
#include "remote/YandexDiskREST.h"
#include "taskeditor/DestinationList.h"

#include <QCoreApplication>

FreeSpaceTimings &FreeSpaceTimingSettings()
{
    static FreeSpaceTimings t;
    return t;
}

namespace {

// Lets a share's connector that is still running delete itself once it ends,
// so a cancelled worker never waits for a stuck connect.
void abandonConnector(TNetworkConnectThread *connector)
{
    // Deferred deletion needs a thread with a running event loop. This worker has none and may end
    // before the connector does, so the object is handed to the main thread.
    connector->moveToThread(QCoreApplication::instance()->thread());
    QObject::connect(connector, &QThread::finished, connector, &QObject::deleteLater);
    // If the connector ended before the connection above was made, its signal will not come again.
    // Calling deleteLater twice does no harm.
    if (connector->isFinished())
        connector->deleteLater();
}

// Connects the share of a UNC path; false when the connection failed or the
// cancel flag ended the wait.
bool connectShareForFreeSpace(const TStoragePath &place, const QString &path, const std::atomic<bool> &cancel,
                              bool *cancelled)
{
    auto *connector = new TNetworkConnectThread(true, path, place.AccessParam, true, false);
    connector->Resume();
    // The wait is a poll so that a cancel is noticed within about one interval, even while the
    // connect itself is stuck.
    while (!connector->IsFinishedThread) {
        if (cancel) {
            if (cancelled)
                *cancelled = true;
            abandonConnector(connector);
            return false;
        }
        QThread::msleep(FreeSpaceTimingSettings().connectPollMs);
    }
    // Destroying a QThread that still runs is fatal, so the end of the thread is awaited besides
    // the flag.
    connector->wait();
    const bool ok = connector->ErrorText.isEmpty();
    delete connector;
    return ok;
}

qint64 localFreeSpace(const TStoragePath &place, const std::atomic<bool> &cancel, bool *cancelled)
{
    const QString path = DeleteSlesh(place.FullPath);
    if (IsUNCpath(path) && !place.AccessParam.isEmpty() && !connectShareForFreeSpace(place, path, cancel, cancelled))
        return -1;
    // The folder is asked first and its disk only when the folder gives no figure. -1 means
    // unknown throughout.
    const qint64 free = GetFreeDiskSize(path);
    if (free != -1)
        return free;
    QString disk = ExtractDisk(path);
    if (disk.isEmpty())
        return -1;
    if (IsVolumeNamePresent(path))
        disk += QStringLiteral(":\\");
    return GetFreeDiskSize(disk);
}

} // namespace

qint64 MeasureFreeSpace(const TStoragePath &place, const std::atomic<bool> &cancel, bool *cancelled)
{
    QString error;
    qint64 free = -1;
    switch (place.TypePath) {
    case ckLocal: return localFreeSpace(place, cancel, cancelled);
    case ckYandex: {
        TYDClient client;
        client.SetYandexSettings(place.AccessParam);
        free = client.GetFreeDiskSpaceYD(error);
        break;
    }
    case ckWebDAV:
    case ckCloudMail: {
        TWebDAVClient client;
        client.SetWebDAVSettings(place.AccessParam);
        free = client.GetFreeDiskSpaceWebDAV(error);
        break;
    }
    default: return -1; // FTP and SFTP do not tell
    }
    // An error text outweighs the figure, whatever the client returned with it.
    return error.isEmpty() ? free : -1;
}

void TFreeSpaceShared::Post(int msg, qintptr wParam, qintptr lParam)
{
    // Holding the lock over test and post means that once Forget returns, no further message goes
    // to the window.
    QMutexLocker locker(&lock_);
    if (window_)
        platform::PostWindowMessage(window_, msg, wParam, lParam);
}

void TFreeSpaceShared::Forget()
{
    QMutexLocker locker(&lock_);
    window_ = nullptr;
}

TFreeDiskSpaceThread::TFreeDiskSpaceThread(QList<TFreeSpaceJob> jobs, int nodeIx,
                                           std::shared_ptr<TFreeSpaceShared> shared)
    : jobs_(std::move(jobs)), NodeIx(nodeIx), shared_(std::move(shared))
{
    // The worker deletes itself. The refresher keeps no pointer to it, only the shared block,
    // which lives as long as either side holds it.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TFreeDiskSpaceThread::run()
{
    TraceLog(QStringLiteral("TFreeDiskSpaceThread.Execute - begin, NodeIx=") + QString::number(NodeIx));
    try {
        for (const TFreeSpaceJob &job : jobs_) {
            if (shared_->ThreadCancelled || shared_->ListChanged)
                break;
            bool cancelled = false;
            qint64 free = -1;
            // The inner try confines a failure to its destination: free stays -1, that is posted
            // as the result, and the loop goes on with the next job.
            try {
                free = MeasureFreeSpace(job.Place, shared_->ThreadCancelled, &cancelled);
            } catch (const std::exception &e) {
                TraceLog(QStringLiteral("<<< TFreeDiskSpaceThread: ") + MaskSecrets(QString::fromUtf8(e.what())));
            }
            if (cancelled || shared_->ThreadCancelled)
                break;
            // A figure measured while the list changed is dropped; ListChanged has already put the
            // whole request back among the pending ones.
            if (shared_->ListChanged) {
                TraceLog(QStringLiteral("TFreeDiskSpaceThread: the destinations changed. Go to While again ..."));
                break;
            }
            shared_->Post(FREEDISKSPACE_END, qintptr(job.Id), qintptr(free));
        }
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("<<< TFreeDiskSpaceThread: ") + MaskSecrets(QString::fromUtf8(e.what())));
    }
    TraceLog(QStringLiteral("TFreeDiskSpaceThread.Execute - end"));
    shared_->ThreadFinished = true;
    // Posted after a cancel, a list change or an exception as well. The refresher relies on it:
    // without it shared_ would stay set and no new worker could start.
    shared_->Post(FREEDISKSPACE_DONE);
}

TFreeSpaceRefresher::TFreeSpaceRefresher(TDestinationList &list, QObject *parent) : QObject(parent), list_(list)
{
    list_.OnChanged = [this] { ListChanged(); };
}

TFreeSpaceRefresher::~TFreeSpaceRefresher()
{
    list_.OnChanged = nullptr;
    // Once the window is forgotten the worker may finish on its own, so the destructor does not
    // wait for it.
    if (shared_)
        shared_->Forget();
    Cancel();
}

void TFreeSpaceRefresher::Cancel()
{
    // Keeps the closing message from starting another round. shared_ stays set until that message
    // arrives, as the worker may still be running.
    cancelled_ = true;
    pendingAll_ = false;
    pendingIds_.clear();
    if (shared_)
        shared_->ThreadCancelled = true;
}

void TFreeSpaceRefresher::merge(bool all, const QSet<quint64> &ids)
{
    // A request for all swallows single ones: pending 3 and 5 merged with all leaves the flag set
    // and no ids.
    pendingAll_ = pendingAll_ || all;
    if (!pendingAll_)
        pendingIds_ |= ids;
    else
        pendingIds_.clear();
}

void TFreeSpaceRefresher::RefreshFreeDiskSpace_StartThread(int nodeIx)
{
    cancelled_ = false;
    QSet<quint64> ids;
    if (nodeIx >= 0) {
        if (nodeIx >= list_.count())
            return;
        // The position is turned into the id at once, because positions can change before the
        // measuring starts.
        ids.insert(list_.at(nodeIx).Id);
    }
    merge(nodeIx < 0, ids);
    if (shared_) {
        // The running worker stops after its current destination; what it
        // was asked is measured again with the new request.
        shared_->ThreadCancelled = true;
        merge(currentAll_, currentIds_);
        return;
    }
    startPending();
}

void TFreeSpaceRefresher::ListChanged()
{
    if (!shared_)
        return;
    shared_->ListChanged = true;
    // The current request is queued again in full, including destinations already measured. Ids
    // that have left the list drop out in startPending.
    merge(currentAll_, currentIds_);
}

void TFreeSpaceRefresher::startPending()
{
    if (!pendingAll_ && pendingIds_.isEmpty()) {
        if (OnIdle)
            OnIdle();
        return;
    }
    QList<TFreeSpaceJob> jobs;
    for (int i = 0; i < list_.count(); ++i) {
        const TStorageItem &item = list_.at(i);
        if (pendingAll_ || pendingIds_.contains(item.Id))
            jobs.append({item.Id, i, item.Data});
    }
    const int nodeIx = pendingAll_ || jobs.size() != 1 ? -1 : jobs.first().Index;
    currentAll_ = pendingAll_;
    currentIds_ = pendingIds_;
    pendingAll_ = false;
    pendingIds_.clear();
    // Reached when the destinations asked for are gone or the list is empty. No worker starts, so
    // idle is reported here.
    if (jobs.isEmpty()) {
        if (OnIdle)
            OnIdle();
        return;
    }
    // Each worker gets a fresh block, so stop flags raised for the previous one cannot end it.
    shared_ = std::make_shared<TFreeSpaceShared>();
    shared_->window_ = this;
    auto *worker = new TFreeDiskSpaceThread(std::move(jobs), nodeIx, shared_);
    worker->start(QThread::LowestPriority);
}

bool TFreeSpaceRefresher::event(QEvent *e)
{
    if (e->type() != platform::WindowMessageEvent::eventType())
        return QObject::event(e);
    const auto *m = static_cast<platform::WindowMessageEvent *>(e);
    if (m->msg == FREEDISKSPACE_END) {
        const int index = list_.StoreFreeSpace(quint64(m->wParam), qint64(m->lParam));
        if (index >= 0 && OnStored)
            OnStored(index);
        return true;
    }
    if (m->msg == FREEDISKSPACE_DONE) {
        // A set shared_ marks a running worker, so it is released before the next one starts.
        // After Cancel nothing starts and OnIdle is not called.
        shared_.reset();
        currentAll_ = false;
        currentIds_.clear();
        if (!cancelled_)
            startPending();
        return true;
    }
    return QObject::event(e);
}
