// The options of the destination page: old-copy quotas, the low-disk-space
// warning with the free-space check, and the synchronisation rules.
#include "foundation/text/DateTime.h"
#include "foundation/text/Translate.h"
#include "taskeditor/StorageOptionRules.h"
#include "taskeditor/ui/OptionPageHelpers.h"
#include "taskeditor/ui/TaskFrm.h"
#include "ui/ControlHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>

namespace {

// Unscaled width; bindStorageOptions passes it through MyScale before it indents the quota rows.
constexpr int kQuotaIndent = 20;
constexpr int kSyncReplaceSpacing = 2;

} // namespace

// Regroups the option controls of the destination page into panels that can be shown, hidden or
// sized as a unit, then connects their signals. In each of the three parts the position of the
// first control taken out of its row is kept in `at`, and the finished panel goes back in there,
// so the order of the page stays the same.
void TTaskForm::bindStorageOptions()
{
    using namespace pagelayout;
    QWidget *p = Page(kPageStorages);
    QBoxLayout *box = PageBox(p);
    auto *syncBox = static_cast<QBoxLayout *>(pnlStoragesSync->layout());
    auto *backupBox = static_cast<QBoxLayout *>(pnlStoragesBackup->layout());

    // Synchronisation: the rule for a modified file in a panel whose height follows the rule, then the one for a deleted file.
    int at = TakeRowOf(syncBox, cbSyncReplace);
    // The position returned here is dropped, because both rules end up in one panel that goes in
    // at the place of the first.
    TakeRowOf(syncBox, cbSyncDelete);
    pnlSyncRules = Panel(p, "pnlSyncRules");
    // A bare frame with its own layout, so that the margins can be zero and the rows close
    // together; cbSyncReplaceChange later gives it a fixed height.
    pnlSyncReplace = Named(new QFrame(pnlSyncRules), "pnlSyncReplace");
    auto *rl = new QVBoxLayout(pnlSyncReplace);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(kSyncReplaceSpacing);
    rl->addLayout(Row({new QLabel(Tr(QStringLiteral("[751]Был изменен")), pnlSyncReplace), cbSyncReplace}));
    pnlSyncReplaceTemplate = Panel(pnlSyncReplace, "pnlSyncReplaceTemplate");
    static_cast<QBoxLayout *>(pnlSyncReplaceTemplate->layout())
        ->addLayout(Row({new QLabel(Tr(QStringLiteral("[739]по шаблону")), pnlSyncReplaceTemplate), cbSyncReplaceTemplate}));
    rl->addWidget(pnlSyncReplaceTemplate);
    lblSyncReplaceResult = Named(new QLabel(pnlSyncReplace), "lblSyncReplaceResult");
    rl->addWidget(lblSyncReplaceResult);
    // Takes up what is left of the fixed height, so that the rows stay at the top of the panel.
    rl->addStretch(1);
    auto *sl = static_cast<QBoxLayout *>(pnlSyncRules->layout());
    sl->addWidget(pnlSyncReplace);
    sl->addLayout(Row({new QLabel(Tr(QStringLiteral("[9740]Был удален")), pnlSyncRules), cbSyncDelete, spSyncCountMax}));
    syncBox->insertWidget(at, pnlSyncRules);

    // Old full copies: the timing and the three limits show while they are deleted automatically.
    at = TakeRowOf(backupBox, chkDeleteOld);
    TakeRowOf(backupBox, chkQuotaCount);
    pnlQuotas = Panel(p, "pnlQuotas");
    // A panel of its own inside pnlQuotas: chkDeleteOldClick hides this group while the box
    // chkDeleteOld above it stays in view.
    grpQuota = Panel(pnlQuotas, "grpQuota");
    lblQuotaAlg = Named(new QLabel(Tr(QStringLiteral("[846]Когда удалять старые копии")), grpQuota), "lblQuotaAlg");
    lblQuotaCountUnit = Named(new QLabel(Tr(QStringLiteral("[817]копий")), grpQuota), "lblQuotaCountUnit");
    lblQuotaPeriodUnit = Named(new QLabel(Tr(QStringLiteral("[332]дней")), grpQuota), "lblQuotaPeriodUnit");
    lblQuotaSizeUnit = Named(new QLabel(Tr(QStringLiteral("[811]ГБ")), grpQuota), "lblQuotaSizeUnit");
    const int indent = MyScale(kQuotaIndent, this);
    auto *ql = static_cast<QBoxLayout *>(grpQuota->layout());
    ql->addLayout(Row({lblQuotaAlg, cbQuotaAlg}, indent));
    ql->addLayout(Row({chkQuotaCount, spQuotaCount, lblQuotaCountUnit}, indent));
    ql->addLayout(Row({chkQuotaPeriod, spQuotaPeriod, lblQuotaPeriodUnit}, indent));
    ql->addLayout(Row({chkQuotaSize, spQuotaSize, lblQuotaSizeUnit}, indent));
    static_cast<QBoxLayout *>(pnlQuotas->layout())->addWidget(chkDeleteOld);
    static_cast<QBoxLayout *>(pnlQuotas->layout())->addWidget(grpQuota);
    backupBox->insertWidget(at, pnlQuotas);

    // Options of both kinds of task: the suffix of small copies and the disk-space warning.
    at = TakeRowOf(box, chkDiskSpaceWarning);
    pnlStorageOptions = Panel(p, "pnlStorageOptions");
    lblDiskSpaceUnit = Named(new QLabel(Tr(QStringLiteral("[392]Mб")), pnlStorageOptions), "lblDiskSpaceUnit");
    auto *ol = static_cast<QBoxLayout *>(pnlStorageOptions->layout());
    ol->addLayout(Row({lblAppendToTemplateNaming, cbAppendToTemplateNaming}));
    ol->addLayout(Row({chkDiskSpaceWarning, spDiskSpaceWarning, lblDiskSpaceUnit}));
    box->insertWidget(at, pnlStorageOptions);

    // Wraps a handler so that it runs only once optionsLaidOut_ is set. Signals sent while stored
    // values are being put into the controls are dropped and can't change other options. The inner
    // lambda takes no arguments, so the handler has to be a member function without parameters.
    const auto afterLoad = [this](auto handler) {
        return [this, handler] {
            if (optionsLaidOut_)
                (this->*handler)();
        };
    };
    connect(chkDeleteOld, &QCheckBox::toggled, this, afterLoad(&TTaskForm::chkDeleteOldClick));
    // The three limits share one handler, which works out the state of all three rows again.
    for (QCheckBox *c : {chkQuotaCount, chkQuotaPeriod, chkQuotaSize})
        connect(c, &QCheckBox::toggled, this, afterLoad(&TTaskForm::chkQuotaClick));
    connect(cbQuotaAlg, &QComboBox::currentIndexChanged, this, afterLoad(&TTaskForm::Print_BackupNameResult));
    // F1 in the timing box reaches the window, whose help for this page is the naming and quotas' page.
    connect(chkDiskSpaceWarning, &QCheckBox::toggled, this, afterLoad(&TTaskForm::chkDiskSpaceWarningClick));
    connect(chkCheckFreeSpace, &QCheckBox::toggled, this, afterLoad(&TTaskForm::chkCheckFreeSpaceClick));
    connect(cbSyncReplace, &QComboBox::currentIndexChanged, this, afterLoad(&TTaskForm::cbSyncReplaceChange));
    // Written out because afterLoad can't pass an argument. A new template changes only the
    // example text; the height and visibility follow the rule in cbSyncReplace, so
    // cbSyncReplaceChange isn't needed here.
    connect(cbSyncReplaceTemplate, &QComboBox::currentIndexChanged, this, [this] {
        if (optionsLaidOut_)
            Print_SyncReplaceResult(SyncReplaceView(cbSyncReplace->currentIndex()).isVersion);
    });
}

