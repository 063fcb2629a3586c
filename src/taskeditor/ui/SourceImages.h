#pragma once
#include "foundation/stored/StoredTexts.h"

#include <QIcon>

// The image list index of a source object: a remote one shows as the folder
// or file it is, a local one as its path's own icon (links followed).
int SourceObjectImageIndex(const TSourceData &sd, bool remote);
// The icon a list shows for the object: its ImageIndex, looked up when not
// yet known; fallback when the program's image list gives none.
QIcon SourceObjectIcon(const TSourceData &sd, bool remote, const QIcon &fallback);
