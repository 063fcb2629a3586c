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
    static_cast<TScanInputs &>(form) = s;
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
