/*
 * Turns the values of the service settings dialog into decisions and stored text, without touching
 * the service itself. ServiceSnapshot records the starting state, PlanServiceSave compares the
 * fields with it, and SvcwardenArgsAfterChange uses the plan and the result of the direct change
 * to decide whether Svcwarden has to run. The mail functions form a second path: the fields are
 * checked and cleaned, packed into one parameter string, and unpacked from it again.
 */
#include "settings/ServiceSettingsPlan.h"

#include "foundation/net/MailAddress.h"
#include "foundation/net/SmtpSettings.h"
#include "foundation/service/ServiceControl.h"
#include "foundation/service/SvcwardenStart.h"
#include "foundation/stored/ConnectionLookup.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"

TServiceSnapshot ServiceSnapshot(const QString &account, int startType)
{
    TServiceSnapshot s;
    s.account = account;
    // PlanServiceSave compares the typed password with this text, so the placeholder must be
    // exactly what the field started with.
    s.passwordText = account == kLocalSystemAccount ? QString() : kServicePasswordPlaceholder;
    s.startType = startType;
    return s;
}

TServiceSavePlan PlanServiceSave(const TServiceSnapshot &snapshot, const TServiceAccountFields &fields)
{
    TServiceSavePlan plan;
    if (fields.customAccount) {
        if (fields.userName.isEmpty()) {
            plan.stop = ServiceSaveStop::UserNameEmpty;
            return plan;
        }
        if (fields.passwordRow && fields.password.isEmpty()) {
            plan.stop = ServiceSaveStop::PasswordEmpty;
            return plan;
        }
    }
    const QString account = fields.customAccount ? fields.userName : kLocalSystemAccount;
    const QString password = fields.customAccount && fields.passwordRow ? fields.password : QString();
    // Items 0, 1 and 2 stand for start types 2, 3 and 4.
    const int startType = fields.startTypeItem + 2;
    plan.startType = startType == snapshot.startType ? -1 : startType;
    // The name is compared as typed and gets its domain only afterwards: a new "anna" with domain
    // "PC" becomes "PC\anna", while a name that already has a backslash stays as it is.
    if (account != snapshot.account) {
        plan.newAccount = account;
        if (account != kLocalSystemAccount && !account.contains(QLatin1Char('\\')))
            plan.newAccount = fields.domain + QLatin1Char('\\') + account;
    }
    // The placeholder belongs to the old account and cannot serve as the new one's password.
    // newAccount and startType may already be filled here, so a caller has to look at stop before
    // using the plan.
    if (fields.passwordRow && account != snapshot.account && fields.customAccount
        && password == snapshot.passwordText) {
        plan.stop = ServiceSaveStop::PasswordKept;
        return plan;
    }
    // Going from a named account to LocalSystem compares an empty password with the placeholder
    // and stores the empty one, which still reads as unchanged; the new account alone then drives
    // the change.
    if (fields.passwordRow && password != snapshot.passwordText)
        plan.newPassword = password;
    plan.changeService = !plan.newAccount.isEmpty() || !plan.newPassword.isEmpty() || plan.startType != -1;
    plan.svcwardenForLogonRight = !plan.newAccount.isEmpty() && plan.newAccount != kLocalSystemAccount;
    return plan;
}

QStringList SvcwardenArgsAfterChange(const TServiceSavePlan &plan, const QString &changeError, bool taskExecuting)
{
    // An access error counts only when the plan asked for a direct change. A new named account
    // leads to Svcwarden even when that change succeeded.
    const bool refused = plan.changeService && IsAccessDeniedError(changeError);
    if (!refused && !plan.svcwardenForLogonRight)
        return {};
    return SvcwardenConfigArgs(plan.newAccount, plan.startType, taskExecuting);
}

QStringList ServiceMailRecipients(const QString &recipients)
{
    QStringList list;
    // The copy is needed because replace works in place. Empty parts are kept: "a, b;" gives "a",
    // "b" and "".
    for (const QString &part : QString(recipients).replace(QLatin1Char(','), QLatin1Char(';')).split(QLatin1Char(';')))
        list << part.trimmed();
    return list;
}

// Stops at the first field that fails and names it with its message. The trimmed texts are written
// back even when a later check fails; with sending off, nothing is touched.
TServiceMailCheck TestEmailNotification_fields(TServiceMailFields &fields, const TServiceMailLabels &labels)
{
    TServiceMailCheck check;
    if (!fields.send)
        return check;
    fields.subject = fields.subject.trimmed();
    if (fields.subject.isEmpty())
        return {ServiceMailField::Subject, Format(FieldNotFilled_st, labels.subject)};
    // "#" separates the pairs in PackServiceMailSettings, so one left in the subject would end the
    // value early.
    fields.subject.replace(QLatin1Char('#'), QLatin1Char(' '));
    fields.recipients = fields.recipients.trimmed();
    if (fields.recipients.isEmpty())
        return {ServiceMailField::Recipients, Format(FieldNotFilled_st, labels.recipients)};
    for (const QString &address : ServiceMailRecipients(fields.recipients)) {
        if (IsValidEmail(address) != 1)
            return {ServiceMailField::Recipients,
                    Format(Tr(QStringLiteral("[442]Неверно указана строка получателей: %s<br>E-mail адреса должны быть "
                                             "указаны верно и следовать через запятую.")),
                           fields.recipients)};
        if (IsRefusedSupportAddress(address))
            return {ServiceMailField::Recipients,
                    Tr(QStringLiteral("[48]Нельзя указывать e-mail адрес технической поддержки Varnok Backup."))};
    }
    if (fields.connectionId <= 0)
        return {ServiceMailField::Connection, Format(FieldNotFilled_st, labels.connection)};
    return check;
}

QString PackServiceMailSettings(const TServiceMailFields &fields)
{
    if (!fields.send)
        return {};
    // The values are joined as they stand, without escaping, so the fields must have passed
    // TestEmailNotification_fields first.
    return QStringLiteral("NeedSendErrorsFromService=1#Subject=") + fields.subject + QStringLiteral("#ToEmail=")
           + fields.recipients + QStringLiteral("#ConnectionId=@") + QString::number(fields.connectionId)
           + QLatin1Char(';');
}

TServiceMailFields UnpackServiceMailSettings(const QString &text, const QString &serviceDisplayName)
{
    TServiceMailFields fields;
    // Switched-off settings are packed as an empty text, so this branch also serves them: sending
    // stays off and the subject returns to the default.
    if (text.isEmpty()) {
        fields.subject = Format(Tr(QStringLiteral("[1045]Ошибка в службе %s")), serviceDisplayName);
        return fields;
    }
    fields.send = GetVal(text, QStringLiteral("NeedSendErrorsFromService")) == QLatin1String("1");
    fields.subject = GetVal(text, QStringLiteral("Subject"));
    fields.recipients = GetVal(text, QStringLiteral("ToEmail"));
    const QString reference = GetVal(text, QStringLiteral("ConnectionId"));
    // A reference that Norm_id_st rejects by throwing becomes 0, which the check reports as a
    // connection not filled in, so a damaged parameter does not stop the fields from loading.
    try {
        fields.connectionId = reference.isEmpty() ? 0 : int(Norm_id_st(reference));
    } catch (...) {
        fields.connectionId = 0;
    }
    return fields;
}
