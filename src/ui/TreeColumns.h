#pragma once
#include "foundation/display/ColumnLayout.h"
#include "foundation/display/Scaling.h"

#include <QString>
#include <QStringList>

class QHeaderView;
class QTreeView;
class QWidget;

// The column layout of a tree view's header as layout entries: widths (a
// hidden column keeps the width it shows with), display positions and
// visibility, in column-index order.
QList<VTColumn> ReadVTColumns(QHeaderView *header);
// Sets widths (never below what a column's caption needs), visibility and
// display positions of the header's columns.
void ApplyVTColumns(QHeaderView *header, const QList<VTColumn> &columns);

// The column-layout line functions over a tree view. Qt widget sizes are
// device independent, so the DPI is 96 unless a caller keeps pixel sizes.
QString GetPackedVTColumns(QTreeView *tree, const QString &key, int dpi = kBaseDpi);
bool PackVTColumns(QTreeView *tree, const QString &key, QStringList &lines, int dpi = kBaseDpi);
void ParseVTColumns_apply(const QString &text, QTreeView *tree, const QString &key, int dpi = kBaseDpi);

// The default layout of a list, which it shows until a stored layout is
// applied: each column as wide as its given width (at 96 DPI, scaled to
// the form) or as its caption needs, whichever is wider; the last column
// takes what is left of the view. Call it after the captions are set.
void SetDefaultColumns(QTreeView *tree, const QList<int> &widths, const QWidget *form);
// Widens a column that is narrower than the texts of its shown cells (with
// their pictures); a wider column is left as it is.
void WidenColumnToContents(QTreeView *tree, int column);

// The default layouts of the main window's task tree, backups list (also
// the contents window's), planned runs and run log; a null list is left out.
void SetDefaultVTcolumns(QTreeView *tasks, QTreeView *backups, QTreeView *timeTable, QTreeView *runLog,
                          const QWidget *form);
