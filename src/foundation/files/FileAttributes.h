#pragma once
#include <QString>
#include <sys/types.h>

// Sets the attributes kept in a files list (read-only, hidden, system,
// archive bits) on a file of this host.
// Only read-only has a meaning here: a file marked read-only loses every
// write permission bit, one not so marked gets its owner's write bit back.
// Folders are left as they are (the read-only mark of a folder in a files
// list does not refuse new entries, so taking its write bits would change
// what it means).
// The path is in any program form; false when it cannot be reached.
bool FileSetAttr(const QString &path, int attr);
// The permission bits a file of the given bits gets from attr (as above).
mode_t AttrMode(mode_t mode, int attr);
