/*
 * Decides which entries of a files list a restore gives back and turns an entry's index into a
 * path. Both tasks climb the Parent_ix links to the nearest checked entry: finding one admits the
 * entry, and its parent marks how much of the path is cut off below a chosen folder. The paths
 * come from GetTargetPathByChain, asked with 2 for the place inside the backup and 1 for the
 * source. No state is kept, so callers pass the list and the checked set each time.
 */
#include "restore/RestoreSelection.h"

#include "foundation/files/ArchivePaths.h"
#include "foundation/files/PathChain.h"
#include "foundation/files/PathText.h"
#include "foundation/files/VolumePaths.h"
#include "foundation/stored/StoredTexts.h"

QSet<qint64> CheckedIndexSet(const std::vector<qint64> &checkedIx)
{
    return QSet<qint64>(checkedIx.begin(), checkedIx.end());
}

qint64 CheckedAncestor(const PMassSourceFiles &files, qint64 index, const QSet<qint64> &checked)
{
    // A root's parent of -1 ends the climb, and so does an index beyond the list.
    for (qint64 ix = index; ix >= 0 && ix < qint64(files.size()); ix = files[size_t(ix)].Parent_ix)
        if (checked.contains(ix))
            return ix;
    return -1;
}

bool IsRestoredFrom(const PMassSourceFiles &files, qint64 index, int backupId, const QSet<qint64> &checked)
{
    const TSourceFile &e = files[size_t(index)];
    return e.IsEndNode && e.ResultAction != 2 && e.ix_link_SD == backupId &&
           CheckedAncestor(files, index, checked) != -1;
}

QString InnerPath(const PMassSourceFiles &files, qint64 index, const QString &separator, QString &error,
                  bool backslashParts)
{
    QString path;
    GetTargetPathByChain(files, index, 2, path, separator, error, backslashParts);
    return path;
}

QString FolderRelativePath(const PMassSourceFiles &files, qint64 index, const QSet<qint64> &checked,
                           QString &error, bool backslashParts)
{
    QString inner = InnerPath(files, index, QStringLiteral("\\"), error, backslashParts);
    if (!error.isEmpty())
        return QString();
    const qint64 anchor = CheckedAncestor(files, index, checked);
    if (anchor == -1 || files[size_t(anchor)].Parent_ix == -1)
        return inner;
    const QString parent = InnerPath(files, files[size_t(anchor)].Parent_ix, QStringLiteral("\\"), error, backslashParts);
    if (!error.isEmpty())
        return QString();
    // With "Docs\Work" checked, the entry "Docs\Work\a.txt" loses the five characters of "Docs\"
    // and becomes "Work\a.txt", so the checked folder itself reappears in the target.
    return inner.mid(AddSlesh(parent).size());
}

QString RestoreTargetPath(const PMassSourceFiles &files, qint64 index, int mode, const QString &folder,
                          const QSet<qint64> &checked, QString &error, bool backslashParts)
{
    error.clear();
    if (mode == 2) {
        const QString relative = FolderRelativePath(files, index, checked, error, backslashParts);
        if (!error.isEmpty())
            return QString();
        return ContainedTargetPath(folder, relative, error);
    }
    QString source;
    if (!GetTargetPathByChain(files, index, 1, source, QStringLiteral("\\"), error, backslashParts))
        return QString();
    return VolumeToNormal(source);
}

bool OffersPermissions(const PMassSourceFiles &files, const QString &permissions, int mode, int sourceKind)
{
    if (mode != 1 || sourceKind != ckLocal || permissions.isEmpty())
        return false;
    for (const TSourceFile &e : files)
        if (e.IsEndNode && e.ResultAction != 2 && !e.Permissions.isEmpty())
            return true;
    return false;
}
