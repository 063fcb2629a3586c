/*
 * Keeps one growing list of icons and turns a path into an index in it. GetIconIndex lets
 * IconRequestFor choose the sort of icon, then returns an index fixed in the constructor or asks
 * fileTypeIndex, which adds an icon on first use. Entries are only appended, so an index handed
 * out earlier keeps its meaning. The free functions work on a single list, which exists between
 * AttachSystemImageList and DetachSystemImageList.
 */
#include "ui/SystemImageList.h"

#include "foundation/display/IconLookup.h"

#include <QApplication>
#include <QMimeDatabase>
#include <QStyle>
#include <memory>

namespace {

QIcon themed(const QString &name, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(name, QApplication::style()->standardIcon(fallback));
}

std::unique_ptr<TSystemImageList> &programList()
{
    static std::unique_ptr<TSystemImageList> list;
    return list;
}

} // namespace

TSystemImageList::TSystemImageList()
{
    folder_ = add(themed(QStringLiteral("folder"), QStyle::SP_DirIcon));
    driveRoot_ = add(themed(QStringLiteral("drive-harddisk"), QStyle::SP_DriveHDIcon));
    folderLink_ = add(QApplication::style()->standardIcon(QStyle::SP_DirLinkIcon));
    fileLink_ = add(QApplication::style()->standardIcon(QStyle::SP_FileLinkIcon));
    // Taken here, on the main thread: the style is not for other threads.
    anyFile_ = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
}

// Takes no lock itself: the constructor runs before the list is shared, and fileTypeIndex already
// holds lock_, which is not recursive, so locking here would deadlock.
int TSystemImageList::add(const QIcon &icon)
{
    icons_.append(icon);
    return int(icons_.size()) - 1;
}

int TSystemImageList::fileTypeIndex(const QString &mimeType)
{
    QMutexLocker locker(&lock_);
    const auto it = byFileType_.constFind(mimeType);
    if (it != byFileType_.constEnd())
        return *it;
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    const QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    // A type without a theme icon still gets its own entry and is cached, so the theme is searched
    // once per type. The constructor fills 0 to 3, so the first type gets 4.
    const int index = add(icon.isNull() ? anyFile_ : icon);
    byFileType_.insert(mimeType, index);
    return index;
}

int TSystemImageList::GetIconIndex(int kind, const QString &path, bool resolve, bool followLinks)
{
    const TIconRequest request = IconRequestFor(kind, path, resolve, followLinks);
    switch (request.choice) {
    case IconChoice::Folder: return folder_;
    case IconChoice::DriveRoot: return driveRoot_;
    case IconChoice::FolderLink: return folderLink_;
    case IconChoice::FileLink: return fileLink_;
    case IconChoice::FileType: return fileTypeIndex(request.fileType);
    default: return -1;
    }
}

QIcon TSystemImageList::Icon(int index) const
{
    QMutexLocker locker(&lock_);
    // An index out of range, such as the -1 of an unknown kind, gives a null icon.
    return icons_.value(index);
}

int TSystemImageList::Count() const
{
    QMutexLocker locker(&lock_);
    return int(icons_.size());
}

bool AttachSystemImageList()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    programList() = std::make_unique<TSystemImageList>();
    return true;
}

void DetachSystemImageList() { programList().reset(); }

TSystemImageList *SystemImageList() { return programList().get(); }

int GetIconIndex(int kind, const QString &path, bool resolve, bool followLinks)
{
    TSystemImageList *list = SystemImageList();
    return list ? list->GetIconIndex(kind, path, resolve, followLinks) : -1;
}
