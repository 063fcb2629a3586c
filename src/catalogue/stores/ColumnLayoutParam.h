#pragma once
#include <QList>
#include <QString>

#include "foundation/display/ColumnLayout.h"

class TSQLiteConnection;

// Keeps a list's column layout in the parameter "widths_VT_columns": the
// list's line is replaced or appended, and the parameter stored at once
// only when that line changed. Returns whether it was stored.
bool SaveVTColumns_IfNeeded(TSQLiteConnection *cn, const QList<VTColumn> &columns, const QString &name, int dpi);
// The stored layout text (empty when none).
QString StoredVTColumns();
