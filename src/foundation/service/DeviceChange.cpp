/*
 * Compares the drive letters before and after a refresh of the drive list and traces the
 * difference. Removed drives are reported first, then new ones, all under one lock held from the
 * first trace line to the last.
 */
#include "foundation/service/DeviceChange.h"

#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/DriveList.h"

#include <QMutex>
#include <QSet>

namespace {

QMutex &deviceChangeLock()
{
    static QMutex lock;
    return lock;
}

} // namespace

void DeviceChange_RefreshDrives(QObject *window)
{
    QMutexLocker locker(&deviceChangeLock());
    TraceLog(QString());
    TraceLog(QStringLiteral("DeviceChange_RefreshDrives - begin"));
    QStringList before;
    // The letters must be copied before the refresh starts, as they are the only record of drives
    // that are gone afterwards. A drive replaced under the same letter counts as unchanged.
    for (const TDrive &d : DrivesSnapshot())
        before << d.DriveLetter;
    RefreshDrives_StartThread(true, false, window);
    const QList<TDrive> after = DrivesSnapshot();
    QSet<QString> now;
    for (const TDrive &d : after)
        now << d.DriveLetter;
    for (const QString &letter : before)
        if (!now.contains(letter))
            TraceLog(QStringLiteral("Event < device removed (drive %1:)").arg(letter));
    for (const TDrive &d : after) {
        if (before.contains(d.DriveLetter))
            continue;
        TraceLog(QStringLiteral("Event > device connected (drive %1:)").arg(d.DriveLetter));
        if (d.DriveType == DRIVE_REMOVABLE || d.DriveType == DRIVE_FIXED)
            TraceLog(QStringLiteral("NeedCheckRunTask_OnDeviceInsert: 0"));
    }
    TraceLog(QStringLiteral("DeviceChange_RefreshDrives - end"));
    TraceLog(QString());
}
