// The run conditions page of the task editor.
#include "taskeditor/RunConditionRules.h"
#include "taskeditor/ui/TaskFrm.h"
#include "taskeditor/ui/TaskOptionOpeners.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

// Enables or disables the fields without clearing them, so a path typed earlier is still there
// when the condition is ticked again. The other condition handlers below work the same way.
void TTaskForm::chkCondFileClick()
{
    const bool on = chkCondFile->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(cbCondObjectType), static_cast<QWidget *>(cbCondExists),
                       static_cast<QWidget *>(edCondPath), static_cast<QWidget *>(btnCondPath)})
        w->setEnabled(on);
}

void TTaskForm::chkCondHostClick()
{
    const bool on = chkCondHost->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(lblCondHost), static_cast<QWidget *>(edCondHost),
                       static_cast<QWidget *>(btnTestHost), static_cast<QWidget *>(lblCondPackets),
                       static_cast<QWidget *>(spCondPackets), static_cast<QWidget *>(lblCondTimeout),
                       static_cast<QWidget *>(spCondTimeout)})
        w->setEnabled(on);
}

void TTaskForm::chkCondAppClick()
{
    const bool on = chkCondApp->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(edCondApp), static_cast<QWidget *>(btnCondApp),
                       static_cast<QWidget *>(cbCondRunning)})
        w->setEnabled(on);
}

void TTaskForm::chkCondBatteryClick()
{
    spBattery->setEnabled(chkCondBattery->isChecked());
    lblBatteryPercent->setEnabled(chkCondBattery->isChecked());
}

// Which dialog opens follows from the kind box: index 1, for example, becomes stored type 2 and
// asks for a file.
void TTaskForm::btnCondPathClick()
{
    // The kind box lists the folder first, the file second (stored types 1 and 2).
    const TConditionPathDialog dialog = ConditionPathDialog(cbCondObjectType->currentIndex() + 1);
    const auto &open = dialog.Folder ? TaskOptionOpeners().SelectFolder : TaskOptionOpeners().OpenFile;
    // An opener that is not set counts as an empty choice. ConditionPathAfterChoice receives the
    // current path as well, so it decides what an empty choice leaves in the field.
    const QString chosen = open ? open(this, dialog.Title) : QString();
    // The path edit hands every change to the volume-binding frame.
    edCondPath->setText(ConditionPathAfterChoice(edCondPath->text(), chosen, dialog.Folder));
}

// The field receives what ProcessNameOfFile makes of the chosen file, not the path itself.
void TTaskForm::btnCondAppClick()
{
    const auto &open = TaskOptionOpeners().ChooseProgram;
    const QString chosen = open ? open(this) : QString();
    // With no opener set, or nothing chosen, the name already in the field is kept.
    if (!chosen.isEmpty())
        edCondApp->setText(ProcessNameOfFile(chosen));
}
