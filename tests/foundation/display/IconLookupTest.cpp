// Which icon a list entry shows: the program's own icons by kind, the file
// type by name, shortcuts standing for their targets.
#include "foundation/display/IconLookup.h"
#include "platform/DriveTable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

// Checks IconRequestFor, which turns an entry's kind, its path and two flags into an icon choice
// and, for an ordinary file, a MIME type name. The first test keeps shortcut following off, so
// kind and path text decide alone. The second installs a shortcut reader, looks up entries that
// lead to a folder, to a document and to nothing, and takes the reader out again.
TEST(IconLookup, KindsAndFileTypesByName)
{
    struct Case {
        int kind;
        const char *path;
        IconChoice choice;
        const char *type;
    } cases[] = {
        {1, "C:\\", IconChoice::DriveRoot, ""},
        {1, "<Backup>:\\", IconChoice::DriveRoot, ""},
        {1, "C:\\Users", IconChoice::Folder, ""},
        {3, "C:\\link", IconChoice::FolderLink, ""},
        {4, "C:\\link.txt", IconChoice::FileLink, ""},
        {2, "C:\\nowhere\\report.PDF", IconChoice::FileType, "application/pdf"},
        {2, "D:\\tools\\setup.exe", IconChoice::FileType, "application/x-ms-dos-executable"},
        {2, "/remote/dir/notes.txt", IconChoice::FileType, "text/plain"},
        {2, "C:\\noextension", IconChoice::FileType, "application/octet-stream"},
        {0, "C:\\x", IconChoice::None, ""},
        {5, "C:\\x", IconChoice::None, ""},
    };
    for (const Case &c : cases) {
        // None of the files has to exist: report.PDF gets its type from the name whatever the case
        // of its extension, and a name without one falls back to application/octet-stream. Choices
        // other than FileType leave fileType empty.
        const TIconRequest r = IconRequestFor(c.kind, QString::fromLatin1(c.path), true, false);
        EXPECT_EQ(r.choice, c.choice) << c.path;
        EXPECT_EQ(r.fileType, QString::fromLatin1(c.type)) << c.path;
    }
}

TEST(IconLookup, ShortcutsStandForTheirTargetsWhenFollowed)
{
    TestDir dir;
    const QString folder = platform::FromHostPath(dir.path());
    ASSERT_FALSE(folder.isEmpty());
    // The lambda holds folder by reference, so the reader has to be removed before the test
    // returns. The ASSERT stands above this call so that its early return cannot leave the reader
    // installed.
    SetShortcutTargetReader([&](const QString &lnk) {
        if (lnk.endsWith(QLatin1String("dir.lnk")))
            return folder;
        if (lnk.endsWith(QLatin1String("doc.LNK")))
            return QStringLiteral("C:\\docs\\letter.odt");
        // An empty target means the shortcut could not be read; broken.lnk takes this way and
        // supplies the type the last two lookups are compared with.
        return QString();
    });
    EXPECT_EQ(IconRequestFor(2, QStringLiteral("C:\\dir.lnk"), true, true).choice, IconChoice::Folder);
    EXPECT_EQ(IconRequestFor(2, QStringLiteral("C:\\doc.LNK"), true, true).fileType,
              QStringLiteral("application/vnd.oasis.opendocument.text"));
    // Not followed, not resolved, or unreadable: the shortcut file itself.
    const QString shortcutType = IconRequestFor(2, QStringLiteral("C:\\broken.lnk"), true, true).fileType;
    EXPECT_EQ(IconRequestFor(2, QStringLiteral("C:\\doc.LNK"), true, false).fileType, shortcutType);
    EXPECT_EQ(IconRequestFor(2, QStringLiteral("C:\\dir.lnk"), false, true).fileType, shortcutType);
    SetShortcutTargetReader({});
}
