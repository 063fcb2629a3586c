#pragma once
#include <QString>
#include <QStringList>

// What the service settings dialog does with its fields, without widgets.

// The password field's text for a named account: typing replaces it.
inline const QString kServicePasswordPlaceholder = QStringLiteral("********");
inline const QString kLocalSystemAccount = QStringLiteral("LocalSystem");

// The service's configuration as the dialog found it: the account
// ("LocalSystem", empty when the service is not installed), the text the
// password field started with, the start type (2, 3, 4).
struct TServiceSnapshot {
    QString account;
    QString passwordText;
    int startType = 0;
};
// The snapshot of an account and start type read from the service.
TServiceSnapshot ServiceSnapshot(const QString &account, int startType);

// The account fields on OK.
struct TServiceAccountFields {
    bool customAccount = false;
    QString userName;
    QString password;
    bool passwordRow = true;  // false: the host has no logon passwords and the row is hidden
    int startTypeItem = 0;    // item of cbStartType: start type - 2
    bool taskExecuting = false;
    QString domain;           // the current user's domain
};

enum class ServiceSaveStop {
    None,
    UserNameEmpty,   // field-not-filled with rbCustomAccount's caption
    PasswordEmpty,   // field-not-filled with lblPassword's caption
    PasswordKept,    // the account changed but the password is the placeholder: emptied, then the same message
};

struct TServiceSavePlan {
    ServiceSaveStop stop = ServiceSaveStop::None;
    QString newAccount;   // empty: unchanged
    QString newPassword;  // empty: unchanged
    int startType = -1;   // -1: unchanged
    bool changeService = false;         // ask the service manager directly
    bool svcwardenForLogonRight = false; // a new named account: Svcwarden runs in every case
};
TServiceSavePlan PlanServiceSave(const TServiceSnapshot &snapshot, const TServiceAccountFields &fields);

// The arguments Svcwarden is started with after the direct change gave
// changeError (empty: success); empty when it is not started.
QStringList SvcwardenArgsAfterChange(const TServiceSavePlan &plan, const QString &changeError, bool taskExecuting);

// The e-mail part: whether the service sends its own errors.
struct TServiceMailFields {
    bool send = false;
    QString subject;
    QString recipients;
    int connectionId = 0;  // 0: none, or the new-connection item
};
enum class ServiceMailField { None, Subject, Recipients, Connection };
struct TServiceMailCheck {
    ServiceMailField field = ServiceMailField::None;
    QString message;
};
struct TServiceMailLabels {
    QString subject, recipients, connection;
};
// Checks the e-mail part when it is on (subject and recipients trimmed,
// "#" in the subject turned into blanks: written back).
TServiceMailCheck TestEmailNotification_fields(TServiceMailFields &fields, const TServiceMailLabels &labels);

// "SMTPsettingsForErrorsInService": empty when off, else
// "NeedSendErrorsFromService=1#Subject=...#ToEmail=...#ConnectionId=@id;".
QString PackServiceMailSettings(const TServiceMailFields &fields);
// The fields of the parameter; without it the subject is the default one.
TServiceMailFields UnpackServiceMailSettings(const QString &text, const QString &serviceDisplayName);
// The recipients as the mail sender takes them.
QStringList ServiceMailRecipients(const QString &recipients);
