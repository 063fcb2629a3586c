/*
 * Builds the volume names of split archives from the archive's path and a volume number, without
 * looking at the disk.
 */
#include "foundation/files/ArchiveVolumes.h"

QString ZipFurtherVolumeName(const QString &path, int n)
{
    // The width is a minimum: 7 gives "07", while 100 stays "100".
    const QString number = QString::number(n).rightJustified(2, QLatin1Char('0'));
    if (path.endsWith(QLatin1String(".zip")))
        return path.left(path.size() - 4) + QStringLiteral(".z") + number;
    return path + number;
}

QString SevenZipVolumeName(const QString &path, int k)
{
    return path + QLatin1Char('.') + QString::number(k).rightJustified(3, QLatin1Char('0'));
}

bool IsSevenZipPath(const QString &path) { return path.endsWith(QLatin1String(".7z"), Qt::CaseInsensitive); }

QStringList ArchiveVolumeNames(const QString &path, int isArchive, int volumeCount)
{
    QStringList names;
    // A single 7z volume falls through to the plain path, without a number.
    if (isArchive == 2 && volumeCount > 1) {
        for (int k = 1; k <= volumeCount; ++k)
            names << SevenZipVolumeName(path, k);
        return names;
    }
    names << path;
    if (isArchive == 1)
        for (int k = 2; k <= volumeCount; ++k)
            names << ZipFurtherVolumeName(path, k - 1);
    return names;
}
