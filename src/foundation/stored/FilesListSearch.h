#pragma once
#include <QString>

#include "foundation/stored/FilesList.h"

// Searches of a files list for the end node of a path. They look forward
// from the element after start to the end first and then, when a start
// was given (not -1), backward from the element before it to the first:
// walking two lists in the same order finds each element at once. An
// element matches when it is an end node of the kind asked for (IsFile)
// and its full path equals the path (without a final separator). -1 when
// none does; an error is traced and gives -1.

// By destination path: root (its final separator added when missing) +
// the element's destination chain. A root beginning with "/" is remote
// ("/" separators), any other local ("\").
qint64 FindSyncObject_In_FilesMass(const QString &path, bool isFile, const PMassSourceFiles &files, qint64 start,
                                   const QString &root);

// By source path, joined with separator, a volume-label path turned into
// its drive form. Only the first count elements are looked at.
qint64 FindObject_In_FilesMass(const PMassSourceFiles &files, const QString &path, bool isFile, qint64 start,
                               const QString &separator, qint64 count);
