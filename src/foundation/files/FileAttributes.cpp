/*
 * Turns the read-only mark of a files list into permission bits, with AttrMode deriving the new
 * mode from the present one.
 */
#include "foundation/files/FileAttributes.h"

#include "platform/DriveTable.h"
#include "platform/FolderListing.h"

#include <sys/stat.h>

bool FileSetAttr(const QString &path, int attr)
{
    const QString host = platform::ToHostPath(path);
    if (host.isEmpty())
        return false;
    const QByteArray native = host.toLocal8Bit();
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return false;
    if (S_ISDIR(st.st_mode))
        return true;
    return ::chmod(native.constData(), AttrMode(st.st_mode & 07777, attr)) == 0;
}

mode_t AttrMode(mode_t mode, int attr)
{
    // Mode 0664 becomes 0444 when read-only; unmarking gives 0644, as the group's write bit is not
    // restored.
    if (quint32(attr) & platform::faReadOnly)
        return mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    return mode | S_IWUSR;
}
