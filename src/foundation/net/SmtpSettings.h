#pragma once
// The saved SMTP connection: its text form (which the background service
// reads too), the check of the dialog's fields, the sender-address autofill
// of the known mail service, and the test message.
#include <QString>
#include <QStringList>

// The fields of an SMTP connection as the dialog holds them.
struct SmtpFields {
    QString fromEmail;
    QString host;
    QString port;
    bool auth = true;
    QString login;
    QString password; // plain
};

// The connection text: always the six keys in this order, "#"-joined:
// FromEmail, SMTPHost, SMTPPort, IsSMTPAuth ("1"/"0"), SMTPLogin,
// SMTPPassword (scrambled; empty for an empty password).
QString PackSMTPSettings(const SmtpFields &fields);
// The fields of a connection text (the password descrambled).
SmtpFields UnpackSMTPSettings(const QString &text);

// The field the first problem of the check is in.
enum class SmtpField { None, FromEmail, Host, Port, Login, Password };
struct SmtpCheck {
    SmtpField field = SmtpField::None; // None: the fields are fine
    QString message;
};
// The labels that name the fields in the not-filled message.
struct SmtpLabels {
    QString fromEmail, host, port, login, password;
};
// Checks the fields in order, trimming each one checked (written back): the
// sender address (valid, not a refused support address), the host, the
// port (an integer) and, with authentication, the login (no "#": it would
// add keys to the connection text) and the password.
SmtpCheck CheckSMTPFields(SmtpFields &fields, const SmtpLabels &labels);

// Installation settings: the support addresses refused as the sender of
// program mails ("RefusedSupportAddresses", ";"-separated, lower case), the
// known mail service's sender domains ("KnownMailDomains") and SMTP host
// ("KnownMailSMTPHost"), and the example recipient of a test message
// ("ExampleRecipient").
QStringList RefusedSupportAddresses();
bool IsRefusedSupportAddress(const QString &address);
QStringList KnownMailDomains();
QString KnownMailSMTPHost();
QString ExampleRecipient();

// Leaving the sender address: when it is at one of the known mail service's
// domains and the host is still empty, the service's host, port "465",
// authentication on and the part before "@" as login are filled in; true
// when that happened (the password is focused next).
bool AutofillKnownMailService(SmtpFields &fields);

// The subject and body of the test message.
QString SMTPTestSubject();
QString SMTPTestBody();
// Sends one test message with the connection text's settings (encryption
// "AUTO"); the error text, empty on success.
QString SendSMTPTest(const QString &connectionText, const QString &recipient, const QString &body);
