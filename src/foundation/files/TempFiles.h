#pragma once
#include <QByteArray>
#include <QString>
#include <sys/types.h>

// Unique temporary files and folders inside a given folder. The name is
// prefix + eight random hex digits + suffix; it is made exclusively, so
// nothing that stood there before (a file, a link) is ever opened. Folders
// are in any program form (see platform/DriveTable.h); failures come back
// as the system's error text, empty on success.

// Creates the file, open for reading and writing (close-on-exec); mode is
// owner-only unless another is given (the umask applies). hostPath and fd
// are set on success only.
QString CreateUniqueFile(const QString &folder, const QString &prefix, const QString &suffix, QString &hostPath,
                         int &fd, mode_t mode = 0600);
// The name through which an open file, unnamed ones (O_TMPFILE) included,
// can be linked into a folder (linkat with AT_SYMLINK_FOLLOW).
QByteArray ProcFdPath(int fd);
// Gives the open file fd (one made unnamed, O_TMPFILE) a unique name in the
// folder; hostPath is set on success only.
QString LinkUniqueName(int fd, const QString &folder, const QString &prefix, const QString &suffix, QString &hostPath);
// The same two inside a folder open as dirFd (a descriptor of the folder,
// O_PATH will do): name comes back relative to it.
QString CreateUniqueFileAt(int dirFd, const QString &prefix, const QString &suffix, QByteArray &name, int &fd,
                           mode_t mode = 0600);
QString LinkUniqueNameAt(int fd, int dirFd, const QString &prefix, const QString &suffix, QByteArray &name);
// Creates a folder only its owner may enter (0700).
QString CreateUniqueFolder(const QString &folder, const QString &prefix, QString &hostPath);
