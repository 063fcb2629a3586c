/*
 * Keeps the shared drive list and rebuilds it on a background thread. RefreshDrives_StartThread
 * claims RefreshDrivesRunning, the thread builds a list of its own and swaps it into Drives under
 * DrivesLock, and Execute then stores the end time and drops the flag that waiters poll. FindDrive
 * serves the look-ups by letter: it waits for a running refresh, searches, and may ask for one
 * more. GetUNCPath reads the drive mappings instead of the list.
 */
#include "foundation/files/DriveList.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/BitLockerWait.h"
#include "foundation/files/DiskAccess.h"
#include "foundation/files/NetShares.h"
#include "foundation/files/PathText.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

QMutex DrivesLock;
QList<TDrive> Drives;
std::atomic<bool> RefreshDrivesRunning{false};

namespace {

// When the last refresh ended, on the monotonic clock; -1 before the first.
std::atomic<qint64> g_lastEndMs{-1};
// Guards g_thread, through which a cancel request reaches the running refresh. The worker holds
// its own reference, so resetting or replacing g_thread does not destroy an object still in use.
std::mutex g_threadLock;
std::shared_ptr<TRefreshDrivesThread> g_thread;

qint64 monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QString errorText(const std::exception &e)
{
    return QString::fromLocal8Bit(e.what());
}

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QString driveTrace(const QString &letter, quint8 type)
{
    return QStringLiteral("    Drive: ") + letter + QStringLiteral(", type ") + QString::number(type);
}

} // namespace

// Unknown gives 0, the value GetDriveTypeByDriveLetter also returns for an unlisted drive;
// RefreshDrives leaves such drives out.
quint8 WindowsDriveType(platform::DriveType type)
{
    switch (type) {
    case platform::DriveType::Fixed: return DRIVE_FIXED;
    case platform::DriveType::Removable: return DRIVE_REMOVABLE;
    case platform::DriveType::Network: return DRIVE_REMOTE;
    case platform::DriveType::Optical: return DRIVE_CDROM;
    case platform::DriveType::Unknown: break;
    }
    return 0;
}

QString DriveTypeText(quint8 type)
{
    switch (type) {
    case DRIVE_REMOVABLE: return Tr(QStringLiteral("[865]Съемный диск"));
    case DRIVE_FIXED: return Tr(QStringLiteral("[864]Локальный диск"));
    case DRIVE_REMOTE: return Tr(QStringLiteral("[866]Сетевой диск"));
    case DRIVE_RAMDISK: return Tr(QStringLiteral("[868]RAM Disk"));
    default: return {};
    }
}

// One shared object handed out by reference, so a changed value takes effect in later calls.
DriveListTimings &DriveListTimingSettings()
{
    static DriveListTimings timings;
    return timings;
}

int DrivesCount()
{
    QMutexLocker lock(&DrivesLock);
    return int(Drives.size());
}

// The copy is taken under the lock, and the caller can then go through it without holding
// DrivesLock.
QList<TDrive> DrivesSnapshot()
{
    QMutexLocker lock(&DrivesLock);
    return Drives;
}

void ClearDrives()
{
    QMutexLocker lock(&DrivesLock);
    Drives.clear();
}

void TRefreshDrivesThread::Execute()
{
    TraceLog(QStringLiteral("RefreshDrivesThread - begin (")
             + (OnlyLocalDrives ? QStringLiteral("Only local drives") : QStringLiteral("All drives"))
             + QStringLiteral("), IsWaiting=") + (IsWaiting ? QLatin1Char('1') : QLatin1Char('0')));
    // An exception leaving the thread function would end the program. Once caught here, it is
    // traced and the flag below is still dropped, so waiters go on.
    try {
        RefreshDrives();
    } catch (const QKError &e) {
        TraceLog(QStringLiteral("<<< Error: RefreshDrives exception: ") + e.message());
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("<<< Error: RefreshDrives exception: ") + errorText(e));
    }
    TraceLog(QStringLiteral("RefreshDrivesThread - end"));
    // Stored before the flag drops, so whoever sees the refresh as ended also sees its end time. A
    // cancelled or failed refresh counts for the minimum gap as well.
    g_lastEndMs = monotonicMs();
    RefreshDrivesRunning = false;
}

