#pragma once
// Sending one e-mail over SMTP (libcurl over OpenSSL).
#include <QString>
#include <QStringList>

// The error text of the last SendMail_Indy call; empty after a successful send.
extern QString SendMail_LastError;

// How the connection is secured.
enum class MailTls {
    None, // plain SMTP
    Implicit, // TLS from the start
    StartTlsIfOffered, // upgraded with STARTTLS when the server offers it
    StartTlsRequired, // STARTTLS or no send: the login never goes in clear
};
// "SSL", and "AUTO" on port 465: implicit TLS. "TLS", and "AUTO" on 587:
// STARTTLS. "AUTO" on other ports and any other type: no TLS. With
// authentication every choice but implicit TLS requires STARTTLS.
MailTls ChooseMailTls(const QString &encryptionType, int port, bool withAuthentication);

// Time-outs of a send (connecting; waiting for each reply); tests shorten them.
struct SmtpTimeouts {
    int connectMs = 30000;
    int replySeconds = 30;
};
SmtpTimeouts &SmtpTimeoutSettings();

// The hints added to a send's error text: the computer-name hint when it
// mentions "EHLO", the mail-account hint for a refused login at Google.
void AppendSendMailHints(QString &error);

// Sends one message (one send at a time; later callers wait). True when the
// server accepted it (its reply after the data); else false with the reason
// in SendMail_LastError. Recipients are separated by "," or ";". Diagnostic
// trace lines are written while "DiagnosticMode" is "1"; no secret goes
// into them. Called on the main thread, the window keeps repainting while
// the transfer runs (no user input is taken meanwhile).
bool SendMail_Indy(const QString &host, int port, const QString &senderName, const QString &senderAddress,
                   const QString &subject, const QString &recipients, const QString &body,
                   const QString &encryptionType, bool authentication, const QString &login,
                   const QString &password, const QStringList &attachments = {});
