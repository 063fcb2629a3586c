#pragma once
#include "mainlists/BackupsList.h"

// The backups list of the backup contents window: the cells of the main
// window's backups list, without its commands (the keys delete nothing
// here), and without the picture of a dependent backup when the list has
// only one row.
class TContentBackupsModel : public TBackupsModel {
    Q_OBJECT
public:
    using TBackupsModel::TBackupsModel;
    bool KeyDown(int, Qt::KeyboardModifiers) override { return false; }

protected:
    int CellImage(const TVTNode *node, int column) const override;
    void Checked(TVTNode *) override {}
};
