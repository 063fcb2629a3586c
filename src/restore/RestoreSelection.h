#pragma once
#include <QSet>
#include <QString>
#include <vector>

#include "foundation/stored/FilesList.h"

// Which entries of the shown files list a backup gives back, and the paths
// of an entry: inside the backup, at its source, and below a chosen folder.

// The checked indexes as a set.
QSet<qint64> CheckedIndexSet(const std::vector<qint64> &checkedIx);

// The entry itself or its nearest ancestor (through Parent_ix) that is
// checked; -1 when none is.
qint64 CheckedAncestor(const PMassSourceFiles &files, qint64 index, const QSet<qint64> &checked);

// An end node that the backup run copied (ResultAction other than 2), whose
// shown version the backup provides (ix_link_SD is its id), and that is
// checked or lies below a checked entry.
bool IsRestoredFrom(const PMassSourceFiles &files, qint64 index, int backupId, const QSet<qint64> &checked);

// The entry's path inside the backup (the root's destination sub-path and
// the names, "\" or "/" joined). Empty with the error text when a name of
// the chain could leave the backup's folder. backslashParts: names of a
// remote source may hold "\" (see IsSafeChainName).
QString InnerPath(const PMassSourceFiles &files, qint64 index, const QString &separator, QString &error,
                  bool backslashParts = false);

// The inner path without the inner path of the checked ancestor's parent:
// what goes below a chosen folder. The whole inner path when the checked
// ancestor is a root or there is none.
QString FolderRelativePath(const PMassSourceFiles &files, qint64 index, const QSet<qint64> &checked,
                           QString &error, bool backslashParts = false);

// Where the entry is restored: mode 1 its source path (volume labels
// resolved where a drive carries them), mode 2 the folder-relative path
// inside folder. Empty with the error text when a name would leave the target.
QString RestoreTargetPath(const PMassSourceFiles &files, qint64 index, int mode, const QString &folder,
                          const QSet<qint64> &checked, QString &error, bool backslashParts = false);

// Whether a restore asks to write the stored permissions too: only back to
// local sources (mode 1, source kind 1) when the list keeps permissions and
// an entry that the restore can give back names a line of them.
bool OffersPermissions(const PMassSourceFiles &files, const QString &permissions, int mode, int sourceKind);
