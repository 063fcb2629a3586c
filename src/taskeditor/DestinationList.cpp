/*
 * Keeps the ordered destinations of a task together with their display texts and measured free
 * space. Each item is built by make, which gives it a new Id and fills its texts, and each change
 * of items or order ends in changed(), which raises the generation and calls the listener.
 * Free-space results come back later by Id through StoreFreeSpace, so they find their item after
 * moves and miss it after a replacement. The free functions at the end decide from the list when
 * the temporary-folder option is shown or offered.
 */
#include "taskeditor/DestinationList.h"

#include "catalogue/stores/NetPath.h"
#include "catalogue/stores/SavedConnections.h"
#include "foundation/files/DriveList.h"
#include "foundation/files/PathText.h"
#include "foundation/stored/ConnectionTexts.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/QKError.h"
#include "foundation/text/SizeText.h"

#include <atomic>

namespace {

// Shared by all lists, so ids do not repeat between them. Starting at 1 keeps the default Id 0
// from matching an item built by make.
std::atomic<quint64> g_nextStorageItemId{1};

QString storageConnectionValue(const QString &access, const char *key)
{
    return GetVal(access, QLatin1String(key), QLatin1Char('#'));
}

bool samePathNoCase(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

QString StorageAccessText(const TStoragePath &place, bool webDAVWithPort)
{
    // Local places are handled first because their access parameter is not a connection reference
    // and would fail the test below.
    if (place.TypePath == ckLocal)
        return place.AccessParam.isEmpty() ? QString() : GetAccessParam_st(place.AccessParam);
    // An empty access is no error here; only a non-empty text that is no reference throws.
    if (place.AccessParam.isEmpty())
        return {};
    if (!IsConnectionReference(place.AccessParam))
        throw EAssertionFailed(QStringLiteral("AccessParam of a remote destination is no reference"));
    QString description, access;
    LookupConnectionSettings(place.AccessParam, QString(), description, access);
    switch (place.TypePath) {
    case ckFTP: return QStringLiteral("User: ") + storageConnectionValue(access, "FTPlogin");
    case ckSFTP: return QStringLiteral("User: ") + storageConnectionValue(access, "SFTPlogin");
    case ckYandex: return GetYandexSettings_st(access, false);
    case ckWebDAV: return GetWebDAVSettings_st(ckWebDAV, access, false, webDAVWithPort);
    case ckCloudMail: return QStringLiteral("Login: ") + storageConnectionValue(access, "Login");
    default: return {};
    }
}

void SetTextStorage(TStorageItem &item)
{
    const TStoragePath &d = item.Data;
    if (d.TypePath == ckLocal) {
        item.Folder_st = d.FullPath;
    } else {
        if (!IsConnectionReference(d.AccessParam))
            throw EAssertionFailed(QStringLiteral("AccessParam of a remote destination is no reference"));
        item.Folder_st = GetNetPath(d.TypePath, d.AccessParam, d.FullPath, true);
    }
    item.AccessParam_st = StorageAccessText(d, false);
}

QString FreeSpaceCellText(qint64 freeDiskSpace)
{
    // Only negative values mean "not measured"; a full disk with 0 bytes free still gets a size
    // text.
    return freeDiskSpace < 0 ? QString() : FormatSize(5, 2, true, freeDiskSpace);
}

int StorageImageIndex(int typePath)
{
    switch (typePath) {
    case ckLocal: return 0;
    case ckFTP: return 2;
    case ckSFTP: return 3;
    case ckYandex: return 44;
    case ckWebDAV: return 54;
    case ckCloudMail: return 53;
    default: return -1;
    }
}

bool KindReportsFreeSpace(int typePath)
{
    // CanWarnOfDiskSpace relies on this list, so a new kind that can be measured has to be added
    // here as well.
    return typePath == ckLocal || typePath == ckYandex || typePath == ckWebDAV || typePath == ckCloudMail;
}

TStorageItem TDestinationList::make(const TStoragePath &place)
{
    TStorageItem item;
    item.Data = place;
    item.Id = g_nextStorageItemId++;
    SetTextStorage(item);
    return item;
}

void TDestinationList::Load(const TMassStoragePath &places)
{
    items_.clear();
    for (const TStoragePath &p : places)
        items_.append(make(p));
    // Called once after the last row, so the listener sees the complete list instead of each step.
    changed();
}

TMassStoragePath TDestinationList::Places() const
{
    TMassStoragePath out;
    for (int i = 0; i < items_.size(); ++i) {
        TStoragePath p = items_[i].Data;
        // Sort is renumbered here because moving and removing leave the stored values alone: after
        // the first of three rows is removed, the items still hold 2 and 3 but go out as 1 and 2.
        p.Sort = i + 1;
        out.append(p);
    }
    return out;
}

int TDestinationList::FindLocal(const QString &path) const
{
    const QString wanted = DeleteSlesh(path);
    for (int i = 0; i < items_.size(); ++i)
        if (samePathNoCase(items_[i].Data.FullPath, wanted))
            return i;
    return -1;
}

int TDestinationList::FindRemote(const QString &path, const QString &access) const
{
    for (int i = 0; i < items_.size(); ++i)
        if (samePathNoCase(items_[i].Data.FullPath, path) && items_[i].Data.AccessParam == access)
            return i;
    return -1;
}

int TDestinationList::FindEqual(const TStoragePath &place) const
{
    for (int i = 0; i < items_.size(); ++i) {
        const TStoragePath &d = items_[i].Data;
        // The kind must match too, which FindRemote does not ask for.
        if (samePathNoCase(d.FullPath, place.FullPath) && d.TypePath == place.TypePath && d.AccessParam == place.AccessParam)
            return i;
    }
    return -1;
}

int TDestinationList::Append(const TStoragePath &place)
{
    TStoragePath p = place;
    // Taken before the append: with two rows present the new one gets Sort 3 and index 2.
    p.Sort = count() + 1;
    items_.append(make(p));
    changed();
    return count() - 1;
}

void TDestinationList::Replace(int index, const TStoragePath &place)
{
    TStoragePath p = place;
    // The row keeps its place and Sort, but make gives it a new Id and an unmeasured free space.
    // If make throws, the old item stays.
    p.Sort = items_[index].Data.Sort;
    items_[index] = make(p);
    changed();
}

void TDestinationList::Remove(int index)
{
    // The index must lie within the list, as it must for Replace.
    items_.removeAt(index);
    changed();
}

bool TDestinationList::MoveUp(int index)
{
    if (index <= 0 || index >= count())
        return false;
    // The whole item moves with its Id, so a measurement still under way reaches the right row.
    items_.swapItemsAt(index, index - 1);
    changed();
    return true;
}

bool TDestinationList::MoveDown(int index)
{
    if (index < 0 || index >= count() - 1)
        return false;
    items_.swapItemsAt(index, index + 1);
    changed();
    return true;
}

TDestinationButtons TDestinationList::Buttons(int focused, int count)
{
    TDestinationButtons b;
    // A focused index of -1 disables all four buttons; a single row can be edited and removed but
    // not moved.
    const bool any = focused >= 0 && focused < count;
    b.edit = b.remove = any;
    b.up = any && focused > 0;
    b.down = any && focused < count - 1;
    return b;
}

int TDestinationList::IndexOfId(quint64 id) const
{
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i].Id == id)
            return i;
    return -1;
}

