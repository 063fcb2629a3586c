/*
 * Turns full paths into a flat list whose elements name their parent by position.
 * AddSourcePath_toFilesList looks for an element to start from, in four steps tried in order, and
 * addBelow then walks the remaining names, following folders that exist and appending the others.
 * The index answers the lookups in between and has to learn of each append and of each end node
 * that becomes a folder, which is why calls of Took follow such changes.
 */
#include "foundation/stored/FilesListBuilder.h"

#include "foundation/text/QKError.h"

#include <QVarLengthArray>

namespace {

constexpr size_t kFilesListGrowth = 20000;

// The length of the root and its separator when path lies below the root,
// else -1 (path equal to the root is not below it).
qsizetype belowRoot(const QString &path, const QString &root, const QString &separator)
{
    if (!path.startsWith(root))
        return -1;
    if (root.endsWith(separator))
        return root.size();
    // The separator check keeps a mere common beginning out: for the root "C:\a" the path "C:\ab"
    // gives -1, while "C:\a\b" gives 4 + 1 = 5, the position of "b".
    return QStringView(path).sliced(root.size()).startsWith(separator) ? root.size() + separator.size() : -1;
}

// The names of a path, most of them without a heap block.
using TPathNames = QVarLengthArray<QStringView, 16>;

// The names of a path after its first skip characters, without empty ones.
TPathNames namesAfter(const QString &path, qsizetype skip, QChar separator)
{
    // The names are views into path, so path must outlive them. Doubled or trailing separators
    // leave no name: "a\\b\" gives "a" and "b".
    TPathNames names;
    const QStringView rest = QStringView(path).sliced(skip);
    for (qsizetype from = 0; from < rest.size();) {
        qsizetype to = rest.indexOf(separator, from);
        if (to < 0)
            to = rest.size();
        if (to > from)
            names.append(rest.sliced(from, to - from));
        from = to + 1;
    }
    return names;
}

// Makes room for one more element: by 20000, or by half the list when
// that is more (the list grows without copying itself).
void growIfFull(PMassSourceFiles &files)
{
    // A full list of 30000 gets room for 50000, one of 100000 for 150000, so large lists are not
    // moved again every 20000 elements.
    if (files.size() == files.capacity())
        files.reserve(files.size() + qMax(kFilesListGrowth, files.size() / 2));
}

qint8 needActionOfMode(int mode)
{
    return mode == apmDeleted ? 3 : mode == apmNew ? 1 : 0;
}

// Holds the permissions by reference, so it must not outlive the call that made it.
struct AddedObject {
    bool isFile;
    const QString &permissions;
    int mode;
    int attr;
    qint64 size;
    TDateTime creationDate;
    TDateTime modifDate;

    void fill(TSourceFile &e) const
    {
        // A folder starts as an end node too; appendElement clears the mark once something is put
        // below it.
        e.IsEndNode = true;
        e.IsFile = isFile;
        e.ModifDate = modifDate;
        e.CreationDate = creationDate;
        e.Size = size;
        e.Permissions = permissions;
        e.Attr = attr;
        e.NeedAction = needActionOfMode(mode);
    }
};

qint64 appendElement(PMassSourceFiles &files, TFilesListIndex &index, qint64 parent, QString name)
{
    // A parent that was an end node becomes a folder here. Took must hear of it, or FindFolder
    // would not find the folder by name in the table.
    if (parent >= 0 && files[size_t(parent)].IsEndNode) {
        files[size_t(parent)].IsEndNode = false;
        index.Took(files, parent);
    }
    growIfFull(files);
    TSourceFile &e = files.emplace_back();
    e.Parent_ix = parent;
    e.SourcePath = std::move(name);
    return qint64(files.size()) - 1;
}

// Adds the names of rest below parent: existing folders are followed as
// long as they are found, the remaining names are created, the last one
// as the object.
void addBelow(PMassSourceFiles &files, TFilesListIndex &index, qint64 parent, const TPathNames &names,
              const AddedObject &object, bool lookUp, qint64 &lastParent)
{
    for (qsizetype k = 0; k < names.size(); ++k) {
        QString name;
        // Nothing can exist below a folder that was just created, so the first miss ends the
        // lookups. With "a" present, the names a, b, c cost two lookups: "a" is followed, "b"
        // misses and is created, "c" is created unasked. When all names are found, nothing is
        // appended and lastParent stays as it was.
        if (lookUp) {
            const qint64 found = index.FindFolder(files, parent, names[k], name);
            if (found >= 0) {
                parent = found;
                continue;
            }
            lookUp = false;
        } else {
            name = index.Name(names[k]);
        }
        const qint64 ix = appendElement(files, index, parent, std::move(name));
        if (k == names.size() - 1) {
            object.fill(files[size_t(ix)]);
            lastParent = parent;
        }
        // Took reads IsEndNode to decide whether this is a folder, so the last element has to be
        // filled before.
        index.Took(files, ix);
        parent = ix;
    }
}

} // namespace

