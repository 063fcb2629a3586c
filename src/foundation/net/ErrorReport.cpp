/*
 * Builds and posts the report of an error and words the messages around it. BuildErrorReportForm
 * fills the form with masked texts and logs, and PostErrorReport sends it and hands back an error
 * text and the server's reply. The reply "1" means accepted, and ErrorReportTouchesCatalogue takes
 * it together with the e-mail and the message. The functions keep no state of their own, so the
 * caller carries these values from one step to the next.
 */
#include "foundation/net/ErrorReport.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/net/HttpClient.h"
#include "foundation/net/HttpForms.h"
#include "foundation/net/NetSettings.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Scramble.h"
#include "foundation/text/Secrets.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"

#include <QFile>
#include <QFileInfo>

QString ErrorReportMessage(const QString &message)
{
    QString text = MaskSecrets(message);
    text.replace(QChar(u'\0'), QLatin1String("#0"));
    return text;
}

QString ErrorReportText(const QString &situationLabel, const QString &situation, const QString &errorText,
                        const QString &hiddenText, const QString &stackText)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text;
    // A situation of blanks only drops the label and the rule too; otherwise the text goes in
    // untrimmed.
    if (!situation.trimmed().isEmpty())
        text = situationLabel + QLatin1Char(':') + crlf + QString(38, QLatin1Char('-')) + crlf + situation + crlf
               + crlf + crlf;
    // The separators stay even when a part is empty, so an empty hidden text shows as a run of
    // blank lines.
    return text + errorText + crlf + crlf + hiddenText + crlf + crlf + stackText;
}

QString ErrorReportAppVersion()
{
    return GV.ShortAbbr + QLatin1Char(' ') + QString::number(GV.Major) + QLatin1Char('.') + QString::number(GV.Minor);
}

namespace {

// A log file with each line masked; false when it cannot be read.
bool readMaskedLog(const QString &path, QByteArray &data)
{
    QFile file(platform::ToHostPath(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    data.clear();
    while (!file.atEnd()) {
        // readLine keeps the line end, so the masked copy has the breaks of the file. An empty
        // file still counts as read and is attached with no content.
        const QByteArray line = file.readLine();
        data += MaskSecrets(QString::fromUtf8(line)).toUtf8();
    }
    return true;
}

void addLogFile(TMultiPartForm &form, const QString &field, const QString &path)
{
    QByteArray data;
    if (readMaskedLog(path, data))
        form.AddFile(field, QFileInfo(platform::ToHostPath(path)).fileName(), data, "text/plain");
}

} // namespace

void BuildErrorReportForm(TMultiPartForm &form, const QString &message, const QString &reportText,
                          const ErrorReportFiles &files)
{
    form.AddFormField(QStringLiteral("errmessage"), ErrorReportMessage(message));
    // Masking has to come first: in the scrambled text MaskSecrets would no longer find anything
    // to mask.
    form.AddFormField(QStringLiteral("debug_info"), EncryptLightQK(MaskSecrets(reportText)));
    addLogFile(form, QStringLiteral("TraceLogFile"), files.traceLog);
    // The number follows the position in the list, not the count of files attached: if the second
    // of three logs cannot be read, the form carries ServiceLogFile1 and ServiceLogFile3.
    for (int i = 0; i < files.serviceLogs.size(); ++i)
        addLogFile(form, QStringLiteral("ServiceLogFile") + QString::number(i + 1), files.serviceLogs.at(i));
    form.AddFormField(QStringLiteral("AppNameVer"), ErrorReportAppVersion());
    form.AddFormField(QStringLiteral("EmptyField"), QString());
}

QString ErrorReportUrl() { return UpdateServer() + QStringLiteral("/bug_report.php"); }

void PostErrorReport(const TMultiPartForm &form, const QString &proxySettings, QString &error, QString &reply)
{
    // Cleared first because an empty error is what lets the post go ahead below.
    error.clear();
    reply.clear();
    THttpClient client;
    try {
        // An exception from the proxy set-up becomes the error text, so the caller gets it like a
        // failed post and nothing is sent.
        SetHTTPparams(client, proxySettings);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (error.isEmpty())
        IdHTTP_Post_IdMultiPartForm(client, form, ErrorReportUrl(), error, reply, kErrorReportTries);
    // Reached after a failed set-up as well as a failed post, so both are traced.
    if (!error.isEmpty())
        TraceLog(QStringLiteral("ErrorForm: bug_report.php, ") + error);
}

QString ErrorReportSituationQuestion(const QString &situationLabel)
{
    // The "[85]" prefix is the message number Tr() looks up; the text after it is shown when the
    // number cannot be resolved.
    return Format(FieldNotFilled_st, situationLabel) + QStringLiteral("\r\n\r\n") + Tr(QStringLiteral("[85]Продолжить?"));
}

QString ErrorReportAnonymousQuestion()
{
    return Tr(QStringLiteral("[224]Ваш E-mail не указан.<br>В случае необходимости мы не сможем связаться с вами по "
                             "поводу данной ошибки.<br><br>Отправить информацию об ошибки анонимно?"));
}

QString ErrorReportFailedText(const QString &error, const QString &proxySettings)
{
    QString text = Tr(QStringLiteral("[588]Не удалось отправить сообщение."));
    // The error can be empty here, when the post went through but the reply was not "1"; the text
    // then ends after the first sentence.
    if (!error.isEmpty())
        text += QStringLiteral(" Error: ") + error.trimmed() + QStringLiteral("\r\n")
                + GetRecommend_HTTPS_Error(error, proxySettings);
    return text;
}

QString ErrorReportSentText(bool withAddress)
{
    QString text = Tr(QStringLiteral("[605]Информация об ошибке успешно отправлена.<br>Благодарим Вас за помощь!"));
    if (withAddress)
        text += QStringLiteral("\r\n") + Tr(QStringLiteral("[235]При необходимости мы свяжемся с Вами в ближайшее время."));
    return text;
}

// The search is case-sensitive: "malformed" anywhere in the message counts, "Malformed" does not.
bool ErrorReportNeedsVacuum(const QString &message) { return message.contains(QLatin1String("malformed")); }

bool ErrorReportTouchesCatalogue(const QString &reply, const QString &email, const QString &message)
{
    // The address counts only after an accepted report. Reply "1" with an address gives true;
    // reply "0" with the same address gives false unless the message contains "malformed". An
    // address of blanks counts as none.
    if (reply == QLatin1String("1"))
        return !email.trimmed().isEmpty() || ErrorReportNeedsVacuum(message);
    return ErrorReportNeedsVacuum(message);
}
