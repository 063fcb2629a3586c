#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <memory>

// Posted when the wait for a locked disk ends: WParam 1 when the disk
// opened, 0 otherwise; LParam 0.
constexpr int MESS_BitLocker_Disk_END = 1842;

// Waits on its own thread for a disk that disk encryption keeps locked,
// testing it once a second for up to 300 s, and reports the end to FWnd
// (the main window when none was given).
class TBitLocker_DiskWaitThread {
public:
    TBitLocker_DiskWaitThread(const QString &disk_st, QObject *WindowHandle);

    QPointer<QObject> FWnd;
    QString Disk; // the disk root, upper-cased: "E:\"
    std::atomic<bool> NeedThreadFinish{false};

    void Execute();
};

// Named counts; tests shorten them.
struct BitLockerWaitTimings {
    int passes = 300;
    int pauseMs = 1000;
};
BitLockerWaitTimings &BitLockerWaitTimingSettings();

// The one wait thread, empty when none. Only the main window's handler of
// MESS_BitLocker_Disk_END empties it again (BitLockerDiskWaitEnded); while
// it is set no second wait starts.
std::shared_ptr<TBitLocker_DiskWaitThread> BitLockerDiskWaitThread();
void StartBitLockerDiskWait(const QString &disk, QObject *window);
void BitLockerDiskWaitEnded();
