/*
 * Judges destination entries one at a time against the source files list and writes the verdicts
 * into that list. The caller fills a TDestMatch with the rules and the destination tops, then
 * passes the same object to MatchDestinationEntry for every entry, because it carries the search
 * position, the file count and the extra-objects list from call to call. Questions about the
 * surrounding folder go through TDestFolderView, so the matching itself does no listing.
 */
#include "scan/DestinationMatch.h"

#include "foundation/files/AccessLists.h"
#include "foundation/files/PathChain.h"
#include "foundation/files/PathText.h"
#include "foundation/files/VersionedNames.h"
#include "foundation/stored/FilesListSearch.h"
#include "platform/FolderListing.h"

#include <QJsonDocument>
#include <QJsonObject>

TSyncRuleKinds ReadSyncRuleKinds(const QString &syncRules)
{
    TSyncRuleKinds k;
    // Text that is not valid JSON yields an empty object, so both kinds stay -1, and then no
    // versions are kept and no extras are listed.
    const QJsonObject o = QJsonDocument::fromJson(syncRules.toUtf8()).object();
    const QJsonValue replace = o.value(QStringLiteral("Replace"));
    if (replace.isObject() && replace.toObject().value(QStringLiteral("Kind")).isDouble())
        k.ReplaceKind = replace.toObject().value(QStringLiteral("Kind")).toInt();
    if (o.value(QStringLiteral("Delete")).isDouble())
        k.Delete = o.value(QStringLiteral("Delete")).toInt();
    return k;
}

QStringList DestinationTops(const PMassSourceFiles &files, const QString &destFolder, const QString &sep)
{
    QStringList tops;
    QString chain;
    for (qint64 i = 0; i < qint64(files.size()); ++i) {
        const TSourceFile &e = files[size_t(i)];
        if (e.Parent_ix != -1 || e.IsFile)
            continue;
        GetPathByChain(files, i, 2, chain, sep);
        tops << AddSleshCustom(AddSleshCustom(destFolder, sep) + chain, sep).toLower();
    }
    return tops;
}

QString VersionPattern(const QString &name)
{
    const QString base = DeleteExt(name);
    return base + QStringLiteral(" (v\?\?\?)") + name.mid(base.size());
}

namespace {

// Makes "D:AI(A;;FA;;;SY)" equal to "D:(A;;FA;;;SY)", so the auto-inherited flag alone does not
// mark a file as modified.
QString withoutInheritanceMark(QString acl) { return acl.replace(QLatin1String(":AI("), QLatin1String(":(")); }

bool destFileChanged(const TDestMatch &m, const TSourceFile &s, const TDestEntry &entry, TDestFolderView &folder)
{
    if (s.Size != entry.Size)
        return true;
    // For a remote destination the size alone decides.
    if (m.Remote)
        return false;
    constexpr quint32 ignored = platform::faArchive | platform::faNormal;
    if (!m.IsArchBitControl && (quint32(s.Attr) & ~ignored) != (entry.Attr & ~ignored))
        return true;
    if (m.NeedCopyNTFS && !s.Permissions.isEmpty()) {
        const QString destAcl = folder.AccessList(entry.FullPath);
        // An empty destination list cannot be compared, so the file then counts as unchanged.
        if (!destAcl.isEmpty()) {
            QString sourceAcl;
            GetACLfromStringList(m.SourceACL, s.Permissions, sourceAcl);
            return withoutInheritanceMark(destAcl) != withoutInheritanceMark(sourceAcl);
        }
    }
    return false;
}

int nextVersionNumber(const QString &name, TDestFolderView &folder)
{
    int highest = 0;
    // With versions 1 and 4 present the result is 5; with none it is 1.
    for (const QString &n : folder.FileNamesMatching(VersionPattern(name)))
        if (n != name)
            highest = qMax(highest, ExtractFileName_VerNum(n));
    return highest + 1;
}

} // namespace

bool MatchDestinationEntry(TDestMatch &m, const TDestEntry &entry, TDestFolderView &folder)
{
    const bool keepsVersions = m.Rules.ReplaceKind == 2 || m.Rules.ReplaceKind == 3;
    if (entry.IsFile && IsFileName_Versioned(entry.Name) && keepsVersions && m.Rules.Delete >= 1) {
        if (!folder.FileExists(DeleteFileName_Version(entry.Name)) && m.ExtraFiles)
            m.ExtraFiles->append(QStringLiteral("2: ") + entry.FullPath);
        return false;
    }
    PMassSourceFiles &files = *m.FilesList;
    const qint64 ix = FindSyncObject_In_FilesMass(entry.FullPath, entry.IsFile, files, m.SearchStart, m.DestRoot);
    if (ix >= 0) {
        // The next search starts from this hit; a miss leaves the position as it was.
        m.SearchStart = ix;
        TSourceFile &s = files[size_t(ix)];
        s.IsPassed = true;
        if (entry.IsFile) {
            // A verdict of 2 or 3 set earlier is kept, and a 2 still gets its version number
            // below.
            if (s.NeedAction != 2 && s.NeedAction != 3)
                s.NeedAction = destFileChanged(m, s, entry, folder) ? 2 : 0;
        } else if (s.NeedAction == -1) {
            s.NeedAction = 0;
        }
        if (entry.IsFile && s.NeedAction == 2) {
            if (m.Rules.ReplaceKind == 2)
                s.VerNum = nextVersionNumber(entry.Name, folder);
            else if (m.Rules.ReplaceKind == 3)
                s.VerNum = entry.ModifDate;
        }
    } else if (m.Rules.Delete >= 1 && m.ExtraFiles) {
        // The tops are lower-cased and end with a separator, so "/dst/docs/" does not claim
        // "/dst/docs2/a.txt".
        const QString lower = entry.FullPath.toLower();
        for (const QString &top : std::as_const(m.Tops))
            if (lower.startsWith(top))
                m.ExtraFiles->append((entry.IsFile ? QStringLiteral("2: ") : QStringLiteral("1: ")) + entry.FullPath);
    }
    if (!entry.IsFile)
        return false;
    ++m.DestFilesCount;
    return true;
}
