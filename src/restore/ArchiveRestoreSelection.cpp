/*
 * Turns rows of the shown files list into archive entries with an inner path and a target, and
 * finds archive items by such paths. ArchiveExtractFolder picks the base folder, and the two entry
 * functions place their entries by it. A refused name does not stop the selection: the entry
 * carries its Error and no Target. TInnerPathIndex normalizes paths through Key both when adding
 * and when searching, so the two sides match.
 */
#include "restore/ArchiveRestoreSelection.h"

#include "foundation/files/ArchivePaths.h"
#include "foundation/files/PathText.h"
#include "foundation/stored/StoredTexts.h"
#include "restore/RestoreSelection.h"

#include <algorithm>

QString ArchiveExtractFolder(int mode, int sourceKind, const QString &folder, const QString &tempFolder,
                             const QString &openFolder)
{
    switch (mode) {
    case 1:
        return sourceKind == ckLocal ? QString() : AddSlesh(tempFolder) + QLatin1String(kExtractedFolderName);
    case 2:
        return folder;
    default:
        return openFolder;
    }
}

std::vector<TArchiveEntry> SelectArchiveEntries(const PMassSourceFiles &files, int backupId,
                                                const std::vector<qint64> &checkedIx, const QString &extractFolder,
                                                bool remoteSource)
{
    // Built once before the loop, so that each row is tested against a set and not by a walk
    // through the vector.
    const QSet<qint64> checked = CheckedIndexSet(checkedIx);
    std::vector<TArchiveEntry> out;
    for (qint64 i = 0; i < qint64(files.size()); ++i) {
        if (!IsRestoredFrom(files, i, backupId, checked))
            continue;
        TArchiveEntry e;
        e.Index = i;
        e.IsFile = files[size_t(i)].IsFile;
        e.InnerPath = InnerPath(files, i, QStringLiteral("\\"), e.Error, remoteSource);
        if (e.Error.isEmpty()) {
            // Mode 2's rule places an entry below any extract folder.
            e.Target = extractFolder.isEmpty()
                           ? RestoreTargetPath(files, i, 1, QString(), checked, e.Error, remoteSource)
                           : RestoreTargetPath(files, i, 2, extractFolder, checked, e.Error, remoteSource);
        }
        // A target may have been filled in before the error was found; clearing it keeps the rule
        // that an entry with an Error has no Target.
        if (!e.Error.isEmpty())
            e.Target.clear();
        // Refused entries are added too, so the caller can report them.
        out.push_back(std::move(e));
    }
    return out;
}

TArchiveEntry FocusedArchiveEntry(const PMassSourceFiles &files, qint64 focusedIx, const QString &extractFolder)
{
    TArchiveEntry e;
    e.Index = focusedIx;
    // focusedIx must be a valid index into files; a negative value such as -1 would turn into a
    // huge size_t.
    e.IsFile = files[size_t(focusedIx)].IsFile;
    e.InnerPath = InnerPath(files, focusedIx, QStringLiteral("\\"), e.Error);
    if (e.Error.isEmpty())
        e.Target = ContainedTargetPath(extractFolder, e.InnerPath, e.Error);
    if (!e.Error.isEmpty())
        e.Target.clear();
    return e;
}

QString TInnerPathIndex::Key(const QString &innerPath)
{
    QString key = innerPath;
    key.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Trailing separators go, so "docs/a/" and "docs\a" share the key "docs\a". Letter case is
    // kept, and a path of separators alone gives an empty key.
    while (key.endsWith(QLatin1Char('\\')))
        key.chop(1);
    return key;
}

void TInnerPathIndex::Add(const QString &innerPath, int item)
{
    // Items must arrive in ascending order, since Search does a binary search in this vector.
    items_[Key(innerPath)].push_back(item);
}

int TInnerPathIndex::Search(const QString &innerPath, int start) const
{
    const auto it = items_.constFind(Key(innerPath));
    if (it == items_.cend())
        return -1;
    const std::vector<int> &items = *it;
    // Items were added in ascending order: the first after start, else the
    // first of all when it lies before start.
    const auto after = std::upper_bound(items.begin(), items.end(), start);
    // With items 2, 5 and 9, start 5 gives 9 and start -1 gives 2.
    if (after != items.end())
        return *after;
    // Wraps around: with items 2, 5 and 9, start 9 gives 2. If 5 is the only item, start 5 gives
    // -1, because 5 is not less than 5.
    return items.front() < start ? items.front() : -1;
}
