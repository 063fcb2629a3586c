#include "restore/SummaryMerge.h"

#include "foundation/files/AccessLists.h"
#include "foundation/files/VolumePaths.h"
#include "foundation/text/QKError.h"
#include "foundation/text/TextLines.h"

#include <QHash>
#include <algorithm>
#include <unordered_map>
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
// path in drive form; the first element of a name wins. The children of
// every element are laid out once in one array (two passes over the
// parents), and a parent with many children gets a name table when it is
// first asked for, so that neither a big list nor a big folder costs more
// than its size.
class ShownIndex {
public:
    explicit ShownIndex(const PMassSourceFiles &files) : files_(files), indexed_(files.size())
    {
        offsets_.assign(indexed_ + 1, 0);
        for (size_t i = 0; i < indexed_; ++i) {
            const qint64 p = files[i].Parent_ix;
            if (p < 0)
                addRoot(qint64(i));
            else if (size_t(p) < indexed_)
                ++offsets_[size_t(p) + 1];
        }
        for (size_t i = 0; i < indexed_; ++i)
            offsets_[i + 1] += offsets_[i];
        kids_.resize(offsets_[indexed_]);
        std::vector<quint32> cursor(offsets_.begin(), offsets_.end() - 1);
        for (size_t i = 0; i < indexed_; ++i) {
            const qint64 p = files[i].Parent_ix;
            if (p >= 0 && size_t(p) < indexed_)
                kids_[cursor[size_t(p)]++] = qint64(i);
        }
    }
    // An element appended to the list.
    void took(qint64 ix)
    {
        const qint64 p = files_[size_t(ix)].Parent_ix;
        if (p < 0) {
            addRoot(ix);
            return;
        }
        added_[p].push_back(ix);
        auto big = names_.find(p);
        if (big != names_.end() && !big->second.contains(files_[size_t(ix)].SourcePath))
            big->second.insert(files_[size_t(ix)].SourcePath, ix);
    }
    qint64 root(const QString &path) const
    {
        const QString key = rootKey(path);
        for (size_t k = 0; k < roots_.size(); ++k)
            if (rootKeys_[k] == key)
                return roots_[k];
        return -1;
    }
    qint64 child(qint64 parent, const QString &name)
    {
        auto big = names_.find(parent);
        if (big != names_.end())
            return big->second.value(name, -1);
        const qint64 *first = nullptr, *last = nullptr;
        if (size_t(parent) < indexed_) {
            first = kids_.data() + offsets_[size_t(parent)];
            last = kids_.data() + offsets_[size_t(parent) + 1];
        }
        auto more = added_.find(parent);
        const size_t count = size_t(last - first) + (more != added_.end() ? more->second.size() : 0);
        if (count > kLinearChildren) {
            QHash<QString, qint64> &table = names_[parent];
            table.reserve(qsizetype(count));
            auto take = [&](qint64 ix) {
                if (!table.contains(files_[size_t(ix)].SourcePath))
                    table.insert(files_[size_t(ix)].SourcePath, ix);
            };
            std::for_each(first, last, take);
            if (more != added_.end())
                std::for_each(more->second.begin(), more->second.end(), take);
            return table.value(name, -1);
        }
        for (const qint64 *k = first; k != last; ++k)
            if (files_[size_t(*k)].SourcePath == name)
                return *k;
        if (more != added_.end())
            for (qint64 k : more->second)
                if (files_[size_t(k)].SourcePath == name)
                    return k;
        return -1;
    }

private:
    static constexpr size_t kLinearChildren = 24;
    static QString rootKey(const QString &path)
    {
        QString key = VolumeToNormal(path);
        while (key.size() > 1 && (key.endsWith(QLatin1Char('\\')) || key.endsWith(QLatin1Char('/'))))
            key.chop(1);
        return key;
    }
    void addRoot(qint64 ix)
    {
        roots_.push_back(ix);
        rootKeys_.push_back(rootKey(files_[size_t(ix)].SourcePath));
    }

    const PMassSourceFiles &files_;
    size_t indexed_;
    std::vector<quint32> offsets_;
    std::vector<qint64> kids_;
    std::unordered_map<qint64, std::vector<qint64>> added_;
    std::unordered_map<qint64, QHash<QString, qint64>> names_;
    std::vector<qint64> roots_;
    std::vector<QString> rootKeys_;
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
        qint64 ix = match(e, false, parent);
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
        const qint64 ix = match(x, x.IsFile, parent);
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

    // Where a later element belongs: its shown parent (-1 for a root) and
    // the shown element of its name and kind there, -1 when there is none
    // (a file and a folder of one name are two entries).
    qint64 match(const TSourceFile &e, bool isFile, qint64 &parent)
    {
        parent = e.Parent_ix < 0 ? -1 : folderOf(e.Parent_ix);
        const qint64 ix = parent < 0 ? index_.root(e.SourcePath) : index_.child(parent, e.SourcePath);
        return ix >= 0 && shown_[size_t(ix)].IsFile == isFile ? ix : -1;
    }
    static constexpr qint64 kResolving = -3;

    qint64 append(TSourceFile e, qint64 parent)
    {
        if (parent >= 0)
            shown_[size_t(parent)].IsEndNode = false; // an empty folder before, now it holds this
        e.Parent_ix = parent;
        // Room for this list and the next ones at once: moving a long list
        // to new memory costs more than the merge itself.
        if (shown_.size() == shown_.capacity())
            shown_.reserve(shown_.size() + qMax(later_.size(), shown_.size() / 2));
        shown_.push_back(std::move(e));
        const qint64 ix = qint64(shown_.size()) - 1;
        index_.took(ix);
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
}
