/*
 * Reads and writes POSIX access lists as single-line texts and looks such texts up in an indexed
 * permissions list. GetACL turns a program path into a host path and leaves the reading to
 * GetHostACL; SetACL parses the same text form back and applies it. A restore finds a text by its
 * index, then either sets it at once through SetNow or queues it with Add until Apply runs. The
 * queue is a vector for the order and a set for the duplicate test, filled and cleared together.
 */
#include "foundation/files/AccessLists.h"
#include "foundation/text/TextLines.h"

#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/FolderOps.h"
#include "foundation/files/PathText.h"
#include "foundation/files/VolumePaths.h"
#include "foundation/text/NumberUtils.h"
#include "foundation/text/StrUtils.h"
#include "platform/DriveTable.h"

#include <QFile>
#include <QHash>
#include <acl/libacl.h>
#include <algorithm>
#include <cerrno>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

QString hostOf(const QString &path) { return platform::ToHostPath(AddPrefixFS(VolumeToNormal(path))); }

// An ACL object freed when it goes out of scope.
struct Acl {
    acl_t acl = nullptr;
    explicit Acl(acl_t a) : acl(a) {}
    ~Acl()
    {
        if (acl)
            acl_free(acl);
    }
    // Copying is barred because two owners would free the same ACL twice.
    Acl(const Acl &) = delete;
    Acl &operator=(const Acl &) = delete;
};

QString aclText(acl_t acl, const char *prefix)
{
    // The comma keeps the whole list on one line, which a permissions list stored line by line
    // depends on.
    char *text = acl_to_any_text(acl, prefix, ',', TEXT_ABBREVIATE | TEXT_NUMERIC_IDS);
    if (!text)
        return QString();
    const QString result = QString::fromUtf8(text);
    acl_free(text);
    return result;
}

bool hasEntries(acl_t acl)
{
    acl_entry_t entry;
    // The call returns 1 only when it found an entry; 0 means an empty list and -1 an error.
    return acl_get_entry(acl, ACL_FIRST_ENTRY, &entry) == 1;
}


} // namespace

QString GetACL(const QString &path)
{
    const QString host = hostOf(path);
    if (host.isEmpty())
        return QString();
    return GetHostACL(QFile::encodeName(host), 0);
}

QString GetHostACL(const QByteArray &hostPath, quint32 mode)
{
    const char *name = hostPath.constData();
    // Without a list of its own (or on a file system without lists) a file's
    // list is the one its mode bits give, as the library itself makes it.
    const bool ownAccessList = ::getxattr(name, "system.posix_acl_access", nullptr, 0) >= 0;
    // errno is read only after a failed look-up. ENODATA and ENOTSUP mean there is no list of its
    // own, so the mode bits serve instead.
    if (!ownAccessList && errno != ENODATA && errno != ENOTSUP)
        return QString(); // missing or unreadable
    // The mode is needed for the text of a file without its own list and for the folder test
    // below; with a mode passed in, no stat is made.
    if (mode == 0 || !ownAccessList) {
        struct stat st;
        if (mode == 0 && ::stat(name, &st) != 0)
            return QString();
        if (mode == 0)
            mode = st.st_mode;
    }
    QString text;
    if (ownAccessList) {
        Acl access(acl_get_file(name, ACL_TYPE_ACCESS));
        if (!access.acl)
            return QString();
        text = aclText(access.acl, nullptr);
    } else {
        // One cache per thread needs no lock. The key leaves out the file type, so a file and a
        // folder with bits 0755 share the text "u::rwx,g::r-x,o::r-x".
        thread_local QHash<quint32, QString> byMode;
        const quint32 bits = mode & 07777;
        auto it = byMode.find(bits);
        if (it == byMode.end()) {
            Acl fromMode(acl_from_mode(mode_t(bits)));
            it = byMode.insert(bits, fromMode.acl ? aclText(fromMode.acl, nullptr) : QString());
        }
        text = *it;
    }
    // The folder test needs the type bits, so a caller's mode must be the full st_mode; bare
    // permission bits would lose the default entries.
    if (!text.isEmpty() && S_ISDIR(mode) && ::getxattr(name, "system.posix_acl_default", nullptr, 0) >= 0) {
        Acl def(acl_get_file(name, ACL_TYPE_DEFAULT));
        if (def.acl && hasEntries(def.acl))
            text += QLatin1Char(',') + aclText(def.acl, "d:");
    }
    return text;
}

