#pragma once
#include <QList>
#include <QMutex>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>

// One icon request of a list: the file, its icon once found (-1 until
// then), the requester's row and whether the requester has taken it.
struct TDeepIcon {
    QString fullpath;
    int ImageIndex = -1;
    qint64 ix = 0;
    bool IsReceived = false;
};

// The icon worker: finds the icons that need the file itself (shortcuts,
// programs) away from the main thread, one request per round, and sleeps
// kRoundMs between rounds. Lists queue requests and poll for results.
// The object owns its thread: Stop (or the destructor) asks it to end and
// waits for it, so the object outlives every use by its thread.
class TDeepIconThread {
public:
    static constexpr int kRoundMs = 50;
    // How an icon is found; by default the program's image list.
    using IconLookup = std::function<int(const QString &path)>;

    // Created suspended: nothing runs before Start.
    explicit TDeepIconThread(IconLookup lookup = {});
    ~TDeepIconThread();
    TDeepIconThread(const TDeepIconThread &) = delete;
    TDeepIconThread &operator=(const TDeepIconThread &) = delete;

    void Start();
    // Sets NeedThreadFinish, waits for the thread and empties the queue.
    void Stop();
    bool Running() const { return thread_.joinable(); }
    // True once the thread's loop has ended (it may not be joined yet).
    bool Finished() const { return finished_; }
    std::atomic<bool> NeedThreadFinish{false};

    // The lists' side. A request for a path already queued is asked again:
    // it takes the new row and is delivered again once resolved.
    void AddOrder(const QString &fullpath, qint64 ix);
    // A copy of the first resolved request not yet taken, now marked taken;
    // an empty fullpath when none is ready.
    TDeepIcon GetResult();
    void ClearIcons();

    // The worker's side (public for tests). The first unresolved request.
    bool GetNextOrder(QString &fullpath, qint64 &ix);
    // Stores the icon in the request of that path, when it is still queued.
    void SetResult(const QString &fullpath, int imageIndex);
    // Removes the first request that is resolved and taken.
    void DeleteOldElement();
    int QueuedCount() const;

private:
    void run();
    // One round of the worker; false when there was nothing to look up.
    bool round();

    IconLookup lookup_;
    mutable QMutex csDeepIcon;
    QList<TDeepIcon> MassIcons;
    std::thread thread_;
    std::atomic<bool> finished_{false};
};

// The program's one worker: created and started by the start-up, stopped
// and freed at the end of the program; nullptr outside that time.
TDeepIconThread *DeepIconThread();
void StartDeepIconThread();
void StopDeepIconThread();
