#pragma once
#include <QString>

// Sets the Windows attributes kept in a files list on a file of this host.
// Only read-only has a meaning here: a file marked read-only loses every
// write permission bit, one not so marked gets its owner's write bit back.
// Folders are left as they are (a read-only folder does not refuse new
// entries on Windows, so taking its write bits would change what it means).
// The path is in any program form; false when it cannot be reached.
bool FileSetAttr(const QString &path, int attr);