QString SetACL(const QString &path, const QString &acl)
{
    if (acl.trimmed().isEmpty())
        return QString();
    QStringList accessEntries, defaultEntries;
    // The "d:" mark is this text form's own and is cut off before parsing: "u::rwx,d:u::rwx" puts
    // "u::rwx" into both groups.
    for (const QString &e : acl.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString entry = e.trimmed();
        if (entry.startsWith(QLatin1String("d:")))
            defaultEntries << entry.mid(2);
        else if (entry.startsWith(QLatin1String("default:")))
            defaultEntries << entry.mid(8);
        else
            accessEntries << entry;
    }
    const QString invalid = QStringLiteral("invalid access list \"") + acl + QLatin1Char('"');
    Acl access(acl_from_text(accessEntries.join(QLatin1Char(',')).toUtf8().constData()));
    // A valid list needs owner, group and other entries, so a text made up of "d:" entries alone
    // is refused here.
    if (!access.acl || acl_valid(access.acl) != 0)
        return invalid;
    Acl def(defaultEntries.isEmpty() ? nullptr : acl_from_text(defaultEntries.join(QLatin1Char(',')).toUtf8().constData()));
    if (!defaultEntries.isEmpty() && (!def.acl || acl_valid(def.acl) != 0))
        return invalid;
    const QString host = hostOf(path);
    if (host.isEmpty())
        return CodeErrorText(ENOENT);
    const QByteArray name = QFile::encodeName(host);
    struct stat st;
    if (::stat(name.constData(), &st) != 0)
        return CodeErrorText(errno);
    // Only folders carry default entries; this is tested before the first change to the file.
    if (def.acl && !S_ISDIR(st.st_mode))
        return invalid;
    if (acl_set_file(name.constData(), ACL_TYPE_ACCESS, access.acl) != 0)
        return CodeErrorText(errno);
    if (S_ISDIR(st.st_mode)) {
        const int rc = def.acl ? acl_set_file(name.constData(), ACL_TYPE_DEFAULT, def.acl)
                               : acl_delete_def_file(name.constData());
        // Where lists are not supported there is no default list to delete, so ENOTSUP counts as
        // an error only when one was to be set.
        if (rc != 0 && (def.acl || errno != ENOTSUP))
            return CodeErrorText(errno);
    }
    return QString();
}

int AddACL(const QString &acl, QStringList &list)
{
    // Texts are compared exactly, so two spellings of the same rights take two lines.
    const qsizetype ix = list.indexOf(acl);
    if (ix >= 0)
        return int(ix);
    list << acl;
    return int(list.size() - 1);
}

int AddACL(const QString &acl, QString &lines)
{
    QStringList list = SplitTextLines(lines.trimmed());
    const int ix = AddACL(acl, list);
    lines = list.join(QStringLiteral("\r\n")).trimmed();
    return ix;
}

void GetACLfromStringList(const QStringList *list, const QString &index, QString &acl)
{
    // Cleared first because SetACL_IfNeeded reuses one variable for an element and its parents; an
    // early return must not leave the previous list in it.
    acl.clear();
    if (!list || index.isEmpty())
        return;
    const QString ix = DeleteBrackets(index);
    if (!IsIntNumeric(ix)) {
        TraceLog(QStringLiteral("ERROR GetACLfromStringList, not IsIntNumeric, Perm_ix=") + index);
        return;
    }
    const qint64 n = ix.toLongLong();
    if (n < 0 || n >= list->size()) {
        TraceLog(QStringLiteral("ERROR GetACLfromStringList, out of range, FoundFilesNTFS.Count=")
                 + QString::number(list->size()) + QStringLiteral(", ix=") + ix);
        return;
    }
    acl = list->at(n);
}

void GetACLfromStringList(const QString &lines, const QString &index, QString &acl)
{
    const QStringList list = SplitTextLines(lines.trimmed());
    GetACLfromStringList(&list, index, acl);
}

void TPendingFolderACLs::Add(const QString &path, const QString &acl)
{
    // An empty text does not claim the path, so a later call with a real list for it is still
    // accepted.
    if (acl.isEmpty() || paths_.contains(path))
        return;
    paths_.insert(path);
    items_.emplace_back(path, acl);
}

void TPendingFolderACLs::SetNow(const QString &path, const QString &acl)
{
    // An empty list gives an empty error text, so an element without stored permissions is passed
    // over and not counted as failed.
    const QString error = SetACL(path, acl);
    if (error.isEmpty())
        return;
    ++Failed;
    TraceLog(QStringLiteral("<<< SetACL: ") + error + QStringLiteral(", path=") + path);
}

int TPendingFolderACLs::Apply()
{
    // Failed also counts files set directly through SetNow, so only the difference belongs to this
    // call.
    const int before = Failed;
    const auto depth = [](const QString &p) { return DeleteSlesh(DeletePrefixFS(p)).count(QLatin1Char('\\')); };
    // Deepest first, because a parent's new list may deny the search right needed to reach its
    // subfolders. With "C:\a" and "C:\a\b" queued, the second has more separators and is set
    // first.
    std::stable_sort(items_.begin(), items_.end(),
                     [&](const auto &a, const auto &b) { return depth(a.first) > depth(b.first); });
    for (const auto &[path, acl] : items_)
        SetNow(path, acl);
    items_.clear();
    paths_.clear();
    return Failed - before;
}