// The destination page shows the sub-page of the chosen mode; the options of both stay below it.
void TTaskForm::showStoragePanels()
{
    const bool sync = IsSyncChosen();
    pnlStoragesSync->setVisible(sync);
    pnlStoragesBackup->setVisible(!sync);
}

void TTaskForm::chkDeleteOldClick()
{
    // Only groupVisible is read from this result, so the three limits are passed as false;
    // chkQuotaClick then asks again with their real state.
    grpQuota->setVisible(QuotaView(chkDeleteOld->isChecked(), false, false, false).groupVisible);
    chkQuotaClick();
}

void TTaskForm::chkQuotaClick()
{
    // A limit counts only when its box is both ticked and enabled: a ticked box that is disabled
    // is passed as false.
    const TQuotaView v = QuotaView(chkDeleteOld->isChecked(), chkQuotaCount->isChecked() && chkQuotaCount->isEnabled(),
                                   chkQuotaPeriod->isChecked() && chkQuotaPeriod->isEnabled(),
                                   chkQuotaSize->isChecked() && chkQuotaSize->isEnabled());
    spQuotaCount->setEnabled(v.countEnabled);
    lblQuotaCountUnit->setEnabled(v.countEnabled);
    spQuotaPeriod->setEnabled(v.periodEnabled);
    lblQuotaPeriodUnit->setEnabled(v.periodEnabled);
    spQuotaSize->setEnabled(v.sizeEnabled);
    lblQuotaSizeUnit->setEnabled(v.sizeEnabled);
}

