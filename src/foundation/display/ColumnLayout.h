#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The column-layout text with which the widths, order and visibility of a
// list's columns are kept between runs (parameter "widths_VT_columns"). One
// line per list: its key, ":", then one entry per column in column-index
// order joined by "#"; an entry is "width=<w>;pos=<p>;vis=<0|1>" with the
// width converted to 96 DPI.

struct VTColumn {
    int width = 0;     // pixels at the list's DPI
    int position = 0;  // display order, from 0
    bool visible = true;
};

// The layout line of the columns under the key.
QString GetPackedVTColumns(const QList<VTColumn> &columns, const QString &key, int dpi);

// Puts the line of the columns into the lines: the first line that begins
// with key + ":" is replaced when it differs; without one the line is
// appended. Returns whether the lines changed.
bool PackVTColumns(const QList<VTColumn> &columns, const QString &key, QStringList &lines, int dpi);

// Applies the stored line of the key to the columns: nothing when the text
// has no line of the key or that line has more entries than there are
// columns; an entry whose width or position is not an integer is skipped.
// Widths are scaled from 96 DPI to the given DPI; a missing "vis" counts as
// visible. Returns whether a line was applied.
bool ParseVTColumns_apply(const QString &text, QList<VTColumn> &columns, const QString &key, int dpi);
