/*
 * Shows a critical error, lets the user describe the situation and sends the report, then closes
 * the catalogue. The caller fills the fields and the proxy settings, calls Init and may then show
 * the window. Sending builds a form from the texts and log files, posts it and leaves the server's
 * answer in ErrorReportReply, which done reads to decide how the catalogue is closed. The proxy
 * button may open a connection of the window's own, so reportConnection_ and previousConnection_
 * are handled as a pair until CloseReportConnection.
 */
#include "main/ErrorFrm.h"

#include "catalogue/startup/ErrorReportCatalogue.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/files/AtomicFileWriter.h"
#include "foundation/files/ServiceLogs.h"
#include "foundation/i18n/Language.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/net/ErrorReport.h"
#include "foundation/net/HttpForms.h"
#include "foundation/net/MailAddress.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Scramble.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"
#include "ui/ControlHelpers.h"
#include "ui/SettingsFrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The function lives in a local static, which is set up on first use and starts with
// ShowProxySettingsOnly.
ProxySettingsDialog &proxySettingsDialog()
{
    static ProxySettingsDialog dialog = ShowProxySettingsOnly;
    return dialog;
}

} // namespace

// Kept outside the window, so the answer can still be read after the window is gone.
QString &ErrorReportReply()
{
    static QString reply;
    return reply;
}

QString LastStackInfoFile() { return GV.WorkPath + QStringLiteral("LastStackInfo.txt"); }

void SetProxySettingsDialog(ProxySettingsDialog dialog)
{
    // An empty function brings back the default dialog.
    proxySettingsDialog() = dialog ? std::move(dialog) : ProxySettingsDialog(ShowProxySettingsOnly);
}

