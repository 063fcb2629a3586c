/*
 * Fills a combo box with saved connections keyed by row id, and finds a connection's item again by
 * the id taken from its reference.
 */
#include "ui/ConnectionCombo.h"
#include "catalogue/stores/SavedConnections.h"

#include "foundation/stored/ConnectionLookup.h"

#include <QComboBox>

void Fill_cbConnections(QComboBox *cb, int DataType, bool withNew)
{
    cb->clear();
    for (const TConnectionItem &item : ConnectionItems(DataType, withNew))
        cb->addItem(item.text, item.id);
}

void SelectConnectionInCombo(QComboBox *cb, const QString &reference)
{
    const int index = cb->findData(int(Norm_id_st(reference)));
    if (index >= 0)
        cb->setCurrentIndex(index);
}
