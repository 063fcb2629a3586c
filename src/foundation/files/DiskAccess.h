#pragma once
#include <QString>

// The folder exists (links followed) and its disk is ready.
bool MyDirectoryExists(const QString &path);
// The disk ("C:\", "\\srv\share") answers with its free space.
bool IsDiskReady(const QString &disk);
// Whether the disk of a path can be reached. disk gives the disk as
// ExtractDisk names it ("C:\" when only the path's letter tells it); error
// gets " " + the reason when a locked disk is the cause.
bool IsDiskAccessible(const QString &path, QString &disk, QString &error);
