#pragma once
// The free space of the editor's destinations, measured off the main
// thread. The worker gets a copy of the destinations it is to measure and
// posts each result back with the destination's identity; the main thread
// stores it only into the item that still has that identity. One worker
// runs at a time; nothing ever waits for it.
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

#include "foundation/stored/StoredTexts.h"

class TDestinationList;

// Posted to the refresher for each measured destination: wParam the
// destination's identity, lParam the free bytes (-1 when not measurable).
constexpr int FREEDISKSPACE_END = 0x05F8; // 1528
// Posted when a worker ends.
constexpr int FREEDISKSPACE_DONE = 0x05F9;

struct FreeSpaceTimings {
    int connectPollMs = 10; // polling a share's connection (and the cancel flag)
};
FreeSpaceTimings &FreeSpaceTimingSettings();

// The free bytes of one destination, -1 when it cannot be measured: local
// paths (a UNC path with an access parameter connected first), volume-label
// paths and their disks; Yandex Disk, WebDAV and Cloud Mail by their
// clients; FTP and SFTP never. cancelled is set when the cancel flag ended
// a wait for a share's connection.
qint64 MeasureFreeSpace(const TStoragePath &place, const std::atomic<bool> &cancel, bool *cancelled = nullptr);

struct TFreeSpaceJob {
    quint64 Id = 0;
    int Index = 0;
    TStoragePath Place;
};

// What a worker and the window share: the worker never touches the window's
// list, the window never touches the worker object.
struct TFreeSpaceShared {
    std::atomic<bool> ThreadCancelled{false};
    std::atomic<bool> ThreadFinished{false};
    std::atomic<bool> ListChanged{false}; // set by the window: the pass starts again
    // Posts to the window while it still exists; the window clears it when it goes.
    void Post(int msg, qintptr wParam = 0, qintptr lParam = 0);
    void Forget();

private:
    friend class TFreeSpaceRefresher;
    QMutex lock_;
    QObject *window_ = nullptr;
};

class TFreeDiskSpaceThread : public QThread {
public:
    // Deletes itself when it has ended.
    TFreeDiskSpaceThread(QList<TFreeSpaceJob> jobs, int nodeIx, std::shared_ptr<TFreeSpaceShared> shared);

protected:
    void run() override;

private:
    QList<TFreeSpaceJob> jobs_;
    int NodeIx;
    std::shared_ptr<TFreeSpaceShared> shared_;
};

// The window's side: starts workers for the whole list or one index, merges
// requests that come while one runs, stores the results and tells the
// window which row changed. Destroying it cancels a running worker without
// waiting.
class TFreeSpaceRefresher : public QObject {
public:
    explicit TFreeSpaceRefresher(TDestinationList &list, QObject *parent = nullptr);
    ~TFreeSpaceRefresher() override;

    // nodeIx -1: every destination; else that index.
    void RefreshFreeDiskSpace_StartThread(int nodeIx);
    // Called after every change of the list (the window calls it, or the
    // list's change hook does): a running pass starts again.
    void ListChanged();
    // Asks a running worker to stop (closing the window).
    void Cancel();

    bool IsRunning() const { return shared_ != nullptr; }
    // Called with the row whose value was stored.
    std::function<void(int index)> OnStored;
    // Called when no worker runs any more and none is waiting.
    std::function<void()> OnIdle;

protected:
    bool event(QEvent *e) override;

private:
    void startPending();
    void merge(bool all, const QSet<quint64> &ids);

    TDestinationList &list_;
    std::shared_ptr<TFreeSpaceShared> shared_; // of the running worker
    // What the running worker was asked, and what waits for the next one.
    bool currentAll_ = false;
    QSet<quint64> currentIds_;
    bool pendingAll_ = false;
    QSet<quint64> pendingIds_;
    bool cancelled_ = false;
};
