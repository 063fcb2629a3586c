// The page checks in the window: the controls go into the editor's state,
// the check runs on it, what it tidied comes back into the controls, and a
// failure shows its page, message, focus and follow-up.
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/stored/QuotaText.h"
#include "taskeditor/PageChecks.h"
#include "taskeditor/ui/TaskFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// Collects what the task record cannot express. StateFromControls drops an empty password or
// account name together with its tick, so "encryption on, password missing" looks like "no
// encryption" there; the check needs the ticks themselves to report the gap.
TPageCheckSwitches pageCheckSwitches(const TTaskForm &f)
{
    TPageCheckSwitches sw;
    // True for anything but a backup without a kind: the three kind buttons count while rbCopies
    // is ticked.
    sw.CopyKindChosen = !f.rbCopies->isChecked() || f.rbFull->isChecked() || f.rbDiff->isChecked() || f.rbInc->isChecked();
    sw.ZipEncrypt = f.chkZipEncrypt->isChecked();
    sw.SevenZipEncrypt = f.chk7zEncrypt->isChecked();
    sw.RunAsOther1 = f.Before.rbOtherUser->isChecked();
    sw.RunAsOther2 = f.After.rbOtherUser->isChecked();
    sw.ArchiveExtOn = f.chkArchiveExt->isChecked();
    sw.ScheduleButtonCaption = f.btnEditSchedule->text().remove(QLatin1Char('&'));
    sw.SenderCaption = f.grpSender->title().remove(QLatin1Char('&'));
    return sw;
}

// Puts what the check trimmed or switched off back into the controls.
void pageCheckWriteBacks(TTaskForm &f, const TPageCheckSwitches &sw)
{
    const TTaskRecord &t = f.Editor.Task;
    f.edSubject->setText(t.Subject);
    // Written back just for a ticked report. For an unticked one the record holds an empty string,
    // and writing that would wipe the addresses the user typed.
    if (t.isDetailedReport)
        f.edDetailedRecipients->setText(t.DetailedRecipients);
    if (t.isShortReport)
        f.edShortRecipients->setText(t.ShortRecipients);
    if (t.IsSync())
        f.cbSyncReplaceTemplate->setEditText(t.SyncRules.R_template);
    else if (!t.QuotaFullBackups.isEmpty() && !ParseQuotaFullBackups(t.QuotaFullBackups).DeleteOldBackups)
        f.chkDeleteOld->setChecked(false);
    // The same holds for the extension: unticked, it is empty in the record. The check gets the
    // switches by non-const reference and may turn ArchiveExtOn off, which unticks the box here.
    if (f.chkArchiveExt->isChecked()) {
        f.edArchiveExt->setText(t.ArchiveExt);
        f.chkArchiveExt->setChecked(sw.ArchiveExtOn);
        f.chkArchiveExtClick(false);
    }
}

// Null means that the focus stays where it is. The switch has no default branch, so a compiler can
// warn when a new focus value is not handled.
QWidget *pageCheckFocus(const TTaskForm &f, TCheckFocus focus)
{
    switch (focus) {
    case TCheckFocus::None: return nullptr;
    case TCheckFocus::Name: return f.Editor.IsGroup() ? f.edGroupName : f.edName;
    case TCheckFocus::SourceList: return f.vtSourceData;
    case TCheckFocus::ZipPassword: return f.edZipPassword;
    case TCheckFocus::SevenZipPassword: return f.ed7zPassword;
    case TCheckFocus::DoNotCompress: return f.edDoNotCompress;
    case TCheckFocus::UpdatePath: return f.edUpdatePath;
    case TCheckFocus::SyncTemplate: return f.cbSyncReplaceTemplate;
    case TCheckFocus::StorageList: return f.vtStorages;
    case TCheckFocus::TemplateNaming: return f.edTemplateNaming;
    case TCheckFocus::QuotaCount: return f.spQuotaCount;
    case TCheckFocus::QuotaPeriod: return f.spQuotaPeriod;
    case TCheckFocus::QuotaSize: return f.spQuotaSize;
    case TCheckFocus::CondPath: return f.edCondPath;
    case TCheckFocus::CondHost: return f.edCondHost;
    case TCheckFocus::CondApp: return f.edCondApp;
    case TCheckFocus::CommandLine1: return f.Before.edCommandLine;
    case TCheckFocus::User1: return f.Before.edUser;
    case TCheckFocus::Password1: return f.Before.edPassword;
    case TCheckFocus::CommandLine2: return f.After.edCommandLine;
    case TCheckFocus::User2: return f.After.edUser;
    case TCheckFocus::Password2: return f.After.edPassword;
    case TCheckFocus::Subject: return f.edSubject;
    case TCheckFocus::SmtpList: return f.cbSMTP;
    case TCheckFocus::DetailedRecipients: return f.edDetailedRecipients;
    case TCheckFocus::ShortRecipients: return f.edShortRecipients;
    case TCheckFocus::ArchiveExt: return f.edArchiveExt;
    }
    return nullptr;
}

} // namespace

// Returns true when the page passes. On a failure the order matters: page and tab come up first,
// then the message, then the focus, and last the follow-up that may open a dialog or menu.
bool TTaskForm::CheckPage(const QString &page, int tag)
{
    // Tag 0, which newPage gives a page at the start, means nothing to check.
    if (tag == 0)
        return true;
    StateFromControls();
    TPageCheckSwitches sw = pageCheckSwitches(*this);
    const TPageCheckResult r = CheckTaskPage(Editor, sw, GV.cnSQLite, page, tag);
    // Done for a pass as well as a failure, so the controls show what the check tidied and the
    // next StateFromControls does not bring the old text back.
    pageCheckWriteBacks(*this, sw);
    if (r.Passed)
        return true;
    // The failing page is named by the result and may differ from the page that was asked about.
    if (ActivePage() != r.Page)
        GoToPage(r.Page);
    if (r.MailTab)
        pcNotification->setCurrentWidget(tsEmail);
    if (!r.Message.isEmpty())
        WarningBox(r.Message, r.Caption);
    if (QWidget *w = pageCheckFocus(*this, r.Focus))
        w->setFocus();
    if (r.FollowUp == TCheckFollowUp::ChooseUpdatePath)
        btnSelectUpdatePathClick();
    else if (r.FollowUp == TCheckFollowUp::StorageKindsMenu)
        AddStorageClick();
    return false;
}
