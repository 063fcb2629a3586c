/*
 * Folds a finished files list into one chained MD5 text: each step hashes the previous result
 * together with the entry's own digest, so the order of entries counts as much as their contents.
 */
#include "scan/ScanHash.h"

#include "foundation/files/AccessLists.h"
#include "foundation/files/PathChain.h"
#include "foundation/text/FormatFloat.h"
#include "foundation/text/FormatSettings.h"
#include "foundation/text/NumberUtils.h"

QString HashDateText(TDateTime date) { return FormatFloat(QString(), date, SystemFormatSettings()); }

QString LocalScanHash(const PMassSourceFiles &files, const QStringList *aclTable)
{
    QString h;
    QString path, acl;
    const QString sep = QStringLiteral("\\");
    for (qint64 i = 0; i < qint64(files.size()); ++i) {
        const TSourceFile &e = files[size_t(i)];
        if (!e.IsEndNode)
            continue;
        GetPathByChain(files, i, 1, path, sep);
        const QString entryHash = md5(path + HashDateText(e.ModifDate) + QString::number(e.Size));
        acl.clear();
        // acl was cleared above, so an entry without permissions does not inherit the text of the
        // entry before it.
        if (aclTable && !e.Permissions.isEmpty())
            GetACLfromStringList(aclTable, e.Permissions, acl);
        h = md5(h + entryHash + QString::number(quint32(e.Attr)) + acl);
    }
    return h;
}

QString RemoteScanHash(const PMassSourceFiles &files)
{
    QString h;
    // Starting at 1 leaves h empty for a list of one entry.
    for (size_t i = 1; i < files.size(); ++i) {
        const TSourceFile &e = files[i];
        h = md5(h + md5(HashDateText(e.ModifDate) + QString::number(e.Size) + e.Permissions));
    }
    return h;
}
