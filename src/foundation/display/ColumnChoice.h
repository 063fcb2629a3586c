#pragma once
// The column chooser's rows: which columns of a list are shown and in which
// order, as functions of the columns' positions, visibility and captions.
#include "foundation/display/ColumnLayout.h"

#include <QList>
#include <QString>
#include <QStringList>

// One row: the column's caption, its index among the list's columns and
// whether it is shown.
struct TColItem {
    QString Name;
    int ix = 0;
    bool checked = true;
};

// The rows in on-screen order: for position 0, 1, 2, ... the column at that
// position, hidden ones included (unchecked); the rows stop at the first
// position no column has.
QList<TColItem> ColumnChooserRows(const QList<VTColumn> &columns, const QStringList &captions);

// Whether the focused row can move up or down.
bool CanMoveColumnUp(int focused, int count);
bool CanMoveColumnDown(int focused, int count);
// Moves the focused row one place (delta -1 or +1); nothing at the ends.
// Returns the row's new place.
int MoveColumnRow(QList<TColItem> &rows, int focused, int delta);

// The columns after OK: each row's column takes the row's place as its
// position and the row's check as its visibility.
QList<VTColumn> ApplyColumnChoice(QList<VTColumn> columns, const QList<TColItem> &rows);
