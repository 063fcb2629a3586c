/*
 * Opens the preview window of one task. The setup is read first, with LookAtPlaceAside handed in
 * as the way to check a place, so a slow check runs on a worker behind a busy panel and the window
 * is built from a complete setup.
 */
#include "restore/ui/ScanSourceOpener.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/text/Translate.h"
#include "restore/ScanSourceSetup.h"
#include "scan/NETUtils.h"
#include "scan/ui/ScanFrm.h"
#include "ui/BusyAside.h"
#include "ui/ControlHelpers.h"

#include <QLabel>
#include <QRadioButton>
#include <memory>

TPlaceLook LookAtPlaceAside(const TStoragePath &place, bool isArchive)
{
    // made here: a saved connection is read from the catalogue on this thread
    std::shared_ptr<TObjectExistsCheck> check = PlaceCheck(place, isArchive);
    // The worker's function holds its own shared copies of the check and the result, so both
    // outlive this call if the wait is given up.
    auto seen = std::make_shared<TPlaceLook>();
    const bool ended = RunAsideWithBusyPanel(
        QStringLiteral("LookAtPlaceAside"), QStringLiteral("  ") + Tr(QStringLiteral("[80]Пожалуйста, подождите ...")),
        [check, seen](const std::atomic<bool> &cancel) { seen->Found = check->Run(seen->IsEmpty, seen->Error, &cancel); });
    // *seen is not read here, since the worker may still be writing to it.
    if (!ended)
        return TPlaceLook{2, false, Tr(QStringLiteral("[284]Операция была отменена"))};
    return *seen;
}

void ScanSource(int taskId, int mainWidth, int mainHeight, QWidget *parent)
{
    TScanSourceSetup s;
    if (!ReadScanSourceSetup(GV.cnSQLite, taskId, s, LookAtPlaceAside))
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
    // The height is given for 96 dpi and scaled to the window's screen; 0 or less keeps the
    // panel's own height.
    if (s.ConditionsHeight96 > 0)
        form.pnlConditions->setFixedHeight(MyScale(s.ConditionsHeight96, &form));
    form.lblPrevBackup->setVisible(s.ShowPrevBackup);
    form.lblPrevBackup->setText(s.PrevBackupText);
    form.exec();
}
