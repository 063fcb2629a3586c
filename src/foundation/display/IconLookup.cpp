/*
 * Decides which icon a list entry gets. Folder and link kinds map straight to a choice, while a
 * file is judged by the MIME type of its name, or of its target's name when it is a shortcut that
 * can be read. The reader of shortcuts is a replaceable function held in one static, empty until
 * it is installed.
 */
#include "foundation/display/IconLookup.h"
#include "foundation/files/DiskAccess.h"
#include "foundation/files/PathText.h"
#include "foundation/stored/StoredTexts.h"

#include <QMimeDatabase>

namespace {

ShortcutTargetReader &shortcutReader()
{
    static ShortcutTargetReader reader;
    return reader;
}

QString lowerExt(const QString &path)
{
    const QString name = ExtractFileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

} // namespace

void SetShortcutTargetReader(ShortcutTargetReader reader) { shortcutReader() = std::move(reader); }

TIconRequest IconRequestFor(int kind, const QString &path, bool resolve, bool followLinks)
{
    switch (kind) {
    case otFolder:
        // A path such as "C:\" ends in ":\" and counts as a drive root.
        return {path.endsWith(QLatin1String(":\\")) ? IconChoice::DriveRoot : IconChoice::Folder, {}};
    case otFolderLink: return {IconChoice::FolderLink, {}};
    case otFileLink: return {IconChoice::FileLink, {}};
    case otFile: break;
    default: return {};
    }
    QString name = path;
    const ShortcutTargetReader &reader = shortcutReader();
    if (resolve && followLinks && reader && lowerExt(path) == QLatin1String(".lnk")) {
        const QString target = reader(path);
        if (!target.isEmpty()) {
            // Asking again as a folder lets a target like "D:\" get the drive-root icon. That call
            // returns at once, so there is no deeper recursion.
            if (MyDirectoryExists(target))
                return IconRequestFor(otFolder, target, resolve, followLinks);
            // Only one step is followed: a target that is itself a shortcut is shown by its own
            // name.
            name = target;
        }
    }
    // By the name alone, so a program in any folder looks like every other
    // program of its type, and the file need not exist.
    static const QMimeDatabase mimes; // thread-safe
    return {IconChoice::FileType, mimes.mimeTypeForFile(ExtractFileName(name), QMimeDatabase::MatchExtension).name()};
}
