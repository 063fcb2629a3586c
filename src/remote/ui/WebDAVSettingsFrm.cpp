/*
 * Moves WebDAV settings between a model and the controls, for a general server or for Cloud Mail.
 * FormShow loads the model and fills the controls; typedFields reads them back. OK, the connection
 * test and the clock measurement each begin with CheckWebDAVSyntax and stop if it fails. After
 * that, OK saves through the model, while the other two work on a packed text copy of the
 * settings. The chosen authentication decides which credential fields are visible and which are
 * kept on saving.
 */
#include "remote/ui/WebDAVSettingsFrm.h"

#include "foundation/system/Launch.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "remote/RemoteSettings.h"
#include "remote/ui/TimeDifferenceFram.h"
#include "ui/ControlHelpers.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

// Members are initialized in the order the class declares them: edPassword has to come before
// btnShowPwd, which is built from it, and pnlCloudMail before the labels that take it as parent.
TWebDAVSettingsForm::TWebDAVSettingsForm(QWidget *parent)
    : TRemoteConnectionForm(parent, QStringLiteral("TWebDAVSettingsForm")), lblAddress(new QLabel(this)),
      edAddress(new QLineEdit(this)), lblPort(new QLabel(this)), edPort(new QLineEdit(this)),
      lblAuthType(new QLabel(this)), cbAuthType(new QComboBox(this)), lblLogin(new QLabel(this)),
      edLogin(new QLineEdit(this)), lblPassword(new QLabel(this)), edPassword(new QLineEdit(this)),
      btnShowPwd(eyeButton(edPassword, QStringLiteral("btnShowPwd"))), lblToken(new QLabel(this)),
      edToken(new QLineEdit(this)), lblTimeout(new QLabel(this)), seTimeout(new QSpinBox(this)),
      TimeDifferenceFrame(new TTimeDifferenceFrame(this)), pnlCloudMail(new QFrame(this)),
      lblRestriction(new QLabel(pnlCloudMail)), lblMoreInfo(new QLabel(pnlCloudMail)),
      lblRestrictionURL(new QLabel(pnlCloudMail))
{
    // TimeDifferenceFrame is absent here because it sets its own object name in its constructor.
    for (auto [w, name] : std::initializer_list<std::pair<QWidget *, const char *>>{
             {lblAddress, "lblAddress"}, {edAddress, "edAddress"}, {lblPort, "lblPort"}, {edPort, "edPort"},
             {lblAuthType, "lblAuthType"}, {cbAuthType, "cbAuthType"}, {lblLogin, "lblLogin"}, {edLogin, "edLogin"},
             {lblPassword, "lblPassword"}, {edPassword, "edPassword"}, {lblToken, "lblToken"}, {edToken, "edToken"},
             {lblTimeout, "lblTimeout"}, {seTimeout, "seTimeout"}, {pnlCloudMail, "pnlCloudMail"},
             {lblRestriction, "lblRestriction"}, {lblMoreInfo, "lblMoreInfo"}, {lblRestrictionURL, "lblRestrictionURL"}})
        w->setObjectName(QLatin1String(name));

    lblPort->setText(Tr(QStringLiteral("[407]Порт")));
    lblAuthType->setText(Tr(QStringLiteral("[465]Аутентификация")));
    // These words are data as well as captions: they are looked up with findText, compared with
    // "OAuth" and read into AuthType, so they do not go through Tr.
    cbAuthType->addItems({QStringLiteral("Basic"), QStringLiteral("OAuth")});
    lblLogin->setText(Tr(QStringLiteral("[1232]Пользователь")));
    lblToken->setText(Tr(QStringLiteral("[561]Токен")));
    lblTimeout->setText(Tr(QStringLiteral("[9493]Таймаут, сек.")));
    // The spin box clamps what it is given: a stored 0 shows as 1 and 900 as 500, and the clamped
    // number is what typedFields reads back.
    seTimeout->setRange(1, 500);
    lblRestriction->setText(Tr(QStringLiteral("[960]Облако Mail ограничивает размер загружаемого файла в зависимости от "
                                              "тарифа.")));
    lblRestriction->setWordWrap(true);
    lblMoreInfo->setText(Tr(QStringLiteral("[165]Подробная информация")) + QLatin1Char(':'));
    lblRestrictionURL->setCursor(Qt::PointingHandCursor);
    // The label holds plain text, so the link colour is taken from the palette by hand.
    QPalette link = lblRestrictionURL->palette();
    link.setColor(QPalette::WindowText, link.color(QPalette::Link));
    lblRestrictionURL->setPalette(link);
    auto *more = new QHBoxLayout;
    more->addWidget(lblMoreInfo);
    more->addWidget(lblRestrictionURL, 1);
    auto *panel = new QVBoxLayout(pnlCloudMail);
    panel->addWidget(lblRestriction);
    panel->addLayout(more);
    pnlCloudMail->setFrameShape(QFrame::StyledPanel);

    QFormLayout *form = body();
    form->addRow(lblAddress, edAddress);
    form->addRow(lblPort, edPort);
    form->addRow(lblAuthType, cbAuthType);
    form->addRow(lblLogin, edLogin);
    form->addRow(lblPassword, passwordRow(edPassword, btnShowPwd));
    form->addRow(lblToken, edToken);
    form->addRow(lblTimeout, seTimeout);
    form->addRow(TimeDifferenceFrame);
    finishLayout(true, pnlCloudMail);

    connect(cbAuthType, &QComboBox::currentIndexChanged, this, [this] { cbAuthTypeChange(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnTest, &QPushButton::clicked, this, [this] { btnTestClick(); });
    // QLabel has no clicked signal, so eventFilter watches the label for mouse releases.
    lblRestrictionURL->installEventFilter(this);
    translate();
}

void TWebDAVSettingsForm::FormShow()
{
    const QString cloudMail = Tr(QStringLiteral("[501]Облако Mail"));
    const QString webDAV = QStringLiteral("WebDAV");
    setWindowTitle(Format(Tr(QStringLiteral("[922]Настройки %s")),
                          IsCloudMail_in ? cloudMail + QStringLiteral(" (WebDAV)") : QStringLiteral("WebDAV (HTTPS)")));
    lblCaption->setText(
        Format(Tr(QStringLiteral("[480]Укажите настройки доступа к %s серверу")), IsCloudMail_in ? cloudMail : webDAV));
    lblAddress->setText(Format(Tr(QStringLiteral("[932]%s сервер")), webDAV));
    lblPassword->setText(IsCloudMail_in ? Tr(QStringLiteral("[964]Пароль приложения")) : Tr(QStringLiteral("[304]Пароль")));
    // Cleared on each show, so a dialog that is cancelled does not leave the name of an earlier
    // row behind.
    Connection_out.clear();
    // The inputs must be in the model before Load, and the controls below are filled from what
    // Load leaves in Fields.
    model_.Connection_in = Connection_in;
    model_.IsCloudMail_in = IsCloudMail_in;
    model_.Load();
    const TWebDAVFields &f = model_.Fields;
    edAddress->setText(f.Address);
    edPort->setText(f.Port);
    // An AuthType that is not in the list gives -1 and clears the selection; the current text is
    // then empty, which cbAuthTypeChange treats like Basic.
    cbAuthType->setCurrentIndex(cbAuthType->findText(f.AuthType));
    edLogin->setText(f.Login);
    edPassword->setText(f.Password);
    edToken->setText(f.Token);
    seTimeout->setValue(f.Timeout);
    edDescription->setText(f.Description);
    TimeDifferenceFrame->Init(model_.KindWord(), f.TimeDifference, [this] { btnDifferenceAutoClick(); });
    // Needed even though the signal is connected: if the loaded type equals the current one, the
    // index does not change and no signal comes.
    cbAuthTypeChange();
    // For Cloud Mail the address, port and authentication come from the model and cannot be
    // edited, which is why the focus goes to the login below.
    for (QWidget *w : {static_cast<QWidget *>(edAddress), static_cast<QWidget *>(edPort), static_cast<QWidget *>(cbAuthType)})
        w->setEnabled(!IsCloudMail_in);
    lblRestrictionURL->setText(CloudMailHelpPage());
    pnlCloudMail->setVisible(IsCloudMail_in);
    showNote();
    // Resized only after the rows and the panel have been shown or hidden, since hidden widgets
    // take no room in the layout.
    adjustSize();
    SetFocusQK(IsCloudMail_in ? edLogin : edAddress);
}

void TWebDAVSettingsForm::cbAuthTypeChange()
{
    // Everything except "OAuth" counts as Basic, so an empty selection still offers a login and
    // password instead of no credentials at all.
    const bool basic = cbAuthType->currentText() != QLatin1String("OAuth");
    for (QWidget *w : {static_cast<QWidget *>(lblLogin), static_cast<QWidget *>(edLogin),
                       static_cast<QWidget *>(lblPassword), static_cast<QWidget *>(edPassword),
                       static_cast<QWidget *>(btnShowPwd)})
        w->setVisible(basic);
    lblToken->setVisible(!basic);
    edToken->setVisible(!basic);
}

TWebDAVFields TWebDAVSettingsForm::typedFields() const
{
    // Values are taken as typed, without trimming; both credential sets are read, including the
    // one that is hidden at the moment.
    TWebDAVFields f;
    f.Address = edAddress->text();
    f.Port = edPort->text();
    f.AuthType = cbAuthType->currentText();
    f.Login = edLogin->text();
    f.Password = edPassword->text();
    f.Token = edToken->text();
    f.Timeout = seTimeout->value();
    f.TimeDifference = TimeDifferenceFrame->PackTimeDifference();
    f.Description = edDescription->text();
    return f;
}

bool TWebDAVSettingsForm::CheckWebDAVSyntax()
{
    model_.Fields = typedFields();
    const TFieldCheck check = model_.Check({lblAddress->text(), lblPort->text(), lblLogin->text(), lblPassword->text()});
    // Check works on model_.Fields and may leave a changed address or description there. Both are
    // written back to the controls, because later steps read the controls again and would
    // otherwise lose the change.
    edAddress->setText(model_.Fields.Address);
    edDescription->setText(model_.Fields.Description);
    // Each field code is paired with its edit, so that a failed check can be tied to the control
    // it concerns.
    return passedOrWarned(check, {{wfAddress, edAddress}, {wfPort, edPort}, {wfLogin, edLogin},
                                  {wfPassword, edPassword}, {wfToken, edToken}});
}

QString TWebDAVSettingsForm::PackWebDAVSettings()
{
    // Replaces model_.Fields with the current input and checks nothing itself; the callers here
    // run CheckWebDAVSyntax first.
    model_.Fields = typedFields();
    return model_.Pack();
}

void TWebDAVSettingsForm::btnOKClick()
{
    if (!CheckWebDAVSyntax())
        return;
    // The credentials of the other authentication are not kept.
    if (cbAuthType->currentText() == QLatin1String("OAuth")) {
        edLogin->clear();
        edPassword->clear();
    } else {
        edToken->clear();
    }
    // Read again because the clearing above happened after the check; without this the model would
    // still hold the unused credentials and Save would store them.
    model_.Fields = typedFields();
    storeAndClose([this](QString &error) { return model_.Save(error); }, Connection_out);
}

void TWebDAVSettingsForm::btnTestClick()
{
    if (!CheckWebDAVSyntax())
        return;
    // Packed before the test starts: the lambda owns a copy of this text and uses neither the form
    // nor its widgets.
    const QString access = PackWebDAVSettings();
    testConnection(edAddress->text(), [access] { return TWebDAVSettingsModel::Test(access); });
}

void TWebDAVSettingsForm::btnDifferenceAutoClick()
{
    if (!CheckWebDAVSyntax())
        return;
    const QString access = PackWebDAVSettings();
    // Everything the measurement needs is copied into locals. Naming IsCloudMail_in or model_
    // inside the lambda would capture this and tie the work to the form.
    const QString address = edAddress->text();
    const QString kind = model_.KindWord();
    const bool cloudMail = IsCloudMail_in;
    measureDifference(TimeDifferenceFrame, address, [=] {
        return TWebDAVSettingsModel::MeasureDifference(access, kind, address, cloudMail);
    });
}

void TWebDAVSettingsForm::lblRestrictionURLClick() { OpenURLInBrowser(CloudMailHelpPage()); }

bool TWebDAVSettingsForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lblRestrictionURL && event->type() == QEvent::MouseButtonRelease) {
        lblRestrictionURLClick();
        // Returning true ends the handling of the release here; all other events go on to the base
        // class.
        return true;
    }
    return TRemoteConnectionForm::eventFilter(watched, event);
}