void TRefreshDrivesThread::RefreshDrives()
{
    // The slow part (volumes, free space, network names) runs without the
    // lock; only putting the finished list in place holds it.
    QList<TDrive> kept;
    // A local refresh does not scan network drives, so their old entries are carried over;
    // otherwise they would vanish from the list.
    if (OnlyLocalDrives)
        for (const TDrive &d : DrivesSnapshot())
            if (d.DriveType == DRIVE_REMOTE)
                kept.append(d);

    QList<TDrive> fresh;
    for (const platform::DriveMapping &m : platform::RefreshDriveMappings()) {
        // Returning here leaves Drives as it was. The flag is tested between steps, so a slow call
        // already under way finishes first.
        if (RefreshCancelled)
            return;
        const quint8 type = WindowsDriveType(m.type);
        const bool scanned = type == DRIVE_REMOVABLE || type == DRIVE_FIXED || type == DRIVE_RAMDISK
                             || (type == DRIVE_REMOTE && !OnlyLocalDrives);
        if (!scanned)
            continue;
        const QString letter(m.letter);
        const QString root = letter + QStringLiteral(":\\");
        // A drive that is not ready is left out of the new list. If BitLocker locks it, a wait for
        // the unlocking is started with FWnd.
        if (GetFreeDiskSize(root) == -1) {
            QString message;
            const bool locked = IsLockedByBitlocker(root, message);
            TraceLog(driveTrace(letter, type) + QStringLiteral(": FreeDiskSize=-1 (Device is not ready!)")
                     + (locked ? QStringLiteral(", IsLockedByBitlocker=1 (RefreshDrives will be called again after unlocking)")
                               : QString()));
            if (locked)
                StartBitLockerDiskWait(root, FWnd);
            continue;
        }
        if (RefreshCancelled)
            return;
        TDrive d;
        const QString error = platform::ReadVolumeInformation(m, d.VolumeName, d.FileSystemName);
        if (!error.isEmpty()) {
            TraceLog(driveTrace(letter, type) + QStringLiteral(": GetVolumeInformation error: ") + error
                     + QStringLiteral(", diskPath=") + root + QStringLiteral(", MyDirectoryExists(diskPath)=")
                     + (MyDirectoryExists(root) ? QLatin1Char('1') : QLatin1Char('0')));
            continue;
        }
        d.DriveLetter = letter;
        d.DriveType = type;
        d.DriveType_st = DriveTypeText(type);
        fresh.append(d);
    }
    // With nothing after the colon, GetUNCPath returns the bare share name.
    for (TDrive &d : fresh)
        if (d.DriveType == DRIVE_REMOTE)
            d.UNCPath = GetUNCPath(d.DriveLetter + QLatin1Char(':'));
    fresh += kept;
    if (RefreshCancelled)
        return;
    // The swap leaves the old entries in fresh, so the new ones are copied first and can be traced
    // after the lock is released.
    const QList<TDrive> done = fresh;
    {
        QMutexLocker lock(&DrivesLock);
        Drives.swap(fresh);
    }
    for (const TDrive &d : done)
        TraceLog(QStringLiteral("    Drive: ") + d.DriveLetter + QStringLiteral(", Volume: \"") + d.VolumeName
                 + QStringLiteral("\", DriveType: ") + d.DriveType_st + QStringLiteral(", UNCPath=\"") + d.UNCPath
                 + QStringLiteral("\", FileSystem: ") + d.FileSystemName);
}

void RefreshDrives_StartThread(bool IsWaiting, bool OnlyLocalDrives, QObject *window)
{
    const qint64 lastEnd = g_lastEndMs;
    // Rounds the gap to the nearest second. With a minimum of 3, a gap of 2499 ms gives 2 and is
    // skipped, while 2500 ms gives 3 and passes. A skipped call returns at once, even with
    // IsWaiting.
    if (lastEnd >= 0 && (monotonicMs() - lastEnd + 500) / 1000 < DriveListTimingSettings().minRefreshGapSec) {
        TraceLog(QStringLiteral("RefreshDrives - skipped"));
        return;
    }
    bool idle = false;
    // Test and claim are one atomic step, so of several callers one starts a thread. The others
    // return without waiting, even with IsWaiting; FindDrive covers this by waiting again before
    // its second search.
    if (!RefreshDrivesRunning.compare_exchange_strong(idle, true))
        return;
    auto thread = std::make_shared<TRefreshDrivesThread>();
    thread->FWnd = window;
    thread->IsWaiting = IsWaiting;
    thread->OnlyLocalDrives = OnlyLocalDrives;
    {
        // Published before the thread starts, so a cancel request can reach the refresh from its
        // first step.
        std::lock_guard<std::mutex> lock(g_threadLock);
        g_thread = thread;
    }
    std::thread([thread] {
        ::setpriority(PRIO_PROCESS, ::gettid(), 19); // this thread only: lowest priority
        thread->Execute();
        std::lock_guard<std::mutex> lock(g_threadLock);
        // The running flag has already dropped here, so a newer refresh may have stored its own
        // object; the comparison keeps that one cancellable.
        if (g_thread == thread)
            g_thread.reset();
    }).detach();
    if (IsWaiting)
        WaitWhileDrivesRefresh();
}

