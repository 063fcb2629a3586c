/*
 * Edits one SMTP connection, tests it and saves it. On showing, FormShow loads the connection
 * named by Connection_in into the controls; Fields and SetFields carry values between the controls
 * and an SmtpFields record. Leaving the sender's address may fill in the server data of a known
 * mail service. OK and Test both go through CheckSMTPsyntax before packing the fields into text:
 * OK stores that text and fills Connection_out, while Test sends a message with it and stores
 * nothing.
 */
#include "ui/SMTPSettingsFrm.h"

#include "catalogue/stores/SavedConnections.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/net/MailAddress.h"
#include "foundation/net/NetSettings.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "ui/ControlHelpers.h"
#include "ui/ResourceImages.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TSMTPSettingsForm::TSMTPSettingsForm(QWidget *parent)
    : QDialog(parent), pnlTop(new QFrame(this)), lblNote(new QLabel(pnlTop)), lblCaption(new QLabel(this)),
      lblSenderEmail(new QLabel(this)), edFromEmail(new QLineEdit(this)), lblSMTPhost(new QLabel(this)),
      edSMTPHost(new QLineEdit(this)), lblSMTPPort(new QLabel(this)), edSMTPPort(new QLineEdit(this)),
      chkSMTPAuth(new QCheckBox(this)), lblSMTPLogin(new QLabel(this)), edSMTPLogin(new QLineEdit(this)),
      lblSMTPPwd(new QLabel(this)), edSMTPPassword(new QLineEdit(this)), btnShowPwdSMTP(new QToolButton(this)),
      Label2(new QLabel(this)), edDescription(new QLineEdit(this)), lblSendingTest(new QLabel(this)),
      btnTest(new QPushButton(this)), btnOK(new QPushButton(this)), btnCancel(new QPushButton(this))
{
    setObjectName(QStringLiteral("TSMTPSettingsForm"));
    for (auto [w, name] : std::initializer_list<std::pair<QWidget *, const char *>>{
             {pnlTop, "pnlTop"}, {lblNote, "lblNote"}, {lblCaption, "lblCaption"}, {lblSenderEmail, "lblSenderEmail"},
             {edFromEmail, "edFromEmail"}, {lblSMTPhost, "lblSMTPhost"}, {edSMTPHost, "edSMTPHost"},
             {lblSMTPPort, "lblSMTPPort"}, {edSMTPPort, "edSMTPPort"}, {chkSMTPAuth, "chkSMTPAuth"},
             {lblSMTPLogin, "lblSMTPLogin"}, {edSMTPLogin, "edSMTPLogin"}, {lblSMTPPwd, "lblSMTPPwd"},
             {edSMTPPassword, "edSMTPPassword"}, {btnShowPwdSMTP, "btnShowPwdSMTP"}, {Label2, "Label2"},
             {edDescription, "edDescription"}, {lblSendingTest, "lblSendingTest"}, {btnTest, "btnTest"},
             {btnOK, "btnOK"}, {btnCancel, "btnCancel"}})
        w->setObjectName(QLatin1String(name));

    lblSenderEmail->setText(Tr(QStringLiteral("[1050]E-mail отправителя")));
    edFromEmail->setMaxLength(100);
    edSMTPHost->setMaxLength(250);
    lblSMTPPort->setText(Tr(QStringLiteral("[407]Порт")));
    // Five characters are enough for the highest port number, 65535.
    edSMTPPort->setMaxLength(5);
    chkSMTPAuth->setText(Tr(QStringLiteral("[465]Аутентификация")));
    lblSMTPLogin->setText(Tr(QStringLiteral("[1232]Пользователь")));
    edSMTPLogin->setMaxLength(80);
    lblSMTPPwd->setText(Tr(QStringLiteral("[304]Пароль")));
    MaskWithAsterisks(edSMTPPassword);
    eyeOpen_ = ResourceIcon(QStringLiteral("eye_open16"));
    eyeClosed_ = ResourceIcon(QStringLiteral("eye_closed16"));
    // The closed eye matches the masked state in which the field starts.
    btnShowPwdSMTP->setIcon(eyeClosed_);
    // Without focus of its own, the eye button leaves the cursor in the password field when
    // clicked.
    btnShowPwdSMTP->setFocusPolicy(Qt::NoFocus);
    Label2->setText(Tr(QStringLiteral("[1053]Описание")));
    btnTest->setText(Tr(QStringLiteral("[456]Тест")));
    btnOK->setText(Tr(QStringLiteral("[810]ОК")));
    btnOK->setDefault(true);
    btnCancel->setText(Tr(QStringLiteral("[13]Отмена")));
    QPalette red = lblSendingTest->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblSendingTest->setPalette(red);
    lblSendingTest->hide();
    pnlTop->setAutoFillBackground(true);
    QPalette info = pnlTop->palette();
    // Automatic background filling paints with the Window role, so the tooltip colour has to be
    // put into that role to show.
    info.setColor(QPalette::Window, info.color(QPalette::ToolTipBase));
    pnlTop->setPalette(info);
    lblNote->setWordWrap(true);
    auto *noteLayout = new QVBoxLayout(pnlTop);
    noteLayout->addWidget(lblNote);

    auto *pwd = new QHBoxLayout;
    pwd->addWidget(edSMTPPassword, 1);
    pwd->addWidget(btnShowPwdSMTP);
    auto *form = new QFormLayout;
    form->addRow(lblSenderEmail, edFromEmail);
    form->addRow(lblSMTPhost, edSMTPHost);
    form->addRow(lblSMTPPort, edSMTPPort);
    form->addRow(QString(), chkSMTPAuth);
    form->addRow(lblSMTPLogin, edSMTPLogin);
    form->addRow(lblSMTPPwd, pwd);
    form->addRow(Label2, edDescription);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnTest);
    buttons->addWidget(lblSendingTest, 1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pnlTop);
    layout->addWidget(lblCaption);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(MyScale(460, this));

    // Emitted for changes by the user and by code alike, but not when the state stays the same;
    // SetFields and SenderExit therefore also call UpdateAuthControls themselves.
    connect(chkSMTPAuth, &QCheckBox::toggled, this, [this] { UpdateAuthControls(); });
    connect(btnShowPwdSMTP, &QToolButton::clicked, this,
            [this] { ShowPwdClick(edSMTPPassword, btnShowPwdSMTP, eyeOpen_, eyeClosed_); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnTest, &QPushButton::clicked, this, [this] { btnTestClick(); });
    // Lets eventFilter notice when the sender's field loses focus, which QLineEdit would otherwise
    // need a subclass for.
    edFromEmail->installEventFilter(this);

    if (GV.Translator)
        GV.Translator->TranslateForm(this);
}

void TSMTPSettingsForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Loading the fields again then would overwrite what the user has typed.
    if (!event->spontaneous())
        FormShow();
}

void TSMTPSettingsForm::FormShow()
{
    const QString smtp = QStringLiteral("SMTP");
    setWindowTitle(Format(Tr(QStringLiteral("[922]Настройки %s")), smtp));
    lblCaption->setText(Format(Tr(QStringLiteral("[480]Укажите настройки доступа к %s серверу")), smtp));
    lblSMTPhost->setText(Format(Tr(QStringLiteral("[932]%s сервер")), smtp));

    // Emptied on each showing, so that a name from an earlier save does not remain after a cancel.
    Connection_out.clear();
    SmtpFields fields;
    // A new connection starts with this port and the record's other defaults. For an existing one
    // the whole record is replaced by the unpacked settings.
    fields.port = QStringLiteral("465");
    QString description;
    if (!Connection_in.isEmpty()) {
        QString text;
        LookupConnectionSettings(Connection_in, QString(), description, text);
        fields = UnpackSMTPSettings(text);
    }
    SetFields(fields);
    edDescription->setText(description);

    if (!lblNote->text().isEmpty()) {
        pnlTop->show();
        // The panel's height comes from the wrapped note: its top offset times 2.4, for the space
        // above and below, plus its own height. With an offset of 9 and a height of 30, int(21.6)
        // is 21, which makes 51 at 96 DPI.
        lblNote->adjustSize();
        pnlTop->setFixedHeight(MyScale(int(lblNote->y() * 2.4), this) + lblNote->height());
    } else {
        pnlTop->hide();
    }
    // Done after the note panel is shown or hidden, so that the dialog fits what is visible.
    adjustSize();
    SetFocusQK(edFromEmail);
}

