#pragma once
// The destinations of a backup task as the editor's list holds them, without
// widgets: the display texts, the free space, the duplicate tests of adding
// and editing, moving, the button states and the temporary-folder option.
#include <QList>
#include <QString>
#include <functional>

#include "foundation/stored/StoredTexts.h"

// One destination. Id names the destination the free-space worker measured:
// it is new for every added or edited item, so a late result never lands in
// another destination or in an item whose path changed meanwhile.
struct TStorageItem {
    TStoragePath Data;
    QString Folder_st;
    QString AccessParam_st;
    qint64 FreeDiskSpace = -1; // -1: not measured or not measurable
    quint64 Id = 0;
};

// The texts of one destination: a local one shows its path and its access
// parameter's text; a remote one (its access a "@" reference, else
// EAssertionFailed) the display path of its saved connection with the port
// and the user.
void SetTextStorage(TStorageItem &item);
// The access text of a place ("" when it has none): what SetTextStorage
// shows and the synchronisation folder's label.
QString StorageAccessText(const TStoragePath &place, bool webDAVWithPort);

// Column 2: the free space, empty while not measured.
QString FreeSpaceCellText(qint64 freeDiskSpace);
// The small image of a connection kind, -1 for none.
int StorageImageIndex(int typePath);

struct TDestinationButtons {
    bool edit = false, remove = false, up = false, down = false;
};

class TDestinationList {
public:
    const QList<TStorageItem> &items() const { return items_; }
    int count() const { return int(items_.size()); }
    const TStorageItem &at(int i) const { return items_.at(i); }
    // Bumped by every change of the list's items or order.
    quint64 generation() const { return generation_; }
    // Called after every such change (the free-space refresher listens).
    std::function<void()> OnChanged;

    // The rows of a loaded task, texts filled, nothing measured yet.
    void Load(const TMassStoragePath &places);
    TMassStoragePath Places() const;

    // The index of a local destination with this path (a trailing "\"
    // ignored, case ignored), -1 when none.
    int FindLocal(const QString &path) const;
    // A remote destination with this path (case ignored) and access.
    int FindRemote(const QString &path, const QString &access) const;
    // A destination equal in path (case ignored), kind and access.
    int FindEqual(const TStoragePath &place) const;

    // Appends a destination (Sort = the new count); its index.
    int Append(const TStoragePath &place);
    // The focused item takes the place; it counts as a new destination.
    void Replace(int index, const TStoragePath &place);
    void Remove(int index);
    // Whether it moved.
    bool MoveUp(int index);
    bool MoveDown(int index);

    static TDestinationButtons Buttons(int focused, int count);

    // Stores a measured value into the item that still is the one measured;
    // its index, -1 when that destination is gone or changed.
    int StoreFreeSpace(quint64 id, qint64 value);
    int IndexOfId(quint64 id) const;

    // Some destination can report free space (local, Yandex Disk, WebDAV, Cloud Mail).
    bool CanWarnOfDiskSpace() const;

private:
    TStorageItem make(const TStoragePath &place);
    void changed()
    {
        ++generation_;
        if (OnChanged)
            OnChanged();
    }

    QList<TStorageItem> items_;
    quint64 generation_ = 0;
};

// Whether a kind can report its free space.
bool KindReportsFreeSpace(int typePath);

// The temporary-folder option shows when the copies are archived, the first
// destination is local and either a UNC path or on another disk than the
// "TempFolder" parameter.
bool IsArchToTempFirstVisible(bool archived, const TDestinationList &list, const QString &tempFolder);
// The list's height in unscaled pixels beside that option.
inline int DestinationListHeight(bool archToTempVisible) { return archToTempVisible ? 90 : 110; }
// After adding a local destination: offer the option when this is the only
// destination, the option shows unticked and the place is a network one (a
// UNC path or a drive of type 4).
bool ShouldOfferArchToTemp(const TDestinationList &list, bool optionVisible, bool optionTicked);
