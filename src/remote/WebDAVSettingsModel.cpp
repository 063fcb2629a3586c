/*
 * Fills, checks, packs and tries out the fields of a WebDAV or Cloud Mail connection without
 * touching a widget. Load turns a stored connection into Fields, or sets starting values for a new
 * one; Check tidies Fields in place and returns the first problem found; Save packs them through
 * Pack and stores the result. Save does not call Check, so a caller runs Check first if the tidied
 * address and description are to be stored. Test and MeasureDifference are static: they use the
 * access string handed in, not Fields, and each has its own client.
 */
#include "remote/WebDAVSettingsModel.h"

#include "catalogue/stores/SavedConnections.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Scramble.h"
#include "foundation/text/Translate.h"
#include "remote/AccessStrings.h"
#include "remote/RemoteSettings.h"
#include "remote/WebDAV.h"

namespace {

const QString kWebDAVWord = QStringLiteral("WebDAV");

QString davVal(const QString &access, const char *key) { return GetVal(access, QLatin1String(key)); }

} // namespace

void TWebDAVSettingsModel::Load()
{
    // An empty Connection_in means a new connection. Assigning a fresh struct brings back its
    // defaults (port 443, Basic, timeout 15), so nothing from an earlier Load shows through.
    if (Connection_in.isEmpty()) {
        Fields = TWebDAVFields();
        if (IsCloudMail_in) {
            Fields.Address = CloudMailHost();
            Fields.Login = CloudMailExampleLogin();
        }
        Fields.Description = kWebDAVDefaultDescription;
        DefaultDescription = kWebDAVDefaultDescription;
        return;
    }
    QString description, access;
    LookupConnectionSettings(Connection_in, QString(), description, access);
    Fields = FieldsOf(access);
    // FieldsOf replaces the whole struct and leaves Description empty, so the stored description
    // has to go in after it.
    Fields.Description = description;
}

TWebDAVFields TWebDAVSettingsModel::FieldsOf(const QString &access)
{
    TWebDAVFields f;
    f.Address = davVal(access, "Address");
    f.Port = davVal(access, "Port");
    const QString authType = davVal(access, "AuthType");
    // Only the credentials of the stored type are read; the others stay empty. An unknown or empty
    // AuthType falls to the else branch, where f.AuthType keeps the struct's default "Basic".
    if (authType == QLatin1String("OAuth")) {
        f.AuthType = authType;
        f.Token = davVal(access, "Token");
    } else {
        if (authType != QLatin1String("Basic"))
            TraceLog(QStringLiteral("TWebDAVSettingsForm.FormShow: AuthType \"") + authType
                     + QStringLiteral("\" is neither Basic nor OAuth; shown as Basic."));
        f.Login = davVal(access, "Login");
        f.Password = DecryptLightQK(davVal(access, "Password"));
    }
    f.Timeout = StoredTimeout(davVal(access, "Timeout"));
    f.TimeDifference = davVal(access, "TimeDifference");
    return f;
}

TFieldCheck TWebDAVSettingsModel::Check(const TWebDAVCaptions &captions)
{
    TWebDAVFields &f = Fields;
    // The trailing slash is cut for both kinds of connection; trimming and the address and port
    // checks below apply to WebDAV alone.
    if (f.Address.endsWith(QLatin1Char('/')))
        f.Address.chop(1);
    if (!IsCloudMail_in) {
        f.Address = f.Address.trimmed();
        if (const QString m = CheckServerAddress(f.Address, captions.Address); !m.isEmpty())
            return {m, wfAddress};
        if (const QString m = CheckIntegerField(f.Port, captions.Port); !m.isEmpty())
            return {m, wfPort};
    }
    // Carries just the type and the token or login to CheckWebDAVAccess. The password is only
    // tested for being empty and is not passed on.
    TWebDAVAccess typed;
    typed.AuthType = f.AuthType;
    if (f.AuthType == QLatin1String("OAuth")) {
        if (f.Token.trimmed().isEmpty())
            return {FieldNotFilledText(Tr(QStringLiteral("[561]Токен"))), wfToken};
        typed.Token = f.Token;
    } else {
        // The example login that Load fills in for Cloud Mail counts as not filled, so a login
        // nobody edited is refused.
        if (f.Login.trimmed().isEmpty() || f.Login.trimmed() == CloudMailExampleLogin())
            return {FieldNotFilledText(captions.Login), wfLogin};
        if (f.Password.trimmed().isEmpty())
            return {FieldNotFilledText(captions.Password), wfPassword};
        typed.Login = f.Login;
    }
    if (const QString problem = CheckWebDAVAccess(typed); !problem.isEmpty())
        return {problem, f.AuthType == QLatin1String("OAuth") ? wfToken : wfLogin};
    // Done after the last check, so a refused form keeps its description. For a stored connection
    // the same text is kept, as it may have been saved on purpose.
    if (Connection_in.isEmpty() && f.Description == DefaultDescription)
        f.Description.clear();
    return {};
}

