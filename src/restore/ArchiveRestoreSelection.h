#pragma once
#include <QHash>
#include <QString>
#include <vector>

#include "foundation/stored/FilesList.h"

// Which entries of the shown files list an archive backup gives back, where
// each one is unpacked, and how the archive's items are found by their path
// inside the archive. Shared by the ZIP and the 7z restore.

// One entry of the shown list that an archive restore unpacks or makes.
struct TArchiveEntry {
    qint64 Index = -1;  // in the shown files list
    bool IsFile = true;
    QString InnerPath;  // inside the archive, "\" joined
    QString Target;     // where it is written; empty when its name was refused
    QString Error;      // why the name was refused
};

// The folder name below the temporary folder that receives entries on their
// way to a remote source; each restore makes a unique folder of its own
// that begins with it.
inline constexpr const char *kExtractedFolderName = "extracted";

// Where entries are unpacked (empty: straight to their source paths):
// mode 1 with local sources (kind 1) nowhere in particular; mode 1 with
// remote sources AddSlesh(tempFolder) + "extracted" (the driver unpacks into
// a unique folder beginning with that name); mode 2 the chosen
// folder; modes 3 to 5 openFolder (a private folder below the temporary
// folder, made by the caller).
QString ArchiveExtractFolder(int mode, int sourceKind, const QString &folder, const QString &tempFolder,
                             const QString &openFolder);

// Modes 1 and 2: the end nodes that backupId gives back (see
// IsRestoredFrom), in list order, files and folders. Each target is the
// source path (no extract folder) or the folder-relative path inside
// extractFolder; a name that would leave the target gives an entry with an
// empty Target and its Error. remoteSource: the entries go back to a remote
// source, whose names may hold "\" (read as folders on the local side).
std::vector<TArchiveEntry> SelectArchiveEntries(const PMassSourceFiles &files, int backupId,
                                                const std::vector<qint64> &checkedIx, const QString &extractFolder,
                                                bool remoteSource = false);

// Modes 3 to 5: the focused entry, unpacked below extractFolder by its
// whole inner path.
TArchiveEntry FocusedArchiveEntry(const PMassSourceFiles &files, qint64 focusedIx, const QString &extractFolder);

// Items of an archive by their inner path, "/" and "\" alike. Search gives
// what a look through the items from start + 1 to the last and then from 0
// to start - 1 would give (start itself is never the answer; -1 starts at
// the first item), without the look.
class TInnerPathIndex {
public:
    // Items are added in their archive order.
    void Add(const QString &innerPath, int item);
    int Search(const QString &innerPath, int start) const;
    // The first item of that path, -1 when none.
    int First(const QString &innerPath) const { return Search(innerPath, -1); }
    static QString Key(const QString &innerPath);

private:
    QHash<QString, std::vector<int>> items_;
};
