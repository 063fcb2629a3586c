#pragma once
#include <QString>

// The size of a file (program path form); -1 when there is none or the
// path names a folder.
qint64 MyGetFileSize(const QString &path);