QString TWebDAVSettingsModel::Pack() const
{
    const TWebDAVFields &f = Fields;
    TWebDAVAccess a;
    a.Address = f.Address;
    a.Port = f.Port;
    a.AuthType = f.AuthType;
    a.Login = f.Login;
    a.Password = f.Password;
    a.Token = f.Token;
    a.Timeout = f.Timeout;
    a.TimeDifference = ReadTimeDifference(f.TimeDifference);
    return PackWebDAVAccess(a);
}

QString TWebDAVSettingsModel::Save(QString &error) const
{
    return SavedConnectionReference(IsCloudMail_in ? ckCloudMail : ckWebDAV, Connection_in, Pack(),
                                    Fields.Description.trimmed(), error);
}

QString TWebDAVSettingsModel::KindWord() const
{
    return IsCloudMail_in ? Tr(QStringLiteral("[501]Облако Mail")) : kWebDAVWord;
}

TDialogBox TWebDAVSettingsModel::Test(const QString &access)
{
    TWebDAVClient client;
    QString error;
    // -1 stands for "no answer" and survives when SetWebDAVSettings throws, so thrown and returned
    // errors meet in one test below. A result of 0 with no error is still a working connection:
    // the disk is merely full.
    qint64 free = -1;
    try {
        client.SetWebDAVSettings(access);
        free = client.GetFreeDiskSpaceWebDAV(error);
    } catch (const QKError &e) {
        error = e.message();
    }
    if (free == -1 || !error.isEmpty())
        return {BoxKind::Error, ConnectionFailedText(kWebDAVWord) + QStringLiteral("\r\n") + error};
    return {BoxKind::Info, ConnectionOkText(kWebDAVWord)};
}

// Hands MeasureTimeDifference the WebDAV steps as callbacks, each returning an empty string on
// success and a complete error text otherwise. They capture the client and the arguments by
// reference, so they must not be kept beyond this call. Connect has to run first: it gives the
// shared client the settings the other steps rely on.
TDifferenceOutcome TWebDAVSettingsModel::MeasureDifference(const QString &access, const QString &kindWord,
                                                           const QString &address, bool isCloudMail)
{
    TWebDAVClient client;
    TDifferenceProbe probe;
    probe.TempFolder = MeasurementTempFolder();
    probe.Connect = [&]() -> QString {
        QString error;
        try {
            client.SetWebDAVSettings(access);
            error = client.IsAccessibleWebDAV();
        } catch (const QKError &e) {
            error = e.message();
        }
        return error.isEmpty() ? QString()
                               : ConnectionFailedAtText(kindWord, address) + QStringLiteral(", ErrorText: ") + error;
    };
    probe.Exists = [&](const QString &remote, bool &exists) -> QString {
        QString error;
        exists = client.WebDAVObjectExists(remote, error);
        return error.isEmpty() ? QString()
                               : QStringLiteral("WebDAVClient.WebDAVObjectExists error: ") + error + HostFileNameText(remote);
    };
    probe.Upload = [&](const QString &local, const QString &remote) -> QString {
        const QString error = client.UploadWebDAV(local, remote, {}, 1);
        return error.isEmpty() ? QString()
                               : QStringLiteral("WebDAVClient.UploadWebDAV error: ") + error + HostFileNameText(remote);
    };
    probe.Modified = [&](const QString &remote, TDateTime &modified) -> QString {
        const QString error = client.GetModifiedDate(remote, modified);
        return error.isEmpty() ? QString()
                               : QStringLiteral("WebDAVClient.GetModifiedDate error: ") + error + HostFileNameText(remote);
    };
    probe.Remove = [&](const QString &remote) -> QString {
        int code = 0;
        const QString error = client.Delete(remote, isCloudMail, true, code);
        return error.isEmpty() ? QString()
                               : QStringLiteral("Delete WebDAV file error") + HostFileNameText(remote)
                                     + QStringLiteral(", ResponseCode=") + QString::number(code)
                                     + QStringLiteral(", ErrorText: ") + error;
    };
    return MeasureTimeDifference(probe);
}
