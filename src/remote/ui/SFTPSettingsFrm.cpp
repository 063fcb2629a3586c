/*
 * Edits the settings of one SFTP connection, moving them between the controls and model_. On
 * showing, FormShow hands the inputs to the model, loads it and fills the controls through
 * showFields. OK and Test both begin with CheckSFTPsyntax, which collects the controls with
 * typedFields and lets the model check them. OK then saves the model and leaves the result in
 * Connection_out, while Test packs the fields into a string and tries it on a worker thread. The
 * two login radio buttons switch which of the password and key controls are enabled.
 */
#include "remote/ui/SFTPSettingsFrm.h"

#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "remote/AccessStrings.h"
#include "remote/ui/TimeDifferenceFram.h"
#include "ui/ControlHelpers.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

// edPassword must exist before btnShowPwd, because eyeButton masks the field and binds the button
// to it. Radio buttons exclude each other within one parent: the login pair belongs to the dialog
// and the resume pair to gbTransfer, so a choice in one pair leaves the other alone.
TSFTPSettingsForm::TSFTPSettingsForm(QWidget *parent)
    : TRemoteConnectionForm(parent, QStringLiteral("TSFTPSettingsForm")), lblAddress(new QLabel(this)),
      edAddress(new QLineEdit(this)), lblPort(new QLabel(this)), edPort(new QLineEdit(this)), lblLogin(new QLabel(this)),
      edLogin(new QLineEdit(this)), rbSFTPPassword(new QRadioButton(this)), edPassword(new QLineEdit(this)),
      btnShowPwd(eyeButton(edPassword, QStringLiteral("btnShowPwd"))), rbPrivateKey(new QRadioButton(this)),
      memPrivateKey(new QPlainTextEdit(this)), lblPrivateKeyPassword(new QLabel(this)),
      edPrivateKeyPassword(new QLineEdit(this)), lblFolder(new QLabel(this)), edFolder(new QLineEdit(this)),
      lblTimeout(new QLabel(this)), seTimeout(new QSpinBox(this)), lblCodePage(new QLabel(this)),
      cbCodePage(new QComboBox(this)), gbTransfer(new QGroupBox(this)), rbResume(new QRadioButton(gbTransfer)),
      rbReupload(new QRadioButton(gbTransfer)), lblBlockSize(new QLabel(gbTransfer)), cbBlockSize(new QComboBox(gbTransfer)),
      lblSocketBufferSize(new QLabel(gbTransfer)), cbSocketBufferSize(new QComboBox(gbTransfer)),
      TimeDifferenceFrame(new TTimeDifferenceFrame(this))
{
    for (auto [w, name] : std::initializer_list<std::pair<QWidget *, const char *>>{
             {lblAddress, "lblAddress"}, {edAddress, "edAddress"}, {lblPort, "lblPort"}, {edPort, "edPort"},
             {lblLogin, "lblLogin"}, {edLogin, "edLogin"}, {rbSFTPPassword, "rbSFTPPassword"}, {edPassword, "edPassword"},
             {rbPrivateKey, "rbPrivateKey"}, {memPrivateKey, "memPrivateKey"},
             {lblPrivateKeyPassword, "lblPrivateKeyPassword"}, {edPrivateKeyPassword, "edPrivateKeyPassword"},
             {lblFolder, "lblFolder"}, {edFolder, "edFolder"}, {lblTimeout, "lblTimeout"}, {seTimeout, "seTimeout"},
             {lblCodePage, "lblCodePage"}, {cbCodePage, "cbCodePage"}, {gbTransfer, "gbTransfer"},
             {rbResume, "rbResume"}, {rbReupload, "rbReupload"}, {lblBlockSize, "lblBlockSize"},
             {cbBlockSize, "cbBlockSize"}, {lblSocketBufferSize, "lblSocketBufferSize"},
             {cbSocketBufferSize, "cbSocketBufferSize"}})
        w->setObjectName(QLatin1String(name));

    lblPort->setText(Tr(QStringLiteral("[407]Порт")));
    lblLogin->setText(Tr(QStringLiteral("[1232]Пользователь")));
    rbSFTPPassword->setText(Tr(QStringLiteral("[304]Пароль")));
    rbPrivateKey->setText(Tr(QStringLiteral("[411]Приватный ключ")));
    memPrivateKey->setFixedHeight(MyScale(90, this));
    lblPrivateKeyPassword->setText(Tr(QStringLiteral("[9501]Пароль ключа")));
    MaskWithAsterisks(edPrivateKeyPassword);
    lblTimeout->setText(Tr(QStringLiteral("[9493]Таймаут, сек.")));
    // The spin box also clamps values set by code: a loaded timeout of 0 would show as 1, and 900
    // as 500, and typedFields would then return the clamped number.
    seTimeout->setRange(1, 500);
    lblCodePage->setText(Tr(QStringLiteral("[9498]Кодовая страница списка файлов")));
    // These texts are the values themselves: showFields finds the entry by its text and
    // typedFields returns that text, so a new spelling here would no longer match values stored
    // with the old one.
    cbCodePage->addItems({QStringLiteral("ANSI"), QStringLiteral("UTF8")});
    rbResume->setText(Tr(QStringLiteral("[318]Докачать файл")));
    rbReupload->setText(Tr(QStringLiteral("[323]Перезакачать файл заново")));
    lblBlockSize->setText(Tr(QStringLiteral("[9502]Размер блока, Кб")));
    // Entries are plain decimal numbers, the form in which showFields looks up BlockSize.
    for (const int size : kSFTPBlockSizes)
        cbBlockSize->addItem(QString::number(size));
    lblSocketBufferSize->setText(Tr(QStringLiteral("[9503]Буфер сокета, Кб")));
    for (const int size : kSFTPSocketBufferSizes)
        cbSocketBufferSize->addItem(QString::number(size));
    auto *transfer = new QFormLayout(gbTransfer);
    transfer->addRow(rbResume);
    transfer->addRow(rbReupload);
    transfer->addRow(lblBlockSize, cbBlockSize);
    transfer->addRow(lblSocketBufferSize, cbSocketBufferSize);

    QFormLayout *form = body();
    form->addRow(lblAddress, edAddress);
    form->addRow(lblPort, edPort);
    form->addRow(lblLogin, edLogin);
    form->addRow(rbSFTPPassword, passwordRow(edPassword, btnShowPwd));
    form->addRow(rbPrivateKey, memPrivateKey);
    form->addRow(lblPrivateKeyPassword, edPrivateKeyPassword);
    form->addRow(lblFolder, edFolder);
    form->addRow(lblTimeout, seTimeout);
    form->addRow(lblCodePage, cbCodePage);
    form->addRow(gbTransfer);
    form->addRow(TimeDifferenceFrame);
    finishLayout(true);

    // A change of choice fires toggled on both buttons, once with false and once with true; only
    // the button that became checked may set the controls.
    connect(rbSFTPPassword, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rbSFTPPasswordClick();
    });
    connect(rbPrivateKey, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rbPrivateKeyClick();
    });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnTest, &QPushButton::clicked, this, [this] { btnTestClick(); });
    translate();
}