// Keeps one entry per parent. A new parent overwrites the entries in turn, whichever was used
// last.
void TFilesListIndex::remember(qint64 parent, qint64 ix)
{
    for (Recent &r : recent_)
        if (r.parent == parent) {
            r.ix = ix;
            return;
        }
    recent_[recentNext_++ % std::size(recent_)] = {parent, ix};
}

void TFilesListIndex::reset()
{
    for (Recent &r : recent_)
        r = Recent{};
    // The swap gives the table's memory back, which clear() would not. The name pool stays, as its
    // texts do not depend on positions in the list.
    std::vector<FolderSlot>().swap(folders_);
    folderCount_ = 0;
    roots_.clear();
    indexed_ = 0;
}

void TFilesListIndex::sync(const PMassSourceFiles &files)
{
    if (indexed_ > files.size())
        reset();
    // Took raises indexed_ by one for each element taken in this way, which ends the loop.
    while (indexed_ < files.size())
        Took(files, qint64(indexed_));
}

void TFilesListIndex::Took(const PMassSourceFiles &files, qint64 ix)
{
    // An element further on than the index has got is reached by taking in all before it, in
    // order. An ix below indexed_ is an element already known that has changed, and it is not
    // entered among the roots again.
    if (size_t(ix) > indexed_)
        sync(files);
    const TSourceFile &e = files[size_t(ix)];
    if (size_t(ix) == indexed_) {
        ++indexed_;
        if (e.Parent_ix == -1)
            roots_.push_back(ix);
    }
    if (!e.IsEndNode) {
        const quint64 hash = folderHash(e.Parent_ix, e.SourcePath);
        bool stale = false;
        FolderSlot &slot = folderSlot(files, e.Parent_ix, e.SourcePath, hash, stale);
        if (slot.ix < 0) {
            slot = {hash, ix};
            ++folderCount_;
            remember(e.Parent_ix, ix);
        } else if (slot.ix > ix) { // the first of two folders of one name
            // Happens when an earlier end node becomes a folder late: with folder 40 in the slot,
            // element 10 of the same parent and name takes it over. The recent entry must follow,
            // or FindFolder would go on answering 40.
            slot.ix = ix;
            remember(e.Parent_ix, ix);
        }
    }
}

quint64 TFilesListIndex::folderHash(qint64 parent, QStringView name)
{
    // The parent goes into the hash as well, so that equal names under different parents spread
    // over the table.
    return quint64(qHash(name, size_t(parent) * 0x9E3779B97F4A7C15ull)) * 0xFF51AFD7ED558CCDull + quint64(parent);
}

TFilesListIndex::FolderSlot &TFilesListIndex::folderSlot(const PMassSourceFiles &files, qint64 parent, QStringView name,
                                                         quint64 hash, bool &stale)
{
    // Staying at most half full guarantees the free slot that ends the search below. A table of
    // 1024 holds 512 folders, and the next call doubles it. The size stays a power of two, which
    // the mask needs. As the table may be replaced here, a returned slot is good only until the
    // next call.
    if ((folderCount_ + 1) * 2 > folders_.size()) { // room for one more at half full
        std::vector<FolderSlot> table(std::max<size_t>(1024, folders_.size() * 2));
        for (const FolderSlot &f : folders_)
            if (f.ix >= 0) {
                // The stored hash is enough to move an entry; the keys already differ, so only a
                // free slot is sought.
                size_t i = f.hash & (table.size() - 1);
                while (table[i].ix >= 0)
                    i = (i + 1) & (table.size() - 1);
                table[i] = f;
            }
        folders_.swap(table);
    }
    const size_t mask = folders_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        FolderSlot &slot = folders_[i];
        // Single slots are never emptied, so a free one proves that the key is not further along.
        if (slot.ix < 0)
            return slot;
        if (slot.hash != hash)
            continue;
        const TSourceFile *e = size_t(slot.ix) < files.size() ? &files[size_t(slot.ix)] : nullptr;
        if (e && e->Parent_ix == parent && e->SourcePath == name && !e->IsEndNode)
            return slot;
        if (!e || e->IsEndNode || folderHash(e->Parent_ix, e->SourcePath) != hash)
            stale = true; // changed behind the index (else another key of the same hash)
    }
}

qint64 TFilesListIndex::FindRoot(const PMassSourceFiles &files, const QString &path, const QString &separator)
{
    sync(files);
    for (qint64 ix : roots_) {
        const TSourceFile &e = files[size_t(ix)];
        if (e.Parent_ix != -1) { // changed by someone else
            // After the reset only elements without a parent are entered as roots, so the second
            // call cannot come here again.
            reset();
            return FindRoot(files, path, separator);
        }
        if (belowRoot(path, e.SourcePath, separator) >= 0)
            return ix;
    }
    return -1;
}

