#pragma once
#include <QString>
#include <functional>

// Which small icon a list entry shows: the program's own folder, drive-root
// and link icons, or the desktop's icon of a file type. Kinds are the source
// object types: 1 folder, 2 file, 3 link to a folder, 4 link to a file.
enum class IconChoice { None, Folder, DriveRoot, FolderLink, FileLink, FileType };

struct TIconRequest {
    IconChoice choice = IconChoice::None;
    QString fileType; // FileType: the MIME type found by the name alone
};

// The target of a shortcut file (".lnk"), empty when it cannot be read.
// The shortcut layer installs the reader; without one shortcuts are shown
// as the files they are.
using ShortcutTargetReader = std::function<QString(const QString &shortcut)>;
void SetShortcutTargetReader(ShortcutTargetReader reader);

// The file type comes from the name alone: the file need not exist. With
// resolve and followLinks a ".lnk" whose target can be read stands for its
// target (a folder target is shown as a folder).
TIconRequest IconRequestFor(int kind, const QString &path, bool resolve, bool followLinks);
