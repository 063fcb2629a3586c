// The notice page of the task editor.
#include "taskeditor/NoticeRules.h"
#include "taskeditor/ui/TaskFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The rules live in NoticeControlStates; this method spreads its answer over the controls. It has
// to run again whenever the notice choice or either report box changes, because all three are its
// input.
void TTaskForm::cbEmailNotifyChange()
{
    const TNoticeControlStates s =
        NoticeControlStates(cbEmailNotify->currentIndex(), chkDetailed->isChecked(), chkShort->isChecked());
    // The casts give the list one common pointer type, which its deduction needs.
    for (QWidget *w : {static_cast<QWidget *>(lblSubject), static_cast<QWidget *>(edSubject),
                       static_cast<QWidget *>(btnSubjectHelp)})
        w->setEnabled(s.Subject);
    grpSender->setEnabled(s.Sender);
    cbSMTP->setEnabled(s.Sender);
    setNoticeControls();
    chkDetailed->setEnabled(s.Reports);
    chkShort->setEnabled(s.Reports);
    edDetailedRecipients->setEnabled(s.DetailedRecipients);
    edShortRecipients->setEnabled(s.ShortRecipients);
    btnTestMail->setEnabled(s.TestButton);
}
