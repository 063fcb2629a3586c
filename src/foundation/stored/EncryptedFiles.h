#pragma once
#include <QString>
#include <QStringList>
#include <iterator>

#include "foundation/files/PathChain.h"

// Files whose names mark them as encrypted by ransomware: a known marker
// extension, or a name "encrypted_..." with a mail address in it.
bool IsEncryptedFile(const QString &fileName);
bool IsEncryptedFile(const QString &fileName, const QStringList &markers);

// The eleven marker extensions. The first and the sixth have the mailbox
// form "." + mailbox + "@" + domain with its dot written "_"; they are the
// installation settings EncryptedFileMailMarker1 and EncryptedFileMailMarker2.
QStringList EncryptedFileMarkers();

// Adds the full source paths (joined with separator) of the encrypted-
// looking files of a files list: end nodes that are files below a root.
// The list holds elements with IsEndNode, IsFile, Parent_ix and SourcePath,
// or pointers to them.
template <class Files>
void GetEncryptedFiles(const Files &files, const QString &separator, QStringList &list)
{
    const qint64 count = qint64(std::size(files));
    const QStringList markers = EncryptedFileMarkers();
    for (qint64 i = 0; i < count; ++i) {
        const auto &e = pathchain_detail::entry(files[size_t(i)]);
        if (e.IsEndNode && e.IsFile && e.Parent_ix != -1 && IsEncryptedFile(e.SourcePath, markers)) {
            QString path;
            GetPathByChain(files, i, 1, path, separator);
            list.append(path);
        }
    }
}
