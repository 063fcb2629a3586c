/*
 * Edits the service's account, start type and error mail settings. The constructor builds the
 * controls and FormCreate completes their captions; Init must then load the current state before
 * the user can save, because it fills snapshot_, against which btnOKClick plans the change. Saving
 * checks the mail fields first, applies the service change next, and stores the mail settings
 * last. The last item of the connection list means a new connection, and several methods treat it
 * as having no id.
 */
#include "main/ServiceSettingsFrm.h"

#include "catalogue/stores/Params.h"
#include "catalogue/stores/SavedConnections.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/net/NetSettings.h"
#include "foundation/net/SmtpMail.h"
#include "foundation/net/SmtpSettings.h"
#include "foundation/service/ServiceControl.h"
#include "foundation/service/SvcwardenStart.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "platform/SystemCodes.h"
#include "ui/ConnectionCombo.h"
#include "ui/ConnectionDialogs.h"
#include "ui/ControlHelpers.h"
#include "ui/ResourceImages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The dialog is this much shorter without the system account's warning.
constexpr int kServiceSettingsWarningHeight = 70;


} // namespace

// Members are initialised in the order the class declares them, so each group box must be declared
// ahead of the controls that take it as their parent.
TServiceSettingsForm::TServiceSettingsForm(QWidget *parent)
    : QDialog(parent), lblServiceName(new QLabel(this)), lblServiceDescription(new QLabel(this)),
      lblServiceDesc(new QLabel(this)), lblService(new QLabel(this)), lblAttent(new QLabel(this)),
      lblLocalSystemAttention(new QLabel(this)), gbAccount(new QGroupBox(this)), rbLocalSystem(new QRadioButton(gbAccount)),
      rbCustomAccount(new QRadioButton(gbAccount)), edUserName(new QLineEdit(gbAccount)), lblPassword(new QLabel(gbAccount)),
      edPassword(new QLineEdit(gbAccount)), btnShowPwd(new QToolButton(gbAccount)), gbStartType(new QGroupBox(this)),
      cbStartType(new QComboBox(gbStartType)), gbServiceNotification(new QGroupBox(this)),
      lblNotificationExplanation(new QLabel(gbServiceNotification)),
      chkSendErrorsFromService(new QCheckBox(gbServiceNotification)), lblSubject(new QLabel(gbServiceNotification)),
      edSubject(new QLineEdit(gbServiceNotification)), lblConnectionSMTP(new QLabel(gbServiceNotification)),
      cbConnections_SMTP(new QComboBox(gbServiceNotification)),
      btnConnectionSMTPEdit(new QPushButton(gbServiceNotification)), lblToEmail(new QLabel(gbServiceNotification)),
      edToEmail(new QLineEdit(gbServiceNotification)), btnTestNotify(new QPushButton(gbServiceNotification)),
      btnServices(new QPushButton(this)), btnOK(new QPushButton(this)), btnCancel(new QPushButton(this)),
      lblSendingTest(new QLabel(this))
{
    setObjectName(QStringLiteral("TServiceSettingsForm"));
    for (auto [w, name] : std::initializer_list<std::pair<QWidget *, const char *>>{
             {lblServiceName, "lblServiceName"}, {lblServiceDescription, "lblServiceDescription"},
             {lblServiceDesc, "lblServiceDesc"}, {lblService, "lblService"}, {lblAttent, "lblAttent"},
             {lblLocalSystemAttention, "lblLocalSystemAttention"}, {gbAccount, "gbAccount"},
             {rbLocalSystem, "rbLocalSystem"}, {rbCustomAccount, "rbCustomAccount"}, {edUserName, "edUserName"},
             {lblPassword, "lblPassword"}, {edPassword, "edPassword"}, {btnShowPwd, "btnShowPwd"},
             {gbStartType, "gbStartType"}, {cbStartType, "cbStartType"},
             {gbServiceNotification, "gbServiceNotification"}, {lblNotificationExplanation, "lblNotificationExplanation"},
             {chkSendErrorsFromService, "chkSendErrorsFromService"}, {lblSubject, "lblSubject"},
             {edSubject, "edSubject"}, {lblConnectionSMTP, "lblConnectionSMTP"},
             {cbConnections_SMTP, "cbConnections_SMTP"}, {btnConnectionSMTPEdit, "btnConnectionSMTPEdit"},
             {lblToEmail, "lblToEmail"}, {edToEmail, "edToEmail"}, {btnTestNotify, "btnTestNotify"},
             {btnServices, "btnServices"}, {btnOK, "btnOK"}, {btnCancel, "btnCancel"},
             {lblSendingTest, "lblSendingTest"}})
        w->setObjectName(QLatin1String(name));

    setWindowTitle(Tr(QStringLiteral("[826]Настройка службы")));
    QFont bold = lblServiceName->font();
    bold.setBold(true);
    lblServiceName->setFont(bold);
    lblServiceDescription->setWordWrap(true);
    lblServiceDesc->setText(Tr(QStringLiteral("[1053]Описание")));
    lblService->setText(Tr(QStringLiteral("[1054]Служба")));
    lblAttent->setText(Tr(QStringLiteral("[34]Внимание!")));
    lblAttent->setFont(bold);
    lblLocalSystemAttention->setText(
        Tr(QStringLiteral("[1133]Под учетной записью root служба не видит сетевые папки, подключенные в сеансе "
                          "пользователя. Для доступа к сетевым папкам укажите учетную запись пользователя.")));
    lblLocalSystemAttention->setWordWrap(true);
    gbAccount->setTitle(Tr(QStringLiteral("[1151]Учетная запись службы")));
    rbLocalSystem->setText(Tr(QStringLiteral("[1152]Системная учетная запись (root)")));
    rbCustomAccount->setText(Tr(QStringLiteral("[1153]Учетная запись пользователя")));
    lblPassword->setText(Tr(QStringLiteral("[304]Пароль")));
    MaskWithAsterisks(edPassword);
    eyeOpen_ = ResourceIcon(QStringLiteral("eye_open16"));
    eyeClosed_ = ResourceIcon(QStringLiteral("eye_closed16"));
    btnShowPwd->setIcon(eyeClosed_);
    btnShowPwd->setFocusPolicy(Qt::NoFocus);
    btnShowPwd->hide();
    // The service's units have no logon password: the row stays hidden.
    lblPassword->hide();
    edPassword->hide();
    gbStartType->setTitle(Tr(QStringLiteral("[1157]Тип запуска")));
    // The order of the items is fixed by the code: Init maps start types 2, 3 and 4 to indexes 0,
    // 1 and 2, and btnOKClick hands the index to the save plan.
    cbStartType->addItems({Tr(QStringLiteral("[1155]Автоматически")), Tr(QStringLiteral("[630]Вручную")),
                           Tr(QStringLiteral("[1156]Отключена"))});
    gbServiceNotification->setTitle(Tr(QStringLiteral("[1049]Уведомления об ошибках службы")));
    lblNotificationExplanation->setText(Tr(QStringLiteral(
        "[1051]Служба может сама отправлять по e-mail сообщения об ошибках, которые возникли при ее работе.")));
    lblNotificationExplanation->setWordWrap(true);
    chkSendErrorsFromService->setText(Tr(QStringLiteral("[1047]Отправлять ошибки службы на e-mail")));
    lblSubject->setText(Tr(QStringLiteral("[703]Тема")));
    // The limit holds for setText too, so a longer stored subject is cut to 149 characters when
    // Init loads it.
    edSubject->setMaxLength(149);
    lblConnectionSMTP->setText(Tr(QStringLiteral("[592]Отправитель")));
    btnConnectionSMTPEdit->setText(Tr(QStringLiteral("[928]Изменить...")));
    lblToEmail->setText(Tr(QStringLiteral("[635]Получатели")));
    edToEmail->setMaxLength(252);
    edToEmail->setToolTip(Tr(QStringLiteral("[591]Несколько адресов указываются через запятую")));
    btnTestNotify->setText(Tr(QStringLiteral("[456]Тест")));
    btnTestNotify->setToolTip(Tr(QStringLiteral("[460]Отправить тестовое сообщение")));
    btnServices->setText(Tr(QStringLiteral("[1173]Службы")));
    // No services console on this host.
    btnServices->hide();
    btnOK->setText(Tr(QStringLiteral("[1154]Сохранить")));
    // Enter in an edit field triggers saving.
    btnOK->setDefault(true);
    btnCancel->setText(Tr(QStringLiteral("[13]Отмена")));
    QPalette red = lblSendingTest->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblSendingTest->setPalette(red);
    lblSendingTest->setFont(bold);
    lblSendingTest->hide();

    auto *header = new QGridLayout;
    header->addWidget(lblService, 0, 0);
    header->addWidget(lblServiceName, 0, 1);
    header->addWidget(lblServiceDesc, 1, 0, Qt::AlignTop);
    header->addWidget(lblServiceDescription, 1, 1);
    header->setColumnStretch(1, 1);
    auto *account = new QGridLayout(gbAccount);
    account->addWidget(rbLocalSystem, 0, 0, 1, 3);
    account->addWidget(rbCustomAccount, 1, 0);
    account->addWidget(edUserName, 1, 1, 1, 2);
    // Hidden widgets take no room in a grid layout, so this row collapses while its three controls
    // stay hidden.
    account->addWidget(lblPassword, 2, 0);
    account->addWidget(edPassword, 2, 1);
    account->addWidget(btnShowPwd, 2, 2);
    auto *startType = new QHBoxLayout(gbStartType);
    startType->addWidget(cbStartType);
    auto *mail = new QGridLayout(gbServiceNotification);
    mail->addWidget(lblNotificationExplanation, 0, 0, 1, 3);
    mail->addWidget(chkSendErrorsFromService, 1, 0, 1, 3);
    mail->addWidget(lblSubject, 2, 0);
    mail->addWidget(edSubject, 2, 1, 1, 2);
    mail->addWidget(lblConnectionSMTP, 3, 0);
    mail->addWidget(cbConnections_SMTP, 3, 1);
    mail->addWidget(btnConnectionSMTPEdit, 3, 2);
    mail->addWidget(lblToEmail, 4, 0);
    mail->addWidget(edToEmail, 4, 1);
    mail->addWidget(btnTestNotify, 4, 2);
    mail->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnServices);
    buttons->addWidget(lblSendingTest);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(lblAttent);
    layout->addWidget(lblLocalSystemAttention);
    layout->addWidget(gbAccount);
    layout->addWidget(gbStartType);
    layout->addWidget(gbServiceNotification);
    layout->addLayout(buttons);
    setMinimumWidth(MyScale(520, this));

    connect(btnOK, &QPushButton::clicked, this, &TServiceSettingsForm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnTestNotify, &QPushButton::clicked, this, &TServiceSettingsForm::btnTestNotifyClick);
    connect(btnServices, &QPushButton::clicked, this, &TServiceSettingsForm::btnServicesClick);
    connect(btnShowPwd, &QToolButton::clicked, this, &TServiceSettingsForm::btnShowPwdClick);
    // The clicked signal of the radio buttons and the check box comes from the user's action, not
    // from setChecked. Code that sets them must call the handler itself, as Init does.
    connect(rbCustomAccount, &QRadioButton::clicked, this, &TServiceSettingsForm::rbCustomAccountClick);
    connect(rbLocalSystem, &QRadioButton::clicked, this, &TServiceSettingsForm::rbLocalSystemClick);
    connect(chkSendErrorsFromService, &QCheckBox::clicked, this, &TServiceSettingsForm::chkSendErrorsFromServiceClick);
    // activated fires on the user's choice alone, so setCurrentIndex from code cannot open the
    // connection dialog by accident.
    connect(cbConnections_SMTP, &QComboBox::activated, this, &TServiceSettingsForm::cbConnections_SMTPChange);
    connect(btnConnectionSMTPEdit, &QPushButton::clicked, this, &TServiceSettingsForm::btnConnectionSMTPEditClick);
    // Lets eventFilter remove the password placeholder before the field handles a key.
    edPassword->installEventFilter(this);
    // Comes last because it extends captions that the lines above have set.
    FormCreate();
}

