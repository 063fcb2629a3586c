#pragma once
#include <QList>
#include <QString>

#include "platform/DriveTable.h"

namespace platform {

// One line of the kernel's mount table (/proc/self/mountinfo).
struct MountEntry {
    quint32 major = 0;
    quint32 minor = 0;
    QString root;       // the mounted folder inside its file system ("/" for a whole volume)
    QString mountPoint;
    QString fsType;
    QString source;
};

QList<MountEntry> ParseMountInfo(const QByteArray &text);
// The mount table of this process; an error text when it cannot be read.
QList<MountEntry> ReadMountTable(QString *error = nullptr);
constexpr const char *kMountInfoFile = "/proc/self/mountinfo";

// A volume of the host that the program shows as a drive.
struct HostVolume {
    QString mountPoint;
    QString label;
    DriveType type = DriveType::Fixed;
    QString fileSystem;
    QString uncName; // network volumes: "\\server\share"
};

// The volumes a user would see as drives, in mount order with the root "/"
// first: block devices and network shares. Pseudo and in-memory file
// systems, read-only images, the system partitions under /boot and further
// mounts of a device already listed are left out.
QList<HostVolume> HostVolumes(const QList<MountEntry> &mounts);

bool IsNetworkFileSystem(const QString &fsType);
// The network name of a share's mount source: "//srv/share/x" (SMB),
// "srv:/export/x" (NFS), "user@srv:/x" (SSH) -> "\\srv\share\x". Empty
// when the source names no share.
QString UncNameOfSource(const QString &fsType, const QString &source);

// The mount that holds a host path (the longest mount point), or nullptr.
const MountEntry *MountOf(const QList<MountEntry> &mounts, const QString &hostPath);

// All free bytes of the volume that holds the host path, -1 when it cannot be read.
qint64 FreeDiskBytes(const QString &hostPath);

} // namespace platform
