/*
 * Waits in the background for a locked disk to become reachable and posts the outcome to a window.
 * StartBitLockerDiskWait stores one shared wait object and runs its Execute on a detached thread.
 * Execute polls the disk and then posts the result message. The stored object stays until
 * BitLockerDiskWaitEnded drops it, and until then a further start does nothing.
 */
#include "foundation/files/BitLockerWait.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/DiskAccess.h"
#include "foundation/text/QKError.h"
#include "platform/WindowMessages.h"

#include <QThread>
#include <mutex>
#include <thread>

namespace {

std::mutex g_lock;
std::shared_ptr<TBitLocker_DiskWaitThread> g_waitThread;

} // namespace

BitLockerWaitTimings &BitLockerWaitTimingSettings()
{
    static BitLockerWaitTimings timings;
    return timings;
}

TBitLocker_DiskWaitThread::TBitLocker_DiskWaitThread(const QString &disk_st, QObject *WindowHandle)
    : FWnd(WindowHandle), Disk(disk_st.toUpper())
{
}

void TBitLocker_DiskWaitThread::Execute()
{
    const BitLockerWaitTimings t = BitLockerWaitTimingSettings();
    TraceLog(QStringLiteral("BitLocker_DiskWaitThread - begin (Disk = \"") + Disk + QStringLiteral("\")"));
    int passes = 0;
    try {
        while (passes < t.passes && !NeedThreadFinish) {
            // The pause comes before the test, so even a disk that is already open costs one pass.
            // A finish request is noticed only after the running pause and its test.
            QThread::msleep(t.pauseMs);
            ++passes;
            if (MyDirectoryExists(Disk))
                break;
        }
    } catch (const QKError &e) {
        TraceLog(QStringLiteral("<<< Error: TBitLocker_DiskWaitThread exception: ") + e.message());
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("<<< Error: TBitLocker_DiskWaitThread exception: ") + QString::fromLocal8Bit(e.what()));
    }
    // Tested anew after the loop, so an open disk is reported as success even when a finish
    // request or an exception ended the wait.
    const bool success = MyDirectoryExists(Disk);
    TraceLog(QStringLiteral("BitLocker_DiskWaitThread - end (IsSuccess=%1, sec=%2 of %3, NeedThreadFinish=%4%5)")
                 .arg(success ? 1 : 0)
                 .arg(passes)
                 .arg(t.passes)
                 .arg(NeedThreadFinish ? 1 : 0)
                 .arg(success ? QStringLiteral(". The disk \"") + Disk + QStringLiteral("\" has been unlocked successfully")
                              : QString()));
    QObject *window = FWnd ? FWnd.data() : GV.MainForm_handle.data();
    platform::PostWindowMessage(window, MESS_BitLocker_Disk_END, success ? 1 : 0, 0);
}

std::shared_ptr<TBitLocker_DiskWaitThread> BitLockerDiskWaitThread()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_waitThread;
}

void StartBitLockerDiskWait(const QString &disk, QObject *window)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_waitThread)
        return;
    g_waitThread = std::make_shared<TBitLocker_DiskWaitThread>(disk, window);
    // The lambda holds a reference of its own, so the object lives until Execute returns even if
    // the stored pointer is reset first.
    std::thread([thread = g_waitThread] { thread->Execute(); }).detach();
}

void BitLockerDiskWaitEnded()
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_waitThread.reset();
}