// Takes the texts exactly as typed, without trimming; CheckSMTPsyntax writes trimmed values back
// to the controls, so a later call returns those.
SmtpFields TSMTPSettingsForm::Fields() const
{
    SmtpFields f;
    f.fromEmail = edFromEmail->text();
    f.host = edSMTPHost->text();
    f.port = edSMTPPort->text();
    f.auth = chkSMTPAuth->isChecked();
    f.login = edSMTPLogin->text();
    f.password = edSMTPPassword->text();
    return f;
}

void TSMTPSettingsForm::SetFields(const SmtpFields &f)
{
    edFromEmail->setText(f.fromEmail);
    edSMTPHost->setText(f.host);
    edSMTPPort->setText(f.port);
    chkSMTPAuth->setChecked(f.auth);
    edSMTPLogin->setText(f.login);
    edSMTPPassword->setText(f.password);
    // Needed even though toggled is connected: when f.auth equals the present state no signal
    // comes, and the login controls would not be brought into line.
    UpdateAuthControls();
}

void TSMTPSettingsForm::UpdateAuthControls()
{
    // Both conditions count: a ticked but disabled check box also switches the login controls off.
    const bool on = chkSMTPAuth->isChecked() && chkSMTPAuth->isEnabled();
    for (QWidget *w : {static_cast<QWidget *>(lblSMTPLogin), static_cast<QWidget *>(edSMTPLogin),
                       static_cast<QWidget *>(lblSMTPPwd), static_cast<QWidget *>(edSMTPPassword),
                       static_cast<QWidget *>(btnShowPwdSMTP)})
        w->setEnabled(on);
    for (QLineEdit *edit : {edSMTPLogin, edSMTPPassword}) {
        QPalette p = edit->palette();
        // The background is set by hand so that the two fields look unavailable while
        // authentication is off; the colours come from the dialog's palette, not from the field's
        // changed one.
        p.setColor(QPalette::Base, palette().color(on ? QPalette::Base : QPalette::Button));
        edit->setPalette(p);
    }
}

bool TSMTPSettingsForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edFromEmail && event->type() == QEvent::FocusOut)
        SenderExit();
    // The event is passed on, not swallowed, because the field itself must still handle losing
    // focus.
    return QDialog::eventFilter(watched, event);
}

// Works on a copy of the fields, and the controls change only when AutofillKnownMailService
// returns true. Sender, password and description are not written.
void TSMTPSettingsForm::SenderExit()
{
    SmtpFields f = Fields();
    if (!AutofillKnownMailService(f))
        return;
    edSMTPHost->setText(f.host);
    edSMTPPort->setText(f.port);
    chkSMTPAuth->setChecked(true);
    edSMTPLogin->setText(f.login);
    // The password field must be enabled before it is given the focus on the next line, since a
    // disabled widget cannot take it.
    UpdateAuthControls();
    SetFocusQK(edSMTPPassword);
}

// Returns true when the fields may be used. Otherwise it shows the message, puts the cursor into
// the field at fault and returns false, and the callers then stop with the dialog still open.
bool TSMTPSettingsForm::CheckSMTPsyntax()
{
    SmtpFields f = Fields();
    const SmtpCheck check = CheckSMTPFields(f, {lblSenderEmail->text(), lblSMTPhost->text(), lblSMTPPort->text(),
                                                 lblSMTPLogin->text(), lblSMTPPwd->text()});
    // The check trims the fields it reached; they are written back.
    edFromEmail->setText(f.fromEmail);
    edSMTPHost->setText(f.host);
    edSMTPPort->setText(f.port);
    edSMTPLogin->setText(f.login);
    edSMTPPassword->setText(f.password);
    if (check.field == SmtpField::None)
        return true;
    WarningBox(check.message);
    // The sender's field is the fallback for a result without a case of its own below.
    QLineEdit *focus = edFromEmail;
    switch (check.field) {
    case SmtpField::Host: focus = edSMTPHost; break;
    case SmtpField::Port: focus = edSMTPPort; break;
    case SmtpField::Login: focus = edSMTPLogin; break;
    case SmtpField::Password: focus = edSMTPPassword; break;
    default: break;
    }
    SetFocusQK(focus);
    return false;
}

