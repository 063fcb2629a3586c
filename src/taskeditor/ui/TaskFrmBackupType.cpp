// The backup type and archive pages of the task editor: the controls each
// choice shows, hides, enables or forces, and the load step's pass over them.
#include "foundation/stored/CatalogueCodes.h"
#include "foundation/text/Translate.h"
#include "taskeditor/ui/OptionPageHelpers.h"
#include "taskeditor/ui/TaskFrm.h"
#include "ui/ControlHelpers.h"
#include "ui/ResourceImages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Indent of a copy type before scaling. MyScale converts it once, and the options that belong to a
// copy type stand at twice the scaled result.
constexpr int kCopyTypeIndent = 20;

QToolButton *passwordEyeButton(QWidget *parent, const char *name, const QIcon &closed)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(closed);
    // Without a focus policy the eye takes neither a click's focus nor a Tab stop, so the cursor
    // stays in the password field while the text is shown or hidden.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

// Builds the panels and labels that the layout pass dereferences, so it has to run before
// LayOutBackupOptions. It must run only once: a second call would create the widgets again and
// connect each handler twice.
void TTaskForm::BindBackupOptions()
{
    bindBackupTypePages();
    bindNaming();
    bindStorageOptions();
    bindDeleteSource();
}

void TTaskForm::bindBackupTypePages()
{
    using namespace pagelayout;
    // Backup type: the two modes, the copy types between them, a bevel and the mode's description.
    QWidget *p = Page(kPageBackupType);
    QBoxLayout *box = PageBox(p);
    ClearBelowTitle(box);
    pnlCopyTypes = Panel(p, "pnlCopyTypes");
    // The cast is unchecked: it relies on Panel giving its widget a box layout. The same holds for
    // the archive sub-pages below.
    auto *types = static_cast<QBoxLayout *>(pnlCopyTypes->layout());
    const int indent = MyScale(kCopyTypeIndent, this);
    types->addLayout(Row({rbFull}, indent));
    types->addLayout(Row({chkAlwaysCreateFull}, 2 * indent));
    types->addLayout(Row({rbDiff}, indent));
    types->addLayout(Row({rbInc}, indent));
    types->addLayout(Row({lblQuotaSmall, spQuotaSmall}, 2 * indent));
    types->addLayout(Row({chkDeleteSmallAfterFull}, 2 * indent));
    bvlBackupType = new QFrame(p);
    bvlBackupType->setObjectName(QStringLiteral("bvlBackupType"));
    bvlBackupType->setFrameShape(QFrame::HLine);
    bvlBackupType->setFrameShadow(QFrame::Sunken);
    lblBackupTypeDescription = new QLabel(p);
    lblBackupTypeDescription->setObjectName(QStringLiteral("lblBackupTypeDescription"));
    lblBackupTypeDescription->setWordWrap(true);
    box->addWidget(rbCopies);
    box->addWidget(pnlCopyTypes);
    box->addWidget(rbSync);
    box->addWidget(bvlBackupType);
    box->addWidget(lblBackupTypeDescription);
    // The stretch takes the spare height, so the controls stay together at the top when panels
    // above it are hidden.
    box->addStretch(1);

    // Archive: the three kinds, each with its own sub-page.
    eyeOpen_ = ResourceIcon(QStringLiteral("eye_open16"));
    eyeClosed_ = ResourceIcon(QStringLiteral("eye_closed16"));
    p = Page(kPageArchive);
    box = PageBox(p);
    ClearBelowTitle(box);
    pcArchive = new QStackedWidget(p);
    pcArchive->setObjectName(QStringLiteral("pcArchive"));
    QWidget *plain = Panel(pcArchive, "tsPlainCopy");
    static_cast<QBoxLayout *>(plain->layout())->addStretch(1);
    QWidget *zip = Panel(pcArchive, "tsZip");
    lblZipPassword = Named(new QLabel(Tr(QStringLiteral("[304]Пароль")), zip), "lblZipPassword");
    lblZipEncryptMethod = Named(new QLabel(Tr(QStringLiteral("[9742]Метод шифрования")), zip), "lblZipEncryptMethod");
    btnShowZipPwd = passwordEyeButton(zip, "btnShowZipPwd", eyeClosed_);
    auto *zl = static_cast<QBoxLayout *>(zip->layout());
    zl->addLayout(Row({cbZipLevel}));
    zl->addWidget(chkZipEncrypt);
    zl->addLayout(Row({lblZipPassword, edZipPassword, btnShowZipPwd}, indent));
    zl->addLayout(Row({lblZipEncryptMethod, cbZipEncryptMethod}, indent));
    zl->addWidget(rbOneArchive);
    zl->addLayout(Row({rbSplitArchive, spVolumeSize, new QLabel(Tr(QStringLiteral("[392]Mб")), zip)}));
    // The list of extensions is long: its field takes the rest of the row.
    auto *doNotCompress = new QHBoxLayout;
    doNotCompress->addWidget(new QLabel(Tr(QStringLiteral("[10106]Не сжимать файлы с расширениями:")), zip));
    doNotCompress->addWidget(edDoNotCompress, 1);
    zl->addLayout(doNotCompress);
    zl->addWidget(chkZipIntegrity);
    zl->addStretch(1);
    QWidget *seven = Panel(pcArchive, "ts7z");
    lbl7zPassword = Named(new QLabel(Tr(QStringLiteral("[304]Пароль")), seven), "lbl7zPassword");
    btnShow7zPwd = passwordEyeButton(seven, "btnShow7zPwd", eyeClosed_);
    auto *sl = static_cast<QBoxLayout *>(seven->layout());
    sl->addLayout(Row({cb7zLevel, cb7zMethod, sp7zThreads}));
    sl->addWidget(chk7zEncrypt);
    sl->addLayout(Row({lbl7zPassword, ed7zPassword, btnShow7zPwd}, indent));
    sl->addLayout(Row({chkEncryptFileNames}, indent));
    sl->addWidget(chk7zIntegrity);
    sl->addStretch(1);
    // The order here fixes the stack index: plain copy is 0, ZIP is 1 and 7z is 2.
    // ArchiveKindClick selects a sub-page by the number ArchiveView returns, so reordering this
    // list would show the wrong options for a kind.
    for (QWidget *w : {plain, zip, seven})
        pcArchive->addWidget(w);
    box->addLayout(Row({rbPlainCopy, rbZip, rb7z}));
    box->addWidget(pcArchive, 1);

    // The handlers follow changes once the load step has laid the pages out.
    const auto onChecked = [this](QRadioButton *rb, void (TTaskForm::*handler)()) {
        // A radio button emits toggled both when it gains and when it loses the choice. Moving
        // from rbFull to rbInc therefore gives one signal with false and one with true, and
        // testing "on" lets only rbIncClick run. The signal also comes from setChecked in code,
        // which is why optionsLaidOut_ holds the handlers back while the controls are being
        // loaded.
        connect(rb, &QRadioButton::toggled, this, [this, handler](bool on) {
            if (on && optionsLaidOut_)
                (this->*handler)();
        });
    };
    onChecked(rbCopies, &TTaskForm::rbCopiesClick);
    onChecked(rbSync, &TTaskForm::rbSyncClick);
    onChecked(rbFull, &TTaskForm::rbFullClick);
    onChecked(rbInc, &TTaskForm::rbIncClick);
    onChecked(rbDiff, &TTaskForm::rbDiffClick);
    // The one-archive and split buttons share this handler because it also decides whether the
    // volume size can be edited.
    for (QRadioButton *rb : {rbPlainCopy, rbZip, rb7z, rbOneArchive, rbSplitArchive})
        onChecked(rb, &TTaskForm::ArchiveKindClick);
    // A click by the user also focuses the password.
    connect(chkZipEncrypt, &QCheckBox::toggled, this, [this] { chkZipEncryptClick(false); });
    // A click emits toggled first and clicked second, so the handler runs twice: the first run
    // enables the field, the second may focus it. Loading a task through setChecked emits toggled
    // alone and leaves the focus where it is. These connections do not wait for optionsLaidOut_.
    connect(chkZipEncrypt, &QCheckBox::clicked, this, [this] { chkZipEncryptClick(true); });
    connect(chk7zEncrypt, &QCheckBox::toggled, this, [this] { chk7zEncryptClick(false); });
    connect(chk7zEncrypt, &QCheckBox::clicked, this, [this] { chk7zEncryptClick(true); });
    connect(btnShowZipPwd, &QToolButton::clicked, this,
            [this] { ShowPwdClick(edZipPassword, btnShowZipPwd, eyeOpen_, eyeClosed_); });
    connect(btnShow7zPwd, &QToolButton::clicked, this,
            [this] { ShowPwdClick(ed7zPassword, btnShow7zPwd, eyeOpen_, eyeClosed_); });
}