// Runs at each showing and starts afresh from Connection_in, so it replaces whatever the controls
// held before.
void TSFTPSettingsForm::FormShow()
{
    const QString ssh = QStringLiteral("SSH");
    setWindowTitle(Format(Tr(QStringLiteral("[922]Настройки %s")), QStringLiteral("SFTP (SSH)")));
    lblCaption->setText(Format(Tr(QStringLiteral("[480]Укажите настройки доступа к %s серверу")), ssh));
    lblAddress->setText(Format(Tr(QStringLiteral("[932]%s сервер")), ssh));
    lblFolder->setText(Format(Tr(QStringLiteral("[183]Папка на %s")), ssh));
    QString title = QLatin1Char(' ') + Tr(QStringLiteral("[427]Настройки передачи файлов"));
    // trDownload gives the heading the ending " (Download) "; for a value other than the two
    // directions nothing is added.
    if (TransferType_in == trDownload)
        title += QStringLiteral(" (Download) ");
    else if (TransferType_in == trUpload)
        title += QStringLiteral(" (Upload) ");
    gbTransfer->setTitle(title);
    // Clears the result of an earlier showing, so a cancelled dialog leaves no old reference
    // behind.
    Connection_out.clear();
    // Both inputs must be in the model before Load, which fills the Fields shown next.
    model_.Connection_in = Connection_in;
    model_.TransferType_in = TransferType_in;
    model_.Load();
    showFields(model_.Fields);
    // The time difference is handed to its frame here, as showFields leaves it out.
    TimeDifferenceFrame->Init(ssh, model_.Fields.TimeDifference, nullptr);
    // Comes before adjustSize, so the height fits with or without the note panel.
    showNote();
    adjustSize();
    SetFocusQK(edAddress);
}

