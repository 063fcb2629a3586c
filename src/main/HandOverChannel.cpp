/*
 * Takes texts from later starts on a thread of its own and holds back each answer until the text's
 * fate is known. onBlock runs on that thread and waits while phase_ is Starting;
 * deliverOnMainThread then queues the block to this object's thread and waits for the result. The
 * phase, the end reason and the closing flag are shared between the threads under mutex_, and
 * changed_ wakes a waiting block when they change.
 */
#include "main/HandOverChannel.h"
#include "foundation/diagnostics/TraceLog.h"
#include "main/HandOver.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

namespace {

// How often a waiting hand-over looks whether its sender still waits.
constexpr std::chrono::milliseconds kSenderCheck(50);

void traceNotTaken(const QString &why, const QString &traced)
{
    TraceLog(QStringLiteral("<<< HandOver: not carried out (%1): ").arg(why) + traced);
}

} // namespace

THandOverChannel::THandOverChannel(QObject *parent) : QObject(parent) {}

// Close has to stop the thread before the members go: destroying a running QThread aborts the
// program.
THandOverChannel::~THandOverChannel() { Close(); }

QString THandOverChannel::Listen(const QString &windowClass, Deliver deliver)
{
    Close();
    {
        std::lock_guard lock(mutex_);
        // Set by the Close above. phase_ is not reset, so listening again goes on in the phase
        // reached before.
        closing_ = false;
    }
    deliver_ = std::move(deliver);
    thread_.setObjectName(QStringLiteral("HandOverChannel"));
    thread_.start();
    // Made without a parent, because an object with one cannot be moved to another thread.
    worker_ = new QObject;
    worker_->moveToThread(&thread_);
    QString error;
    // Blocks until the receiver is set up, so the reference to the local error stays valid and
    // receiver_ is set before Listen goes on. Calling this on the channel's own thread would
    // deadlock.
    QMetaObject::invokeMethod(
        worker_,
        [this, &error, windowClass] {
            receiver_ = new platform::CopyDataReceiver;
            error = receiver_->listen(
                windowClass, [this](const platform::CopyDataBlock &b) { return onBlock(b); },
                [](const platform::CopyDataBlock &b) {
                    const QString text = platform::CopyDataText(b);
                    if (HandOverAcceptedFromRoot(text))
                        return true;
                    traceNotTaken(QStringLiteral("from the superuser only \"NeedClose\" is taken"), HandOverTraceText(text));
                    return false;
                });
        },
        Qt::BlockingQueuedConnection);
    if (!error.isEmpty())
        Close();
    return error;
}

void THandOverChannel::SetWindowReady()
{
    {
        std::lock_guard lock(mutex_);
        // Only a start still under way can become ready; one that has ended stays ended.
        if (phase_ == Phase::Starting)
            phase_ = Phase::Ready;
    }
    changed_.notify_all();
}

void THandOverChannel::EndStart(const QString &why)
{
    {
        std::lock_guard lock(mutex_);
        // The phase and its reason change under one lock, so a woken onBlock finds the reason that
        // belongs to the phase.
        phase_ = Phase::Ended;
        endReason_ = why;
    }
    changed_.notify_all();
}

// On the channel's thread: the sender waits for the answer meanwhile.
qint64 THandOverChannel::onBlock(const platform::CopyDataBlock &block)
{
    const QString traced = HandOverTraceText(platform::CopyDataText(block));
    {
        std::unique_lock lock(mutex_);
        if (phase_ == Phase::Starting)
            TraceLog(QStringLiteral("HandOver: kept waiting until the window is ready: ") + traced);
        while (phase_ == Phase::Starting && !closing_) {
            if (!receiver_->senderWaiting()) {
                lock.unlock();
                traceNotTaken(QStringLiteral("its sender stopped waiting before the window was ready"), traced);
                return 0;
            }
            // Releases the mutex while it waits, so the phase can change. The timeout is needed
            // because a sender that leaves notifies nobody.
            changed_.wait_for(lock, kSenderCheck);
        }
        if (phase_ != Phase::Ready || closing_) {
            const QString why = phase_ == Phase::Ended ? endReason_ : QStringLiteral("the program ends");
            lock.unlock();
            traceNotTaken(why + QStringLiteral("; the sender starts in this copy's place"), traced);
            return 0;
        }
    }
    // Called after the lock's scope has ended: deliverOnMainThread locks mutex_ again, and a
    // std::mutex cannot be locked twice by one thread.
    return deliverOnMainThread(block, traced);
}

// The window carries the block out on the main thread and its answer goes
// back to the sender, as the window message it stands for does. A block
// the main thread has not taken yet is given up when its sender stops
// waiting or the program closes.
qint64 THandOverChannel::deliverOnMainThread(const platform::CopyDataBlock &block, const QString &traced)
{
    enum State { Pending, Taken, GivenUp };
    struct TPending {
        platform::CopyDataBlock block;
        std::atomic<int> state{Pending};
        std::promise<qint64> answer;
    };
    // Shared with the queued call, which may still run after this function has given up and
    // returned.
    auto pending = std::make_shared<TPending>();
    pending->block = block;
    std::future<qint64> answered = pending->answer.get_future();
    QMetaObject::invokeMethod(
        this,
        [this, pending] {
            int expected = Pending;
            // Only one side can move the state away from Pending. A block given up is thus never
            // carried out later, and one already taken is never reported as not taken.
            if (pending->state.compare_exchange_strong(expected, Taken))
                pending->answer.set_value(deliver_ ? deliver_(pending->block) : 0);
        },
        Qt::QueuedConnection);
    while (answered.wait_for(kSenderCheck) != std::future_status::ready) {
        bool closing = false;
        {
            std::lock_guard lock(mutex_);
            closing = closing_;
        }
        const bool senderLeft = !receiver_->senderWaiting();
        if (!closing && !senderLeft)
            continue;
        int expected = Pending;
        if (pending->state.compare_exchange_strong(expected, GivenUp)) {
            traceNotTaken(closing ? QStringLiteral("the program ends; the sender starts in this copy's place")
                                  : QStringLiteral("its sender stopped waiting before the window took it"),
                          traced);
            return 0;
        }
        // The window is carrying it out: a closing program does not wait
        // here for its own main thread.
        return 1;
    }
    return answered.get();
}

void THandOverChannel::Close()
{
    {
        std::lock_guard lock(mutex_);
        // Has to come before the blocking call below: a block still waiting in onBlock keeps the
        // channel's thread busy, and both threads would wait for each other.
        closing_ = true;
    }
    changed_.notify_all();
    if (worker_) {
        QMetaObject::invokeMethod(
            worker_,
            [this] {
                delete receiver_;
                receiver_ = nullptr;
            },
            Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
        // Deleted only after the thread has finished, when no call can be running on it. The null
        // pointer lets a repeated Close skip this part.
        delete worker_;
        worker_ = nullptr;
    }
}
