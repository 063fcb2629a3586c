#pragma once
#include <QString>

class QComboBox;

// Lists the saved connections of one kind in a combo box; each item
// carries the row id as its data (the "new connection" item carries 0).
void Fill_cbConnections(QComboBox *cb, int DataType, bool withNew);
// Selects the item of the referenced row; otherwise the selection stays.
void SelectConnectionInCombo(QComboBox *cb, const QString &reference);
