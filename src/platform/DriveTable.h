#pragma once
#include <QChar>
#include <QHash>
#include <QList>
#include <QString>

namespace platform {

// The drive table maps the program's Windows path grammar ("C:\dir\file")
// to the host's file system. "C:" is the root "/"; every further mounted
// volume (block devices and network shares, read from the mount table) gets
// the next free letter from "D:". The environment variable VARNOK_DRIVES,
// when set, replaces the host's volumes:
//
//   VARNOK_DRIVES="D=/mnt/usb|BACKUP|removable;E=/srv/data|DATA|fixed"
//
// Each entry: a letter, "=", the host folder, optionally "|" label, "|" type
// (fixed, removable, network, optical) and "|" network name ("\\srv\share").
// A table given this way always keeps "C:" as "/" unless it names C itself,
// and each of its volumes is present only while its folder exists.
enum class DriveType { Unknown, Fixed, Removable, Network, Optical };

struct HostVolume;

struct DriveMapping {
    QChar letter;       // upper case
    QString hostRoot;   // host folder without trailing "/" (the root is "/")
    QString label;
    DriveType type = DriveType::Fixed;
    QString fileSystem; // as the host names it: ext4, vfat, nfs4 ...
    QString uncName;    // network volumes: "\\server\share"
};

// The current table, read from the environment (or the host) on first use.
QList<DriveMapping> DriveMappings();
// Replaces the table (tests, and the drive refresh of the path layer).
void SetDriveMappings(const QList<DriveMapping> &table);
// Parses the VARNOK_DRIVES form; malformed entries are skipped.
QList<DriveMapping> ParseDriveMappings(const QString &text);
// True when VARNOK_DRIVES is set and so replaces the host's volumes.
bool DriveTableFromEnvironment();
// Reads the table again (VARNOK_DRIVES, else the mounted volumes), installs
// and returns it in letter order. A host volume keeps its letter while it
// stays mounted and gets it back when it is mounted again and it is free.
QList<DriveMapping> RefreshDriveMappings();
// Letters for host volumes: "/" is C, a mount point found in lettersByMount
// gets that letter back when it is free, the others the next free letter
// from D (none beyond Z). lettersByMount learns the letters given.
QList<DriveMapping> AssignDriveLetters(const QList<HostVolume> &volumes, QHash<QString, QChar> &lettersByMount);
// A volume of VARNOK_DRIVES is present while its folder exists; a host
// volume while it is mounted, that is while it is in the table.
bool IsVolumePresent(const DriveMapping &m);
// The label and file system of a volume; an error text, empty on success,
// when its root cannot be read.
QString ReadVolumeInformation(const DriveMapping &m, QString &label, QString &fileSystem);

// The one mapping of the program's paths to host paths, used by every file
// operation: "C:\dir\file", "<label>:\dir" (a present volume with that
// label, case ignored), "\\server\share\dir" (see ShareTable.h) and the
// long-path forms "\\?\C:\dir" and "\\?\UNC\server\share\dir". "." and ".."
// are resolved as the Windows grammar does, never above the drive's root.
// Returns empty for an unknown drive, label or share and for any other
// text. A host path ("/...") is returned as it is.
QString ToHostPath(const QString &windowsPath);
// "/dir/file" -> "C:\dir\file" (the longest matching drive root wins).
// Returns empty when a name holds a "\" or a control character, which the
// Windows grammar cannot carry.
QString FromHostPath(const QString &hostPath);
// hostRoot + the Windows path rest ("\a\..\b\"), with "." and ".." resolved
// and kept inside hostRoot; a trailing separator stays.
QString JoinUnderHostRoot(const QString &hostRoot, const QString &windowsRest);

} // namespace platform
