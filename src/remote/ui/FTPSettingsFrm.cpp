/*
 * Shows the settings of one FTP connection and carries them between the widgets and model_.
 * FormShow loads the model and fills the controls; the OK, test and time difference buttons go the
 * other way, first through CheckFTPsyntax, which copies the typed values into the model and stops
 * the action when the check fails. Saving then uses the model's fields, while the test and the
 * measurement work on a packed string. Two check boxes switch the proxy and speed limit controls
 * on and off.
 */
#include "remote/ui/FTPSettingsFrm.h"

#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "remote/ui/TimeDifferenceFram.h"
#include "ui/ControlHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

// Members are initialised in the order the class declares them, not in the order of this list.
// edPassword and edProxyPassword must therefore be declared before their eye buttons, and gbResume
// before its two radio buttons, because the later ones take the earlier pointers.
TFTPSettingsForm::TFTPSettingsForm(QWidget *parent)
    : TRemoteConnectionForm(parent, QStringLiteral("TFTPSettingsForm")), lblAddress(new QLabel(this)),
      edAddress(new QLineEdit(this)), lblPort(new QLabel(this)), edPort(new QLineEdit(this)), lblLogin(new QLabel(this)),
      edLogin(new QLineEdit(this)), lblPassword(new QLabel(this)), edPassword(new QLineEdit(this)),
      btnShowPwd(eyeButton(edPassword, QStringLiteral("btnShowPwd"))), lblTimeout(new QLabel(this)),
      seTimeout(new QSpinBox(this)), chkPassiveMode(new QCheckBox(this)), chkUseProxy(new QCheckBox(this)),
      lblProxyHost(new QLabel(this)), edProxyHost(new QLineEdit(this)), lblProxyType(new QLabel(this)),
      cbProxyType(new QComboBox(this)), lblProxyPort(new QLabel(this)), edProxyPort(new QLineEdit(this)),
      lblProxyUsername(new QLabel(this)), edProxyUsername(new QLineEdit(this)), lblProxyPassword(new QLabel(this)),
      edProxyPassword(new QLineEdit(this)), btnShowProxyPwd(eyeButton(edProxyPassword, QStringLiteral("btnShowProxyPwd"))),
      chkProxyResolver(new QCheckBox(this)), lblCodePage(new QLabel(this)), cbCodePage(new QComboBox(this)),
      chkBandWidth(new QCheckBox(this)), cbBandWidth(new QComboBox(this)), lblBandWidthUnit(new QLabel(this)),
      gbResume(new QGroupBox(this)), rbResume(new QRadioButton(gbResume)), rbReupload(new QRadioButton(gbResume)),
      TimeDifferenceFrame(new TTimeDifferenceFrame(this))
{
    // The eye buttons are missing here because they get their names in eyeButton. A new control
    // needs its own entry in this list to have an object name.
    for (auto [w, name] : std::initializer_list<std::pair<QWidget *, const char *>>{
             {lblAddress, "lblAddress"}, {edAddress, "edAddress"}, {lblPort, "lblPort"}, {edPort, "edPort"},
             {lblLogin, "lblLogin"}, {edLogin, "edLogin"}, {lblPassword, "lblPassword"}, {edPassword, "edPassword"},
             {lblTimeout, "lblTimeout"}, {seTimeout, "seTimeout"}, {chkPassiveMode, "chkPassiveMode"},
             {chkUseProxy, "chkUseProxy"}, {lblProxyHost, "lblProxyHost"}, {edProxyHost, "edProxyHost"},
             {lblProxyType, "lblProxyType"}, {cbProxyType, "cbProxyType"}, {lblProxyPort, "lblProxyPort"},
             {edProxyPort, "edProxyPort"}, {lblProxyUsername, "lblProxyUsername"}, {edProxyUsername, "edProxyUsername"},
             {lblProxyPassword, "lblProxyPassword"}, {edProxyPassword, "edProxyPassword"},
             {chkProxyResolver, "chkProxyResolver"}, {lblCodePage, "lblCodePage"}, {cbCodePage, "cbCodePage"},
             {chkBandWidth, "chkBandWidth"}, {cbBandWidth, "cbBandWidth"}, {lblBandWidthUnit, "lblBandWidthUnit"},
             {gbResume, "gbResume"}, {rbResume, "rbResume"}, {rbReupload, "rbReupload"}})
        w->setObjectName(QLatin1String(name));

    // The captions of lblAddress and lblBandWidthUnit are not set here but in FormShow. The texts
    // of lblPort, lblLogin, lblProxyPort and chkBandWidth are also handed to the model's check, so
    // changing a caption changes what the check receives.
    lblPort->setText(Tr(QStringLiteral("[407]Порт")));
    lblLogin->setText(Tr(QStringLiteral("[1232]Пользователь")));
    lblPassword->setText(Tr(QStringLiteral("[304]Пароль")));
    lblTimeout->setText(Tr(QStringLiteral("[9493]Таймаут, сек.")));
    // The spin box clamps whatever it is given: a stored timeout of 0 is shown as 1 and 900 as
    // 500, and typedFields then reads back the clamped number.
    seTimeout->setRange(1, 500);
    chkPassiveMode->setText(Tr(QStringLiteral("[9494]Пассивный режим")));
    chkUseProxy->setText(Tr(QStringLiteral("[9495]Использовать прокси (SOCKS)")));
    lblProxyHost->setText(QStringLiteral("Proxy IP"));
    lblProxyType->setText(Tr(QStringLiteral("[9496]Тип прокси")));
    cbProxyType->addItems({QStringLiteral("SOCKS4"), QStringLiteral("SOCKS5")});
    lblProxyPort->setText(Tr(QStringLiteral("[407]Порт")));
    lblProxyUsername->setText(Tr(QStringLiteral("[1232]Пользователь")));
    lblProxyPassword->setText(Tr(QStringLiteral("[304]Пароль")));
    chkProxyResolver->setText(Tr(QStringLiteral("[9497]Разрешать имена через прокси")));
    lblCodePage->setText(Tr(QStringLiteral("[9498]Кодовая страница списка файлов")));
    cbCodePage->addItems({QStringLiteral("ANSI"), QStringLiteral("UTF8")});
    chkBandWidth->setText(Tr(QStringLiteral("[9499]Ограничить скорость")));
    // Being editable, the box takes speeds outside the list too, so its text can be anything the
    // user types and has to pass the check like the line edits.
    cbBandWidth->setEditable(true);
    for (const int item : kFTPBandWidthItems)
        cbBandWidth->addItem(QString::number(item));
    gbResume->setTitle(Tr(QStringLiteral("[9500]При обрыве передачи")));
    rbResume->setText(Tr(QStringLiteral("[318]Докачать файл")));
    rbReupload->setText(Tr(QStringLiteral("[323]Перезакачать файл заново")));
    auto *resume = new QVBoxLayout(gbResume);
    resume->addWidget(rbResume);
    resume->addWidget(rbReupload);

    QFormLayout *form = body();
    form->addRow(lblAddress, edAddress);
    form->addRow(lblPort, edPort);
    form->addRow(lblLogin, edLogin);
    form->addRow(lblPassword, passwordRow(edPassword, btnShowPwd));
    form->addRow(lblTimeout, seTimeout);
    form->addRow(QString(), chkPassiveMode);
    form->addRow(QString(), chkUseProxy);
    form->addRow(lblProxyHost, edProxyHost);
    form->addRow(lblProxyType, cbProxyType);
    form->addRow(lblProxyPort, edProxyPort);
    form->addRow(lblProxyUsername, edProxyUsername);
    form->addRow(lblProxyPassword, passwordRow(edProxyPassword, btnShowProxyPwd));
    form->addRow(QString(), chkProxyResolver);
    form->addRow(lblCodePage, cbCodePage);
    auto *bandWidth = new QHBoxLayout;
    bandWidth->addWidget(cbBandWidth, 1);
    bandWidth->addWidget(lblBandWidthUnit);
    form->addRow(chkBandWidth, bandWidth);
    form->addRow(gbResume);
    form->addRow(TimeDifferenceFrame);
    finishLayout(true);

    // toggled also fires when code changes the state, so showFields triggers these handlers as
    // well, but only for a box whose state really changes.
    connect(chkUseProxy, &QCheckBox::toggled, this, [this] { chkUseProxyClick(); });
    connect(chkBandWidth, &QCheckBox::toggled, this, [this] { chkBandWidthClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnTest, &QPushButton::clicked, this, [this] { btnTestClick(); });
    translate();
}

// Connection_in must be set before the form is shown, as the model receives it here and loads
// afterwards. The fields are shown next, and the dependent controls are switched last, when the
// check boxes already have their loaded state.
void TFTPSettingsForm::FormShow()
{
    const QString ftp = QStringLiteral("FTP");
    lblBandWidthUnit->setText(Tr(QStringLiteral("[251]Кб")) + QLatin1Char('/') + Tr(QStringLiteral("[434]сек.")));
    setWindowTitle(Format(Tr(QStringLiteral("[922]Настройки %s")), ftp));
    lblCaption->setText(Format(Tr(QStringLiteral("[480]Укажите настройки доступа к %s серверу")), ftp));
    lblAddress->setText(Format(Tr(QStringLiteral("[932]%s сервер")), ftp));
    // Emptied first, so that a result from an earlier showing does not remain when the form is
    // closed without saving.
    Connection_out.clear();
    model_.Connection_in = Connection_in;
    model_.Load();
    showFields(model_.Fields);
    // The time difference is not part of showFields: the frame gets it here, together with the
    // handler for measuring it automatically.
    TimeDifferenceFrame->Init(ftp, model_.Fields.TimeDifference, [this] { btnDifferenceAutoClick(); });
    // Called directly because toggled stays silent when the loaded state equals the current one: a
    // box that was off and is loaded as off would leave its controls as they were.
    chkUseProxyClick();
    chkBandWidthClick();
    showNote();
    adjustSize();
    SetFocusQK(edAddress);
}

// Counterpart of typedFields: a setting added to one must be added to the other, or it is lost
// between loading and saving.
void TFTPSettingsForm::showFields(const TFTPFields &f)
{
    edAddress->setText(f.Address);
    edPort->setText(f.Port);
    edLogin->setText(f.Login);
    edPassword->setText(f.Password);
    seTimeout->setValue(f.Timeout);
    chkPassiveMode->setChecked(f.IsPassiveMode);
    chkUseProxy->setChecked(f.UseProxy);
    edProxyHost->setText(f.ProxyHost);
    // This list is not editable, so a text that matches no item leaves the current choice in
    // place, unlike the code page below.
    cbProxyType->setCurrentText(f.ProxyType);
    edProxyPort->setText(f.ProxyPort);
    edProxyUsername->setText(f.ProxyUsername);
    edProxyPassword->setText(f.ProxyPassword);
    chkProxyResolver->setChecked(f.ProxyResolver);
    // findText gives -1 for an unknown code page, which clears the selection; typedFields then
    // reads an empty text instead of silently taking ANSI.
    cbCodePage->setCurrentIndex(cbCodePage->findText(f.CodePage));
    chkBandWidth->setChecked(f.UseBandWidth);
    cbBandWidth->setCurrentText(f.BandWidth);
    (f.IsResume ? rbResume : rbReupload)->setChecked(true);
    edDescription->setText(f.Description);
}

// Starts from a fresh TFTPFields, not from the loaded ones, so a field without a line here falls
// back to its default. Texts are taken exactly as typed, and proxy and speed values are read even
// when their check boxes are off.
TFTPFields TFTPSettingsForm::typedFields() const
{
    TFTPFields f;
    f.Address = edAddress->text();
    f.Port = edPort->text();
    f.Login = edLogin->text();
    f.Password = edPassword->text();
    f.Timeout = seTimeout->value();
    f.IsPassiveMode = chkPassiveMode->isChecked();
    f.UseProxy = chkUseProxy->isChecked();
    f.ProxyHost = edProxyHost->text();
    f.ProxyType = cbProxyType->currentText();
    f.ProxyPort = edProxyPort->text();
    f.ProxyUsername = edProxyUsername->text();
    f.ProxyPassword = edProxyPassword->text();
    f.ProxyResolver = chkProxyResolver->isChecked();
    f.CodePage = cbCodePage->currentText();
    f.UseBandWidth = chkBandWidth->isChecked();
    f.BandWidth = cbBandWidth->currentText();
    f.IsResume = rbResume->isChecked();
    f.TimeDifference = TimeDifferenceFrame->PackTimeDifference();
    f.Description = edDescription->text();
    return f;
}

// Puts the typed values into model_ and lets the model check them. On failure the result is
// matched with the control in the list below, and false tells the caller to stop. A field code the
// model can report needs its pair in that list.
bool TFTPSettingsForm::CheckFTPsyntax()
{
    model_.Fields = typedFields();
    const TFieldCheck check = model_.Check({lblAddress->text(), lblPort->text(), lblLogin->text(), lblProxyPort->text(),
                                            chkBandWidth->text()});
    // The check may alter the address and the description, so both are written back, even when it
    // fails. Without this the change would be lost, since PackFTPSettings and the button handlers
    // read the widgets again.
    edAddress->setText(model_.Fields.Address);
    edDescription->setText(model_.Fields.Description);
    return passedOrWarned(check, {{ffAddress, edAddress}, {ffPort, edPort}, {ffLogin, edLogin},
                                  {ffProxyHost, edProxyHost}, {ffProxyPort, edProxyPort},
                                  {ffProxyUsername, edProxyUsername}, {ffCodePage, cbCodePage},
                                  {ffBandWidth, cbBandWidth}});
}

// Reads the widgets anew and checks nothing itself; both callers run CheckFTPsyntax first.
QString TFTPSettingsForm::PackFTPSettings()
{
    model_.Fields = typedFields();
    return model_.Pack();
}

void TFTPSettingsForm::btnOKClick()
{
    if (!CheckFTPsyntax())
        return;
    // Save works on the fields that CheckFTPsyntax has just left in model_, so the check must come
    // before it.
    storeAndClose([this](QString &error) { return model_.Save(error); }, Connection_out);
}

void TFTPSettingsForm::btnTestClick()
{
    if (!CheckFTPsyntax())
        return;
    const QString access = PackFTPSettings();
    // The task holds its own copy of the packed settings and calls a static function, so it
    // touches neither the widgets nor model_ and later edits in the form cannot affect it.
    testConnection(edAddress->text(), [access] { return TFTPSettingsModel::Test(access); });
}

// Reached through the callback given to the frame in FormShow. The full check applies here too, so
// a mistake in any checked field stops the measurement, not only one in the address.
void TFTPSettingsForm::btnDifferenceAutoClick()
{
    if (!CheckFTPsyntax())
        return;
    const QString access = PackFTPSettings();
    // Read after the check, so this is the address as the model left it. The task captures copies
    // of both strings, as in the test.
    const QString address = edAddress->text();
    measureDifference(TimeDifferenceFrame, address,
                      [access, address] { return TFTPSettingsModel::MeasureDifference(access, address); });
}

// Only switches the controls; their contents stay and are still read by typedFields, so turning
// the proxy off does not erase its settings. A new proxy control must be added to this list.
void TFTPSettingsForm::chkUseProxyClick()
{
    SwitchControls({lblProxyHost, edProxyHost, lblProxyType, cbProxyType, lblProxyPort, edProxyPort, lblProxyUsername,
                    edProxyUsername, lblProxyPassword, edProxyPassword, btnShowProxyPwd, chkProxyResolver},
                   chkUseProxy->isChecked());
}

// Runs on each toggle and once from FormShow; chkBandWidth itself is left out of the list,
// otherwise it could not be switched on again.
void TFTPSettingsForm::chkBandWidthClick()
{
    SwitchControls({cbBandWidth, lblBandWidthUnit}, chkBandWidth->isChecked());
}
