#pragma once
#include <QString>

// Network shares: their names, and the free space of a disk or share.

// Splits "\\srv\docs\a\b" into computer "srv" and share "docs" ("\\srv\"
// gives "srv" and an empty share). Other paths leave computer and share as
// the caller gave them. fullpath gives the path back.
void CompAndShare(const QString &path, QString &computer, QString &share, QString &fullpath);

// All free bytes of the volume that holds the path (any form the drive
// table maps), -1 when the path cannot be mapped or read.
qint64 GetFreeDiskSize(const QString &path);
