/*
 * Gives a file's size in bytes through the host's path form, with -1 for a missing file, a folder
 * or an unmappable path.
 */
#include "foundation/FileSize.h"
#include "platform/DriveTable.h"

#include <QFileInfo>

qint64 MyGetFileSize(const QString &path)
{
    // A long-path prefix means nothing to the host.
    const QString plain = path.startsWith(QLatin1String("\\\\?\\")) ? path.mid(4) : path;
    const QString host = platform::ToHostPath(plain);
    if (host.isEmpty())
        return -1;
    const QFileInfo info(host);
    if (!info.exists() || info.isDir())
        return -1;
    return info.size();
}
