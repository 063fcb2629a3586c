#pragma once
#include <QString>
#include <QStringList>
#include <vector>

#include "foundation/stored/FilesList.h"
#include "foundation/stored/NamePool.h"

// Where the builder finds the elements already in a list: the roots in
// list order, and the folder elements (not end nodes) by parent and name,
// so that adding a path costs its depth, not the size of the list. It
// follows the list it is used with: elements added by others since its
// last use are taken in on the next call; a list that became shorter, or
// an entry that no longer fits, makes it start again.
class TFilesListIndex {
public:
    // The first root, in list order, whose source path followed by the
    // separator begins path; -1 when none.
    qint64 FindRoot(const PMassSourceFiles &files, const QString &path, const QString &separator);
    // The first folder element with this parent and name; -1 when none.
    // Otherwise name comes back as the text for the new element (shared
    // with the other elements of that name).
    qint64 FindFolder(const PMassSourceFiles &files, qint64 parent, QStringView name, QString &text);
    // The text of a name for a new element, shared with the others of that name.
    QString Name(QStringView name) { return names_.Take(name); }
    // Called by the builder after it changed or appended element ix.
    void Took(const PMassSourceFiles &files, qint64 ix);

private:
    void sync(const PMassSourceFiles &files);
    void reset();
    void remember(qint64 parent, qint64 ix);

    // The folders by parent and name: an open table of the key's hash and
    // the element, whose own parent and name are the key, so that a name
    // that is not there (every file added) costs one look into the table.
    struct FolderSlot {
        quint64 hash = 0;
        qint64 ix = -1; // -1: free
    };
    static quint64 folderHash(qint64 parent, QStringView name);
    // The slot of the folder with this key, or the free slot where it goes;
    // stale: the first slot of this hash whose element no longer has it.
    FolderSlot &folderSlot(const PMassSourceFiles &files, qint64 parent, QStringView name, quint64 hash, bool &stale);
    std::vector<FolderSlot> folders_;
    size_t folderCount_ = 0;
    // The folders found or made last, one per parent: paths of a scan come
    // in tree order, so the folders above the next path are mostly here,
    // in the cache, and the hash is asked only for the others.
    struct Recent {
        qint64 parent = -2;
        qint64 ix = -1;
    };
    Recent recent_[16];
    unsigned recentNext_ = 0;
    std::vector<qint64> roots_;
    TNamePool names_;
    size_t indexed_ = 0;
};

// What the builder gives NeedAction of the added object.
enum TAddPathMode { apmPlain = 0, apmDeleted = 1, apmNew = 2 };

// Adds one scanned object, and the chain of folders above it, to a list
// that is being built. roots holds pairs of lines, a root's source path and
// its destination sub-path; a pair whose first line is empty is used up.
// mode: 1 marks the object deleted (NeedAction 3), 2 new (1), any other
// unchanged (0); in mode 2 a path without a root makes one of its folder,
// in any other mode that is a programming error (EAssertionFailed).
// lastParent: not -1, the object is added at once under that element; it
// comes back as the parent of the last element created. count is the
// number of elements, the size of files. The list grows in steps of at
// least 20000 elements.
void AddSourcePath_toFilesList(const QString &path, bool isFile, const QString &permissions, int mode,
                               qint64 &lastParent, QStringList &roots, qint64 &count, PMassSourceFiles &files, int attr,
                               qint64 size, TDateTime creationDate, TDateTime modifDate, TFilesListIndex &index);
