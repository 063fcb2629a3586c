/*
 * Maps a source object to an index in the system image list and then to an icon, or to the
 * caller's fallback.
 */
#include "taskeditor/ui/SourceImages.h"

#include "taskeditor/ObjectPropertiesState.h"
#include "ui/SystemImageList.h"

int SourceObjectImageIndex(const TSourceData &sd, bool remote)
{
    if (remote)
        return GetIconIndex(ObjectProperties::IsFileObject(sd.ObjectType) ? otFile : otFolder, sd.FullPath, false,
                            false);
    return GetIconIndex(sd.ObjectType, sd.FullPath, true, true);
}

QIcon SourceObjectIcon(const TSourceData &sd, bool remote, const QIcon &fallback)
{
    TSystemImageList *images = SystemImageList();
    if (!images)
        return fallback;
    // A negative ImageIndex means not looked up yet; the index found is not stored, because sd is
    // const.
    const int index = sd.ImageIndex >= 0 ? sd.ImageIndex : SourceObjectImageIndex(sd, remote);
    return index >= 0 ? images->Icon(index) : fallback;
}
