#pragma once
#include "foundation/display/ColumnLayout.h"
#include "foundation/display/Scaling.h"

#include <QString>
#include <QStringList>

class QHeaderView;
class QTreeView;

// The column layout of a tree view's header as layout entries: widths (a
// hidden column keeps the width it shows with), display positions and
// visibility, in column-index order.
QList<VTColumn> ReadVTColumns(QHeaderView *header);
// Sets widths, visibility and display positions of the header's columns.
void ApplyVTColumns(QHeaderView *header, const QList<VTColumn> &columns);

// The column-layout line functions over a tree view. Qt widget sizes are
// device independent, so the DPI is 96 unless a caller keeps pixel sizes.
QString GetPackedVTColumns(QTreeView *tree, const QString &key, int dpi = kBaseDpi);
bool PackVTColumns(QTreeView *tree, const QString &key, QStringList &lines, int dpi = kBaseDpi);
void ParseVTColumns_apply(const QString &text, QTreeView *tree, const QString &key, int dpi = kBaseDpi);