// The leading :: is required: inside the class the member's name hides the free function, and the
// call with an argument would not compile.
QString TSMTPSettingsForm::PackSMTPSettings() const { return ::PackSMTPSettings(Fields()); }

// Closes the dialog with OK only after the connection was handed to SaveConnection; Connection_out
// is passed along to receive its result. The description is trimmed here, as CheckSMTPsyntax does
// not cover it.
void TSMTPSettingsForm::btnOKClick()
{
    if (!CheckSMTPsyntax())
        return;
    bool isNew = false;
    SaveConnection(Connection_in, int(ckSMTP), PackSMTPSettings(), true, edDescription->text().trimmed(),
                   isNew, Connection_out);
    accept();
}

void TSMTPSettingsForm::btnTestClick()
{
    if (!CheckSMTPsyntax())
        return;
    const QString text = PackSMTPSettings();
    QString recipient;
    // Starts as cancelled, so the test goes ahead only if the input box reports OK.
    int result = kBoxResultCancel;
    bool check = false;
    MyInputBox(QStringLiteral("E-mail"), Tr(QStringLiteral("[486]тестовое сообщение")), ExampleRecipient(), recipient,
               result, false, check);
    recipient = recipient.trimmed();
    if (result != kBoxResultOk || recipient.isEmpty())
        return;
    // Exactly 1 counts as a valid address; any other result ends the test with a warning.
    if (IsValidEmail(recipient) != 1) {
        WarningBox(Tr(QStringLiteral("[1040]Неверно указан e-mail адрес")));
        return;
    }
    // Kept disabled for the whole of SendTest, whose last processEvents runs with the form enabled
    // again. A click on Test queued during sending is then ignored instead of starting a second
    // test.
    btnTest->setEnabled(false);
    const QString error = SendTest(text, recipient, SMTPTestBody());
    btnTest->setEnabled(true);
    // An empty text from SendTest means success.
    if (!error.isEmpty())
        ErrorBox(error);
    else
        InfoBox(Format(Tr(QStringLiteral("[518]Тестовое сообщение было отправлено получателю: %s<br>Убедитесь, что "
                                         "сообщение успешно доставлено.")),
                       recipient),
                Done_st);
}

QString TSMTPSettingsForm::SendTest(const QString &connectionText, const QString &recipient, const QString &body)
{
    lblSendingTest->setText(Tr(QStringLiteral("[513]Идет отправка сообщения.")) + QLatin1Char(' ')
                            + Tr(QStringLiteral("[80]Пожалуйста, подождите ...")));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Input to the form is blocked while events are processed. Enabling it again later does not
    // enable the login controls if UpdateAuthControls had switched them off, because Qt remembers
    // explicitly disabled children.
    setEnabled(false);
    lblSendingTest->show();
    // Lets the waiting text be painted before the send, which keeps this thread busy until it
    // returns.
    QApplication::processEvents();
    const QString error = SendSMTPTest(connectionText, recipient, body);
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    lblSendingTest->hide();
    QApplication::processEvents();
    return error;
}

void TSMTPSettingsForm::keyPressEvent(QKeyEvent *event)
{
    // F1 opens the help page and goes no further; other keys keep QDialog's handling, such as
    // Escape to cancel.
    if (event->key() == Qt::Key_F1) {
        RunHelp(HelpPageAddress(QStringLiteral("[187]/ru/smtp-settings.html")));
        return;
    }
    QDialog::keyPressEvent(event);
}