// Finishes the captions once all controls exist. It must run once per form: it adds to the present
// texts, so a second call would add another colon and another bracketed part.
void TServiceSettingsForm::FormCreate()
{
    // Translation comes before the additions below; translating afterwards could replace the
    // composed texts.
    if (GV.Translator)
        GV.Translator->TranslateForm(this);
    lblSendingTest->setText(Tr(QStringLiteral("[513]Идет отправка сообщения.")) + QLatin1Char(' ')
                            + Tr(QStringLiteral("[80]Пожалуйста, подождите ...")));
    gbServiceNotification->setTitle(QLatin1Char(' ') + gbServiceNotification->title() + QLatin1Char(' '));
    // Joins two phrases into one caption: "Отправитель" becomes "Отправитель (Настройки SMTP)".
    lblConnectionSMTP->setText(lblConnectionSMTP->text().trimmed() + QStringLiteral(" (")
                               + Format(Tr(QStringLiteral("[922]Настройки %s")), QStringLiteral("SMTP"))
                               + QLatin1Char(')'));
    lblServiceDesc->setText(lblServiceDesc->text() + QLatin1Char(':'));
}

// Fills the form from the installed service and the stored mail settings. Returns false when an
// exception stops it; the exception is written to the trace log, and the controls may then be
// partly filled.
bool TServiceSettingsForm::Init()
{
    try {
        lblServiceName->setText(GV.SrvNameDisplay);
        QString description = Tr(QStringLiteral(
            "[308]Служба программы резервного копирования %s. Выполняет задания по резервному копированию файлов."));
        const qsizetype dot = description.indexOf(QLatin1Char('.'));
        // Drops the first sentence with its full stop and the space after it, and keeps the rest.
        // With the full stop at index 2, four characters go. In the Russian text the %s lies in
        // the dropped part, so no formatting follows. A text without a full stop stays whole.
        if (dot >= 0)
            description.remove(0, dot + 2);
        lblServiceDescription->setText(description);

        QString account;
        int startType = 0;
        // When the service is not installed, account stays empty and startType stays 0, which
        // leaves the start type list without a selection.
        if (IsServiceInstalled(QString(), GV.SrvNameInternal) == 1) {
            QString displayName;
            GetServiceState(QString(), GV.SrvNameInternal, displayName, startType, account);
        }
        // Remembers the state before any editing. It must be taken from the values just read, not
        // from the controls, since the user changes those.
        snapshot_ = ServiceSnapshot(account, startType);
        if (account != kLocalSystemAccount) {
            rbCustomAccount->setChecked(true);
            // setChecked does not run the click handler, so it is called here to enable the
            // account fields.
            rbCustomAccountClick();
            edUserName->setText(account);
            // The real password is not known here. The placeholder occupies the field until a key
            // is pressed in it or btnOKClick clears it.
            edPassword->setText(kServicePasswordPlaceholder);
            lblLocalSystemAttention->hide();
            lblAttent->hide();
            resize(width(), height() - MyScale(kServiceSettingsWarningHeight, this));
        } else {
            rbLocalSystem->setChecked(true);
            rbLocalSystemClick();
            btnShowPwd->setEnabled(false);
        }
        // Turns the start type into a list index: 2 gives 0, 3 gives 1, 4 gives 2. A value outside
        // that range, such as 0 or 5, selects nothing.
        cbStartType->setCurrentIndex(startType >= 2 && startType <= 4 ? startType - 2 : -1);

        // The list must be filled before a stored connection can be selected in it.
        fillConnections();
        const TServiceMailFields mail = UnpackServiceMailSettings(
            GetParam(QStringLiteral("SMTPsettingsForErrorsInService"), QString()), GV.SrvNameDisplay);
        chkSendErrorsFromService->setChecked(mail.send);
        edToEmail->setText(mail.recipients);
        edSubject->setText(mail.subject);
        // Begins with no selection, which remains when no connection id is stored. A stored id 12
        // is looked up as the reference "@12;".
        cbConnections_SMTP->setCurrentIndex(-1);
        if (mail.connectionId > 0)
            SelectConnectionInCombo(cbConnections_SMTP, QLatin1Char('@') + QString::number(mail.connectionId)
                                                             + QLatin1Char(';'));
        // Called after the connection is selected, because the state of the edit button depends on
        // both the check box and the selection.
        chkSendErrorsFromServiceClick();
        return true;
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("<<< TServiceSettingsForm.Init: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

// Refills the connection list with its signals blocked, so handlers do not react to the passing
// states. The caller has to set the selection again afterwards.
void TServiceSettingsForm::fillConnections()
{
    const QSignalBlocker block(cbConnections_SMTP);
    Fill_cbConnections(cbConnections_SMTP, ckSMTP, true);
}

// Returns the id stored with the selected item, or 0 when nothing is selected. Callers that can
// meet the new-connection item test for it separately.
int TServiceSettingsForm::chosenConnectionId() const
{
    return cbConnections_SMTP->currentIndex() < 0 ? 0 : cbConnections_SMTP->currentData().toInt();
}

// Recognises the new-connection item by its position alone: with four items it is index 3. Adding
// or sorting items after the list is filled would make a real connection count as new. No
// selection gives false.
bool TServiceSettingsForm::isNewConnectionItem() const
{
    return cbConnections_SMTP->currentIndex() >= 0
           && cbConnections_SMTP->currentIndex() == cbConnections_SMTP->count() - 1;
}

// Enables the mail controls to match the check box. The edit button needs a selected connection as
// well, so it stays off at index -1 even when sending is on.
void TServiceSettingsForm::chkSendErrorsFromServiceClick()
{
    const bool on = chkSendErrorsFromService->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(edSubject), static_cast<QWidget *>(edToEmail),
                       static_cast<QWidget *>(lblConnectionSMTP), static_cast<QWidget *>(cbConnections_SMTP)})
        w->setEnabled(on);
    btnConnectionSMTPEdit->setEnabled(on && cbConnections_SMTP->currentIndex() >= 0);
    btnTestNotify->setEnabled(on);
}

void TServiceSettingsForm::rbCustomAccountClick()
{
    for (QWidget *w : {static_cast<QWidget *>(edUserName), static_cast<QWidget *>(edPassword),
                       static_cast<QWidget *>(btnShowPwd)})
        w->setEnabled(true);
    SetFocusQK(edUserName);
}

void TServiceSettingsForm::rbLocalSystemClick()
{
    for (QWidget *w : {static_cast<QWidget *>(edUserName), static_cast<QWidget *>(edPassword),
                       static_cast<QWidget *>(btnShowPwd)})
        w->setEnabled(false);
}

// Choosing the last item opens the dialog for a new connection at once, without a press of the
// edit button.
void TServiceSettingsForm::cbConnections_SMTPChange()
{
    btnConnectionSMTPEdit->setEnabled(cbConnections_SMTP->currentIndex() >= 0);
    if (isNewConnectionItem())
        btnConnectionSMTPEditClick();
}

// Opens the connection dialog for the selected item, or with an empty reference for a new
// connection, and then puts the list back in a consistent state.
void TServiceSettingsForm::btnConnectionSMTPEditClick()
{
    // An id of 0 stands for a new connection and also covers the case of no selection.
    const int id = isNewConnectionItem() ? 0 : chosenConnectionId();
    QString reference, note;
    if (id > 0) {
        reference = QLatin1Char('@') + QString::number(id) + QLatin1Char(';');
        QString names;
        int count = 0;
        // A connection may be shared, so the dialog gets a note naming the places that use it.
        // Without such places the note stays empty.
        GetWhereUsed_Connection(id, ckSMTP, names, count);
        if (count > 0)
            note = Format(Tr(QStringLiteral(
                              "[893]ВНИМАНИЕ! Данное подключение используется в следующих местах программы: %s. Если "
                              "вы измените настройки здесь, они также будут изменены во всех перечисленных выше "
                              "местах программы.")),
                          names);
    }
    const std::optional<QString> stored = OpenConnectionDialog({ckSMTP, reference, note, this});
    // An empty optional means nothing was stored. Otherwise the list is filled again, as its
    // entries may have changed, and the returned reference is selected.
    if (stored) {
        fillConnections();
        SelectConnectionInCombo(cbConnections_SMTP, *stored);
    } else if (id == 0) {
        // A new connection was abandoned, so the list must leave the new-connection item. It
        // returns to the saved connection, not to the one picked before: with 5 saved and 8
        // picked, it looks for 5. Abandoning the edit of an existing connection leaves the
        // selection alone.
        const TServiceMailFields mail = UnpackServiceMailSettings(
            GetParam(QStringLiteral("SMTPsettingsForErrorsInService"), QString()), GV.SrvNameDisplay);
        cbConnections_SMTP->setCurrentIndex(-1);
        if (mail.connectionId > 0)
            SelectConnectionInCombo(cbConnections_SMTP, QLatin1Char('@') + QString::number(mail.connectionId)
                                                             + QLatin1Char(';'));
        // The handler brings the edit button up to date. It is skipped while the last item is
        // selected, since it would open the dialog again and could repeat without end.
        if (!isNewConnectionItem())
            cbConnections_SMTPChange();
    }
}

TServiceMailFields TServiceSettingsForm::mailFields() const
{
    TServiceMailFields f;
    f.send = chkSendErrorsFromService->isChecked();
    f.subject = edSubject->text();
    f.recipients = edToEmail->text();
    // The new-connection item is reported as id 0, the same as no selection, so the check sees no
    // connection chosen.
    f.connectionId = isNewConnectionItem() ? 0 : chosenConnectionId();
    return f;
}

// Checks the mail fields through the free function of the same name, shows its message and moves
// the focus to the field concerned. Both saving and the test message depend on a true result.
bool TServiceSettingsForm::TestEmailNotification_fields()
{
    TServiceMailFields f = mailFields();
    const TServiceMailCheck check =
        ::TestEmailNotification_fields(f, {lblSubject->text(), lblToEmail->text(), lblConnectionSMTP->text()});
    // The check works on f, and its texts are copied back so that the form shows the values that
    // were checked. With sending switched off the edit fields are left as typed.
    if (f.send) {
        edSubject->setText(f.subject);
        edToEmail->setText(f.recipients);
    }
    if (check.field == ServiceMailField::None)
        return true;
    WarningBox(check.message);
    switch (check.field) {
    case ServiceMailField::Subject:
        SetFocusQK(edSubject);
        break;
    case ServiceMailField::Recipients:
        SetFocusQK(edToEmail);
        break;
    // Remaining results concern the connection, so the focus goes to its list.
    default:
        SetFocusQK(cbConnections_SMTP);
        break;
    }
    return false;
}

// Sends a test message with the subject, recipients and connection now on the form, so the user
// can try them before saving.
void TServiceSettingsForm::btnTestNotifyClick()
{
    if (!TestEmailNotification_fields())
        return;
    // The button goes off before processEvents runs, so a waiting second click cannot start
    // another send.
    btnTestNotify->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    lblSendingTest->show();
    // Sending blocks this thread until it returns, so the label and the button must be painted
    // now.
    QApplication::processEvents();
    QString description, text;
    LookupConnectionSettings(QLatin1Char('@') + QString::number(chosenConnectionId()) + QLatin1Char(';'), QString(),
                             description, text);
    const SmtpFields smtp = UnpackSMTPSettings(text);
    const QString body = Format(Tr(QStringLiteral("[1056]Тестовое сообщение программы %s.")), GV.AppName)
                         + QLatin1Char(' ') + Tr(QStringLiteral("[496]Настройки для отправки e-mail указаны верно."));
    // A port that is not a number becomes 0 through toInt.
    const bool sent = SendMail_Indy(smtp.host, smtp.port.toInt(), QString(), smtp.fromEmail, edSubject->text(),
                                    edToEmail->text(), body, QStringLiteral("AUTO"), smtp.auth, smtp.login,
                                    smtp.password);
    // The controls and the cursor are restored before a message box opens, so the box does not
    // appear under a wait cursor.
    btnTestNotify->setEnabled(true);
    QApplication::restoreOverrideCursor();
    lblSendingTest->hide();
    if (sent)
        InfoBox(Format(Tr(QStringLiteral("[518]Тестовое сообщение было отправлено получателю: %s<br>Убедитесь, что "
                                         "сообщение успешно доставлено.")),
                       edToEmail->text()),
                Tr(QStringLiteral("[170]Готово")));
    else
        ErrorBox(SendMail_LastError);
}

// Saves in stages: check the fields, plan, change the service, start svcwarden if needed, store
// the mail settings. An early return leaves the dialog open with what the user entered.
void TServiceSettingsForm::btnOKClick()
{
    // The mail fields are checked ahead of the service change, so a mistake in them cannot leave
    // the service changed and the mail settings unsaved.
    if (!TestEmailNotification_fields())
        return;
    TServiceAccountFields fields;
    fields.customAccount = rbCustomAccount->isChecked();
    fields.userName = edUserName->text();
    fields.password = edPassword->text();
    // isVisibleTo tells whether the row would show along with the form, regardless of whether the
    // form is on screen. The constructor hides the row, so the plan learns that no password can be
    // asked for.
    fields.passwordRow = edPassword->isVisibleTo(this);
    fields.startTypeItem = cbStartType->currentIndex();
    fields.taskExecuting = TaskExecuting_in;
    fields.domain = GV.SysInfo.Domain;
    // Compares the loaded state with the form and changes nothing yet; the stops handled below end
    // the save before the service is touched.
    const TServiceSavePlan plan = PlanServiceSave(snapshot_, fields);
    switch (plan.stop) {
    case ServiceSaveStop::UserNameEmpty:
        WarningBox(Format(FieldNotFilled_st, rbCustomAccount->text()));
        SetFocusQK(edUserName);
        return;
    case ServiceSaveStop::PasswordKept:
        // The field still holds the placeholder, so it is emptied and the case goes on to the same
        // warning as an empty password.
        edPassword->clear();
        [[fallthrough]];
    case ServiceSaveStop::PasswordEmpty:
        WarningBox(Format(FieldNotFilled_st, lblPassword->text()));
        SetFocusQK(edPassword);
        return;
    case ServiceSaveStop::None:
        break;
    }
    QString changeError;
    if (plan.changeService) {
        ChangeServiceConfiguration(QString(), GV.SrvNameInternal, GV.SysInfo.UserName, plan.newAccount,
                                   plan.newPassword, plan.startType, TaskExecuting_in, changeError);
        // Denied access is not reported here, because the error goes into the svcwarden arguments
        // below and that start is elevated. Other errors are shown, and the save goes on.
        if (!changeError.isEmpty() && !IsAccessDeniedError(changeError))
            ErrorBox(changeError + QStringLiteral("\r\n") + ServiceManagerHint(), GV.AppNameVer);
    }
    const QStringList args = SvcwardenArgsAfterChange(plan, changeError, TaskExecuting_in);
    // An empty argument list means svcwarden has nothing to do and is not started.
    if (!args.isEmpty()) {
        const int code = StartSvcwardenElevated(args);
        // If the user declines the elevation, the dialog stays open and the mail settings are not
        // stored. Other failure codes are shown and the save continues.
        if (code == platform::kErrorCancelled)
            return;
        if (code != 0)
            ErrorBox(MySysErrorMessage(code));
    }
    QString error;
    // The fields are read from the form again, so texts adjusted by the check are the ones stored.
    SetParam(GV.cnSQLite, QStringLiteral("SMTPsettingsForErrorsInService"), PackServiceMailSettings(mailFields()),
             true, error);
    if (!error.isEmpty())
        ErrorBox(error);
    accept();
}

void TServiceSettingsForm::btnServicesClick() { SetFocusQK(btnOK); }

void TServiceSettingsForm::btnShowPwdClick() { ShowPwdClick(edPassword, btnShowPwd, eyeOpen_, eyeClosed_); }

// Removes the placeholder and keeps any text typed after it. Without the placeholder at the start
// the field is left alone, so later keys do not disturb a password being typed.
void TServiceSettingsForm::edPasswordKeyDown()
{
    if (edPassword->text().startsWith(kServicePasswordPlaceholder))
        edPassword->setText(edPassword->text().remove(kServicePasswordPlaceholder));
}

bool TServiceSettingsForm::eventFilter(QObject *watched, QEvent *event)
{
    // The filter runs before the field sees the key, so the typed character lands in a field
    // already freed of the placeholder. The event is then passed on, or the first key would be
    // lost.
    if (watched == edPassword && event->type() == QEvent::KeyPress)
        edPasswordKeyDown();
    return QDialog::eventFilter(watched, event);
}

void TServiceSettingsForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        RunHelp(HelpPageAddress(QStringLiteral("[296]/ru/service-settings.html")));
        return;
    }
    // QDialog handles the remaining keys; its Escape rejects the dialog, which is also what the
    // cancel button does.
    QDialog::keyPressEvent(event);
}
