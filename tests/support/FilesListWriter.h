#pragma once
#include <QByteArray>
#include <QString>

#include "foundation/stored/FilesList.h"

// The files-list text as the background service writes it, for fixtures
// and benchmarks: the permission block when one is given, the header
// "#TotalCountElem=n#", then every element as an empty separator line, its
// kind (1 a root, 2 a folder that is no end node, 3 any other) and its
// value lines; CR LF line ends, "-" for an empty Permissions or
// FailedReason, dates as day counts with the given decimal separator.
QByteArray FilesListText(const PMassSourceFiles &files, const QString &aclBlock = QString(),
                         char decimalSeparator = '.');
// The same text written to a host file (in pieces, for long lists); false when it cannot be written.
bool WriteFilesListText(const QString &hostPath, const PMassSourceFiles &files, const QString &aclBlock = QString(),
                        char decimalSeparator = '.');

// The same elements in another order (parents may come after their
// children), their parent indices following them; seed picks the order.
PMassSourceFiles ShuffledFilesList(const PMassSourceFiles &list, unsigned seed);
