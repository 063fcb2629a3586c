#pragma once
#include <QString>
#include <QStringList>

#include "foundation/stored/FilesList.h"

// The scan hash: one text by which a finished scan of a task's sources is
// compared with the background service's scan of the same sources. It must
// equal the service's for the same files: 32 upper-case hexadecimal digits
// of chained MD5 digests, or empty for a list without entries to hash.

// A date in a hash: the day count in the general form (15 significant
// digits, trailing zeros dropped) with the program's decimal separator.
QString HashDateText(TDateTime date);

// Local lists: every end node in list order, by its full path, date, size,
// attributes and access-list text (from aclTable, null when not collected).
QString LocalScanHash(const PMassSourceFiles &files, const QStringList *aclTable);

// Remote lists: every entry from the second on, by date, size and
// permission text only (blind to names, so a rename goes unseen).
QString RemoteScanHash(const PMassSourceFiles &files);
