/*
 * Finds icons on a background thread, with the mutex-guarded list MassIcons carrying requests in
 * and results out. AddOrder queues a path with image -1, round looks it up and stores the index,
 * GetResult hands out a copy and marks it taken, and DeleteOldElement drops it in a later idle
 * round. The path is the key throughout, so a path is queued once. The free functions at the end
 * manage one shared worker.
 */
#include "ui/DeepIcon.h"
#include "ui/SystemImageList.h"

#include <QThread>
#include <memory>

namespace {
std::unique_ptr<TDeepIconThread> g_deepIcon;
}

TDeepIconThread::TDeepIconThread(IconLookup lookup) : lookup_(std::move(lookup))
{
    if (!lookup_)
        lookup_ = [](const QString &path) { return GetIconIndex(2, path, true, true); };
}

TDeepIconThread::~TDeepIconThread() { Stop(); }

void TDeepIconThread::Start()
{
    // A loop that has ended but was not joined still counts as joinable, so a restart needs Stop
    // first.
    if (thread_.joinable())
        return;
    NeedThreadFinish = false;
    finished_ = false;
    thread_ = std::thread([this] { run(); });
}

void TDeepIconThread::Stop()
{
    // The flag must be set before the join, or the loop would not end. The wait can take the
    // running lookup plus one sleep of 50 ms.
    NeedThreadFinish = true;
    if (thread_.joinable())
        thread_.join();
    ClearIcons();
}

void TDeepIconThread::run()
{
    while (!NeedThreadFinish) {
        try {
            // Clean-up happens only in idle rounds, one entry each: three taken requests need
            // three of them.
            if (!round())
                DeleteOldElement();
        } catch (...) {
            // A failed lookup leaves the request for the next round.
        }
        if (!NeedThreadFinish)
            QThread::msleep(kRoundMs);
    }
    finished_ = true;
}

bool TDeepIconThread::round()
{
    QString path;
    qint64 ix = 0;
    if (!GetNextOrder(path, ix))
        return false;
    // The lookup runs without the lock, so a slow file does not hold up AddOrder or GetResult. The
    // list may change meanwhile, hence the new search by path in SetResult.
    SetResult(path, lookup_(path));
    return true;
}

void TDeepIconThread::AddOrder(const QString &fullpath, qint64 ix)
{
    QMutexLocker lock(&csDeepIcon);
    for (TDeepIcon &d : MassIcons) {
        if (d.fullpath == fullpath) {
            // ImageIndex is kept: a path resolved to 7 for row 3 and asked again for row 9 is
            // delivered as 7 with row 9, without another lookup.
            d.IsReceived = false;
            d.ix = ix;
            return;
        }
    }
    MassIcons.append({fullpath, -1, ix, false});
}

TDeepIcon TDeepIconThread::GetResult()
{
    QMutexLocker lock(&csDeepIcon);
    for (TDeepIcon &d : MassIcons) {
        if (d.ImageIndex != -1 && !d.IsReceived) {
            d.IsReceived = true;
            return d;
        }
    }
    return {};
}

void TDeepIconThread::ClearIcons()
{
    QMutexLocker lock(&csDeepIcon);
    MassIcons.clear();
}

bool TDeepIconThread::GetNextOrder(QString &fullpath, qint64 &ix)
{
    QMutexLocker lock(&csDeepIcon);
    for (const TDeepIcon &d : MassIcons) {
        if (d.ImageIndex == -1) {
            fullpath = d.fullpath;
            ix = d.ix;
            return true;
        }
    }
    return false;
}

void TDeepIconThread::SetResult(const QString &fullpath, int imageIndex)
{
    QMutexLocker lock(&csDeepIcon);
    for (TDeepIcon &d : MassIcons) {
        if (d.fullpath == fullpath) {
            d.ImageIndex = imageIndex;
            return;
        }
    }
}

void TDeepIconThread::DeleteOldElement()
{
    QMutexLocker lock(&csDeepIcon);
    for (int i = 0; i < MassIcons.size(); ++i) {
        if (MassIcons.at(i).ImageIndex != -1 && MassIcons.at(i).IsReceived) {
            MassIcons.removeAt(i);
            return;
        }
    }
}

int TDeepIconThread::QueuedCount() const
{
    QMutexLocker lock(&csDeepIcon);
    return int(MassIcons.size());
}

TDeepIconThread *DeepIconThread() { return g_deepIcon.get(); }

void StartDeepIconThread()
{
    if (!g_deepIcon)
        g_deepIcon = std::make_unique<TDeepIconThread>();
    g_deepIcon->Start();
}

void StopDeepIconThread() { g_deepIcon.reset(); }
