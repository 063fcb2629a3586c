#pragma once
#include <QString>

// Where an archive entry may be written: always inside the destination
// folder. Both are in the program's Windows path grammar; the entry name may
// use "\" or "/" as separators.
//
// A leading long-path prefix ("\\?\", "\\?\UNC\"), drive ("C:"), UNC server
// and share ("\\server\share") and leading separators are dropped, so that
// an absolute name becomes relative; "." parts and empty parts are dropped.
// A ".." part, a ":" inside a part, a control character, or a name with
// nothing left is refused: the result is then empty and error says why.
// On success the result is destinationFolder + "\" + the relative name.
QString ContainedTargetPath(const QString &destinationFolder, const QString &entryName, QString &error);

// Whether an entry name is anchored outside any folder (a leading separator,
// drive, UNC server and share or long-path prefix): ContainedTargetPath
// makes such a name relative; a reader that must not accept it asks here.
bool IsAnchoredEntryName(const QString &entryName);