TErrorForm::TErrorForm(QWidget *parent)
    : QDialog(parent), lblCaption(new QLabel(this)), Label2(new QLabel(this)), lblTitle(new QLabel(this)),
      memError(new QPlainTextEdit(this)), lblSituation(new QLabel(this)), memSituation(new QPlainTextEdit(this)),
      lblPlease(new QLabel(this)), lblTip(new QLabel(this)), Label1(new QLabel(this)), edEmail(new QLineEdit(this)),
      btnHTTPproxySettings(new QPushButton(this)), btnSend(new QPushButton(this)), lblPleaseWait(new QLabel(this)),
      chkRestartProgram(new QCheckBox(this)), btnCancel(new QPushButton(this))
{
    setObjectName(QStringLiteral("TErrorForm"));
    for (auto [w, name] : std::initializer_list<std::pair<QWidget *, const char *>>{
             {lblCaption, "lblCaption"}, {Label2, "Label2"}, {lblTitle, "lblTitle"}, {memError, "memError"},
             {lblSituation, "lblSituation"}, {memSituation, "memSituation"}, {lblPlease, "lblPlease"},
             {lblTip, "lblTip"}, {Label1, "Label1"}, {edEmail, "edEmail"},
             {btnHTTPproxySettings, "btnHTTPproxySettings"}, {btnSend, "btnSend"}, {lblPleaseWait, "lblPleaseWait"},
             {chkRestartProgram, "chkRestartProgram"}, {btnCancel, "btnCancel"}})
        w->setObjectName(QLatin1String(name));

    // The answer is shared by all report windows; one left from an earlier report would otherwise
    // count for this one when it closes.
    ErrorReportReply().clear();
    // A start-up that failed before the language was set: the locale's language.
    if (GV.Translator && GV.Translator->CurrentLangID().isEmpty())
        GV.Translator->SetLangID(GetLocaleLanguage(false));

    setWindowTitle(Tr(QStringLiteral("[571]Ошибка")));
    QFont bold = lblCaption->font();
    bold.setBold(true);
    lblCaption->setFont(bold);
    lblCaption->setWordWrap(true);
    Label2->setText(Tr(QStringLiteral(
        "[504]К сожалению, в программе произошла непредвиденная ошибка и программа будет закрыта.")));
    Label2->setWordWrap(true);
    lblTitle->setText(Tr(QStringLiteral("[508]Текст ошибки")));
    memError->setReadOnly(true);
    QPalette info = memError->palette();
    info.setColor(QPalette::Base, info.color(QPalette::ToolTipBase));
    memError->setPalette(info);
    lblSituation->setText(Tr(QStringLiteral("[547]Ситуация, при которой возникла ошибка")));
    lblPlease->setText(Tr(QStringLiteral("[509]Убедительная просьба!")));
    lblPlease->setFont(bold);
    lblTip->setWordWrap(true);
    Label1->setText(Tr(QStringLiteral("[209]Ваш E-mail")));
    edEmail->setMaxLength(100);
    btnHTTPproxySettings->setText(Tr(QStringLiteral("[28]Настройки Proxy для HTTP")));
    btnHTTPproxySettings->hide();
    btnSend->setText(Tr(QStringLiteral("[166]Отправить")));
    btnSend->setDefault(true);
    QPalette red = lblPleaseWait->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblPleaseWait->setPalette(red);
    lblPleaseWait->hide();
    chkRestartProgram->setText(Tr(QStringLiteral("[1174]Перезапустить программу")));
    chkRestartProgram->setChecked(true);
    btnCancel->setText(Tr(QStringLiteral("[50]Закрыть")));
    if (GV.Translator)
        GV.Translator->TranslateForm(this);
    // Built after TranslateForm, because the sentence quotes the send button's caption and must
    // match what the button finally shows.
    lblTip->setText(Format(Tr(QStringLiteral("[510]Для устранения проблемы отправьте сообщение об ошибке на сайт "
                                             "разработчика, щелкнув по кнопке \"%s\".")),
                           btnSend->text()));

    auto *email = new QHBoxLayout;
    email->addWidget(Label1);
    email->addWidget(edEmail, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(chkRestartProgram);
    buttons->addWidget(lblPleaseWait, 1);
    buttons->addWidget(btnHTTPproxySettings);
    buttons->addWidget(btnSend);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblCaption);
    layout->addWidget(Label2);
    layout->addWidget(lblTitle);
    layout->addWidget(memError, 2);
    layout->addWidget(lblSituation);
    layout->addWidget(memSituation, 1);
    layout->addWidget(lblPlease);
    layout->addWidget(lblTip);
    layout->addLayout(email);
    layout->addLayout(buttons);
    resize(MyScale(600, this), MyScale(560, this));

    connect(btnSend, &QPushButton::clicked, this, [this] { btnSendClick(); });
    // Closing ends with Accepted, just as a successful sending does, so the dialog result does not
    // tell whether a report went out.
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(btnHTTPproxySettings, &QPushButton::clicked, this, [this] { btnHTTPproxySettingsClick(); });
}

// Covers a window destroyed without passing through done while its own connection is open.
TErrorForm::~TErrorForm() { CloseReportConnection(reportConnection_, previousConnection_); }

void TErrorForm::Init()
{
    {
        // Open and Write give an error text, empty on success. The file is committed only when
        // both succeeded and is otherwise abandoned; a failure here is ignored, so that the error
        // window still appears.
        AtomicFileWriter writer(LastStackInfoFile());
        const QByteArray stack = CriticalError.StackInfo.toUtf8();
        if (writer.Open().isEmpty() && writer.Write(stack.constData(), stack.size()).isEmpty())
            writer.Commit();
        else
            writer.Abort();
    }
    lblPleaseWait->setText(Tr(QStringLiteral("[513]Идет отправка сообщения.")) + QLatin1Char(' ')
                           + Tr(QStringLiteral("[80]Пожалуйста, подождите ...")));
    // The button is offered only when the caller supplied no proxy settings, so
    // HTTPproxySettings_in must be set before Init.
    btnHTTPproxySettings->setVisible(HTTPproxySettings_in.isEmpty());
}

void TErrorForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        SetFocusQK(memSituation);
}

