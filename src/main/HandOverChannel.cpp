#include "main/HandOverChannel.h"
#include "main/HandOver.h"

#include <QElapsedTimer>
#include <chrono>
#include <future>
#include <memory>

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
                [](const platform::CopyDataBlock &b) { return HandOverAcceptedFromRoot(platform::CopyDataText(b)); });
        },
        Qt::BlockingQueuedConnection);
    if (!error.isEmpty())
        Close();
    return error;
}

qint64 THandOverChannel::onBlock(const platform::CopyDataBlock &block)
{
    auto answer = std::make_shared<std::promise<qint64>>();
    std::future<qint64> answered = answer->get_future();
    const bool ready = windowReady_;
    QMetaObject::invokeMethod(
        this, [this, block, answer] { answer->set_value(deliver_ ? deliver_(block) : 1); }, Qt::QueuedConnection);
    if (!ready)
        return 1; // kept: carried out once the window is ready
    QElapsedTimer waited;
    waited.start();
    while (answered.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        if (closing_ || waited.elapsed() >= kAnswerWaitMs)
            return 1;
    return answered.get();
}

void THandOverChannel::Close()
{
    closing_ = true;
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
