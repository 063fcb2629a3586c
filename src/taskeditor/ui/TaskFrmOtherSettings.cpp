// The security page and the page of other settings of the task editor.
#include "foundation/diagnostics/MessageBoxes.h"
#include "taskeditor/OtherSettingsRules.h"
#include "taskeditor/ui/TaskFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace {

// Neither button ticked counts as a plain copy.
int chosenArchiveKind(const QRadioButton *zip, const QRadioButton *sevenZip)
{
    return sevenZip->isChecked() ? ak7z : zip->isChecked() ? akZip : akPlainCopy;
}

} // namespace

// The archive kind may have changed on another page since the last visit, so the box is ticked and
// enabled anew. The final call passes false, so showing the page does not pull the focus into the
// extension field.
void TTaskForm::JvPageSecurityShow()
{
    const TArchiveExtStates s = ArchiveExtStates(chosenArchiveKind(rbZip, rb7z), chkArchiveExt->isChecked());
    chkArchiveExt->setChecked(s.Ticked);
    chkArchiveExt->setEnabled(s.BoxEnabled);
    btnArchiveExtHelp->setEnabled(s.BoxEnabled);
    chkArchiveExtClick(false);
}

// The field is open when its box is both ticked and enabled; a tick on a disabled box is not
// enough.
void TTaskForm::chkArchiveExtClick(bool byUser)
{
    edArchiveExt->setEnabled(chkArchiveExt->isChecked() && chkArchiveExt->isEnabled());
    if (byUser && edArchiveExt->isEnabled())
        edArchiveExt->setFocus();
}

void TTaskForm::JvPageOtherShow()
{
    // Without a chosen source the rules have nothing to go by, so the controls stay as they are.
    if (Editor.SourceData_Type == 0)
        return;
    TOtherSettingsInput in;
    in.BackupType = ChosenBackupType();
    in.IsNew = Editor.IsNew;
    in.SourceKind = Editor.SourceData_Type;
    // A synchronisation has at most one destination, held in Editor.UpdatePath; a backup passes on
    // the kinds of all its list entries.
    if (in.BackupType == bkSync) {
        in.SyncFolderChosen = !Editor.UpdatePath.FullPath.isEmpty();
        if (in.SyncFolderChosen)
            in.DestinationKinds << Editor.UpdatePath.TypePath;
    } else {
        for (const TStoragePath &place : Destinations.Places())
            in.DestinationKinds << place.TypePath;
    }
    const TOtherSettingsStates s = OtherSettingsStates(in);
    // The tick is removed before the box is disabled, because StateFromControls saves the tick of
    // these two boxes without asking whether they are enabled.
    for (QCheckBox *box : {chkReplaceBackup, chkCheckPrevBackup}) {
        if (!s.ReplaceAndCheckPrevEnabled)
            box->setChecked(false);
        box->setEnabled(s.ReplaceAndCheckPrevEnabled);
    }
    if (s.UntickCheckFreeSpace)
        chkCheckFreeSpace->setChecked(false);
    lblLocalThreads->setEnabled(s.LocalThreads);
    spLocalThreads->setEnabled(s.LocalThreads);
    lblFTPThreads->setEnabled(s.RemoteThreads);
    spFTPThreads->setEnabled(s.RemoteThreads);
    chkCopyNTFS->setEnabled(s.CopyNTFSEnabled);
}

// The setting as loaded goes into the rule beside the current type, so the notice can depend on
// whether the option was already on. An empty text means nothing to tell.
void TTaskForm::chkCopyNTFSClick()
{
    if (!chkCopyNTFS->isChecked())
        return;
    const QString notice = NtfsFullCopyNotice(ChosenBackupType(), Editor.Loaded.NeedCopyNTFS);
    if (!notice.isEmpty())
        InfoBox(notice, chkCopyNTFS->text());
}

void TTaskForm::cbArchBitControlChange()
{
    const QString refusal =
        ArchiveAttributeRefusal(cbArchBitControl->currentIndex(), Editor.SourceData_Type, cbArchBitControl->currentText());
    if (refusal.isEmpty())
        return;
    WarningBox(refusal);
    // A refused choice falls back to entry 0, detection by modification date.
    cbArchBitControl->setCurrentIndex(0);
}

void TTaskForm::cbActionAfterTaskChange() { lblActionAfterTaskWarning->setVisible(cbActionAfterTask->currentIndex() > 0); }

void TTaskForm::cbGroupsChange() { chkStopGroupIfError->setEnabled(cbGroups->currentIndex() > 0); }
