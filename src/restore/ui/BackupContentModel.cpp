/*
 * Filters the inherited image choice: the dependent picture becomes -1 while TopCount is 0 or 1.
 */
#include "restore/ui/BackupContentModel.h"


int TContentBackupsModel::CellImage(const TVTNode *node, int column) const
{
    const int image = TBackupsModel::CellImage(node, column);
    return image == kImgBackupDependent && TopCount() <= 1 ? -1 : image;
}
