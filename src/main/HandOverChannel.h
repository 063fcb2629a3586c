#pragma once
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/CopyData.h"

// The main program's end of the hand-over from a second start, and the one
// place that knows whether the window can take a hand-over. It listens on
// a thread of its own from the moment the single-instance lock is held, so
// a second start always finds it. Until the start says the window is ready
// (SetWindowReady) a sender is kept waiting, for as long as it waits; once
// ready, each block is carried out by deliver on the main thread and
// answered with its result. When the start ends instead (EndStart), or the
// program closes first, the sender is answered 0 (not taken): it then takes
// the lock and starts in this copy's place with its own command line.
// Every hand-over that is not carried out is traced.
class THandOverChannel : public QObject {
    Q_OBJECT
public:
    using Deliver = std::function<qint64(const platform::CopyDataBlock &)>;

    explicit THandOverChannel(QObject *parent = nullptr);
    ~THandOverChannel() override;

    // Returns an error text, empty on success.
    QString Listen(const QString &windowClass, Deliver deliver);
    // The window takes hand-overs from now on.
    void SetWindowReady();
    // The start ended before the window was ready; why is traced with each
    // hand-over that was waiting or comes until the channel is closed.
    void EndStart(const QString &why);
    void Close();

private:
    enum class Phase { Starting, Ready, Ended };
    qint64 onBlock(const platform::CopyDataBlock &block);
    qint64 deliverOnMainThread(const platform::CopyDataBlock &block, const QString &traced);

    QThread thread_;
    QObject *worker_ = nullptr;                     // lives on thread_
    platform::CopyDataReceiver *receiver_ = nullptr; // lives on thread_
    Deliver deliver_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Phase phase_ = Phase::Starting; // under mutex_
    QString endReason_;             // under mutex_
    bool closing_ = false;          // under mutex_
};
