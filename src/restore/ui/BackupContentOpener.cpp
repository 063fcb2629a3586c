/*
 * Turns the backups list's focused row into a modal window. The inputs are prepared before the
 * form exists, then copied into its State, because Init works from them. The form lives on the
 * stack, so it ends with this call.
 */
#include "restore/ui/BackupContentOpener.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/text/Translate.h"
#include "restore/ui/BackupContentFrm.h"

#include <QLabel>

void ShowBackupContent(const TBackupsModel &list, TContentMode mode, const QString &columnSettings,
                       const QString &summaryCaption, QWidget *parent)
{
    TBackupContentInputs inputs;
    // A false result ends the call here without a message or a window.
    if (!PrepareBackupContent(list, mode, columnSettings, summaryCaption, GV.cnSQLite, inputs))
        return;
    TBackupContentForm form(GV.cnSQLite, parent);
    form.setWindowTitle(Tr(QStringLiteral("[285]Восстановление данных")));
    form.State.backups_st_in = inputs.backups_st_in;
    form.State.PlaceIx_in = inputs.PlaceIx_in;
    form.lblSummary->setText(inputs.lblSummary);
    form.State.vtBackups_ColumnSettings_in = inputs.vtBackups_ColumnSettings_in;
    // For other backups DestinationFolder_in keeps the value the form's State started with.
    if (inputs.IsSync)
        form.State.DestinationFolder_in = inputs.DestinationFolder_in;
    const QString error = form.Init();
    if (error.isEmpty())
        form.exec();
    else
        ErrorBox(error);
}