// Calls the handlers directly, because the radio buttons' own signals are ignored until the flag
// at the end is set. The controls must already hold the task's values, since each handler reads
// its input from them.
void TTaskForm::LayOutBackupOptions()
{
    // The backup mode runs the copy type's handler and the archive's; a new
    // task with neither mode chosen lays out its preselected copy type.
    switch (BackupModeChosen()) {
    case TBackupMode::Copies: rbCopiesClick(); break;
    case TBackupMode::Sync: rbSyncClick(); break;
    case TBackupMode::None:
        // The copy types show once copies are chosen, not under an unchosen mode.
        rbFullClick();
        // Choosing a mode later runs rbCopiesClick or rbSyncClick, and each of them sets the
        // panel, the description and the bevel anew.
        pnlCopyTypes->hide();
        lblBackupTypeDescription->clear();
        bvlBackupType->hide();
        break;
    }
    // Needed for copies and for an unchosen mode, whose handlers do not touch the archive page.
    // For synchronisation it repeats what rbSyncClick has just done, with the same result.
    ArchiveKindClick();
    chkDeleteOldClick();
    chkCheckFreeSpaceClick();
    cbSyncReplaceChange();
    FillAppendToTemplateNaming();
    SetDeleteSourceFilesControls();
    // Set last, so that a setChecked made by the passes above does not start the radio handlers
    // halfway through the layout.
    optionsLaidOut_ = true;
}

