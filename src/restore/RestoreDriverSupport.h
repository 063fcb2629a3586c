#pragma once
#include <QString>

// Texts and file tests shared by the restore driver's kinds of backups.

// The text in double quotes.
QString RestoreQuoted(const QString &s);
// The backup (a folder, a remote archive) cannot be found.
QString BackupMissingText(const QString &path);
// A volume of an archive on a local disk or share cannot be found.
QString VolumeMissingText(const QString &volume);
// The disk of the path cannot be reached.
QString DiskMissingText(const QString &path);
// Whether a file or a folder stands at a path in program form.
bool HostFileExists(const QString &path);
bool HostFolderExists(const QString &path);
