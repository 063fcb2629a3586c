// The schedule page of the task editor.
#include "foundation/display/ScheduleDisplay.h"
#include "taskeditor/SchedulePageRules.h"
#include "taskeditor/ui/TaskFrm.h"
#include "taskeditor/ui/TaskOptionOpeners.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

// Shows the main and the small schedule of a task and lets the user edit them. The codes live in
// Editor.Task; SetSchedulePage packs them with the chosen backup type and the quota, and
// SchedulePageLayout returns the texts and visibility to apply. The radio, tick and edit handlers
// all end up in SetSchedulePage, so the page is always rebuilt from the current state.
quint8 TTaskForm::ChosenBackupType() const
{
    if (rbSync->isChecked())
        return bkSync;
    if (!rbCopies->isChecked())
        return 0;
    // With copies chosen and neither rbDiff nor rbInc checked, the type falls back to bkFull.
    return rbDiff->isChecked() ? bkDifferential : rbInc->isChecked() ? bkIncremental : bkFull;
}

void TTaskForm::rbScheduleClick()
{
    pnlSchedule->show();
    SetSchedulePage();
}

void TTaskForm::rbNoScheduleClick()
{
    SetSchedulePage();
    pnlSchedule->hide();
}

void TTaskForm::SetSchedulePage()
{
    TSchedulePageInput in;
    in.BackupType = ChosenBackupType();
    in.ScheduleOn = rbSchedule->isChecked();
    in.SmallTicked = chkScheduleSmall->isChecked();
    // The flag tells PackScheduleCode which schedule it gets: true for the main one, false for the
    // small one.
    in.MainCode = PackScheduleCode(Editor.Task.RaspisCode, true);
    in.SmallCode = PackScheduleCode(Editor.Task.RaspisCodeSmall, false);
    in.QuotaSmall = spQuotaSmall->value();
    const TSchedulePageLayout layout = SchedulePageLayout(in);
    for (QWidget *w : {static_cast<QWidget *>(chkScheduleSmall), static_cast<QWidget *>(lblScheduleSmallTitle),
                       static_cast<QWidget *>(lblScheduleSmall), static_cast<QWidget *>(btnEditScheduleSmall)})
        w->setVisible(layout.SmallOffered);
    lblScheduleSmall->setEnabled(layout.SmallEnabled);
    btnEditScheduleSmall->setEnabled(layout.SmallEnabled);
    lblScheduleSmallTitle->setText(layout.SmallTitle);
    lblScheduleTitle->setText(layout.MainTitle);
    lblSchedule->setText(layout.MainText);
    lblScheduleSmall->setText(layout.SmallText);
    pnlSchedule->setVisible(rbSchedule->isChecked());
    // The copy type's controls follow the second schedule (it hides the count of small copies).
    if (rbCopies->isChecked())
        rbFullClick();
}

void TTaskForm::chkScheduleSmallClick() { SetSchedulePage(); }

void TTaskForm::EditSchedule(bool small)
{
    // A reference, so the assignment further down writes straight into the edited task.
    TScheduleCode &code = small ? Editor.Task.RaspisCodeSmall : Editor.Task.RaspisCode;
    // Packed before the code is overwritten, to have something to compare the answer with.
    const QString before = PackScheduleCode(code, !small);
    const TScheduleEditCall call =
        ScheduleEditCall(Editor.IsGroup() ? 0 : 1, small, PackScheduleCode(Editor.Task.RaspisCode, true),
                         PackScheduleCode(Editor.Task.RaspisCodeSmall, false),
                         (small ? lblScheduleSmallTitle : lblScheduleTitle)->text());
    const auto &open = TaskOptionOpeners().EditSchedule;
    // A missing opener counts as a cancelled dialog: both give nullopt, and the task stays as it
    // was.
    const std::optional<QString> out = open ? open(this, call) : std::nullopt;
    if (!out)
        return;
    code = ParseScheduleCode(*out);
    // The flag is only ever raised here. Confirming an unchanged schedule leaves it alone, so an
    // earlier change is not forgotten.
    if (*out != before)
        Editor.ScheduleChanged = true;
    SetSchedulePage();
}
