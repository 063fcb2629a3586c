/*
 * Reads the size through the host path and follows symbolic links, so a link gives its target's
 * size.
 */
#include "foundation/files/FileSize.h"
#include "platform/DriveTable.h"

#include <QFileInfo>

qint64 MyGetFileSize(const QString &path)
{
    const QString host = platform::ToHostPath(path); // long-path forms too
    if (host.isEmpty())
        return -1;
    const QFileInfo info(host);
    if (!info.exists() || info.isDir())
        return -1;
    return info.size();
}
