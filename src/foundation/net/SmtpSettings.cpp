/*
 * Turns an SMTP connection between separate fields and one "#"-joined text, checks and autofills
 * the fields, and sends a test message. Autofill and the check change the caller's fields in
 * place, so the values packed afterwards are the trimmed ones. The test send starts from the
 * packed text and unpacks it, which exercises the same form that is saved. Address and domain
 * lists are requested from the installation settings at each call, and no state is kept here.
 */
#include "foundation/net/SmtpSettings.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/InstallSettings.h"
#include "foundation/net/MailAddress.h"
#include "foundation/net/SmtpMail.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/NumberUtils.h"
#include "foundation/text/Scramble.h"
#include "foundation/text/Translate.h"
#include "foundation/text/Validity.h"

// The key names must match those read in UnpackSMTPSettings. Port 465 with authentication on gives
// "...#SMTPPort=465#IsSMTPAuth=1#...". An empty password skips the scrambling, and the unpacking
// side has the matching test.
QString PackSMTPSettings(const SmtpFields &f)
{
    return QStringLiteral("FromEmail=") + f.fromEmail + QStringLiteral("#SMTPHost=") + f.host
           + QStringLiteral("#SMTPPort=") + f.port + QStringLiteral("#IsSMTPAuth=")
           + (f.auth ? QStringLiteral("1") : QStringLiteral("0")) + QStringLiteral("#SMTPLogin=") + f.login
           + QStringLiteral("#SMTPPassword=") + (f.password.isEmpty() ? QString() : EncryptLightQK(f.password));
}

SmtpFields UnpackSMTPSettings(const QString &text)
{
    SmtpFields f;
    f.fromEmail = GetVal(text, QStringLiteral("FromEmail"));
    f.host = GetVal(text, QStringLiteral("SMTPHost"));
    f.port = GetVal(text, QStringLiteral("SMTPPort"));
    // Exactly "1" turns authentication on; any other value reads as off, although a fresh
    // SmtpFields starts with it on.
    f.auth = GetVal(text, QStringLiteral("IsSMTPAuth")) == QLatin1String("1");
    f.login = GetVal(text, QStringLiteral("SMTPLogin"));
    const QString scrambled = GetVal(text, QStringLiteral("SMTPPassword"));
    f.password = scrambled.isEmpty() ? QString() : DecryptLightQK(scrambled);
    return f;
}

namespace {

SmtpCheck smtpProblem(SmtpField field, const QString &message) { return {field, message}; }

QString notFilled(const QString &label) { return Format(FieldNotFilled_st, label); }

QStringList settingList(const QString &key, const QString &defaultValue)
{
    QStringList list;
    for (const QString &item : InstallSetting(key, defaultValue).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!item.trimmed().isEmpty())
            list << item.trimmed().toLower();
    return list;
}

} // namespace