// Synchronisation is tested first, and None comes back only when neither mode button is checked.
TBackupMode TTaskForm::BackupModeChosen() const
{
    return rbSync->isChecked() ? TBackupMode::Sync : rbCopies->isChecked() ? TBackupMode::Copies : TBackupMode::None;
}

// Full is also the answer when no copy type is checked, so callers need no separate case for a
// missing choice.
TCopyType TTaskForm::CopyTypeChosen() const
{
    return rbInc->isChecked() ? TCopyType::Incremental : rbDiff->isChecked() ? TCopyType::Differential : TCopyType::Full;
}

// All three branches end in rbFullClick, which sets the options of the copy type. Once rbSync is
// unchecked, that call also puts back the storage page's title and the archive buttons' state
// after a spell of synchronisation.
void TTaskForm::rbCopiesClick()
{
    const TBackupTypeView v = BackupTypeView(TBackupMode::Copies, CopyTypeChosen(), chkScheduleSmall->isChecked());
    lblBackupTypeDescription->setText(v.description);
    bvlBackupType->setVisible(v.bevelVisible);
    switch (CopyTypeChosen()) {
    case TCopyType::Full: rbFullClick(); break;
    case TCopyType::Incremental: rbIncClick(); break;
    case TCopyType::Differential: rbDiffClick(); break;
    }
    pnlCopyTypes->setVisible(v.copyTypesVisible);
    showStoragePanels();
}

void TTaskForm::rbSyncClick()
{
    const TBackupTypeView v = BackupTypeView(TBackupMode::Sync, CopyTypeChosen(), false);
    lblBackupTypeDescription->setText(v.description);
    bvlBackupType->setVisible(v.bevelVisible);
    pnlCopyTypes->setVisible(v.copyTypesVisible);
    ChangeJvStoragesTitle(v.storagesTitle);
    // The choice moves to plain copy before the archive buttons are updated, so it does not stay
    // on a kind that is then disabled.
    rbPlainCopy->setChecked(v.forcePlainCopy);
    // The explicit call covers the cases where setChecked does not bring the handler: plain copy
    // was already chosen, so no signal comes, or the layout pass is still running and the signal
    // is ignored.
    ArchiveKindClick();
    rbZip->setEnabled(v.archivesEnabled);
    rb7z->setEnabled(v.archivesEnabled);
    showStoragePanels();
    SetDeleteSourceFilesControls();
}

