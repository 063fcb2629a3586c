#pragma once
#include <QChar>
#include <QList>
#include <QString>

namespace platform {

// The drive table maps the program's Windows path grammar ("C:\dir\file")
// to the host's file system. "C:" is the root "/"; the table can be
// replaced through the environment variable VARNOK_DRIVES:
//
//   VARNOK_DRIVES="D=/mnt/usb|BACKUP|removable;E=/srv/data|DATA|fixed"
//
// Each entry: a letter, "=", the host folder, optionally "|" label and "|"
// type (fixed, removable, network, optical). A table given this way always
// keeps "C:" as "/" unless it names C itself.
enum class DriveType { Unknown, Fixed, Removable, Network, Optical };

struct DriveMapping {
    QChar letter;       // upper case
    QString hostRoot;   // host folder without trailing "/" (the root is "/")
    QString label;
    DriveType type = DriveType::Fixed;
};

// The current table, read from the environment (or the host) on first use.
QList<DriveMapping> DriveMappings();
// Replaces the table (tests, and the drive refresh of the path layer).
void SetDriveMappings(const QList<DriveMapping> &table);
// Parses the VARNOK_DRIVES form; malformed entries are skipped.
QList<DriveMapping> ParseDriveMappings(const QString &text);

// "C:\dir\file" -> "/dir/file". Returns empty when the drive is unknown or
// the path is not a local drive path. A host path ("/...") is returned as it is.
QString ToHostPath(const QString &windowsPath);
// "/dir/file" -> "C:\dir\file" (the longest matching drive root wins).
// Returns empty when a name holds a "\" or a control character, which the
// Windows grammar cannot carry.
QString FromHostPath(const QString &hostPath);

} // namespace platform
