/*
 * Stores the column layouts of several lists as lines of one text parameter. Saving reads the
 * whole text, lets PackVTColumns update the line of the named list, and writes everything back,
 * which keeps the other lists' lines.
 */
#include "catalogue/stores/ColumnLayoutParam.h"
#include "catalogue/stores/Params.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/text/TextLines.h"

namespace {
const QString kVTColumnsParam = QStringLiteral("widths_VT_columns");
}

QString StoredVTColumns()
{
    return GetParam(kVTColumnsParam, QString());
}

bool SaveVTColumns_IfNeeded(TSQLiteConnection *cn, const QList<VTColumn> &columns, const QString &name, int dpi)
{
    QStringList lines = SplitTextLines(StoredVTColumns());
    if (!PackVTColumns(columns, name, lines, dpi))
        return false;
    QString error;
    SetParam(cn, kVTColumnsParam, JoinTextLines(lines), true, error);
    if (!error.isEmpty()) {
        TraceLog(QStringLiteral("<<< SaveVTColumns_IfNeeded: ") + error);
        // False covers both an unchanged layout and a failed write; only the failure is traced.
        return false;
    }
    return true;
}