// Serves the incremental and differential types too. The type is read back through CopyTypeChosen,
// not passed in, so the buttons must already show the new choice.
void TTaskForm::rbFullClick()
{
    // The three copy types share one layout rule; the second schedule hides the count of small copies.
    const TBackupTypeView v = BackupTypeView(TBackupMode::Copies, CopyTypeChosen(), chkScheduleSmall->isChecked());
    chkAlwaysCreateFull->setVisible(v.copy.createIfUnchanged);
    lblQuotaSmall->setText(v.quotaSmallCaption);
    chkDeleteSmallAfterFull->setText(v.deleteSmallCaption);
    // One caption and one spin box serve both incremental and differential counts, so either flag
    // shows them.
    lblQuotaSmall->setVisible(v.copy.incCount || v.copy.diffCount);
    spQuotaSmall->setVisible(v.copy.incCount || v.copy.diffCount);
    chkDeleteSmallAfterFull->setVisible(v.copy.incDelete || v.copy.diffDelete);
    // While synchronisation is chosen, the title and the archive buttons belong to rbSyncClick.
    // Without this test a call from a copy type's handler would overwrite them with the values for
    // copies.
    if (!rbSync->isChecked()) {
        ChangeJvStoragesTitle(v.storagesTitle);
        rbZip->setEnabled(v.archivesEnabled);
        rb7z->setEnabled(v.archivesEnabled);
    }
    FillAppendToTemplateNaming();
    SetDeleteSourceFilesControls();
}

void TTaskForm::rbIncClick() { rbFullClick(); }

void TTaskForm::rbDiffClick() { rbFullClick(); }

void TTaskForm::ArchiveKindClick()
{
    // 7z is tested before ZIP and plain copy is the fallback, so a page with no kind checked is
    // treated as plain copy.
    const int kind = rb7z->isChecked() ? ak7z : rbZip->isChecked() ? akZip : akPlainCopy;
    const TArchiveView v = ArchiveView(kind, chkZipEncrypt->isChecked(), rbSplitArchive->isChecked(), chk7zEncrypt->isChecked());
    pcArchive->setCurrentIndex(v.subPage);
    spVolumeSize->setEnabled(v.volumeSizeEnabled);
    // Both password groups are refreshed whichever sub-page is in front. Passing false keeps a
    // change of kind from moving the focus.
    chkZipEncryptClick(false);
    chk7zEncryptClick(false);
    Print_BackupNameResult();
    SetIsArchToTempFirst();
}

// The kind is fixed to ZIP, so the fields get their proper state even while another sub-page is
// shown.
void TTaskForm::chkZipEncryptClick(bool byUser)
{
    const TArchiveView v = ArchiveView(akZip, chkZipEncrypt->isChecked(), rbSplitArchive->isChecked(), false);
    for (QWidget *w : {static_cast<QWidget *>(edZipPassword), static_cast<QWidget *>(btnShowZipPwd),
                       static_cast<QWidget *>(cbZipEncryptMethod), static_cast<QWidget *>(lblZipPassword),
                       static_cast<QWidget *>(lblZipEncryptMethod)})
        w->setEnabled(v.zipPasswordEnabled);
    // Comes after the loop because a disabled field cannot take the focus.
    if (byUser && v.zipPasswordEnabled)
        SetFocusQK(edZipPassword);
}

// The 7z counterpart of chkZipEncryptClick. The box for encrypting file names is only enabled or
// disabled here, so its tick survives switching encryption off and on.
void TTaskForm::chk7zEncryptClick(bool byUser)
{
    const TArchiveView v = ArchiveView(ak7z, false, false, chk7zEncrypt->isChecked());
    for (QWidget *w : {static_cast<QWidget *>(ed7zPassword), static_cast<QWidget *>(btnShow7zPwd),
                       static_cast<QWidget *>(lbl7zPassword), static_cast<QWidget *>(chkEncryptFileNames)})
        w->setEnabled(v.sevenZipPasswordEnabled);
    if (byUser && v.sevenZipPasswordEnabled)
        SetFocusQK(ed7zPassword);
}

// The title stands in two places, the page's heading and its entry in the page tree, and both must
// change together. The heading is found by its object name, and a page without one is skipped.
void TTaskForm::ChangeJvStoragesTitle(const QString &title)
{
    if (auto *label = Page(kPageStorages)->findChild<QLabel *>(kPageStorages + QStringLiteral("_Title")))
        label->setText(title);
    // The entry is matched by the page name in its user data, because its visible text is the very
    // thing that changes. Only top-level entries are searched.
    for (int i = 0; i < tvPages->topLevelItemCount(); ++i)
        if (QTreeWidgetItem *item = tvPages->topLevelItem(i); item->data(0, Qt::UserRole).toString() == kPageStorages)
            item->setText(0, title);
}
