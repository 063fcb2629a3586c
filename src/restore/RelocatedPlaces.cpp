/*
 * Takes the user from inaccessible backup rows to updated places through a search window that is
 * installed from outside. The window fills in the search rows, and nothing is written unless it
 * reports OK.
 */
#include "restore/RelocatedPlaces.h"

#include "mainlists/BackupsList.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/text/Translate.h"

namespace {
TSearchBackupFormOpener &searchBackupFormOpener()
{
    static TSearchBackupFormOpener opener;
    return opener;
}
} // namespace

void SetSearchBackupFormOpener(TSearchBackupFormOpener opener) { searchBackupFormOpener() = std::move(opener); }

bool btnSpecifyLocationsClick(TBackupsModel &list, const TTask *task, TBackupsPage &page, int mainHeight, int mainWidth)
{
    if (!task || !list.GetFirst() || !searchBackupFormOpener())
        return false;
    QList<TSearchBackup> rows = InaccessibleBackupRows(list);
    const QSize size(int(0.9 * mainWidth), int(0.8 * mainHeight));
    if (!searchBackupFormOpener()(rows, Tr(QStringLiteral("[764]Расположение резервных копий")), size))
        return false;
    UpdateFoundPlaces(GV.cnSQLite, task->id, rows, &list);
    // Runs after UpdateFoundPlaces, which sets IsAccessible on re-pointed rows; a single row still
    // inaccessible leaves the check page as it is.
    for (TVTNode *node = list.GetFirst(); node; node = list.GetNext(node))
        if (!TBackupsModel::BackupNode(node)->backup.IsAccessible)
            return true;
    page.SetCheckPage(QStringLiteral("JvCheckBackupPage0"));
    return true;
}
