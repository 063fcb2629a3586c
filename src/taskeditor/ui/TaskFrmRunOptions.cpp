// Wiring of the option pages that govern how a task runs: run conditions,
// external programs, schedule, notice, security and other settings. The
// handlers lay out the loaded values once (LayOutRunOptions); the
// page-show handlers run only once the window is shown.
#include "foundation/text/Translate.h"
#include "taskeditor/ui/TaskFrm.h"
#include "ui/ControlHelpers.h"
#include "ui/VolumeBindFram.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace {

// Runs an action when a label is clicked.
class TLabelClick : public QObject {
public:
    // The label becomes the parent of the filter and deletes it along with itself, which is why
    // callers use a bare new and keep no pointer.
    TLabelClick(QLabel *label, std::function<void()> action) : QObject(label), action_(std::move(action))
    {
        label->installEventFilter(this);
        label->setCursor(Qt::PointingHandCursor);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // An event filter sees mouse events before the widget can drop them for being disabled, so
        // the enabled state is tested here. Without it, a greyed lblScheduleSmall would still open
        // its editor.
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QWidget *>(watched)->isEnabled()) {
            action_();
            // Returning true ends the handling of the release, so the label itself does not get
            // it.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> action_;
};

} // namespace

// Meant to run once per form: a second call would create another menu and connect every handler
// twice. It only wires signals; the first pass over the controls is made by LayOutRunOptions.
void TTaskForm::BindRunOptionRules()
{
    // Run conditions.
    connect(chkCondFile, &QCheckBox::toggled, this, &TTaskForm::chkCondFileClick);
    connect(chkCondHost, &QCheckBox::toggled, this, &TTaskForm::chkCondHostClick);
    connect(chkCondApp, &QCheckBox::toggled, this, &TTaskForm::chkCondAppClick);
    connect(chkCondBattery, &QCheckBox::toggled, this, &TTaskForm::chkCondBatteryClick);
    connect(btnCondPath, &QPushButton::clicked, this, &TTaskForm::btnCondPathClick);
    connect(btnCondApp, &QPushButton::clicked, this, &TTaskForm::btnCondAppClick);

    // External programs: the run box, then every choice it governs.
    pmAppFile = new QMenu(this);
    pmAppFile->setObjectName(QStringLiteral("pmAppFile"));
    connect(pmAppFile->addAction(QLatin1Char(' ') + Tr(QStringLiteral("[106]Путь с буквой диска"))), &QAction::triggered, this,
            &TTaskForm::ItemPathWithDiskClick);
    connect(pmAppFile->addAction(QLatin1Char(' ') + Tr(QStringLiteral("[112]Путь с именем тома"))), &QAction::triggered, this,
            &TTaskForm::ItemPathWithVolumeClick);
    connect(Before.chkExecute, &QCheckBox::toggled, this, &TTaskForm::chkExecute1Click);
    connect(After.chkExecute, &QCheckBox::toggled, this, &TTaskForm::chkExecute2Click);
    // The lambdas keep pc, which points at the form's own Before or After member and so stays
    // valid as long as the form. Switching a radio button emits toggled for the one released as
    // well as the one pressed, so SetProgramControls may run twice; it rereads every choice each
    // time.
    for (TProgramControls *pc : {&Before, &After}) {
        const bool before = pc == &Before;
        for (QAbstractButton *b : {static_cast<QAbstractButton *>(pc->rbCurrentUser), static_cast<QAbstractButton *>(pc->rbOtherUser),
                                   static_cast<QAbstractButton *>(pc->rbWaitEnd), static_cast<QAbstractButton *>(pc->rbWaitMax),
                                   static_cast<QAbstractButton *>(pc->rbNoWait), static_cast<QAbstractButton *>(pc->chkPause)})
            connect(b, &QAbstractButton::toggled, this, [this, pc, before] { SetProgramControls(*pc, before); });
        // Only the Before block has this box wired, hence the fixed true.
        if (before)
            connect(pc->chkBreakIfExitCode, &QCheckBox::toggled, this, [this, pc] { SetProgramControls(*pc, true); });
        connect(pc->btnCommandLine, &QPushButton::clicked, this, [this, pc] { btnCommandLineClick(*pc); });
    }

    // Schedule.
    connect(rbSchedule, &QRadioButton::clicked, this, [this] {
        // Bound to clicked, which setChecked does not emit, so loading a task with a schedule
        // cannot open the editor by itself.
        rbScheduleClick();
        // Turning the schedule on while the main code packs to an empty string goes straight to
        // the editor; an existing schedule is just shown.
        if (PackScheduleCode(Editor.Task.RaspisCode, true).isEmpty())
            EditSchedule(false);
    });
    connect(rbNoSchedule, &QRadioButton::clicked, this, &TTaskForm::rbNoScheduleClick);
    connect(chkScheduleSmall, &QCheckBox::toggled, this, &TTaskForm::chkScheduleSmallClick);
    // The label serves as the caption of the box: toggle() emits toggled, which leads to
    // chkScheduleSmallClick just as a click on the box does.
    new TLabelClick(lblScheduleSmallTitle, [this] { chkScheduleSmall->toggle(); });
    new TLabelClick(lblSchedule, [this] { EditSchedule(false); });
    new TLabelClick(lblScheduleSmall, [this] { EditSchedule(true); });
    connect(btnEditSchedule, &QPushButton::clicked, this, [this] { EditSchedule(false); });
    connect(btnEditScheduleSmall, &QPushButton::clicked, this, [this] { EditSchedule(true); });

    // Notice.
    connect(cbEmailNotify, &QComboBox::currentIndexChanged, this, &TTaskForm::cbEmailNotifyChange);
    // The list and both boxes share one handler, which takes no argument, so Qt drops the value
    // each signal carries.
    connect(chkDetailed, &QCheckBox::toggled, this, &TTaskForm::cbEmailNotifyChange);
    connect(chkShort, &QCheckBox::toggled, this, &TTaskForm::cbEmailNotifyChange);
    connect(btnSubjectHelp, &QPushButton::clicked, this, &TTaskForm::HelpClick);

    // Security and other settings.
    connect(chkArchiveExt, &QCheckBox::clicked, this, [this] { chkArchiveExtClick(true); });
    connect(btnArchiveExtHelp, &QPushButton::clicked, this, &TTaskForm::HelpClick);
    connect(chkCopyNTFS, &QCheckBox::clicked, this, &TTaskForm::chkCopyNTFSClick);
    // activated fires only when the user picks an entry, while currentIndexChanged, used for the
    // next two lists, also fires when code changes the index.
    connect(cbArchBitControl, &QComboBox::activated, this, &TTaskForm::cbArchBitControlChange);
    connect(cbPauseCondition, &QComboBox::activated, this, &TTaskForm::cbArchBitControlChange);
    connect(cbActionAfterTask, &QComboBox::currentIndexChanged, this, &TTaskForm::cbActionAfterTaskChange);
    connect(cbGroups, &QComboBox::currentIndexChanged, this, &TTaskForm::cbGroupsChange);

    // These pages are refreshed on every switch to them, so they pick up choices made elsewhere in
    // the meantime; other pages need nothing here.
    connect(this, &TTaskForm::pageChanged, this, [this](const QString &page) {
        if (page == kPageSchedule)
            SetSchedulePage();
        else if (page == kPageSecurity)
            JvPageSecurityShow();
        else if (page == kPageOther)
            JvPageOtherShow();
    });
}

// Call this after the values are in the controls, since the handlers read them from there. The
// signals alone would not do: toggled and currentIndexChanged fire only on a change, so a loaded
// value equal to the control's initial one would leave its dependent controls untouched.
void TTaskForm::LayOutRunOptions()
{
    chkCondFileClick();
    chkCondHostClick();
    chkCondAppClick();
    chkCondBatteryClick();
    frCondVolume->SetVolumeBindControls();
    chkExecute1Click();
    chkExecute2Click();
    // This also runs rbFullClick when rbCopies is checked, so the copy type's controls are laid
    // out in the same pass.
    SetSchedulePage();
    cbEmailNotifyChange();
    // False tells the handler that this is the initial layout; the click connection passes true.
    chkArchiveExtClick(false);
    cbActionAfterTaskChange();
    cbGroupsChange();
}