void TErrorForm::btnSendClick()
{
    // A blank description is allowed, but only after the user confirms it; any other answer leads
    // back to the field. The address below is treated the same way, and an invalid one counts like
    // a missing one.
    if (memSituation->toPlainText().trimmed().isEmpty()
        && QuestBox(ErrorReportSituationQuestion(lblSituation->text()), Attention_st, 1) != kBoxResultYes) {
        SetFocusQK(memSituation);
        return;
    }
    if (IsValidEmail(edEmail->text()) == 0
        && QuestBox(ErrorReportAnonymousQuestion(), Attention_st, 1) != kBoxResultYes) {
        btnSend->setEnabled(true);
        SetFocusQK(edEmail);
        return;
    }
    btnSend->setEnabled(false);
    ErrorReportFiles files;
    files.traceLog = GV.TraceLogFileName;
    PrepareServiceLogs(ServiceLogsFolder(), files.serviceLogs);
    TMultiPartForm form;
    BuildErrorReportForm(form, CriticalError.ErrMessage,
                         ErrorReportText(lblSituation->text(), memSituation->toPlainText(), memError->toPlainText(),
                                         CriticalError.HiddenText, CriticalError.StackInfo),
                         files);

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The whole window is disabled before events are processed, so a second click cannot start
    // another sending.
    setEnabled(false);
    lblPleaseWait->show();
    // Lets the wait label be painted now, as the posting below holds up the event loop's normal
    // return until it ends.
    QApplication::processEvents();
    QString error;
    PostErrorReport(form, HTTPproxySettings_in, error, ErrorReportReply());
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    btnSend->setEnabled(true);
    lblPleaseWait->hide();

    // Only the exact answer "1" counts as delivered. After anything else the window stays open
    // with its texts, and the user can try again.
    if (ErrorReportReply() != QLatin1String("1")) {
        ErrorBox(ErrorReportFailedText(error, HTTPproxySettings_in));
        return;
    }
    InfoBox(ErrorReportSentText(!edEmail->text().trimmed().isEmpty()), Done_st);
    done(QDialog::Accepted);
}

void TErrorForm::btnHTTPproxySettingsClick()
{
    try {
        // The program's connection is noted before the new one is opened, so it can be handed back
        // on closing. A connection still open from an earlier, cancelled attempt is used again;
        // noting the old one a second time would lose it.
        if (!reportConnection_) {
            previousConnection_ = GV.cnSQLite;
            reportConnection_ = OpenReportConnection();
        }
    } catch (const std::exception &e) {
        ErrorBox(QString::fromUtf8(e.what()));
        return;
    }
    if (!proxySettingsDialog() || !proxySettingsDialog()(this))
        return; // Cancel: the connection stays open as the program's connection
    try {
        TSQLiteQuery q(reportConnection_.get());
        q.SQL = QStringLiteral("SELECT value FROM Ini WHERE name='HTTPproxySettings'");
        q.Open();
        // The settings are read back from the table in scrambled form. A missing row and an empty
        // value both mean no settings.
        const QString scrambled = q.IsEmpty() ? QString() : q.Fields(0).AsString();
        HTTPproxySettings_in = scrambled.isEmpty() ? QString() : DecryptLightQK(scrambled);
    } catch (const std::exception &) {
        // A failed read counts as no settings, and the connection is still closed below.
        HTTPproxySettings_in.clear();
    }
    // The query was local to the try block and is already destroyed here, before its connection
    // closes.
    CloseReportConnection(reportConnection_, previousConnection_);
}

// QDialog's reject also ends in this method, so Escape and the title bar's close button close the
// catalogue just like the buttons.
void TErrorForm::done(int result)
{
    // done can be called more than once, but the catalogue must be closed a single time. The base
    // class still gets every call.
    if (!closed_) {
        closed_ = true;
        // Without a connection of the window's own, the program's current one is what the closing
        // has to work with.
        if (reportConnection_ == nullptr)
            previousConnection_ = GV.cnSQLite;
        // A copy, so the closing keeps the same message even if CriticalError changes meanwhile.
        const QString message = CriticalError.ErrMessage;
        ErrorReportCloseCatalogue(reportConnection_, previousConnection_,
                                  ErrorReportTouchesCatalogue(ErrorReportReply(), edEmail->text(), message), message,
                                  edEmail->text());
    }
    QDialog::done(result);
}
