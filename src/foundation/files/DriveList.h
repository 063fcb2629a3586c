#pragma once
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>

#include "platform/DriveTable.h"

// One entry of the drive list.
struct TDrive {
    QString DriveLetter; // "A" to "Z"
    QString VolumeName;  // may be empty
    quint8 DriveType = 0;
    QString DriveType_st;
    QString UNCPath;     // network drives: "\\server\share"
    QString FileSystemName;
};

// Windows drive type numbers.
constexpr quint8 DRIVE_REMOVABLE = 2;
constexpr quint8 DRIVE_FIXED = 3;
constexpr quint8 DRIVE_REMOTE = 4;
constexpr quint8 DRIVE_CDROM = 5;
constexpr quint8 DRIVE_RAMDISK = 6;

quint8 WindowsDriveType(platform::DriveType type);
// "[865]Съемный диск", "[864]Локальный диск", "[866]Сетевой диск", "[868]RAM Disk", translated.
QString DriveTypeText(quint8 type);

// The drive list, in letter order with kept network drives last after a
// refresh of local drives only. A refresh builds the new list apart and
// puts it in place whole under DrivesLock, so a reader that holds the lock
// sees the old or the new list, never a half-built one.
extern QMutex DrivesLock;
extern QList<TDrive> Drives;
int DrivesCount();
QList<TDrive> DrivesSnapshot();
// Empties the list (the main window does so before its first refresh).
void ClearDrives();

// True from the start of a refresh until its thread ends.
extern std::atomic<bool> RefreshDrivesRunning;

// One rebuild of the drive list on its own thread.
class TRefreshDrivesThread {
public:
    bool OnlyLocalDrives = false;
    QPointer<QObject> FWnd; // receives the BitLocker report
    bool IsWaiting = false;
    std::atomic<bool> RefreshCancelled{false};

    void Execute();
    void RefreshDrives();
};

// Starts a refresh unless the last one ended less than 3 s ago (traced
// "RefreshDrives - skipped") or one is running. With IsWaiting, waits for
// it to end (see WaitWhileDrivesRefresh).
void RefreshDrives_StartThread(bool IsWaiting, bool OnlyLocalDrives, QObject *window);
// Waits while a refresh runs, at most DriveListTimings::maxWaitMs. On the
// GUI thread pending events are processed meanwhile, but no user input.
void WaitWhileDrivesRefresh();
// Shutdown: cancels a running refresh (its list is not put in place) and waits for it to end.
void RefreshDrives_Cancel();
// Asks a running refresh to stop, without waiting.
void RefreshDrives_RequestCancel();

// Named times; tests shorten them.
struct DriveListTimings {
    int minRefreshGapSec = 3;
    int pollMs = 5;
    int maxWaitMs = 60000;
};
DriveListTimings &DriveListTimingSettings();

// A look-up in the drive list: the list as it is (after a running refresh
// ended), and on a miss, unless noRefresh, once more after one waiting
// refresh (of local drives only when refreshLocalOnly).
struct DriveLookup {
    bool found = false;
    bool listEmpty = true;
    TDrive drive;
};
DriveLookup FindDrive(const std::function<bool(const TDrive &)> &match, bool refreshLocalOnly, bool noRefresh = false);

// The Windows drive type of a listed drive, 0 when not listed.
quint8 GetDriveTypeByDriveLetter(const QString &letter, bool noRefresh = false);
// Its file system, "Unknown" when not listed.
QString GetDriveFSTypeByDriveLetter(const QString &letter);
// A UNC path or a path on a network drive.
bool GetIsUsingLAN(const QString &path);
// "E:\dir" on a network drive -> "\\server\share\dir"; empty for anything else.
QString GetUNCPath(const QString &path);
