#pragma once
#include <QSet>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "foundation/files/PathChain.h"

// Access-control lists of files and folders as POSIX ACL text: the access
// entries in short form with numeric ids ("u::rw-,u:1000:r--,g::r--,
// m::r--,o::---"), followed for a folder by its default entries, each led
// by "d:". One such text is one line of a permissions list; a files-list
// element keeps the index of its line (plain or in square brackets).

// The list of a file or folder; empty when it cannot be read.
QString GetACL(const QString &path);
// The same for a host path (as the file system takes it) whose mode a
// listing read already (0 when it is not known): a file without a list of
// its own (most of them) costs one look-up, and the text of its mode bits
// is made once per mode.
QString GetHostACL(const QByteArray &hostPath, quint32 mode);
// Sets the list on a file or folder (a folder without "d:" entries loses
// its default entries). The text is checked whole before anything is
// changed; the error text is empty on success. An empty text sets nothing.
QString SetACL(const QString &path, const QString &acl);

// The index of the text in the list, appended first when absent.
int AddACL(const QString &acl, QStringList &list);
// The same on a text of CR LF lines.
int AddACL(const QString &acl, QString &lines);

// The line at the index text (plain or in square brackets) of the list; empty when the
// list or the index is missing, and empty with a trace line when the index
// is no integer or outside the list.
void GetACLfromStringList(const QStringList *list, const QString &index, QString &acl);
void GetACLfromStringList(const QString &lines, const QString &index, QString &acl);

// Folder permissions waiting until everything below them is restored: a
// folder whose list denies writing would otherwise refuse its own contents.
class TPendingFolderACLs {
public:
    // Keeps the first list given for a path.
    void Add(const QString &path, const QString &acl);
    // Sets them, deepest folders first, and forgets them. Each failure is
    // traced and counted in Failed; returns the failures of this call.
    int Apply();
    bool IsEmpty() const { return items_.empty(); }
    // Failed SetACL calls so far (files set at once and folders applied).
    int Failed = 0;
    // Sets one list now, tracing and counting a failure.
    void SetNow(const QString &path, const QString &acl);

private:
    std::vector<std::pair<QString, QString>> items_;
    QSet<QString> paths_;
};

namespace acl_detail {
template <class T>
auto &entry(T &e)
{
    if constexpr (requires { e->Parent_ix; })
        return *e;
    else
        return e;
}
} // namespace acl_detail

// After an element of a files list was restored to path: a file gets its
// stored list at once; a folder's list, and those of its parent folders not
// handled yet (IsPassed), wait in pending until the restore ends. A parent's
// path is destRoot + "\" + its destination chain (mode 2) when a destination
// root is given (an empty chain ends the walk), else its source chain (mode 1).
template <class Files>
void SetACL_IfNeeded(const QString &path, Files &files, const QStringList *permissions, qint64 index,
                     const QString &destRoot, TPendingFolderACLs &pending)
{
    auto &element = acl_detail::entry(files[size_t(index)]);
    QString acl;
    GetACLfromStringList(permissions, element.Permissions, acl);
    if (element.IsFile)
        pending.SetNow(path, acl);
    else
        pending.Add(path, acl);
    for (qint64 ix = element.Parent_ix; ix != -1;) {
        auto &parent = acl_detail::entry(files[size_t(ix)]);
        if (parent.IsPassed)
            break;
        QString chain;
        if (!destRoot.isEmpty()) {
            GetPathByChain(files, ix, 2, chain, QStringLiteral("\\"));
            if (chain.isEmpty())
                break;
            chain = (destRoot.endsWith(QLatin1Char('\\')) ? destRoot : destRoot + QLatin1Char('\\')) + chain;
        } else {
            GetPathByChain(files, ix, 1, chain, QStringLiteral("\\"));
        }
        GetACLfromStringList(permissions, parent.Permissions, acl);
        pending.Add(chain, acl);
        parent.IsPassed = true;
        ix = parent.Parent_ix;
    }
}
