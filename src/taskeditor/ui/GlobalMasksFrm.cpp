/*
 * Runs the modal editor of the global masks around a mask frame of its own. The frame is filled
 * from GlobalMasks() during construction; OK checks its text, puts it into a fresh state and
 * stores that, and the dialog is accepted only when both steps succeed.
 */
#include "taskeditor/ui/GlobalMasksFrm.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/stored/FilterDisplay.h"
#include "foundation/text/Translate.h"
#include "taskeditor/MaskFrameState.h"
#include "taskeditor/ui/MaskFrme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TGlobalMasksForm::TGlobalMasksForm(QWidget *parent)
    : QDialog(parent),
      lblInfo(new QLabel(Tr(QStringLiteral("[633]В этом редакторе вы можете указать глобальный набор масок, который "
                                           "вдальнейшем вы сможете использовать в любых заданиях.")),
                         this)),
      MaskFrame(new TMaskFrame(this)), btnOK(new QPushButton(Tr(QStringLiteral("[810]OK")), this)),
      btnCancel(new QPushButton(Tr(QStringLiteral("[13]Отмена")), this))
{
    setObjectName(QStringLiteral("GlobalMasksForm"));
    setWindowTitle(Tr(QStringLiteral("[625]Редактор глобальных масок")));
    resize(560, 360);
    lblInfo->setWordWrap(true);
    btnOK->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblInfo);
    layout->addWidget(MaskFrame, 1);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &TGlobalMasksForm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    if (GV.Translator)
        GV.Translator->TranslateForm(this);
    // The GlobalMasks host makes the frame hide its global-masks box and the button that opens
    // this editor, so the dialog cannot be opened from inside itself.
    MaskFrame->Init(TFilterHost::GlobalMasks, GlobalMasks(), false);
}

void TGlobalMasksForm::btnOKClick()
{
    // CheckMasks has shown its warning by now; returning keeps the dialog open for a correction.
    if (!MaskFrame->CheckMasks())
        return;
    TMaskFrameState masks;
    masks.SetMasksControls(MaskFrame->GetOutputMasks(), false);
    // When storing fails the dialog stays open with the text still in the frame.
    if (StoreGlobalMasks(masks))
        accept();
}
