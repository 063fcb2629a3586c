/*
 * Finds the position of a path in a files list by rebuilding the full paths of likely elements and
 * comparing them. Both searches share the walk in searchAround and put cheap tests of kind and
 * name before GetPathByChain, which is run only for elements that pass. A caller going through
 * paths in list order passes the last position found as start.
 */
#include "foundation/stored/FilesListSearch.h"

#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/PathChain.h"
#include "foundation/files/VolumePaths.h"

namespace {

// Runs match over start+1 .. count-1, then start-1 .. 0 when a start was given.
template <class Match>
qint64 searchAround(qint64 start, qint64 count, Match match)
{
    // The element at start is not tested: with start 5 and count 10 the order is 6 to 9, then 4 to
    // 0.
    for (qint64 i = qMax<qint64>(start + 1, 0); i < count; ++i)
        if (match(i))
            return i;
    if (start != -1)
        for (qint64 i = qMin(start - 1, count - 1); i >= 0; --i)
            if (match(i))
                return i;
    return -1;
}

QString withoutFinalSeparator(QString path, const QString &separator)
{
    while (path.endsWith(separator))
        path.chop(separator.size());
    return path;
}

QString lastName(const QString &path, const QString &separator)
{
    // Without a separator lastIndexOf gives -1, and the whole path is the name.
    return path.mid(path.lastIndexOf(separator) + 1);
}

} // namespace

qint64 FindSyncObject_In_FilesMass(const QString &path, bool isFile, const PMassSourceFiles &files, qint64 start,
                                   const QString &root)
{
    try {
        const QString separator = root.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QStringLiteral("\\");
        const QString wanted = withoutFinalSeparator(path, separator);
        const QString name = lastName(wanted, separator);
        const QString prefix = root.endsWith(separator) ? root : root + separator;
        QString chain;
        return searchAround(start, qint64(files.size()), [&](qint64 i) {
            const TSourceFile &e = files[size_t(i)];
            // Only a filter: SourcePath may be a root's whole path, so it is searched for the
            // name, and the full comparison decides.
            if (!e.IsEndNode || e.IsFile != isFile || !e.SourcePath.contains(name))
                return false;
            GetPathByChain(files, i, 2, chain, separator);
            // Compares in pieces instead of joining root and chain for each candidate. With the
            // prefix "D:\bak\" (7 characters) and a wanted path of 14, only a chain of 7 such as
            // "x\f.txt" can match.
            return wanted.size() == prefix.size() + chain.size() && wanted.startsWith(prefix)
                   && QStringView(wanted).sliced(prefix.size()) == chain;
        });
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("FindSyncObject_In_FilesMass: ") + QString::fromUtf8(e.what()));
        return -1;
    }
}

qint64 FindObject_In_FilesMass(const PMassSourceFiles &files, const QString &path, bool isFile, qint64 start,
                               const QString &separator, qint64 count)
{
    try {
        const QString wanted = withoutFinalSeparator(path, separator);
        const QString name = lastName(wanted, separator);
        QString chain;
        // The smaller of the two limits keeps a count larger than the list from reaching past its
        // end.
        return searchAround(start, qMin(count, qint64(files.size())), [&](qint64 i) {
            const TSourceFile &e = files[size_t(i)];
            if (!e.IsEndNode || e.IsFile != isFile || !e.SourcePath.contains(name))
                return false;
            GetPathByChain(files, i, 1, chain, separator);
            // Only the chain is converted, so path has to come in drive form.
            return VolumeToNormal(chain) == wanted;
        });
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("FindObject_In_FilesMass: ") + QString::fromUtf8(e.what()));
        return -1;
    }
}
