#include "main/HandOverChannel.h"
#include "foundation/diagnostics/TraceLog.h"
#include "main/HandOver.h"

#include <chrono>
#include <future>
#include <memory>

namespace {

// How often a waiting hand-over looks whether its sender still waits.
constexpr std::chrono::milliseconds kSenderCheck(50);

// One block on its way to the main thread: taken there, or given up here
// first (the sender left, the program closes), never both.
struct TPendingBlock {
    enum State { Pending, Taken, GivenUp };
    platform::CopyDataBlock block;
    std::atomic<int> state{Pending};
    std::promise<qint64> answer;
};

void traceNotTaken(const QString &why, const QString &traced)
{
    TraceLog(QStringLiteral("<<< HandOver: not carried out (%1): ").arg(why) + traced);
}

} // namespace

THandOverChannel::THandOverChannel(QObject *parent) : QObject(parent) {}

THandOverChannel::~THandOverChannel() { Close(); }

QString THandOverChannel::Listen(const QString &windowClass, Deliver deliver)
{
    Close();
    closing_ = false;
    deliver_ = std::move(deliver);
    thread_.setObjectName(QStringLiteral("HandOverChannel"));
    thread_.start();
    worker_ = new QObject;
    worker_->moveToThread(&thread_);
    QString error;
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
        if (phase_ == Phase::Starting)
            phase_ = Phase::Ready;
    }
    changed_.notify_all();
}

void THandOverChannel::EndStart(const QString &why)
{
    {
        std::lock_guard lock(mutex_);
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
            changed_.wait_for(lock, kSenderCheck);
        }
        if (phase_ != Phase::Ready || closing_) {
            const QString why = phase_ == Phase::Ended ? endReason_ : QStringLiteral("the program ends");
            lock.unlock();
            traceNotTaken(why + QStringLiteral("; the sender starts in this copy's place"), traced);
            return 0;
        }
    }
    return deliverOnMainThread(block, traced);
}

qint64 THandOverChannel::deliverOnMainThread(const platform::CopyDataBlock &block, const QString &traced)
{
    auto pending = std::make_shared<TPendingBlock>();
    pending->block = block;
    std::future<qint64> answered = pending->answer.get_future();
    QMetaObject::invokeMethod(
        this,
        [this, pending] {
            int expected = TPendingBlock::Pending;
            if (pending->state.compare_exchange_strong(expected, TPendingBlock::Taken))
                pending->answer.set_value(deliver_ ? deliver_(pending->block) : 0);
        },
        Qt::QueuedConnection);
    while (answered.wait_for(kSenderCheck) != std::future_status::ready) {
        const bool senderLeft = !receiver_->senderWaiting();
        if (!closing_ && !senderLeft)
            continue;
        int expected = TPendingBlock::Pending;
        if (pending->state.compare_exchange_strong(expected, TPendingBlock::GivenUp)) {
            traceNotTaken(senderLeft ? QStringLiteral("its sender stopped waiting before the window took it")
                                     : QStringLiteral("the program ends; the sender starts in this copy's place"),
                          traced);
            return 0;
        }
        // Being carried out: the window has it (a closing program does not
        // wait for it here, its own thread is the one that carries it out).
        return 1;
    }
    return answered.get();
}

void THandOverChannel::Close()
{
    closing_ = true;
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
        delete worker_;
        worker_ = nullptr;
    }
}
