#include "restore/SummaryMerge.h"

#include "foundation/files/AccessLists.h"
#include "foundation/files/VolumePaths.h"
#include "foundation/text/QKError.h"
#include "foundation/text/TextLines.h"

#include <QHash>
#include <QPair>
#include <QStringList>

void PrepareFirstBackupList(PMassSourceFiles &shown, int backupType, int backupId)
{
    for (TSourceFile &e : shown) {
        if (!e.IsEndNode)
            continue;
        if (backupType == 1 && e.NeedAction == 1 && e.ResultAction == 1)
            e.NeedAction = 0;
        e.ix_link_SD = backupId;
    }
}

namespace {

// The shown list's elements by parent and name, and its roots by their
// path in drive form. Only the first element of a name is kept.
class ShownIndex {
public:
    explicit ShownIndex(const PMassSourceFiles &files)
    {
        children_.reserve(qsizetype(files.size()));
        for (size_t i = 0; i < files.size(); ++i)
            took(files, qint64(i));
    }
    void took(const PMassSourceFiles &files, qint64 ix)
    {
        const TSourceFile &e = files[size_t(ix)];
        if (e.Parent_ix < 0)
            roots_.insert(rootKey(e.SourcePath), ix);
        else
            children_.insert({e.Parent_ix, e.SourcePath}, ix);
    }
    qint64 root(const QString &path) const { return roots_.value(rootKey(path), -1); }
    qint64 child(qint64 parent, const QString &name) const { return children_.value({parent, name}, -1); }

private:
    static QString rootKey(const QString &path)
    {
        QString key = VolumeToNormal(path);
        while (key.size() > 1 && (key.endsWith(QLatin1Char('\\')) || key.endsWith(QLatin1Char('/'))))
            key.chop(1);
        return key;
    }
    QHash<QPair<qint64, QString>, qint64> children_;
    QHash<QString, qint64> roots_;
};

class PermissionLines {
public:
    explicit PermissionLines(const QString &block) : lines_(SplitTextLines(block.trimmed()))
    {
        for (qsizetype i = lines_.size() - 1; i >= 0; --i)
            index_.insert(lines_[i], int(i));
    }
    int add(const QString &acl)
    {
        auto it = index_.constFind(acl);
        if (it != index_.constEnd())
            return *it;
        lines_ << acl;
        index_.insert(acl, int(lines_.size() - 1));
        changed_ = true;
        return int(lines_.size() - 1);
    }
    void storeIn(QString &block) const
    {
        if (changed_)
            block = lines_.join(QStringLiteral("\r\n")).trimmed();
    }

private:
    QStringList lines_;
    QHash<QString, int> index_;
    bool changed_ = false;
};

class Merger {
public:
    Merger(PMassSourceFiles &shown, const PMassSourceFiles &later)
        : shown_(shown), later_(later), index_(shown), map_(later.size(), kUnresolved)
    {
    }

    // The shown element of a folder of the later list, made when missing.
    qint64 folderOf(qint64 l)
    {
        if (l < 0 || size_t(l) >= later_.size())
            throw EAssertionFailed(QStringLiteral("MergeLaterBackupList: parent %1 outside the list").arg(l));
        qint64 &mapped = map_[size_t(l)];
        if (mapped >= 0)
            return mapped;
        if (mapped == kResolving)
            throw EAssertionFailed(QStringLiteral("MergeLaterBackupList: a cycle of parents at %1").arg(l));
        mapped = kResolving;
        const TSourceFile &e = later_[size_t(l)];
        qint64 parent = -1;
        qint64 ix = -1;
        if (e.Parent_ix < 0) {
            ix = index_.root(e.SourcePath);
        } else {
            parent = folderOf(e.Parent_ix);
            ix = index_.child(parent, e.SourcePath);
            if (ix >= 0 && shown_[size_t(ix)].IsFile)
                ix = -1; // a file of that name: the folder is another entry
        }
        if (ix < 0) {
            TSourceFile folder;
            folder.SourcePath = e.SourcePath;
            folder.DestPath = e.DestPath;
            ix = append(std::move(folder), parent);
        }
        return mapped = ix;
    }

    // Writes an end node of the later list over its shown entry, or adds it.
    qint64 put(qint64 l)
    {
        const TSourceFile &x = later_[size_t(l)];
        qint64 parent = -1;
        qint64 ix = -1;
        if (x.Parent_ix < 0) {
            ix = index_.root(x.SourcePath);
        } else {
            parent = folderOf(x.Parent_ix);
            ix = index_.child(parent, x.SourcePath);
        }
        if (ix >= 0 && shown_[size_t(ix)].IsFile != x.IsFile)
            ix = -1;
        if (ix < 0)
            return append(TSourceFile(x), parent);
        TSourceFile &e = shown_[size_t(ix)];
        // A folder with entries below it stays their parent: those entries
        // are what a restore brings back.
        const bool keepsChildren = !e.IsFile && !e.IsEndNode;
        const qint64 keptParent = e.Parent_ix;
        e = x;
        e.Parent_ix = keptParent;
        if (keepsChildren)
            e.IsEndNode = false;
        map_[size_t(l)] = ix;
        return ix;
    }

private:
    static constexpr qint64 kUnresolved = -2;
    static constexpr qint64 kResolving = -3;

    qint64 append(TSourceFile e, qint64 parent)
    {
        if (parent >= 0)
            shown_[size_t(parent)].IsEndNode = false; // an empty folder before, now it holds this
        e.Parent_ix = parent;
        if (shown_.size() == shown_.capacity())
            shown_.reserve(shown_.size() + qMax<size_t>(20000, shown_.size() / 2));
        shown_.push_back(std::move(e));
        const qint64 ix = qint64(shown_.size()) - 1;
        index_.took(shown_, ix);
        return ix;
    }

    PMassSourceFiles &shown_;
    const PMassSourceFiles &later_;
    ShownIndex index_;
    std::vector<qint64> map_;
};

} // namespace

void MergeLaterBackupList(PMassSourceFiles &shown, QString &shownPermissions, const PMassSourceFiles &later,
                          const QString &laterPermissions, int backupId, bool localPermissions)
{
    Merger merger(shown, later);
    PermissionLines lines(shownPermissions);
    const QStringList laterLines = SplitTextLines(laterPermissions.trimmed());
    for (size_t l = 0; l < later.size(); ++l) {
        if (!later[l].IsEndNode)
            continue;
        const qint64 ix = merger.put(qint64(l));
        TSourceFile &e = shown[size_t(ix)];
        e.ix_link_SD = backupId;
        if (localPermissions && !e.Permissions.isEmpty()) {
            QString acl;
            GetACLfromStringList(&laterLines, e.Permissions, acl);
            e.Permissions = acl.isEmpty() ? QString() : QStringLiteral("[%1]").arg(lines.add(acl));
        }
    }
    lines.storeIn(shownPermissions);
    shown.shrink_to_fit();
}
