#pragma once
#include <QString>
#include <QStringList>

// Names of the volumes of a split archive, the same for every storage kind.
//
// ZIP: volume 1 is the archive's path; volume k >= 2 replaces a final
// ".zip" (exactly so spelt) by ".z" + (k - 1) in at least two digits
// ("a.zip", "a.z01", "a.z02"); a path with any other ending gets (k - 1) in
// at least two digits appended ("a.bin", "a.bin01").
// 7z: a single volume is the archive's path; a set of n volumes is the path
// + "." + k in three digits, k = 1..n ("a.7z.001", "a.7z.002"), as the
// 7-Zip library writes them.

// The ZIP name of the volume that follows the first by n (n >= 1).
QString ZipFurtherVolumeName(const QString &path, int n);
// The 7z name of volume k (k >= 1) of a set of several volumes.
QString SevenZipVolumeName(const QString &path, int k);
// Every volume of an archive of volumeCount volumes (at least the path
// itself); isArchive: 1 ZIP, 2 7z.
QStringList ArchiveVolumeNames(const QString &path, int isArchive, int volumeCount);
// Whether the path names a 7z archive (ends in ".7z", case ignored).
bool IsSevenZipPath(const QString &path);
