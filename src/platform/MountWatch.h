#pragma once
#include <QChar>
#include <QObject>
#include <atomic>
#include <thread>

namespace platform {

// Reports volumes (drive letters) that arrive or are removed: the device
// change events of the program. A small thread waits on the kernel's mount
// table; with VARNOK_DRIVES it also checks every checkIntervalMs whether
// the given folders exist. The drive table is read again on each change.
// Signals are emitted on the thread this object lives in.
class MountWatch : public QObject {
    Q_OBJECT
public:
    explicit MountWatch(QObject *parent = nullptr);
    ~MountWatch() override;

    // Starts watching from the volumes present now; false when the mount
    // table cannot be watched.
    bool start(int checkIntervalMs = 1000);
    void stop();

signals:
    void volumeArrived(QChar letter);
    void volumeRemoved(QChar letter);

private:
    void run(int mountFd, int checkIntervalMs);

    std::thread thread_;
    int wakeFd_ = -1;
    std::atomic<bool> stopping_{false};
};

} // namespace platform
