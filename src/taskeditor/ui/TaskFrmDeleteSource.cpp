// The deletion of source files after the task (source page).
#include "taskeditor/DeleteSourceRules.h"
#include "taskeditor/ui/OptionPageHelpers.h"
#include "taskeditor/ui/TaskFrm.h"
#include "ui/ControlHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

namespace {

// Unscaled indent of the deletion mode; the boxes under it stand twice as far in.
constexpr int kDeleteSourceIndent = 20;

} // namespace

void TTaskForm::bindDeleteSource()
{
    using namespace pagelayout;
    // The options under the source list stand in one panel whose height follows the deletion group.
    QWidget *p = Page(kPageSourceData);
    QBoxLayout *box = PageBox(p);
    // Read before the removals, because indexOf gives -1 for a widget that has left the layout.
    // The new panel is inserted at this position, where the first option stood.
    const int at = box->indexOf(chkFollowSymLink);
    for (QWidget *w : {static_cast<QWidget *>(chkFollowSymLink), static_cast<QWidget *>(chkShadowCopy),
                       static_cast<QWidget *>(chkDeleteSourceFiles), static_cast<QWidget *>(cbDeleteSourceAlgorithm),
                       static_cast<QWidget *>(chkDeleteSelfFolder), static_cast<QWidget *>(chkDeleteEmptyFolders),
                       static_cast<QWidget *>(chkMoveToRecycle)})
        box->removeWidget(w);
    pnlSourceOptions = static_cast<QFrame *>(Panel(p, "pnlSourceOptions", new QFrame(p)));
    grpDeleteSource = Panel(pnlSourceOptions, "grpDeleteSource");
    const int indent = MyScale(kDeleteSourceIndent, this);
    auto *gl = static_cast<QBoxLayout *>(grpDeleteSource->layout());
    gl->addLayout(Row({cbDeleteSourceAlgorithm}, indent));
    for (QCheckBox *c : {chkDeleteEmptyFolders, chkMoveToRecycle, chkDeleteSelfFolder})
        gl->addLayout(Row({c}, 2 * indent));
    auto *ol = static_cast<QBoxLayout *>(pnlSourceOptions->layout());
    for (QWidget *w : {static_cast<QWidget *>(chkFollowSymLink), static_cast<QWidget *>(chkShadowCopy),
                       static_cast<QWidget *>(chkDeleteSourceFiles), grpDeleteSource})
        ol->addWidget(w);
    ol->addStretch(1);
    box->insertWidget(at, pnlSourceOptions);

    connect(chkDeleteSourceFiles, &QCheckBox::toggled, this, [this] {
        if (optionsLaidOut_)
            SetDeleteSourceFilesControls();
    });
    // Kept apart from toggled so that only a user's click can change the synchronisation's
    // deletion rule; an untick made in code does not.
    connect(chkDeleteSourceFiles, &QCheckBox::clicked, this, &TTaskForm::chkDeleteSourceFilesClick);
    connect(cbDeleteSourceAlgorithm, &QComboBox::currentIndexChanged, this, [this] {
        if (optionsLaidOut_)
            SetDeleteSourceFilesControls();
    });
    // The sources may have changed since the page was last shown, so the options are worked out
    // again on each visit.
    connect(this, &TTaskForm::pageChanged, this, [this](const QString &page) {
        if (page == kPageSourceData)
            SetDeleteSourceFilesControls();
    });
}

// Collects the choices and source paths, lets DeleteSourceView decide, then applies its answer.
// The paths come from the editor's list, not from the tree widget.
void TTaskForm::SetDeleteSourceFilesControls()
{
    TDeleteSourceInput in;
    // rbFull can stay checked under synchronisation, so the mode is tested as well: with both
    // checked, fullBackup is false and synchronises is true.
    in.fullBackup = rbFull->isChecked() && !rbSync->isChecked();
    in.synchronises = rbSync->isChecked();
    in.sourceKind = Editor.SourceData_Type;
    for (const TSourceList::TNode &n : Editor.Sources.Nodes())
        in.sourcePaths << n.SD.FullPath;
    in.optionTicked = chkDeleteSourceFiles->isChecked();
    in.mode = cbDeleteSourceAlgorithm->currentIndex();
    const TDeleteSourceView v = DeleteSourceView(in);

    chkDeleteSourceFiles->setEnabled(v.optionEnabled);
    // Once the pages are laid out, this untick calls the method again through toggled. The nesting
    // ends there, since a second setChecked(false) changes nothing and emits no signal.
    if (!v.optionEnabled)
        chkDeleteSourceFiles->setChecked(false);
    cbDeleteSourceAlgorithm->setEnabled(v.modeEnabled);
    grpDeleteSource->setVisible(v.groupVisible);
    pnlSourceOptions->setFixedHeight(MyScale(v.panelHeight, this));
    chkDeleteEmptyFolders->setEnabled(v.emptyFoldersEnabled);
    chkMoveToRecycle->setEnabled(v.recycleEnabled);
    // Disabling a box leaves its tick in place, so a tick that no longer applies is removed
    // separately.
    if (v.recycleUntick)
        chkMoveToRecycle->setChecked(false);
    chkDeleteSelfFolder->setText(v.selfFolderCaption);
    chkDeleteSelfFolder->setToolTip(v.selfFolderCaption);
    chkDeleteSelfFolder->setEnabled(v.selfFolderEnabled);
    if (v.selfFolderUntick)
        chkDeleteSelfFolder->setChecked(false);
}

// Acts only when the box has just been ticked under synchronisation. Unticking it does not bring
// back the earlier deletion rule.
void TTaskForm::chkDeleteSourceFilesClick()
{
    if (rbSync->isChecked() && chkDeleteSourceFiles->isChecked())
        cbSyncDelete->setCurrentIndex(SyncDeleteAfterSourceDeletion(cbSyncDelete->currentIndex()));
}
