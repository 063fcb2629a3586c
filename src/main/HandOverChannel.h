#pragma once
#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>

#include "platform/CopyData.h"

// The main program's end of the hand-over from a second start. It listens
// on a thread of its own from the moment the single-instance lock is held,
// so a second start is answered at once however long this start takes (a
// busy machine, a catalogue to open). Each block is carried out by deliver
// on the main thread; while the window is not ready yet the sender gets 1
// at once (the block is kept), once it is ready the answer waits for
// deliver, as the window message it stands for does.
class THandOverChannel : public QObject {
    Q_OBJECT
public:
    using Deliver = std::function<qint64(const platform::CopyDataBlock &)>;

    explicit THandOverChannel(QObject *parent = nullptr);
    ~THandOverChannel() override;

    // Returns an error text, empty on success.
    QString Listen(const QString &windowClass, Deliver deliver);
    void SetWindowReady(bool ready) { windowReady_ = ready; }
    void Close();

    // How long an answer waits for a ready window's main thread.
    static constexpr int kAnswerWaitMs = 60000;

private:
    qint64 onBlock(const platform::CopyDataBlock &block);

    QThread thread_;
    QObject *worker_ = nullptr;                     // lives on thread_
    platform::CopyDataReceiver *receiver_ = nullptr; // lives on thread_
    Deliver deliver_;
    std::atomic<bool> windowReady_{false};
    std::atomic<bool> closing_{false};
};