qint64 TFilesListIndex::FindFolder(const PMassSourceFiles &files, qint64 parent, QStringView name, QString &text)
{
    sync(files);
    auto fits = [&](qint64 ix) {
        const TSourceFile &e = files[size_t(ix)];
        return e.Parent_ix == parent && e.SourcePath == name && !e.IsEndNode;
    };
    // Recent entries are hints and are checked against the list before use. An unused one has the
    // parent -2, which no element has, and its ix of -1 turns into a huge size_t that fails the
    // range test.
    for (const Recent &r : recent_)
        if (r.parent == parent && size_t(r.ix) < files.size() && fits(r.ix))
            return r.ix;
    const quint64 hash = folderHash(parent, name);
    bool stale = false;
    const qint64 ix = folderSlot(files, parent, name, hash, stale).ix;
    if (ix >= 0) {
        remember(parent, ix);
        return ix;
    }
    // Only a miss needs this, since a hit was compared with the element itself. The rebuilt table
    // fits the list, so the repeated call finds nothing stale.
    if (stale) { // the list was changed behind the index: take it in again
        reset();
        sync(files);
        return FindFolder(files, parent, name, text);
    }
    text = Name(name);
    return -1;
}

void AddSourcePath_toFilesList(const QString &path, bool isFile, const QString &permissions, int mode,
                               qint64 &lastParent, QStringList &roots, qint64 &count, PMassSourceFiles &files, int attr,
                               qint64 size, TDateTime creationDate, TDateTime modifDate, TFilesListIndex &index)
{
    if (count != qint64(files.size()))
        throw EAssertionFailed(QStringLiteral("AddSourcePath_toFilesList: count=%1, list size=%2")
                                   .arg(count)
                                   .arg(files.size()));
    const QString separator = path.contains(QLatin1Char('/')) ? QStringLiteral("/") : QStringLiteral("\\");
    const AddedObject object{isFile, permissions, mode, attr, size, creationDate, modifDate};
    // Sets count on every way out, exceptions included, since elements may already have been
    // appended by then.
    struct CountKeeper {
        qint64 &count;
        const PMassSourceFiles &files;
        ~CountKeeper() { count = qint64(files.size()); }
    } keeper{count, files};

    // 1. straight under the parent the caller names
    if (lastParent != -1) {
        if (lastParent < 0 || lastParent >= count)
            throw EAssertionFailed(QStringLiteral("AddSourcePath_toFilesList: last parent %1 outside the list").arg(lastParent));
        QString p = path;
        while (p.endsWith(separator))
            p.chop(1);
        // Only the last name of the path is used, "b" for "C:\x\b\"; the folders above it are not
        // compared with the given parent.
        addBelow(files, index, lastParent, {QStringView(p).sliced(p.lastIndexOf(separator) + 1)}, object, false,
                 lastParent);
        return;
    }
    // 2. below a root already in the list
    const qint64 root = index.FindRoot(files, path, separator);
    // This comes before the roots list, so a path below a root already present goes there even if
    // it is also listed as a root itself. For the root "C:\data" and the path "C:\data\x\y.txt"
    // skip is 8, leaving "x" and "y.txt".
    if (root >= 0) {
        const qsizetype skip = belowRoot(path, files[size_t(root)].SourcePath, separator);
        addBelow(files, index, root, namesAfter(path, skip, separator[0]), object, true, lastParent);
        return;
    }
    // 3. the path is a root of the roots list itself
    for (qsizetype k = 0; k + 1 < roots.size(); k += 2)
        if (!roots[k].isEmpty() && roots[k] == path) {
            const qint64 ix = appendElement(files, index, -1, roots[k]);
            files[size_t(ix)].DestPath = roots[k + 1];
            object.fill(files[size_t(ix)]);
            index.Took(files, ix);
            // Emptying the source line marks the pair as used, so the root is not created twice.
            roots[k].clear();
            lastParent = -1;
            return;
        }
    // 4. a new root from the roots list, then the rest below it
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (qsizetype k = 0; k + 1 < roots.size(); k += 2) {
            const qsizetype skip = roots[k].isEmpty() ? -1 : belowRoot(path, roots[k], separator);
            if (skip < 0)
                continue;
            const qint64 ix = appendElement(files, index, -1, roots[k]);
            files[size_t(ix)].DestPath = roots[k + 1];
            index.Took(files, ix);
            roots[k].clear();
            addBelow(files, index, ix, namesAfter(path, skip, separator[0]), object, false, lastParent);
            return;
        }
        if (mode != apmNew)
            break;
        QString p = path;
        while (p.endsWith(separator))
            p.chop(1);
        const qsizetype cut = p.lastIndexOf(separator);
        if (cut < 0)
            break;
        roots << p.left(cut) << p.mid(cut + 1);
    }
    throw EAssertionFailed(QStringLiteral("AddSourcePath_toFilesList: no root for the path \"%1\"").arg(path));
}
