/*
 * Examines and creates folders on the host through POSIX calls. Program paths go through
 * platform::ToHostPath first, and an empty result counts as a path that does not exist. The
 * creating and link functions report failures as text built from an errno value, so a caller tests
 * the error string, while IsFolderEmpty returns a small code. ForceOwnerOnlyFolder builds on
 * MyForceDirectories and changes permissions only when that left no error.
 */
#include "foundation/files/FolderOps.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/files/DiskAccess.h"
#include "foundation/files/PathText.h"
#include "foundation/text/StrUtils.h"
#include "platform/DriveTable.h"

#include <QFile>
#include <QStringList>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

QString CodeErrorText(int code)
{
    return QStringLiteral("(code: ") + QString::number(code) + QStringLiteral("): ") + MySysErrorMessage(code);
}

quint8 IsFolderEmpty(const QString &folder, bool countFiles, const QString &excluded)
{
    QStringList names;
    ParseExcludedObjects(excluded, QLatin1Char('|'), names);
    // The kind digit plays no part here: cutting two characters turns "1:Temp" into "Temp", which
    // then excludes a file or a folder of that name.
    for (QString &n : names)
        n = n.mid(2);
    const QString host = platform::ToHostPath(AddSlesh(AddPrefixFS(folder)));
    if (host.isEmpty())
        return 3;
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(QFile::encodeName(host).constData()), ::closedir);
    if (!dir)
        return errno == EACCES || errno == EPERM ? 2 : 3;
    while (const dirent *e = ::readdir(dir.get())) {
        const QString name = QFile::decodeName(e->d_name);
        if (name == QLatin1String(".") || name == QLatin1String("..") || names.contains(name))
            continue;
        bool isDir = e->d_type == DT_DIR;
        // A link counts as what it leads to, and some file systems give no type at all, so both
        // need a stat. A dangling link fails it and counts as a file.
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st;
            isDir = ::fstatat(::dirfd(dir.get()), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (isDir || countFiles)
            return 0;
    }
    return 1;
}

void MyForceDirectories(const QString &path, QString &error, bool *made)
{
    error.clear();
    if (made)
        *made = false;
    if (MyDirectoryExists(path))
        return;
    const QString host = platform::ToHostPath(DeletePrefixFS(path));
    if (host.isEmpty()) {
        error = CodeErrorText(ENOENT);
        return;
    }
    // Each folder of the chain from the root down: one that exists already
    // (made by another process a moment ago too) is fine, a file is not.
    QString chain;
    for (const QString &part : host.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        chain += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(chain);
        const bool madeHere = ::mkdir(name.constData(), 0777) == 0;
        // Overwritten at each step, so the value left is that of the last folder: with "/a"
        // present and "/a/b" new it goes false, then true.
        if (made)
            *made = madeHere;
        if (madeHere)
            continue;
        // Saved at once, because the stat below may change errno.
        const int code = errno;
        struct stat st;
        // mkdir may answer with a refusal or a read-only error for a folder that is already there,
        // so stat decides. If stat fails too, mkdir's own code is reported.
        if (code == EEXIST || code == EACCES || code == EROFS) {
            if (::stat(name.constData(), &st) == 0) {
                if (S_ISDIR(st.st_mode))
                    continue;
                error = CodeErrorText(ENOTDIR);
                return;
            }
        }
        error = CodeErrorText(code);
        return;
    }
}

void ForceOwnerOnlyFolder(const QString &path, QString &error)
{
    MyForceDirectories(path, error);
    if (!error.isEmpty())
        return;
    // Fails, among others, on a folder that another account made first.
    if (::chmod(QFile::encodeName(platform::ToHostPath(DeletePrefixFS(path))).constData(), 0700) != 0)
        error = CodeErrorText(errno);
}

namespace {

QString linkErrorText(int code)
{
    return QStringLiteral("code ") + QString::number(code) + QStringLiteral(": ") + MySysErrorMessage(code);
}

} // namespace

void GetSymLinkTarget(const QString &path, QString &target, QString &error)
{
    target.clear();
    error.clear();
    const QString host = platform::ToHostPath(path);
    if (host.isEmpty()) {
        error = linkErrorText(ENOENT);
        return;
    }
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(host).constData(), resolved)) {
        error = linkErrorText(errno);
        return;
    }
    target = platform::FromHostPath(QFile::decodeName(resolved));
    // A target without a program form is an error as well; the host path is added so that it is
    // not lost.
    if (target.isEmpty())
        error = linkErrorText(EILSEQ) + QStringLiteral(" (") + QFile::decodeName(resolved) + QLatin1Char(')');
}
