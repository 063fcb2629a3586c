#pragma once
#include <QString>
#include <QStringList>
#include <iterator>
#include <stdexcept>
#include <vector>

// Paths of files-list entries. An entry has `SourcePath` (the full source
// path for a root, else the entry's own name), `DestPath` (a root's
// destination sub-path with "|" for separators) and `Parent_ix` (the index
// of its parent, -1 for a root). A list holds entries or (smart) pointers to them.
//
// mode 1: root SourcePath + joint + names, the root's joint "\" (or "/"
//         when the separator is "/") left out when the root ends with it;
// mode 2: root DestPath ("|" -> separator) + names, each part followed by
//         the separator only when it is not empty.
// An index outside the list (or a broken parent chain) raises std::out_of_range.

// False for a name that could leave the folder it is put under: "..", a
// name with "\" or "/", and drive, volume-label or UNC forms. With
// backslashParts a name may hold "\" when every part between them is a
// safe, non-empty name (a remote name such as "a\b.txt", which the local
// path grammar reads as a folder and a file).
bool IsSafeChainName(const QString &name, bool backslashParts = false);

namespace pathchain_detail {

template <class T>
const auto &entry(const T &e)
{
    if constexpr (requires { e->Parent_ix; }) // a raw or smart pointer
        return *e;
    else
        return e;
}

[[noreturn]] inline void rangeError()
{
    throw std::out_of_range("Range check error");
}

QString unsafeNameError(const QString &name);

// Builds the path in one pass: the names are gathered leaf to root, then
// joined root first into a buffer of the final size.
template <class Files>
bool build(const Files &files, qint64 index, int mode, QString &path, const QString &separator, QString *error,
           bool backslashParts = false)
{
    const qint64 count = qint64(std::size(files));
    auto at = [&](qint64 i) -> const auto & {
        if (i < 0 || i >= count)
            rangeError();
        return entry(files[size_t(i)]);
    };
    path.clear();
    std::vector<const QString *> names; // leaf first, without the root
    const auto *e = &at(index);
    while (e->Parent_ix != -1) {
        names.push_back(&e->SourcePath);
        if (qint64(names.size()) > count)
            rangeError(); // the chain runs in a circle
        e = &at(e->Parent_ix);
    }
    const QString &dest = e->DestPath; // the entry may keep it in a wrapper that reads as a QString
    QString root = mode == 2 ? dest : e->SourcePath;
    if (mode == 2)
        root.replace(QLatin1Char('|'), separator);
    if (error) {
        for (const QString *n : names)
            if (!IsSafeChainName(*n, backslashParts)) {
                *error = unsafeNameError(*n);
                return false;
            }
        if (mode == 2)
            for (const QString &part : dest.split(QLatin1Char('|'), Qt::SkipEmptyParts))
                if (!IsSafeChainName(part)) {
                    *error = unsafeNameError(part);
                    return false;
                }
    }
    // joints[k]: what follows part k (0 = the root, then root-side first).
    const size_t parts = names.size() + 1;
    auto part = [&](size_t k) -> const QString & { return k == 0 ? root : *names[parts - 1 - k]; };
    const QString rootJoint = separator == QLatin1String("/") ? QStringLiteral("/") : QStringLiteral("\\");
    std::vector<const QString *> joints(parts, nullptr);
    bool builtAfter = false; // something non-empty follows
    qsizetype total = 0;
    for (size_t k = parts; k-- > 0;) {
        const QString &p = part(k);
        if (builtAfter) {
            if (mode == 2)
                joints[k] = p.isEmpty() ? nullptr : &separator;
            else if (k > 0)
                joints[k] = &separator;
            else
                joints[k] = p.endsWith(rootJoint) ? nullptr : &rootJoint;
        }
        total += p.size() + (joints[k] ? joints[k]->size() : 0);
        builtAfter = builtAfter || !p.isEmpty() || joints[k];
    }
    path.reserve(total);
    for (size_t k = 0; k < parts; ++k) {
        path += part(k);
        if (joints[k])
            path += *joints[k];
    }
    return true;
}

} // namespace pathchain_detail

template <class Files>
void GetPathByChain(const Files &files, qint64 index, int mode, QString &path, const QString &separator)
{
    pathchain_detail::build(files, index, mode, path, separator, nullptr);
}

// The same for a path that is used as a target (a copy or restore writes
// there): a name from the list that could leave the target folder gives
// false, an empty path and the error text. backslashParts: see IsSafeChainName.
template <class Files>
bool GetTargetPathByChain(const Files &files, qint64 index, int mode, QString &path, const QString &separator,
                          QString &error, bool backslashParts = false)
{
    error.clear();
    if (pathchain_detail::build(files, index, mode, path, separator, &error, backslashParts))
        return true;
    path.clear();
    return false;
}