int TDestinationList::StoreFreeSpace(quint64 id, qint64 value)
{
    // The row is looked up by Id because its position may have changed during the measurement.
    // changed() is not called: the order and items are the same, and the listening refresher would
    // be triggered by its own result.
    const int i = IndexOfId(id);
    if (i >= 0)
        items_[i].FreeDiskSpace = value;
    return i;
}

bool TDestinationList::CanWarnOfDiskSpace() const
{
    for (const TStorageItem &item : items_)
        if (KindReportsFreeSpace(item.Data.TypePath))
            return true;
    return false;
}

bool IsArchToTempFirstVisible(bool archived, const TDestinationList &list, const QString &tempFolder)
{
    if (!archived || list.count() == 0)
        return false;
    // Only the first destination decides; later ones have no influence.
    const TStoragePath &first = list.at(0).Data;
    if (first.TypePath != ckLocal)
        return false;
    if (IsUNCpath(first.FullPath))
        return true;
    // An empty temporary folder hides the option. With "D:\Temp" a first destination on C: shows
    // it, with "C:\Temp" it does not.
    return !tempFolder.isEmpty() && !samePathNoCase(ExtractDisk(tempFolder), ExtractDisk(first.FullPath));
}

bool ShouldOfferArchToTemp(const TDestinationList &list, bool optionVisible, bool optionTicked)
{
    if (list.count() != 1 || !optionVisible || optionTicked)
        return false;
    const QString &path = list.at(0).Data.FullPath;
    if (IsUNCpath(path))
        return true;
    // A path without a drive letter is no network drive, and the letter is tested first so that
    // the type is not asked for an empty one.
    const QString letter = ExtractDriveLetter(path);
    return !letter.isEmpty() && GetDriveTypeByDriveLetter(letter) == 4;
}