// Reaching the time limit is not reported, so the refresh may still be running on return. On the
// GUI thread, timers and queued slots can run inside this call and change the caller's state.
void WaitWhileDrivesRefresh()
{
    const DriveListTimings &t = DriveListTimingSettings();
    const bool gui = onGuiThread();
    QElapsedTimer waited;
    waited.start();
    while (RefreshDrivesRunning && waited.elapsed() < t.maxWaitMs) {
        QThread::msleep(t.pollMs);
        if (gui)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void RefreshDrives_RequestCancel()
{
    std::lock_guard<std::mutex> lock(g_threadLock);
    // Empty when no refresh is under way; the request then does nothing and does not affect a
    // later one.
    if (g_thread)
        g_thread->RefreshCancelled = true;
}

// Polls without processing events, unlike WaitWhileDrivesRefresh, so no slots run on the calling
// thread during the wait.
void RefreshDrives_Cancel()
{
    RefreshDrives_RequestCancel();
    const DriveListTimings &t = DriveListTimingSettings();
    QElapsedTimer waited;
    waited.start();
    while (RefreshDrivesRunning && waited.elapsed() < t.maxWaitMs)
        QThread::msleep(t.pollMs);
}

DriveLookup FindDrive(const std::function<bool(const TDrive &)> &match, bool refreshLocalOnly, bool noRefresh)
{
    DriveLookup r;
    // A miss in pass 0 asks for a waiting refresh and pass 1 searches again. If that refresh was
    // skipped because the last one is too recent, pass 1 sees the same list. On a miss, listEmpty
    // describes the last search.
    for (int pass = 0; pass < 2; ++pass) {
        WaitWhileDrivesRefresh();
        {
            QMutexLocker lock(&DrivesLock);
            r.listEmpty = Drives.isEmpty();
            // match runs while DrivesLock is held and the mutex is not recursive, so it must not
            // call DrivesCount, DrivesSnapshot or another look-up.
            for (const TDrive &d : std::as_const(Drives))
                if (match(d)) {
                    r.found = true;
                    r.drive = d;
                    return r;
                }
        }
        if (noRefresh)
            break;
        if (pass == 0)
            RefreshDrives_StartThread(true, refreshLocalOnly, nullptr);
    }
    return r;
}

quint8 GetDriveTypeByDriveLetter(const QString &letter, bool noRefresh)
{
    // Answered before FindDrive, which could otherwise wait and start a refresh for a letter that
    // cannot match.
    if (letter.isEmpty())
        return 0;
    const DriveLookup r = FindDrive(
        [&](const TDrive &d) { return d.DriveLetter.compare(letter, Qt::CaseInsensitive) == 0; }, false, noRefresh);
    return r.found ? r.drive.DriveType : 0;
}

QString GetDriveFSTypeByDriveLetter(const QString &letter)
{
    const DriveLookup r = FindDrive(
        [&](const TDrive &d) { return d.DriveLetter.compare(letter, Qt::CaseInsensitive) == 0; }, false);
    return r.found ? r.drive.FileSystemName : QStringLiteral("Unknown");
}

bool GetIsUsingLAN(const QString &path)
{
    // The UNC test comes first because the drive look-up may wait for a refresh.
    return IsUNCpath(path) || GetDriveTypeByDriveLetter(ExtractDriveLetter(path)) == DRIVE_REMOTE;
}

QString GetUNCPath(const QString &path)
{
    if (path.size() < 2 || path.at(1) != QLatin1Char(':'))
        return {};
    // Upper case, so "e:\dir" finds the mapping of E; mid(2) then keeps "\dir" to follow the share
    // name.
    const QChar letter = path.at(0).toUpper();
    for (const platform::DriveMapping &m : platform::DriveMappings())
        if (m.letter == letter && m.type == platform::DriveType::Network && !m.uncName.isEmpty())
            return m.uncName + path.mid(2);
    return {};
}
