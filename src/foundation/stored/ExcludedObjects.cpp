/*
 * Extends an exclusion list with the system objects found at a drive or share root. The root is
 * first brought to a form with a final "\", then its shape is checked, and each table entry is
 * looked up on disk before it is added.
 */
#include "foundation/stored/ExcludedObjects.h"

#include "foundation/files/DiskAccess.h"
#include "foundation/files/PathText.h"
#include "foundation/files/VolumePaths.h"
#include "platform/DriveTable.h"

#include <QFileInfo>
#include <QStringList>

const std::vector<TIntellectExcludedObject> &IntellectExcludedObjects()
{
    // "MSOCache" stands twice in the table the service shares; the second
    // entry finds the first already in the list.
    static const std::vector<TIntellectExcludedObject> table = {
        {1, "RECYCLER"},     {1, "$RECYCLE.BIN"}, {1, "System Volume Information"},
        {1, "MSOCache"},     {1, "Windows"},      {1, "Windows.old"},
        {1, "MSOCache"},     {1, "Config.Msi"},   {1, "Recovery"},
        {2, "hiberfil.sys"}, {2, "pagefile.sys"}, {2, "swapfile.sys"},
    };
    return table;
}

namespace {

bool isDriveOrShareRoot(const QString &root)
{
    if (IsDriveLetterPresent(root) && root.size() == 3)
        return true;
    // "\\computer\share\" has four "\": two in front, one between, one at the end. A folder below
    // the share has a fifth and is refused.
    return root.startsWith(QStringLiteral("\\\\")) && root.count(QLatin1Char('\\')) == 4 && IsUNCpath(root);
}

bool excludedObjectExists(int kind, const QString &path)
{
    if (kind == 1)
        return MyDirectoryExists(path);
    const QString host = platform::ToHostPath(path);
    return !host.isEmpty() && QFileInfo(host).isFile();
}

} // namespace

void AddIntellectExcludedObjects(const QString &root, QString &list)
{
    // An error ends the search quietly; items appended before it stay in the list.
    try {
        const QString r = AddSlesh(VolumeToNormal(root));
        if (!isDriveOrShareRoot(r))
            return;
        for (const TIntellectExcludedObject &o : IntellectExcludedObjects()) {
            const QString name = QString::fromLatin1(o.Name);
            const QString item = QString::number(o.Kind) + QLatin1Char(':') + name;
            // The list is split anew for each entry, so items added in this call are found too.
            // Whole items are compared: "1:Windows.old" does not hide "1:Windows".
            if (list.split(QLatin1Char('|')).contains(item))
                continue;
            if (excludedObjectExists(o.Kind, r + name))
                list += (list.isEmpty() ? QString() : QStringLiteral("|")) + item;
        }
    } catch (...) {
    }
}
