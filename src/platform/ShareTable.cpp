/*
 * Keeps the list of network shares with their host folders and translates share paths into host
 * paths. The list is put together anew for each question from the connected shares, the
 * environment variable, the network volumes and the desktop's GVfs folder; only the connected
 * shares are stored here, under a lock. ShareToHostPath splits the path into parts, lets bestShare
 * find the longest matching name and joins the remaining parts to that share's folder.
 */
#include "platform/ShareTable.h"

#include "platform/DriveTable.h"

#include <QDir>
#include <algorithm>
#include <QMutex>
#include <QUrl>
#include <unistd.h>

namespace platform {

namespace {

QMutex connectedLock;
QList<ShareMapping> connectedShares; // guarded by connectedLock

// Empty parts are skipped, so "\\srv\docs\a" gives "srv", "docs", "a". A trailing backslash is
// lost as well, and ShareToHostPath has to put it back.
QStringList uncParts(const QString &unc)
{
    return unc.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

// GVfs mounts an SMB share as "smb-share:server=srv,share=docs[,...]".
QList<ShareMapping> desktopShares()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStringLiteral("/run/user/%1").arg(::getuid());
    const QDir dir(runtime + QStringLiteral("/gvfs"));
    QList<ShareMapping> shares;
    // A folder that does not exist gives an empty list, so a system without GVfs needs no case of
    // its own.
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!name.startsWith(QLatin1String("smb-share:")))
            continue;
        QString server, share;
        // Skips the 10 characters of "smb-share:". Pairs other than server and share are ignored.
        for (const QString &pair : name.mid(10).split(QLatin1Char(','))) {
            // Decoded after the split, so an encoded comma in a name does not break the pair
            // apart: "share=my%20docs" gives "my docs".
            const QString value = QUrl::fromPercentEncoding(pair.section(QLatin1Char('='), 1).toUtf8());
            if (pair.startsWith(QLatin1String("server=")))
                server = value;
            else if (pair.startsWith(QLatin1String("share=")))
                share = value;
        }
        if (!server.isEmpty() && !share.isEmpty())
            shares.append({QStringLiteral("\\\\") + server + QLatin1Char('\\') + share, dir.filePath(name)});
    }
    return shares;
}

// The share of the list that holds the path with the longest name, and the
// number of path parts its name covers (0: none holds it).
qsizetype bestShare(const QList<ShareMapping> &shares, const QStringList &path, ShareMapping &best)
{
    qsizetype bestLen = 0;
    for (const ShareMapping &s : shares) {
        const QStringList name = uncParts(s.uncName);
        // A name must have at least server and share, and be longer than the best so far. On a tie
        // the earlier share therefore stays, which gives the order of the list its meaning.
        if (name.size() < 2 || name.size() > path.size() || name.size() <= bestLen)
            continue;
        bool same = true;
        for (qsizetype i = 0; i < name.size() && same; ++i)
            same = name[i].compare(path[i], Qt::CaseInsensitive) == 0;
        if (same) {
            // For the path "\\srv\docs\team\a.txt", a share "\\srv\docs" gives 2 and a share
            // "\\srv\docs\team" then replaces it with 3.
            best = s;
            bestLen = name.size();
        }
    }
    return bestLen;
}

} // namespace

void AddConnectedShare(const ShareMapping &share)
{
    // Replaces an entry of the same name. It must run before the lock below, because
    // RemoveConnectedShare takes the same lock and QMutex is not recursive.
    RemoveConnectedShare(share.uncName);
    QMutexLocker lock(&connectedLock);
    connectedShares.append(share);
}

void RemoveConnectedShare(const QString &uncName)
{
    QMutexLocker lock(&connectedLock);
    connectedShares.removeIf(
        [&](const ShareMapping &s) { return s.uncName.compare(uncName, Qt::CaseInsensitive) == 0; });
}

QList<ShareMapping> ParseShareMappings(const QString &text)
{
    QList<ShareMapping> shares;
    for (const QString &entry : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int eq = entry.indexOf(QLatin1Char('='));
        const QString unc = entry.left(eq);
        QString root = entry.mid(eq + 1);
        // Keeps the promise that host folders have no trailing slash; the root folder "/" itself
        // is left alone.
        while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
            root.chop(1);
        // Without "=" both halves hold the whole entry, so eq has to be checked here as well.
        if (eq < 0 || !unc.startsWith(QLatin1String("\\\\")) || uncParts(unc).size() < 2
            || !root.startsWith(QLatin1Char('/')))
            continue;
        shares.append({unc, root});
    }
    return shares;
}

namespace {

// The shares given to the program: connected ones, the variable's, the network volumes'.
QList<ShareMapping> programShares()
{
    QList<ShareMapping> shares;
    {
        // The lock covers just the copy; the variable and the volumes are looked at without it.
        QMutexLocker lock(&connectedLock);
        shares = connectedShares;
    }
    shares += ParseShareMappings(qEnvironmentVariable("VARNOK_SHARES"));
    // Volumes that are not present are left out, so paths are not led to their folders.
    for (const DriveMapping &m : DriveMappings())
        if (m.type == DriveType::Network && !m.uncName.isEmpty() && IsVolumePresent(m))
            shares.append({m.uncName, m.hostRoot});
    return shares;
}

} // namespace

QList<ShareMapping> KnownShares()
{
    QList<ShareMapping> known;
    // The first entry of a name wins, so the program's own shares hide a desktop mount of the same
    // share.
    for (const ShareMapping &s : programShares() + desktopShares()) {
        const bool seen = std::any_of(known.cbegin(), known.cend(), [&](const ShareMapping &k) {
            return k.uncName.compare(s.uncName, Qt::CaseInsensitive) == 0;
        });
        if (!seen)
            known.append(s);
    }
    return known;
}

QString ShareToHostPath(const QString &uncPath)
{
    const QStringList path = uncParts(uncPath);
    if (path.size() < 2)
        return {};
    const QList<ShareMapping> shares = programShares();
    ShareMapping best;
    // The desktop's mounts are consulted only when no share of the program matches, even if one of
    // them had a longer name.
    qsizetype covered = bestShare(shares, path, best);
    if (!covered)
        covered = bestShare(desktopShares(), path, best);
    if (!covered)
        return {};
    // With "\\srv\docs" covering 2 parts, "\\srv\docs\a\b.txt" leaves "a\b.txt".
    QString rest = path.mid(covered).join(QLatin1Char('\\'));
    if (uncPath.endsWith(QLatin1Char('\\')))
        rest += QLatin1Char('\\');
    return JoinUnderHostRoot(best.hostRoot, rest);
}

} // namespace platform