// Stops at the first problem; the fields after it are then neither trimmed nor checked.
SmtpCheck CheckSMTPFields(SmtpFields &f, const SmtpLabels &labels)
{
    f.fromEmail = f.fromEmail.trimmed();
    // The result has three cases: -1 for a malformed address, 0 for an empty one, and anything
    // else passes. IsValidServerName is read the same way below.
    switch (IsValidEmail(f.fromEmail)) {
    case -1:
        return smtpProblem(SmtpField::FromEmail, Tr(QStringLiteral("[1040]Неверно указан e-mail адрес")));
    case 0:
        return smtpProblem(SmtpField::FromEmail, notFilled(labels.fromEmail));
    default:
        break;
    }
    if (IsRefusedSupportAddress(f.fromEmail))
        return smtpProblem(SmtpField::FromEmail,
                           Tr(QStringLiteral("[48]Нельзя указывать e-mail адрес технической поддержки Varnok Backup.")));
    f.host = f.host.trimmed();
    switch (IsValidServerName(f.host)) {
    case -1:
        return smtpProblem(SmtpField::Host, Tr(QStringLiteral("[879]Неверно указан адрес сервера.")));
    case 0:
        return smtpProblem(SmtpField::Host, notFilled(labels.host));
    default:
        break;
    }
    f.port = f.port.trimmed();
    // Emptiness is tested before the number format, so a blank port gets the not-filled message
    // instead of the integer one.
    if (f.port.isEmpty())
        return smtpProblem(SmtpField::Port, notFilled(labels.port));
    if (!IsIntNumeric(f.port))
        return smtpProblem(SmtpField::Port, Tr(QStringLiteral("[567]Необходимо ввести целое число.")));
    // Without authentication the login and password stay as typed, and PackSMTPSettings still
    // writes them.
    if (f.auth) {
        f.login = f.login.trimmed();
        if (f.login.isEmpty())
            return smtpProblem(SmtpField::Login, notFilled(labels.login));
        if (f.login.contains(QLatin1Char('#')))
            return smtpProblem(SmtpField::Login,
                               Format(Tr(QStringLiteral("[37]Строка \"%s\" содержит недопустимые символы.")), f.login));
        f.password = f.password.trimmed();
        if (f.password.isEmpty())
            return smtpProblem(SmtpField::Password, notFilled(labels.password));
    }
    return {};
}

QStringList RefusedSupportAddresses()
{
    return settingList(QStringLiteral("RefusedSupportAddresses"),
                       QStringLiteral("support@varnok.example;help@varnok.example"));
}

bool IsRefusedSupportAddress(const QString &address)
{
    return RefusedSupportAddresses().contains(address.trimmed().toLower());
}

QStringList KnownMailDomains()
{
    return settingList(QStringLiteral("KnownMailDomains"),
                       QStringLiteral("mailbox.example;inbox.example;post.example;letters.example"));
}

QString KnownMailSMTPHost()
{
    return InstallSetting(QStringLiteral("KnownMailSMTPHost"), QStringLiteral("smtp.mailbox.example")).trimmed();
}

QString ExampleRecipient()
{
    return InstallSetting(QStringLiteral("ExampleRecipient"), QStringLiteral("name@example.com")).trimmed();
}

bool AutofillKnownMailService(SmtpFields &f)
{
    // A host that is already filled in is kept, so leaving the address field again does not
    // overwrite the user's own server.
    if (!f.host.trimmed().isEmpty())
        return false;
    const QString address = f.fromEmail.trimmed().toLower();
    // The last "@" splits the address; -1 means there is none and nothing is filled in.
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    if (at < 0 || !KnownMailDomains().contains(address.mid(at + 1)))
        return false;
    f.host = KnownMailSMTPHost();
    // Port 465 makes the "AUTO" encryption of the test send choose implicit TLS.
    f.port = QStringLiteral("465");
    f.auth = true;
    f.login = f.fromEmail.trimmed().left(at);
    return true;
}

QString SMTPTestSubject() { return GV.AppName + QStringLiteral(": ") + Tr(QStringLiteral("[486]тестовое сообщение")); }

QString SMTPTestBody()
{
    return Format(Tr(QStringLiteral("[1056]Тестовое сообщение программы %s.")), GV.AppName) + QLatin1Char(' ')
           + Tr(QStringLiteral("[496]Настройки для отправки e-mail указаны верно."));
}

QString SendSMTPTest(const QString &connectionText, const QString &recipient, const QString &body)
{
    const SmtpFields f = UnpackSMTPSettings(connectionText);
    // The returned success flag is not needed: SendMail_LastError is empty after a successful send
    // and holds the reason otherwise. The sender name is left empty.
    SendMail_Indy(f.host, f.port.toInt(), QString(), f.fromEmail, SMTPTestSubject(), recipient, body,
                  QStringLiteral("AUTO"), f.auth, f.login, f.password);
    return SendMail_LastError;
}
