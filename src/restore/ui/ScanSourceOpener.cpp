#include "restore/ui/ScanSourceOpener.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/text/Translate.h"
#include "restore/ScanSourceSetup.h"
#include "scan/ui/ScanFrm.h"
#include "ui/ControlHelpers.h"

#include <QLabel>
#include <QRadioButton>

void ScanSource(int taskId, int mainWidth, int mainHeight, QWidget *parent)
{
    TScanSourceSetup s;
    if (!ReadScanSourceSetup(GV.cnSQLite, taskId, s))
        return;
    TScanForm form(parent);
    form.setWindowTitle(Tr(QStringLiteral("[1188]Предпросмотр")));
    form.resize(int(0.9 * mainWidth), int(0.9 * mainHeight));
    form.lblTaskName->setText(s.TaskName);
    form.IsSync_in = s.IsSync_in;
    form.task_id_in = s.task_id_in;
    form.SourceData_in = s.SourceData_in;
    form.DeleteSourceFilesSettings_in = s.DeleteSourceFilesSettings_in;
    form.NeedFollowSymLink_in = s.NeedFollowSymLink_in;
    form.NeedCopyNTFS_in = s.NeedCopyNTFS_in;
    form.IsArchBitControl_in = s.IsArchBitControl_in;
    form.nMaxNetCopyThreads_in = s.nMaxNetCopyThreads_in;
    form.PrevSourceHash_in = s.PrevSourceHash_in;
    form.EncryptedFilesAction_in = s.EncryptedFilesAction_in;
    form.StorageSlesh_in = s.StorageSlesh_in;
    form.DestinationFolder_in = s.DestinationFolder_in;
    form.SyncRules_in = s.SyncRules_in;
    form.SyncCount_in = s.SyncCount_in;
    if (!s.FindModifiedCaption.isEmpty())
        form.rbFindModifiedFiles->setText(s.FindModifiedCaption);
    (s.FindAllFiles ? form.rbFindAllFiles : form.rbFindModifiedFiles)->setChecked(true);
    form.pnlConditions->setVisible(s.ShowConditions);
    if (s.ConditionsHeight96 > 0)
        form.pnlConditions->setFixedHeight(MyScale(s.ConditionsHeight96, &form));
    form.lblPrevBackup->setVisible(s.ShowPrevBackup);
    form.lblPrevBackup->setText(s.PrevBackupText);
    form.exec();
}
