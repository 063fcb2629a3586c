#pragma once
#include <QString>

// Folders: emptiness, creating a chain, the final target of a link.
// Paths are in any program form (see platform/DriveTable.h); failures come
// back as error texts, empty on success.

// 1 when the folder holds no subfolder (and, with countFiles, no file) but
// the excluded ones, 0 when it does, 2 when its listing is refused, 3 when
// it cannot be listed otherwise (missing, not a folder, unknown drive).
// excluded: "|"-separated items of a kind digit, ":" and a name
// ("1:System Volume Information"); the names are compared exactly.
quint8 IsFolderEmpty(const QString &folder, bool countFiles, const QString &excluded);

// Creates the folder and every missing folder above it. Empty error means
// the folder exists afterwards (also when another process made it at the
// same moment); a file standing where a folder should be is an error.
// made (when given) tells whether this call made the folder itself.
void MyForceDirectories(const QString &path, QString &error, bool *made = nullptr);

// MyForceDirectories, then the folder itself is made readable by its owner
// only (mode 0700); a failure of that is an error too.
void ForceOwnerOnlyFolder(const QString &path, QString &error);

// The final target of a path with every link followed, in the program's
// form without long-path prefix; on failure error = "code " + code + ": " +
// the system's message and an empty target.
void GetSymLinkTarget(const QString &path, QString &target, QString &error);

// "(code: " + code + "): " + the system's message of an errno value.
QString CodeErrorText(int code);
