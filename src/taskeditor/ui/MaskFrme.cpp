/*
 * Keeps the controls of a mask editor and a TMaskFrameState in step. toState reads the choice, the
 * text and the global box into the state; fromState writes them back and ends in enableControls,
 * which derives visibility and enabling from the state. Checking and adding a mask work on the
 * state between these two calls, so typed text is taken in first and the result is shown
 * afterwards.
 */
#include "taskeditor/ui/MaskFrme.h"

#include "foundation/text/Translate.h"
#include "taskeditor/ui/AddMaskFrm.h"
#include "taskeditor/ui/GlobalMasksFrm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TMaskFrame::TMaskFrame(QWidget *parent)
    : QFrame(parent), rbAll(new QRadioButton(Tr(QStringLiteral("[872]Все файлы")), this)),
      rbOnly(new QRadioButton(Tr(QStringLiteral("[876]Только указанные")), this)),
      rbExcept(new QRadioButton(Tr(QStringLiteral("[877]Кроме указанных")), this)), mmMasks(new QPlainTextEdit(this)),
      btnAddMask(new QPushButton(Tr(QStringLiteral("[414]Добавить маску")), this)),
      btnAddRegEx(new QPushButton(Tr(QStringLiteral("[436]Добавить регулярное выражение")), this)),
      cbGlobalMasks(new QCheckBox(Tr(QStringLiteral("[620]Использовать глобальные маски")), this)),
      btnGlobalMasksEditor(new QPushButton(Tr(QStringLiteral("[625]Редактор глобальных масок...")), this))
{
    setObjectName(QStringLiteral("MaskFrame"));
    mmMasks->setObjectName(QStringLiteral("mmMasks"));
    auto *choices = new QVBoxLayout;
    choices->addWidget(rbAll);
    choices->addWidget(rbOnly);
    choices->addWidget(rbExcept);
    choices->addStretch(1);
    auto *adds = new QVBoxLayout;
    adds->addWidget(btnAddMask);
    adds->addWidget(btnAddRegEx);
    adds->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addLayout(choices);
    row->addWidget(mmMasks, 1);
    row->addLayout(adds);
    auto *global = new QHBoxLayout;
    global->addWidget(cbGlobalMasks);
    global->addStretch(1);
    global->addWidget(btnGlobalMasksEditor);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row, 1);
    layout->addLayout(global);

    // clicked comes from the user and not from setChecked, so fromState can set the buttons
    // without running this handler.
    for (QRadioButton *rb : {rbAll, rbOnly, rbExcept})
        connect(rb, &QRadioButton::clicked, this, [this] {
            toState();
            enableControls();
        });
    connect(btnAddMask, &QPushButton::clicked, this, [this] { btnAddClick(true); });
    connect(btnAddRegEx, &QPushButton::clicked, this, [this] { btnAddClick(false); });
    connect(cbGlobalMasks, &QCheckBox::clicked, this, &TMaskFrame::cbGlobalMasksClick);
    connect(btnGlobalMasksEditor, &QPushButton::clicked, this, &TMaskFrame::btnGlobalMasksEditorClick);
}

void TMaskFrame::Init(TFilterHost host, const QString &masks, bool isGlobalMasks)
{
    host_ = host;
    // Has to be set before the masks are shown: fromState ends in enableControls, which hides the
    // global box and its button by this flag.
    state_.InGlobalEditor = host == TFilterHost::GlobalMasks;
    SetMasksControls(masks, isGlobalMasks);
}

void TMaskFrame::SetMasksControls(const QString &masks, bool isGlobalMasks)
{
    state_.SetMasksControls(masks, isGlobalMasks);
    fromState();
}

bool TMaskFrame::CheckMasks()
{
    toState();
    // With global masks in use the list itself is not checked. fromState then shows the state as
    // the check left it, whether it passed or not.
    const bool ok = state_.UseGlobal || state_.CheckMasks();
    fromState();
    return ok;
}

QString TMaskFrame::GetOutputMasks()
{
    // Only reads the controls in, without checking them; callers that store the result run
    // CheckMasks first, as the global editor does.
    toState();
    return state_.GetOutputMasks();
}

bool TMaskFrame::UseGlobalMasks() const { return cbGlobalMasks->isChecked(); }

TMaskFrameState TMaskFrame::CurrentState()
{
    toState();
    return state_;
}

void TMaskFrame::ShowState(const TMaskFrameState &state)
{
    // The flag belongs to this frame's host and not to the state handed in, so it survives the
    // assignment; otherwise a state made elsewhere could bring the global box back inside the
    // global editor.
    const bool inEditor = state_.InGlobalEditor;
    state_ = state;
    state_.InGlobalEditor = inEditor;
    fromState();
}

void TMaskFrame::toState()
{
    state_.MaskChoice = rbExcept->isChecked() ? TMaskFrameState::mcExcept
                                              : (rbOnly->isChecked() ? TMaskFrameState::mcOnly : TMaskFrameState::mcAll);
    // Empty text gives one empty line rather than an empty list, and a trailing line break adds an
    // empty last entry.
    state_.Memo = mmMasks->toPlainText().split(QLatin1Char('\n'));
    state_.UseGlobal = cbGlobalMasks->isChecked();
}

void TMaskFrame::fromState()
{
    (state_.MaskChoice == TMaskFrameState::mcExcept ? rbExcept
                                                    : (state_.MaskChoice == TMaskFrameState::mcOnly ? rbOnly : rbAll))
        ->setChecked(true);
    // Replacing the text also resets the cursor and the undo history, so each fromState costs the
    // user both.
    mmMasks->setPlainText(state_.Memo.join(QLatin1Char('\n')));
    cbGlobalMasks->setChecked(state_.UseGlobal);
    enableControls();
}

// Looks at state_ and not at the controls, which is why the radio button handler calls toState
// first. With mcAll the add buttons are hidden; with a list choice they show but may still be
// disabled.
void TMaskFrame::enableControls()
{
    const bool global = !state_.InGlobalEditor;
    cbGlobalMasks->setVisible(global);
    btnGlobalMasksEditor->setVisible(global);
    for (QRadioButton *rb : {rbAll, rbOnly, rbExcept})
        rb->setEnabled(state_.ChoiceEnabled());
    const bool list = state_.MaskChoice != TMaskFrameState::mcAll;
    btnAddMask->setVisible(list);
    btnAddRegEx->setVisible(list);
    btnAddMask->setEnabled(state_.ListEnabled());
    btnAddRegEx->setEnabled(state_.ListEnabled());
    mmMasks->setEnabled(state_.ListEnabled());
}

void TMaskFrame::btnAddClick(bool isMask)
{
    // Takes in the lines typed so far. Without it the add form would get an older list, and
    // fromState below would overwrite the typing.
    toState();
    TAddMaskForm form(this);
    form.Init(state_.Memo, false, host_ == TFilterHost::Remote, isMask);
    if (form.exec() != QDialog::Accepted)
        return;
    state_.AppendEntry(form.Entry());
    fromState();
}

void TMaskFrame::cbGlobalMasksClick()
{
    // The new tick goes straight to the state; fromState then redraws the choice and the list from
    // it.
    state_.ReloadFromGlobal(cbGlobalMasks->isChecked());
    fromState();
}

void TMaskFrame::btnGlobalMasksEditorClick()
{
    TGlobalMasksForm form(this);
    if (form.exec() != QDialog::Accepted)
        return;
    // An accepted editor has stored its masks, so they are loaded again with the same call as a
    // tick of the box. Cancel leaves the controls untouched.
    state_.ReloadFromGlobal(true);
    fromState();
}
