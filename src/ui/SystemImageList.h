#pragma once
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMutex>
#include <QString>

// The small icons of every file and folder list: the program's own folder,
// drive-root and link icons first, then one icon per file type from the
// desktop's icon theme, added the first time the type is asked for. An
// index stays valid for the life of the list. Safe from any thread (icons
// are drawn only on the main thread; a QIcon renders lazily).
class TSystemImageList {
public:
    TSystemImageList();

    // Index of the icon for a list entry (kinds as IconRequestFor takes
    // them); -1 for an unknown kind.
    int GetIconIndex(int kind, const QString &path, bool resolve, bool followLinks);
    QIcon Icon(int index) const;
    int Count() const;

    int FolderIndex() const { return folder_; }
    int DriveRootIndex() const { return driveRoot_; }
    int FolderLinkIndex() const { return folderLink_; }
    int FileLinkIndex() const { return fileLink_; }

private:
    int add(const QIcon &icon);
    int fileTypeIndex(const QString &mimeType);

    mutable QMutex lock_;
    QList<QIcon> icons_;
    QHash<QString, int> byFileType_;
    int folder_ = -1, driveRoot_ = -1, folderLink_ = -1, fileLink_ = -1;
    QIcon anyFile_; // for a type the theme has no icon for
};

// The program's one list, made on the main thread at start-up once the
// application object exists; false when there is no widget application to
// take icons from.
bool AttachSystemImageList();
void DetachSystemImageList();
TSystemImageList *SystemImageList();
// The program's list's GetIconIndex; -1 while no list is attached.
int GetIconIndex(int kind, const QString &path, bool resolve, bool followLinks);
