/*
 * Turns a list's columns into chooser rows, lets a row swap places with its neighbour, and writes
 * the row order and checks back as positions and visibility. The column index in ix travels with
 * its row, so it still names the right column after any number of moves.
 */
#include "foundation/display/ColumnChoice.h"

QList<TColItem> ColumnChooserRows(const QList<VTColumn> &columns, const QStringList &captions)
{
    QList<TColItem> rows;
    // Positions 0, 2 give one row, as nothing is at 1. With 0, 0, 1 the lower index wins and the
    // second column gets no row.
    for (int position = 0;; ++position) {
        int found = -1;
        for (int i = 0; i < columns.size() && found < 0; ++i)
            if (columns.at(i).position == position)
                found = i;
        if (found < 0)
            return rows;
        rows.append({captions.value(found), found, columns.at(found).visible});
    }
}

bool CanMoveColumnUp(int focused, int count) { return focused > 0 && focused < count; }

bool CanMoveColumnDown(int focused, int count) { return focused >= 0 && focused < count - 1; }

int MoveColumnRow(QList<TColItem> &rows, int focused, int delta)
{
    const bool possible = delta < 0 ? CanMoveColumnUp(focused, int(rows.size()))
                                    : CanMoveColumnDown(focused, int(rows.size()));
    if (!possible)
        return focused;
    rows.swapItemsAt(focused, focused + delta);
    return focused + delta;
}

QList<VTColumn> ApplyColumnChoice(QList<VTColumn> columns, const QList<TColItem> &rows)
{
    // A column that no row names keeps its position and visibility.
    for (int place = 0; place < rows.size(); ++place) {
        const int ix = rows.at(place).ix;
        if (ix < 0 || ix >= columns.size())
            continue;
        columns[ix].position = place;
        columns[ix].visible = rows.at(place).checked;
    }
    return columns;
}
