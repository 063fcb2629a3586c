/*
 * Lets the user enter or browse for a local or network folder, with a login and password for paths
 * that take them. The edits are the working copy: FormShow fills them from state_, a
 * TSelectFolderState, and toState copies them back before browsing, testing or confirming, which
 * state_ carries out. Each change of the path goes through edPathChange, which adjusts the
 * credentials, the volume frame and the dialog's height. Leaving the path edit may replace its
 * text through edPathExit, and a confirmed path is handed out in selectedPath_out.
 */
#include "taskeditor/ui/SelectFolderFrm.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/files/DriveList.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/net/NetSettings.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "ui/ControlHelpers.h"
#include "ui/ResourceImages.h"
#include "ui/SelectDir.h"
#include "ui/VolumeBindFram.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shared by the help button, F1 and the clickable labels of the grouping panel, so they lead to
// the same page.
void openFolderHelp()
{
    RunHelp(HelpPageAddress(QStringLiteral("[192]")));
}

} // namespace

// makeGroupingPanel can run in the initializer list because it reads none of the other controls.
// Values are not set here; they come with the first show.
TSelectFolderForm::TSelectFolderForm(QWidget *parent)
    : QDialog(parent), lblPath(new QLabel(Tr(QStringLiteral("[216]Полный путь к локальной или сетевой папке")), this)),
      edPath(new QLineEdit(this)), btnBrowse(new QPushButton(QStringLiteral("..."), this)),
      VolumeBindFrame(new TVolumeBindFrame(this)), lblLogin(new QLabel(Tr(QStringLiteral("[930]Логин")), this)),
      edLogin(new QLineEdit(this)), lblPassword(new QLabel(Tr(QStringLiteral("[304]Пароль")), this)),
      edPassword(new QLineEdit(this)), btnShowPwd(new QToolButton(this)),
      btnTest(new QPushButton(Tr(QStringLiteral("[456]Тест")), this)), pnlGrouping(makeGroupingPanel()),
      btnOK(new QPushButton(Tr(QStringLiteral("[810]OK")), this)),
      btnCancel(new QPushButton(Tr(QStringLiteral("[13]Отмена")), this)), btnHelp(new QPushButton(QStringLiteral("?"), this))
{
    setObjectName(QStringLiteral("SelectFolderForm"));
    setMinimumWidth(560);
    edPath->setObjectName(QStringLiteral("edPath"));
    edLogin->setObjectName(QStringLiteral("edLogin"));
    edPassword->setObjectName(QStringLiteral("edPassword"));
    btnTest->setObjectName(QStringLiteral("btnTest"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // Enter in one of the edits acts as OK.
    btnOK->setDefault(true);
    MaskWithAsterisks(edPassword);
    eyeOpen_ = ResourceIcon(QStringLiteral("eye_open16"));
    eyeClosed_ = ResourceIcon(QStringLiteral("eye_closed16"));
    // The closed eye matches the masked password set up above; ShowPwdClick receives both icons
    // for switching.
    btnShowPwd->setIcon(eyeClosed_);

    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(edPath, 1);
    pathRow->addWidget(btnBrowse);
    auto *creds = new QGridLayout;
    creds->addWidget(lblLogin, 0, 0);
    creds->addWidget(edLogin, 0, 1);
    creds->addWidget(lblPassword, 1, 0);
    auto *pwdRow = new QHBoxLayout;
    pwdRow->addWidget(edPassword, 1);
    pwdRow->addWidget(btnShowPwd);
    creds->addLayout(pwdRow, 1, 1);
    creds->addWidget(btnTest, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnHelp);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblPath);
    layout->addLayout(pathRow);
    layout->addWidget(VolumeBindFrame);
    layout->addLayout(creds);
    layout->addWidget(pnlGrouping);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // The frame rewrites the path edit; labels must be current for it.
    VolumeBindFrame->edPath = edPath;
    RefreshDrives_StartThread(true, false, nullptr);

    connect(edPath, &QLineEdit::textChanged, this, &TSelectFolderForm::edPathChange);
    edPath->installEventFilter(this);
    connect(btnBrowse, &QPushButton::clicked, this, &TSelectFolderForm::btnBrowseClick);
    connect(btnTest, &QPushButton::clicked, this, &TSelectFolderForm::btnTestClick);
    connect(btnOK, &QPushButton::clicked, this, &TSelectFolderForm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, openFolderHelp);
    connect(btnShowPwd, &QToolButton::clicked, this, [this] { ShowPwdClick(edPassword, btnShowPwd, eyeOpen_, eyeClosed_); });
    if (GV.Translator) {
        // The exclusion has to be registered before TranslateForm runs. The label is found by the
        // object name given in makeGroupingPanel, so the two names must stay equal.
        GV.Translator->NotTranslateComponentAdd(findChild<QLabel *>(QStringLiteral("lblVariableNames")));
        GV.Translator->TranslateForm(this);
    }
}

// Explains the variables that can be typed into the path. The panel changes no value; a click on
// its variable names, their meanings or the last line opens the help.
QFrame *TSelectFolderForm::makeGroupingPanel()
{
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("pnlGrouping"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto *title = new QLabel(Tr(QStringLiteral("[564]Группировка резервных копий по годам, месяцам")), panel);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // The example starts at a folder of this machine, written as the program writes paths.
    auto *why = new QLabel(
        Format(Tr(QStringLiteral("[10500]Если вы хотите, чтобы резервные копии хранились в подпапках по годам и "
                                 "месяцам, то необходимо в путь включить переменные [YYYY], [MM], например, "
                                 "\"%s\\год [YYYY]\\мес [MM]\".")),
               TSelectFolderState::DefaultFolder()),
        panel);
    why->setObjectName(QStringLiteral("lblGroupingExample"));
    why->setWordWrap(true);
    auto *values = new QLabel(Tr(QStringLiteral("[524]ВОЗМОЖНЫЕ ЗНАЧЕНИЯ ПЕРЕМЕННЫХ:")), panel);
    // The variable names are what the user types: never translated.
    auto *names = new QLabel(QStringLiteral("[YYYY]\n[YY]\n[MM]\n[M]"), panel);
    names->setObjectName(QStringLiteral("lblVariableNames"));
    auto *meanings = new QLabel(Tr(QStringLiteral("[574]- год четырьмя цифрами<br>- год двумя цифрами<br>- месяц двумя "
                                                  "цифрами<br>- месяц одной или двумя цифрами")),
                                panel);
    // Plain line breaks match those in names, so the four meanings stand line by line beside
    // [YYYY], [YY], [MM] and [M]. Changing the order in one label means changing it in the other.
    meanings->setText(meanings->text().replace(QStringLiteral("<br>"), QStringLiteral("\n")));
    auto *more = new QLabel(Tr(QStringLiteral("[368]Полный список переменных вы найдете в Справке-F1")), panel);
    for (QLabel *l : {names, meanings, more})
        l->setCursor(Qt::PointingHandCursor);
    // eventFilter takes a mouse release on a watched object other than edPath as a request for
    // help, which is what makes these labels clickable.
    names->installEventFilter(this);
    meanings->installEventFilter(this);
    more->installEventFilter(this);
    auto *grid = new QGridLayout(panel);
    grid->addWidget(title, 0, 0, 1, 2);
    grid->addWidget(why, 1, 0, 1, 2);
    grid->addWidget(values, 2, 0, 1, 2);
    grid->addWidget(names, 3, 0);
    grid->addWidget(meanings, 3, 1);
    grid->addWidget(more, 4, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    return panel;
}

// Loads the inputs on the first show alone, so hiding and showing the dialog again keeps what the
// user has typed. The inputs must therefore be set before that first show.
void TSelectFolderForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    FormShow();
}

void TSelectFolderForm::FormShow()
{
    state_.selectedPath_in = selectedPath_in;
    state_.autoBrowse_in = autoBrowse_in;
    state_.offer_dop_in = offer_dop_in;
    state_.FormShow();
    {
        // Holds back textChanged so that edPathChange runs once, after the login and password are
        // filled too. The direct call below is needed anyway, because setText emits nothing when
        // the text stays the same.
        const QSignalBlocker block(edPath);
        edPath->setText(state_.Path);
    }
    edLogin->setText(state_.Login);
    edPassword->setText(state_.Password);
    edPathChange();
    if (autoBrowse_in)
        QTimer::singleShot(kAutoBrowseMs, this, &TSelectFolderForm::btnBrowseClick);
}

// Has to run before state_ is asked to do anything, since typing changes just the edits. Login and
// password are copied even while their edits are disabled.
void TSelectFolderForm::toState()
{
    state_.Path = edPath->text();
    state_.Login = edLogin->text();
    state_.Password = edPassword->text();
}

// Called for each change of the path text and once from FormShow. The password button and the test
// button are switched together with the credentials they serve.
void TSelectFolderForm::edPathChange()
{
    const bool share = TSelectFolderState::CredentialsEnabled(edPath->text());
    for (QWidget *w : {static_cast<QWidget *>(edLogin), static_cast<QWidget *>(edPassword),
                       static_cast<QWidget *>(btnShowPwd), static_cast<QWidget *>(btnTest)})
        w->setEnabled(share);
    // Comes before the height is measured, because the frame's controls affect the space the
    // content needs.
    VolumeBindFrame->SetVolumeBindControls();
    // As tall as its content at its width, with or without the volume frame.
    setFixedHeight(hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height());
}

// Runs when the path edit loses the focus, not while typing, so the text does not change under the
// user's cursor.
void TSelectFolderForm::edPathExit()
{
    const QString replaced = TSelectFolderState::WithConnectedDrivePlaceholder(edPath->text());
    if (replaced == edPath->text())
        return;
    // The replacement is made without textChanged, so edPathChange does not run for it and the
    // controls stay as the typed path left them.
    const QSignalBlocker block(edPath);
    edPath->setText(replaced);
}

// Also started by the timer in FormShow. AfterBrowse turns the answer of SelectDir into the path
// to show, so the decision on what to keep lies with state_.
void TSelectFolderForm::btnBrowseClick()
{
    toState();
    const QString chosen = SelectDir(this, Tr(QStringLiteral("[490]Укажите папку")), state_.Path);
    const QString path = state_.AfterBrowse(chosen);
    // setText clears the selection and the undo history and moves the cursor, so it is skipped
    // when the path is the same.
    if (path != edPath->text())
        edPath->setText(path);
}

// Tests with what the edits hold now, not with the values loaded at the start. The focus moves to
// the login when TestConnection names it.
void TSelectFolderForm::btnTestClick()
{
    toState();
    TSelectFolderState::Focus focus;
    state_.TestConnection(focus);
    if (focus == TSelectFolderState::Focus::Login)
        SetFocusQK(edLogin);
}

// A refusal leaves the dialog open with the cursor in the path edit. The result is taken from
// state_ after Confirm rather than from the edit, and is set before accept so that the caller
// finds it.
void TSelectFolderForm::btnOKClick()
{
    toState();
    TSelectFolderState::Focus focus;
    if (!state_.Confirm(focus)) {
        SetFocusQK(edPath);
        return;
    }
    selectedPath_out = state_.selectedPath_out;
    accept();
}

void TSelectFolderForm::keyPressEvent(QKeyEvent *event)
{
    // F1 ends here; other keys go on to QDialog, which handles Esc and Enter.
    if (event->key() == Qt::Key_F1) {
        openFolderHelp();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The event is passed on in every case, because the path edit still needs its own FocusOut
// handling. A further object given this filter would open the help on a click unless it gets a
// branch of its own.
bool TSelectFolderForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edPath && event->type() == QEvent::FocusOut)
        edPathExit();
    else if (watched != edPath && event->type() == QEvent::MouseButtonRelease)
        openFolderHelp();
    return QDialog::eventFilter(watched, event);
}
