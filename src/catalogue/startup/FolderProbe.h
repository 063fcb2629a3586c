#pragma once
#include <QString>

// The probe of a folder's write permission: the program's resource
// "TestPermission" written as "_TestPermission.txt" into the folder and
// removed again.

// One write; the error text, empty when it worked (the file is then removed).
QString WriteFolderProbe(const QString &folder);

// Up to `tries` writes. Empty when one worked; otherwise the text of the
// error box: "Locked by " + the holder of the probe file, or "[731]" in the
// language of the user's locale with the folder (and, when given, a line
// break and the advice), then a line break, "ExtractResourceFileToDisk: "
// and the last error.
QString FolderProbeFailure(const QString &folder, int tries, const QString &advice = QString());
