#pragma once
// The report of a critical error: its texts, the form post to the update
// server's "/bug_report.php", the questions before sending, the messages
// after it and the decision whether closing the report touches the catalogue.
#include <QString>
#include <QStringList>

class TMultiPartForm;

// The message as it is posted: secrets masked, every NUL as "#0".
QString ErrorReportMessage(const QString &message);
// The report text: the situation (when given) under its label and a rule,
// then the error text, the hidden text and the stack text.
QString ErrorReportText(const QString &situationLabel, const QString &situation, const QString &errorText,
                        const QString &hiddenText, const QString &stackText);
// "AppNameVer" of the post: ShortAbbr + " " + Major + "." + Minor.
QString ErrorReportAppVersion();

// The files of the post: the trace log and up to five service logs, oldest
// first. Their lines are masked as they are read.
struct ErrorReportFiles {
    QString traceLog;
    QStringList serviceLogs;
};
// Builds the post: "errmessage", "debug_info" (masked, then scrambled),
// "TraceLogFile", "ServiceLogFile1".."5", "AppNameVer", "EmptyField". A file
// that cannot be read is left out.
void BuildErrorReportForm(TMultiPartForm &form, const QString &message, const QString &reportText,
                          const ErrorReportFiles &files);

// Tries of the post.
inline constexpr int kErrorReportTries = 2;
// The address of the post: the update server + "/bug_report.php".
QString ErrorReportUrl();
// Posts the form with the proxy settings; the reply ("1": accepted) and the
// error text, empty on success (a failure is traced).
void PostErrorReport(const TMultiPartForm &form, const QString &proxySettings, QString &error, QString &reply);

// The question asked when the situation is not described, and when no
// address is given.
QString ErrorReportSituationQuestion(const QString &situationLabel);
QString ErrorReportAnonymousQuestion();
// The error box after a reply other than "1", with the post's error and its advice.
QString ErrorReportFailedText(const QString &error, const QString &proxySettings);
// The information box after a reply "1".
QString ErrorReportSentText(bool withAddress);

// Whether closing the report opens the catalogue: after an accepted report
// when an address was given or the message says "malformed"; otherwise only
// for "malformed".
bool ErrorReportTouchesCatalogue(const QString &reply, const QString &email, const QString &message);
bool ErrorReportNeedsVacuum(const QString &message);
