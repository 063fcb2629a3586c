/*
 * Finds out whether folders and disks can be reached by trying them: a disk is ready when its free
 * space can be read, a share when its root can be opened as a folder. IsDiskAccessible reduces a
 * path to its disk, tests that, and asks about a BitLocker lock only after the test failed.
 */
#include "foundation/files/DiskAccess.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/NetShares.h"
#include "foundation/files/PathText.h"
#include "foundation/files/VolumePaths.h"
#include "foundation/text/QKError.h"
#include "platform/DriveTable.h"

#include <QFile>
#include <QFileInfo>
#include <dirent.h>

namespace {

// The share answers a listing ("*.*" in its root).
bool isShareListable(const QString &share)
{
    const QString host = platform::ToHostPath(AddSlesh(AddPrefixFS(share)));
    if (host.isEmpty())
        return false;
    DIR *dir = ::opendir(QFile::encodeName(host).constData());
    if (!dir)
        return false;
    ::closedir(dir);
    return true;
}

} // namespace

bool IsDiskReady(const QString &disk)
{
    return GetFreeDiskSize(disk) != -1;
}

// Standard exceptions are traced and become false. The variable disk lives outside the try block
// so that the trace can name it.
bool MyDirectoryExists(const QString &path)
{
    QString disk;
    try {
        const QString host = platform::ToHostPath(AddSlesh(path));
        if (host.isEmpty() || !QFileInfo(host).isDir())
            return false;
        disk = ExtractDisk(DeletePrefixFS(path));
        return IsDiskReady(disk);
    } catch (const std::exception &e) {
        const auto *qk = dynamic_cast<const QKError *>(&e);
        TraceLog(QStringLiteral("<<< MyDirectoryExists: Path=") + path + QStringLiteral(", DiskPath=") + disk
                 + QStringLiteral(", E.Message=") + (qk ? qk->message() : QString::fromLocal8Bit(e.what())));
        return false;
    }
}

bool IsDiskAccessible(const QString &path, QString &disk, QString &error)
{
    error.clear();
    if (IsVolumeNamePresent(path)) {
        disk = ExtractDisk(path);
        // A root that is still a volume name after VolumeToNormal has no ordinary path to test and
        // counts as unreachable.
        const QString root = VolumeToNormal(disk + QStringLiteral(":\\"));
        return !IsVolumeNamePresent(root) && MyDirectoryExists(root);
    }
    disk = ExtractDisk(DeletePrefixFS(path));
    const bool accessible = IsUNCpath(disk) ? isShareListable(disk) : MyDirectoryExists(disk);
    QString locked;
    if (!accessible && IsLockedByBitlocker(disk, locked) && !locked.isEmpty())
        error = QLatin1Char(' ') + locked;
    // True only when the first colon is the second character: "E:\dir" gives "E:\".
    if (disk.isEmpty() && path.indexOf(QLatin1Char(':')) == 1)
        disk = path.left(1) + QStringLiteral(":\\");
    return accessible;
}
