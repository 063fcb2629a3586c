#pragma once
#include <QObject>

// After a device arrived or went away: rebuilds the drive list, waiting
// for it, and traces the drives that went and came. Runs under its own
// lock, so that two device events never rebuild the list at the same time.
// window receives the drive-list refresh's reports. Starts no task.
void DeviceChange_RefreshDrives(QObject *window);
