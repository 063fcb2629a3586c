/*
 * Takes the computer and share names out of a network path by counting backslashes, and asks the
 * platform layer for free space.
 */
#include "foundation/files/NetShares.h"

#include "platform/DriveTable.h"
#include "platform/HostVolumes.h"

void CompAndShare(const QString &path, QString &computer, QString &share, QString &fullpath)
{
    fullpath = path;
    if (!path.contains(QLatin1String("\\\\")) || path.count(QLatin1Char('\\')) <= 2)
        return;
    // The text before the fourth backslash, without the leading two.
    qsizetype fourth = -1;
    for (int n = 0; n < 4; ++n) {
        fourth = path.indexOf(QLatin1Char('\\'), fourth + 1);
        if (fourth < 0)
            break;
    }
    // For "\\srv\docs\a" the fourth backslash is at index 10, so head is "srv\docs"; with only
    // three, the whole path is used.
    const QString head = path.left(fourth < 0 ? path.size() : fourth).mid(2);
    const qsizetype sep = head.indexOf(QLatin1Char('\\'));
    computer = sep < 0 ? head : head.left(sep);
    share = sep < 0 ? QString() : head.mid(sep + 1);
}

qint64 GetFreeDiskSize(const QString &path)
{
    return platform::FreeDiskBytes(platform::ToHostPath(path));
}
