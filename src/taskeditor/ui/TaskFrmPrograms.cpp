// The external programs page of the task editor.
#include "foundation/diagnostics/MessageBoxes.h"
#include "taskeditor/ExternalProgramRules.h"
#include "taskeditor/ui/TaskFrm.h"
#include "taskeditor/ui/TaskOptionOpeners.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

// Keeps each external program block in step with its own choices and fills its command line from a
// file picker. SetProgramControls reads the boxes into TProgramChoices, lets ProgramControlStates
// decide, then applies the answer to the widgets. The picker runs in stages: btnCommandLineClick
// stores the block in AppFileGroup and pops up the menu, and the chosen item calls SelectAppFile
// and writes the result into that block.
void TTaskForm::SetProgramControls(TProgramControls &pc, bool before)
{
    TProgramChoices c;
    c.Before = before;
    c.Execute = pc.chkExecute->isChecked();
    c.OtherUser = pc.rbOtherUser->isChecked();
    // The radio buttons are tested in order, and with none of them checked the wait choice is
    // pwNone.
    c.Wait = pc.rbWaitEnd->isChecked() ? pwWaitEnd : pc.rbWaitMax->isChecked() ? pwWaitMax : pc.rbNoWait->isChecked() ? pwNoWait : pwNone;
    c.Pause = pc.chkPause->isChecked();
    // The pointer is tested first because a block may come without this box; the choice then
    // counts as unticked.
    c.BreakIfExitCode = pc.chkBreakIfExitCode && pc.chkBreakIfExitCode->isChecked();
    const TProgramControlStates s = ProgramControlStates(c);
    for (QWidget *w : {static_cast<QWidget *>(pc.lblCommandLine), static_cast<QWidget *>(pc.edCommandLine),
                       static_cast<QWidget *>(pc.btnCommandLine), static_cast<QWidget *>(pc.lblRunAs),
                       static_cast<QWidget *>(pc.rbCurrentUser), static_cast<QWidget *>(pc.rbOtherUser),
                       static_cast<QWidget *>(pc.rbWaitEnd), static_cast<QWidget *>(pc.rbWaitMax),
                       static_cast<QWidget *>(pc.rbNoWait), static_cast<QWidget *>(pc.chkPause)})
        w->setEnabled(s.Group);
    for (QWidget *w : {static_cast<QWidget *>(pc.lblUser), static_cast<QWidget *>(pc.edUser),
                       static_cast<QWidget *>(pc.lblPassword), static_cast<QWidget *>(pc.edPassword)})
        w->setEnabled(s.Account);
    pc.spWaitMax->setVisible(s.WaitSecondsShown);
    pc.lblWaitSeconds->setVisible(s.WaitSecondsShown);
    pc.spPause->setEnabled(s.PauseSeconds);
    pc.lblPauseSeconds->setEnabled(s.PauseSeconds);
    // Only the block that runs before the task has its break options touched, so the other one
    // never dereferences these pointers here.
    if (before) {
        pc.chkBreakIfNoExecute->setEnabled(s.Group);
        pc.chkBreakIfExitCode->setEnabled(s.ExitCodeOption);
        pc.cbExitOperator->setEnabled(s.ExitCodeValues);
        pc.spExitCode->setEnabled(s.ExitCodeValues);
    }
    // findText gives -1 for a text that is not in the list, which leaves the combo box with no
    // selection.
    pc.cbWindowState->setCurrentIndex(pc.cbWindowState->findText(s.WindowState));
    pc.cbWindowState->setEnabled(s.WindowStateEnabled);
}

void TTaskForm::chkExecute1Click() { SetProgramControls(Before, true); }

void TTaskForm::chkExecute2Click() { SetProgramControls(After, false); }

void TTaskForm::btnCommandLineClick(TProgramControls &pc)
{
    // Both blocks share one menu and popup returns at once, so the block has to be stored before
    // the menu opens for the item handlers to find it.
    AppFileGroup = &pc;
    pmAppFile->popup(pc.btnCommandLine->mapToGlobal(QPoint(0, pc.btnCommandLine->height())));
}

QString TTaskForm::SelectAppFile(bool ToVolume)
{
    const auto &open = TaskOptionOpeners().SelectAppFile;
    // With no opener installed the result is the same as an empty choice: no file, no warning, an
    // empty command line.
    const QString file = open ? open(this) : QString();
    if (file.isEmpty())
        return {};
    const TAppFileCommand command = AppFileCommandLine(file, ToVolume);
    // A warning is only shown; the command line is still returned and used.
    if (!command.Warning.isEmpty())
        WarningBox(command.Warning);
    return command.CommandLine;
}

void TTaskForm::ItemPathWithDiskClick()
{
    const QString line = SelectAppFile(false);
    // An empty line means nothing was picked, so the text already in the edit stays.
    if (AppFileGroup && !line.isEmpty())
        AppFileGroup->edCommandLine->setText(line);
}

void TTaskForm::ItemPathWithVolumeClick()
{
    const QString line = SelectAppFile(true);
    if (AppFileGroup && !line.isEmpty())
        AppFileGroup->edCommandLine->setText(line);
}
