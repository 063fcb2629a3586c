/*
 * Guides the user through getting a token in the browser and pasting it, then hands the token over
 * to be stored. The authorization address is fetched once during construction and opened on
 * request. The confirming button passes the pasted token and the note to Process_AccessToken,
 * which runs the work aside and shows its message. Only an outcome with a reference closes the
 * dialog; otherwise it stays open for another try.
 */
#include "remote/ui/YandexDiskSettingsFrm.h"

#include "foundation/system/Launch.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "remote/YandexDiskSettingsModel.h"
#include "ui/ControlHelpers.h"

#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TYandexDiskSettingsForm::TYandexDiskSettingsForm(QWidget *parent)
    : TRemoteConnectionForm(parent, QStringLiteral("TYandexDiskSettingsForm")), btnManual(new QPushButton(this)),
      pnlManual(new QWidget(this)), lblManualHeading(new QLabel(pnlManual)), lblStep1(new QLabel(pnlManual)),
      btnOpenInBrowser(new QPushButton(pnlManual)), lblStep2(new QLabel(pnlManual)), edToken(new QLineEdit(pnlManual)),
      btnAccessToken(new QPushButton(pnlManual))
{
    for (auto [w, name] : std::initializer_list<std::pair<QWidget *, const char *>>{
             {btnManual, "btnManual"}, {pnlManual, "pnlManual"}, {lblManualHeading, "lblManualHeading"},
             {lblStep1, "lblStep1"}, {btnOpenInBrowser, "btnOpenInBrowser"}, {lblStep2, "lblStep2"},
             {edToken, "edToken"}, {btnAccessToken, "btnAccessToken"}})
        w->setObjectName(QLatin1String(name));

    btnManual->setText(Tr(QStringLiteral("[9504]Ввести токен вручную")));
    lblManualHeading->setText(QStringLiteral("ПОЛУЧЕНИЕ ТОКЕНА ВРУЧНУЮ"));
    QFont bold = lblManualHeading->font();
    bold.setBold(true);
    lblManualHeading->setFont(bold);
    lblStep1->setText(QStringLiteral("1. Откройте запрос токена в браузере"));
    btnOpenInBrowser->setText(QStringLiteral("Открыть в браузере"));
    lblStep2->setText(QStringLiteral("2. Скопируйте токен из браузера, вставьте в поле ниже и нажмите \"ОК\""));
    lblStep2->setWordWrap(true);
    btnAccessToken->setText(QStringLiteral("ОК"));
    auto *step1 = new QHBoxLayout;
    step1->addWidget(lblStep1, 1);
    step1->addWidget(btnOpenInBrowser);
    auto *token = new QHBoxLayout;
    token->addWidget(edToken, 1);
    token->addWidget(btnAccessToken);
    auto *manual = new QVBoxLayout(pnlManual);
    manual->setContentsMargins(0, 0, 0, 0);
    manual->addWidget(lblManualHeading);
    manual->addLayout(step1);
    manual->addWidget(lblStep2);
    manual->addLayout(token);
    // Hidden at first, but FormShow opens it through btnManualClick, so the user sees the panel
    // without pressing btnManual.
    pnlManual->hide();
    body()->addRow(btnManual);
    body()->addRow(pnlManual);
    finishLayout(false);

    connect(btnManual, &QPushButton::clicked, this, [this] { btnManualClick(); });
    connect(btnOpenInBrowser, &QPushButton::clicked, this, [this] { btnOpenInBrowserClick(); });
    connect(btnAccessToken, &QPushButton::clicked, this, [this] { btnAccessTokenClick(); });
    translate();
    FormCreate();
}

// The address is kept for the life of the form, so each press of btnOpenInBrowser opens the same
// one.
void TYandexDiskSettingsForm::FormCreate() { authorizeAddress_ = YandexAuthorizeAddress(); }

void TYandexDiskSettingsForm::FormShow()
{
    setWindowTitle(Format(Tr(QStringLiteral("[922]Настройки %s")), Tr(QStringLiteral("[642]Яндекс.Диск"))));
    lblCaption->setText(Tr(QStringLiteral("[644]Для работы программы с вашим Яндекс.Диском вам необходимо авторизоваться, "
                                          "используя вашу учетную запись, затем нажать кнопку \"Разрешить\".")));
    Connection_out.clear();
    showNote();
    // Goes straight to manual entry; it must come before adjustSize so that the size includes the
    // panel and leaves out the hidden button.
    btnManualClick();
    adjustSize();
}

void TYandexDiskSettingsForm::btnManualClick()
{
    btnManual->hide();
    pnlManual->show();
}

void TYandexDiskSettingsForm::btnOpenInBrowserClick()
{
    OpenURLInBrowser(authorizeAddress_);
    // The next step is pasting, so the cursor already waits in the token field when the user
    // returns from the browser.
    SetFocusQK(edToken);
}

void TYandexDiskSettingsForm::btnAccessTokenClick()
{
    // An empty field is ignored without a message, and the button stays enabled.
    if (edToken->text().isEmpty())
        return;
    // Disabled while the token is processed, so that a second click cannot submit it again; a
    // failed outcome enables it again.
    btnAccessToken->setEnabled(false);
    // The note is trimmed here, while the token is passed exactly as pasted.
    Process_AccessToken(edToken->text(), edDescription->text().trimmed());
}

void TYandexDiskSettingsForm::Process_AccessToken(const QString &token, const QString &description)
{
    TTokenOutcome outcome;
    // The leading :: selects the free function; without it the name would mean this method. The
    // lambda writes to outcome by reference, so runAside has to finish the work before it returns,
    // as the next line reads the result.
    runAside([&] { outcome = ::Process_AccessToken(token, description); });
    showBox(outcome.Box);
    // An empty Reference means that nothing was stored. The message has been shown by then, and
    // the dialog remains open.
    if (outcome.Reference.isEmpty()) {
        // Another token may be tried at once.
        btnAccessToken->setEnabled(true);
        // The focus moves to the token only when the outcome points to that field.
        if (outcome.TokenField)
            SetFocusQK(edToken);
        return;
    }
    // Set before accept(), so the caller finds the name as soon as exec() returns. The button
    // stays disabled because the dialog is closing.
    Connection_out = outcome.Reference;
    accept();
}
