/*
 * Runs the storage place check for a task and brings its result to the backups page. The list is
 * read again before the check, so the marks go onto current rows, and the busy panel and the
 * disabled button stay for as long as it runs. A stopped check leaves the rows unmarked and shows
 * neither result page nor box.
 */
#include "restore/BackupPlacesCheckRun.h"

#include "mainlists/BackupsList.h"
#include "foundation/diagnostics/BusyPanel.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/InputBlockingWait.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/text/Translate.h"
#include "restore/MovedBackupSearch.h"
#include "restore/StoragePlaceCheck.h"

void CheckBackupLocations(TBackupsModel &list, const TTask &task, TBackupsPage &page,
                          const std::function<void(bool)> &enableButton)
{
    if (!list.GetFirst())
        return;
    list.ClearSelection();
    list.SetFocusedNode(nullptr);
    ProcessEventsBlockingInput();
    // A stop request left over from an earlier run must not reach this one, so the flag is cleared
    // before the check starts.
    BackupCheckStopFlag() = false;
    if (task.TaskType == 0 || task.BackupType == 4)
        return;
    RequeryBackups(list, task, 0, page);
    BusyPanelOn(Tr(QStringLiteral("[80]Пожалуйста, подождите ...")));
    if (enableButton)
        enableButton(false);

    TBackupCheckOutcome outcome;
    {
        TStoragePlaceChecker checker;
        outcome = CheckTaskBackupPlaces(GV.cnSQLite, task.id, checker, [] { ProcessEventsBlockingInput(); });
    }
    TVTNode *firstMissing = outcome.stopped ? nullptr : MarkCheckedBackupRows(list, outcome);
    if (firstMissing)
        list.SetFocusedNode(firstMissing, true);

    // The panel goes and the button returns before the early exit for a stopped run and before the
    // boxes.
    BusyPanelOff();
    if (enableButton)
        enableButton(true);
    if (outcome.stopped)
        return;
    page.SetCheckPage(outcome.inaccessible > 0 ? QStringLiteral("JvCheckBackupPage1") : QStringLiteral("JvCheckBackupPage0"));
    if (!outcome.errorText.isEmpty())
        ErrorBox(outcome.errorText);
    bool warning = false;
    const QString text = BackupCheckClosingText(outcome, task.name, warning);
    if (text.isEmpty())
        return;
    if (warning)
        WarningBox(text);
    else
        InfoBox(text);
}