namespace {

// Collects the state of the two boxes for the disk-space rules. placesReport keeps its default of
// true for chkDiskSpaceWarningClick, which doesn't look at the destinations.
TDiskSpaceState diskSpaceState(const QCheckBox *warning, const QCheckBox *check, bool placesReport = true)
{
    return {warning->isChecked(), warning->isEnabled(), check->isChecked(), false, placesReport};
}

} // namespace

void TTaskForm::chkDiskSpaceWarningClick()
{
    const TDiskSpaceState s = DiskSpaceWarningChanged(diskSpaceState(chkDiskSpaceWarning, chkCheckFreeSpace));
    // The load step only lays out the stored values; ticking the check follows a change by the user.
    if (optionsLaidOut_)
        chkCheckFreeSpace->setChecked(s.checkTicked);
    // Set after the tick above, because ticking the check can run SetNeedDiskSpaceWarning, which
    // sets the same two controls; the state worked out here is the one that stays. QCheckBox sends
    // toggled only on a real change, so the two handlers stop calling each other once the boxes no
    // longer change.
    spDiskSpaceWarning->setEnabled(s.spinEnabled);
    lblDiskSpaceUnit->setEnabled(s.spinEnabled);
}

void TTaskForm::chkCheckFreeSpaceClick() { SetNeedDiskSpaceWarning(); }

// Whether the warning is offered follows both the free-space check and the kinds of the destinations.
void TTaskForm::SetNeedDiskSpaceWarning()
{
    // Synchronisation has the single destination in Editor.UpdatePath, so its kind decides; a
    // backup asks its whole list of destinations.
    const bool placesReport =
        IsSyncChosen() ? KindReportsFreeSpace(Editor.UpdatePath.TypePath) : Destinations.CanWarnOfDiskSpace();
    const TDiskSpaceState s = FreeSpaceCheckChanged(diskSpaceState(chkDiskSpaceWarning, chkCheckFreeSpace, placesReport));
    // Enabling follows the rules during loading too, whereas the tick below is left as stored
    // until the options are laid out.
    chkDiskSpaceWarning->setEnabled(s.warningEnabled);
    if (optionsLaidOut_)
        chkDiskSpaceWarning->setChecked(s.warningTicked);
    // Comes last because setChecked above may run chkDiskSpaceWarningClick, which sets these
    // controls from a state that ignores the destinations.
    spDiskSpaceWarning->setEnabled(s.spinEnabled);
    lblDiskSpaceUnit->setEnabled(s.spinEnabled);
}

void TTaskForm::cbSyncReplaceChange()
{
    const TSyncReplaceView v = SyncReplaceView(cbSyncReplace->currentIndex());
    // The rule supplies an unscaled height, which is fixed here so that the panel grows or shrinks
    // with the rows shown in it.
    pnlSyncReplace->setFixedHeight(MyScale(v.panelHeight, this));
    pnlSyncReplaceTemplate->setVisible(v.templateVisible);
    lblSyncReplaceResult->setVisible(v.exampleVisible);
    Print_SyncReplaceResult(v.isVersion);
}

void TTaskForm::Print_SyncReplaceResult(bool IsVer)
{
    // The example is built with the current time, so the same template can give another text at
    // the next call.
    lblSyncReplaceResult->setText(SyncReplaceExample(IsSyncChosen(), cbSyncReplaceTemplate->currentText(), IsVer, NowDT()));
}