void TSFTPSettingsForm::showFields(const TSFTPFields &f)
{
    edAddress->setText(f.Address);
    edPort->setText(f.Port);
    edLogin->setText(f.Login);
    edPassword->setText(f.Password);
    memPrivateKey->setPlainText(f.PrivateKey);
    edPrivateKeyPassword->setText(f.PrivateKeyPassword);
    (f.UsePrivateKey ? rbPrivateKey : rbSFTPPassword)->setChecked(true);
    // Called directly as well, because setChecked sends no toggled signal when the button is
    // already checked, as on a second showing with the same login method.
    f.UsePrivateKey ? rbPrivateKeyClick() : rbSFTPPasswordClick();
    edFolder->setText(f.Folder);
    seTimeout->setValue(f.Timeout);
    // A text that is not in the list gives index -1: the box then shows no choice and typedFields
    // reads an empty string. The two size boxes below behave the same way.
    cbCodePage->setCurrentIndex(cbCodePage->findText(f.CodePage));
    (f.IsResume ? rbResume : rbReupload)->setChecked(true);
    cbBlockSize->setCurrentIndex(cbBlockSize->findText(f.BlockSize));
    cbSocketBufferSize->setCurrentIndex(cbSocketBufferSize->findText(f.SocketBufferSize));
    edDescription->setText(f.Description);
}

// Gathers the controls into a new record without changing model_. Password and key are both read
// whichever method is chosen, since a disabled control keeps its text.
TSFTPFields TSFTPSettingsForm::typedFields() const
{
    TSFTPFields f;
    f.Address = edAddress->text();
    f.Port = edPort->text();
    f.Login = edLogin->text();
    f.Password = edPassword->text();
    f.UsePrivateKey = rbPrivateKey->isChecked();
    f.PrivateKey = memPrivateKey->toPlainText();
    f.PrivateKeyPassword = edPrivateKeyPassword->text();
    f.Folder = edFolder->text();
    f.Timeout = seTimeout->value();
    f.CodePage = cbCodePage->currentText();
    f.IsResume = rbResume->isChecked();
    f.BlockSize = cbBlockSize->currentText();
    f.SocketBufferSize = cbSocketBufferSize->currentText();
    f.TimeDifference = TimeDifferenceFrame->PackTimeDifference();
    f.Description = edDescription->text();
    return f;
}

// Leaves the checked fields in model_, where btnOKClick saves them from, so it has to run before
// Save.
bool TSFTPSettingsForm::CheckSFTPsyntax()
{
    model_.Fields = typedFields();
    const TFieldCheck check = model_.Check({lblAddress->text(), lblPort->text(), lblLogin->text()});
    // Check may have changed these three fields. They are written back even when it fails, so the
    // user sees the values that were judged, and a later typedFields reads the same ones.
    edAddress->setText(model_.Fields.Address);
    edFolder->setText(model_.Fields.Folder);
    edDescription->setText(model_.Fields.Description);
    return passedOrWarned(check, {{sfAddress, edAddress}, {sfPort, edPort}, {sfLogin, edLogin},
                                  {sfPrivateKey, memPrivateKey}, {sfCodePage, cbCodePage}});
}

// Reads the controls again, which after CheckSFTPsyntax already hold the corrected texts.
QString TSFTPSettingsForm::PackSFTPSettings()
{
    model_.Fields = typedFields();
    return model_.Pack();
}

void TSFTPSettingsForm::btnOKClick()
{
    if (!CheckSFTPsyntax())
        return;
    // Save uses the fields that the check has just left in model_; its reference reaches
    // Connection_out only without an error.
    storeAndClose([this](QString &error) { return model_.Save(error); }, Connection_out);
}

void TSFTPSettingsForm::btnTestClick()
{
    if (!CheckSFTPsyntax())
        return;
    // Packed here on the GUI thread and copied into the lambda, so the worker calls a static
    // function with its own string and touches neither controls nor model_. The test thus uses
    // what is typed now, saved or not.
    const QString access = PackSFTPSettings();
    testConnection(edAddress->text(), [access] { return TSFTPSettingsModel::Test(access); });
}

// Mirror image of rbPrivateKeyClick: each sets both groups of controls, so the result does not
// depend on the state before. The texts stay, and switching back loses nothing.
void TSFTPSettingsForm::rbSFTPPasswordClick()
{
    SwitchControls({edPassword, btnShowPwd}, true);
    SwitchControls({memPrivateKey, lblPrivateKeyPassword, edPrivateKeyPassword}, false);
}

void TSFTPSettingsForm::rbPrivateKeyClick()
{
    SwitchControls({edPassword, btnShowPwd}, false);
    SwitchControls({memPrivateKey, lblPrivateKeyPassword, edPrivateKeyPassword}, true);
}
