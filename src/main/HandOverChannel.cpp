#include "main/HandOverChannel.h"
#include "foundation/diagnostics/TraceLog.h"
#include "main/HandOver.h"

#include <chrono>
#include <memory>
#include <utility>

namespace {

// How often a waiting hand-over looks whether its sender still waits.
constexpr std::chrono::milliseconds kSenderCheck(50);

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
    {
        std::lock_guard lock(mutex_);
        closing_ = false;
    }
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
    auto pending = std::make_shared<TPendingBlock>();
    pending->block = block;
    pending->traced = traced;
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
        accepted_.push_back(pending);
    }
    // Carried out in the order the blocks came, whatever the command does.
    QMetaObject::invokeMethod(
        this,
        [this, pending] {
            {
                std::lock_guard lock(mutex_);
                if (pending->givenUp)
                    return;
                accepted_.removeOne(pending);
            }
            if (deliver_)
                deliver_(pending->block);
        },
        Qt::QueuedConnection);
    return 1;
}

void THandOverChannel::Close()
{
    // Taken by the window but not carried out yet: the program ends first.
    QList<std::shared_ptr<TPendingBlock>> left;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        left = std::exchange(accepted_, {});
        for (const auto &pending : left)
            pending->givenUp = true;
    }
    changed_.notify_all();
    for (const auto &pending : left)
        traceNotTaken(QStringLiteral("the program ended before the window carried it out"), pending->traced);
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
