#pragma once
#include <QBrush>
#include <QPalette>
#include <QString>

class QTreeWidget;

// The look the two deletion lists share.

// A result text in red when it begins with "Error:", in blue with "Warning:".
QBrush ResultTextBrush(const QString &text, const QPalette &palette);
// Shows a cell's text as its hint only when it does not fit the column:
// the text plus 6 pixels, plus firstColumnExtra more in column 0 (its
// picture and check box), wider than the column.
void InstallFittingHints(QTreeWidget *tree, int firstColumnExtra);
