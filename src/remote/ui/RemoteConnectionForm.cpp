/*
 * Builds the common frame of the connection dialogs and runs their slow network actions without
 * freezing the window. A derived form adds its rows to body(), then calls finishLayout once; each
 * showing of the dialog leads through showEvent to its FormShow. Tests and time measurements go
 * through runAside, which works on a second thread while the calling one waits with input blocked,
 * and their result box appears after that thread has ended. OK ends in storeAndClose, which closes
 * the dialog only if no error came back.
 */
#include "remote/ui/RemoteConnectionForm.h"

#include "foundation/diagnostics/BusyPanel.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/InputBlockingWait.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/net/NetSettings.h"
#include "foundation/text/Translate.h"
#include "remote/ui/TimeDifferenceFram.h"
#include "ui/ControlHelpers.h"
#include "ui/ResourceImages.h"

#include <QApplication>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>
#include <thread>

// pnlTop has to be created before lblNote, which is its child. body_ has no parent until
// finishLayout puts it into the dialog's layout.
TRemoteConnectionForm::TRemoteConnectionForm(QWidget *parent, const QString &name)
    : QDialog(parent), pnlTop(new QFrame(this)), lblNote(new QLabel(pnlTop)), lblCaption(new QLabel(this)),
      lblDescription(new QLabel(this)), edDescription(new QLineEdit(this)), lblTesting(new QLabel(this)),
      btnTest(new QPushButton(this)), btnOK(new QPushButton(this)), btnCancel(new QPushButton(this)),
      body_(new QFormLayout)
{
    setObjectName(name);
    for (auto [w, objectName] : std::initializer_list<std::pair<QWidget *, const char *>>{
             {pnlTop, "pnlTop"}, {lblNote, "lblNote"}, {lblCaption, "lblCaption"}, {lblDescription, "lblDescription"},
             {edDescription, "edDescription"}, {lblTesting, "lblTesting"}, {btnTest, "btnTest"}, {btnOK, "btnOK"},
             {btnCancel, "btnCancel"}})
        w->setObjectName(QLatin1String(objectName));
    pnlTop->setAutoFillBackground(true);
    QPalette info = pnlTop->palette();
    // Gives the panel the tooltip background of the current palette instead of a fixed colour, so
    // it follows the desktop's theme.
    info.setColor(QPalette::Window, info.color(QPalette::ToolTipBase));
    pnlTop->setPalette(info);
    lblNote->setWordWrap(true);
    (new QVBoxLayout(pnlTop))->addWidget(lblNote);
    lblCaption->setWordWrap(true);
    lblDescription->setText(Tr(QStringLiteral("[1053]Описание")));
    edDescription->setMaxLength(250);
    QPalette red = lblTesting->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblTesting->setPalette(red);
    lblTesting->hide();
    btnTest->setText(Tr(QStringLiteral("[456]Тест")));
    btnOK->setText(Tr(QStringLiteral("[810]ОК")));
    btnCancel->setText(Tr(QStringLiteral("[13]Отмена")));
    eyeOpen_ = ResourceIcon(QStringLiteral("eye_open16"));
    eyeClosed_ = ResourceIcon(QStringLiteral("eye_closed16"));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QFormLayout *TRemoteConnectionForm::body() { return body_; }

void TRemoteConnectionForm::finishLayout(bool withTestAndOK, QWidget *beforeButtons)
{
    auto *description = new QFormLayout;
    description->addRow(lblDescription, edDescription);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnTest);
    buttons->addWidget(lblTesting, 1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    btnTest->setVisible(withTestAndOK);
    btnOK->setVisible(withTestAndOK);
    // Without Test and OK, the stretch at index 2, behind btnTest and lblTesting, pushes Cancel to
    // the right edge.
    if (withTestAndOK)
        btnOK->setDefault(true);
    else
        buttons->insertStretch(2, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pnlTop);
    layout->addWidget(lblCaption);
    layout->addLayout(body_);
    if (beforeButtons)
        layout->addWidget(beforeButtons);
    layout->addLayout(description);
    layout->addLayout(buttons);
    setMinimumWidth(MyScale(520, this));
}

void TRemoteConnectionForm::showNote()
{
    pnlTop->setVisible(!lblNote->text().isEmpty());
}

// The work runs outside the GUI thread, so it must not touch widgets; callers read their controls
// beforehand and show results afterwards. It may use the caller's locals by reference, because
// this method does not return before the thread has been joined.
void TRemoteConnectionForm::runAside(const std::function<void()> &work)
{
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::thread worker([&] {
        // An exception that left the thread function would end the program, so it is kept and
        // thrown again on the calling thread.
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Set last, after failure has been written, since it ends the wait below.
        done = true;
    });
    WaitBlockingInput([&] { return done.load(); }, -1);
    worker.join();
    // Comes before the rethrow, or a failed action would leave the wait cursor on.
    QApplication::restoreOverrideCursor();
    if (failure)
        std::rethrow_exception(failure);
}

void TRemoteConnectionForm::showBox(const TDialogBox &box)
{
    if (box.Text.isEmpty())
        return;
    switch (box.Kind) {
    case BoxKind::Error: ErrorBox(box.Text); break;
    case BoxKind::Warning: WarningBox(box.Text); break;
    default: InfoBox(box.Text); break;
    }
}

bool TRemoteConnectionForm::passedOrWarned(const TFieldCheck &check,
                                           std::initializer_list<std::pair<int, QWidget *>> controls)
{
    if (check.Passed())
        return true;
    WarningBox(check.Message);
    // The pairs link a field number to its control, as sfPort to edPort in the SFTP form. A field
    // that is not listed gets the warning without a change of focus.
    for (const auto &[field, control] : controls)
        if (field == check.Field)
            SetFocusQK(control);
    return false;
}

void TRemoteConnectionForm::testing(const QString &address, bool on)
{
    lblTesting->setText(ConnectingText(address));
    lblTesting->setVisible(on);
}

void TRemoteConnectionForm::testConnection(const QString &address, const std::function<TDialogBox()> &test)
{
    btnTest->setEnabled(false);
    testing(address, true);
    TDialogBox box;
    // box is written on the worker and read only after runAside has joined it, so it needs no
    // lock.
    runAside([&] { box = test(); });
    // The label goes before the box appears, so "connecting" does not stand beside a finished
    // result.
    testing(QString(), false);
    showBox(box);
    btnTest->setEnabled(true);
}

void TRemoteConnectionForm::measureDifference(TTimeDifferenceFrame *frame, const QString &address,
                                              const std::function<TDifferenceOutcome()> &measure)
{
    QPushButton *button = frame->btnDifferenceAuto;
    button->setEnabled(false);
    TDifferenceOutcome outcome;
    BusyPanelOn(ConnectingText(address));
    runAside([&] { outcome = measure(); });
    BusyPanelOff();
    // Without a measured value the frame keeps the user's earlier choice; the box can still tell
    // why.
    if (outcome.Measured)
        frame->ShowMeasured(outcome.Choice);
    showBox(outcome.Box);
    button->setEnabled(true);
}

void TRemoteConnectionForm::storeAndClose(const std::function<QString(QString &error)> &store, QString &out)
{
    QString error;
    const QString reference = store(error);
    // The error text decides, not the reference. On failure out stays untouched and the dialog
    // open, so the user can correct the input and press OK again.
    if (!error.isEmpty()) {
        ErrorBox(error);
        return;
    }
    out = reference;
    accept();
}

// Derived forms may call this from their initializer lists, since the base constructor has loaded
// both icons by then. The field is masked at once to match the closed eye.
QToolButton *TRemoteConnectionForm::eyeButton(QLineEdit *password, const QString &name)
{
    MaskWithAsterisks(password);
    auto *eye = new QToolButton(this);
    eye->setObjectName(name);
    eye->setIcon(eyeClosed_);
    // A click on the eye leaves the cursor in the password field, and Tab passes the button by.
    eye->setFocusPolicy(Qt::NoFocus);
    connect(eye, &QToolButton::clicked, this, [this, password, eye] { ShowPwdClick(password, eye, eyeOpen_, eyeClosed_); });
    return eye;
}

QWidget *TRemoteConnectionForm::passwordRow(QLineEdit *password, QToolButton *eye)
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    // Without margins the field lines up with the plain fields in the rows above and below.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(password, 1);
    layout->addWidget(eye);
    return row;
}

void TRemoteConnectionForm::translate()
{
    if (GV.Translator)
        GV.Translator->TranslateForm(this);
}

void TRemoteConnectionForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for instance on restoring a minimized
    // window; running FormShow then would overwrite what the user has typed.
    if (!event->spontaneous())
        FormShow();
}

void TRemoteConnectionForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        RunHelp(HelpPageAddress(QStringLiteral("[187]/ru/smtp-settings.html")));
        return;
    }
    // Keeps Qt's own handling of the other keys, such as Esc for reject and Enter for the default
    // button.
    QDialog::keyPressEvent(event);
}

void SwitchControls(std::initializer_list<QWidget *> controls, bool on)
{
    for (QWidget *w : controls) {
        w->setEnabled(on);
        QPalette p = w->palette();
        // The colour is taken from the application's palette, not the control's own, which an
        // earlier call may have changed; so switching off and on again brings back the normal
        // background.
        p.setColor(QPalette::Base, QApplication::palette().color(on ? QPalette::Base : QPalette::Button));
        w->setPalette(p);
    }
}
