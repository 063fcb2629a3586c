/*
 * Shows the dialog for one mask or regular expression and leaves the decisions to TAddMaskState.
 * The form passes the chosen kind and the typed text to the state, and takes from it the caption,
 * the texts, the height and the verdict on OK. Init has to run before the dialog is shown, since
 * it prepares the state and the first page.
 */
#include "taskeditor/ui/AddMaskFrm.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/text/Translate.h"
#include "ui/ControlHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// The tip marks its line breaks with <br>; as newlines they work in a plain-text label.
QString withLineBreaks(QString text) { return text.replace(QStringLiteral("<br>"), QStringLiteral("\n")); }
} // namespace

TAddMaskForm::TAddMaskForm(QWidget *parent)
    : QDialog(parent), rbMask(new QRadioButton(Tr(QStringLiteral("[472]Маска")), this)),
      rbRegEx(new QRadioButton(Tr(QStringLiteral("[491]Регулярное выражение")), this)), lblSubject(new QLabel(this)),
      edMask(new QLineEdit(this)), lblTip(new QLabel(this)), btnOK(new QPushButton(Tr(QStringLiteral("[810]OK")), this)),
      btnCancel(new QPushButton(Tr(QStringLiteral("[13]Отмена")), this))
{
    setObjectName(QStringLiteral("AddMaskForm"));
    setWindowTitle(Tr(QStringLiteral("[291] Добавление маски")).trimmed());
    setMinimumWidth(520);
    edMask->setObjectName(QStringLiteral("edMask"));
    lblSubject->setWordWrap(true);
    lblTip->setWordWrap(true);
    lblTip->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    btnOK->setDefault(true);

    auto *choice = new QHBoxLayout;
    choice->addWidget(rbMask);
    choice->addWidget(rbRegEx);
    choice->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(choice);
    layout->addWidget(lblSubject);
    layout->addWidget(edMask);
    layout->addWidget(lblTip, 1);
    layout->addLayout(buttons);

    // clicked reports user clicks only, so the setChecked in Init does not reach showPage and Init
    // calls it itself.
    connect(rbMask, &QRadioButton::clicked, this, &TAddMaskForm::showPage);
    connect(rbRegEx, &QRadioButton::clicked, this, &TAddMaskForm::showPage);
    connect(btnOK, &QPushButton::clicked, this, &TAddMaskForm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    if (GV.Translator)
        GV.Translator->TranslateForm(this);
}

void TAddMaskForm::Init(const QStringList &masks, bool isCalledForSubfolders, bool isNET, bool isMaskByDefault)
{
    state_.Init(masks, isCalledForSubfolders, isNET, isMaskByDefault);
    setWindowTitle(state_.Caption());
    lblSubject->setVisible(isCalledForSubfolders);
    (isMaskByDefault ? rbMask : rbRegEx)->setChecked(true);
    showPage();
}

void TAddMaskForm::showPage()
{
    // The kind goes into the state first, because the subject, tip and height below are then asked
    // for it.
    state_.IsMask = rbMask->isChecked();
    lblSubject->setText(state_.Subject());
    lblTip->setText(withLineBreaks(state_.Tip()));
    // The height is fixed anew for each kind, while the width stays free for the user to change.
    setFixedHeight(MyScale(state_.FormHeight(), this));
    edMask->setFocus();
}

void TAddMaskForm::btnOKClick()
{
    // Confirm is the only place where entry_ gets its text. A refusal keeps the dialog open with
    // the typed text intact, so the user can correct it.
    switch (state_.Confirm(edMask->text(), entry_)) {
    case TAddMaskState::Outcome::Accepted:
        accept();
        break;
    case TAddMaskState::Outcome::Cancelled:
        reject();
        break;
    case TAddMaskState::Outcome::Refused:
        edMask->setFocus();
        break;
    }
}
