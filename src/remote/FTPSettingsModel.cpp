/*
 * Carries FTP connection settings between three forms: the editable Fields, a packed access string
 * and a saved connection. Load goes from saved connection to Fields through FieldsOf; Check tidies
 * Fields in place and must pass before Pack or Save, which take them as they stand. Test and
 * MeasureDifference are static and work from an access string alone, so they see what was packed
 * rather than later edits. Each makes its own client and turns failures into text for the dialog.
 */
#include "remote/FTPSettingsModel.h"

#include "catalogue/stores/SavedConnections.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Scramble.h"
#include "remote/AccessStrings.h"
#include "remote/FTPSend.h"
#include "remote/SynapseFTP.h"

#include <cerrno>
#include <cstring>

namespace {

const QString kFTPWord = QStringLiteral("FTP");

QString ftpVal(const QString &access, const char *key) { return GetVal(access, QLatin1String(key)); }

} // namespace

void TFTPSettingsModel::Load()
{
    // Without a name there is nothing to look up. The default description is kept twice so that
    // Check can later tell whether the user changed it.
    if (Connection_in.isEmpty()) {
        Fields = TFTPFields();
        Fields.Description = kFTPDefaultDescription;
        DefaultDescription = kFTPDefaultDescription;
        return;
    }
    QString description, access;
    LookupConnectionSettings(Connection_in, QString(), description, access);
    Fields = FieldsOf(access);
    Fields.Description = description;
}

// Turns each stored text into a value the dialog can show; a flag is on only when its text is
// exactly "1", so a missing key reads as off, even where a new TFTPFields starts with true.
TFTPFields TFTPSettingsModel::FieldsOf(const QString &access)
{
    TFTPFields f;
    f.Address = ftpVal(access, "FTPAddress");
    f.Port = ftpVal(access, "FTPport");
    f.Login = ftpVal(access, "FTPlogin");
    f.Password = DecryptLightQK(ftpVal(access, "FTPpassword"));
    f.Timeout = StoredTimeout(ftpVal(access, "Timeout"));
    f.IsPassiveMode = ftpVal(access, "IsPassiveMode") == QLatin1String("1");
    f.ProxyHost = ftpVal(access, "ProxyHost");
    // No proxy switch is read from the string: a non-empty host means the proxy is used. Pack
    // relies on this by writing an empty host when the switch is off.
    f.UseProxy = !f.ProxyHost.isEmpty();
    f.ProxyPort = ftpVal(access, "ProxyPort");
    if (f.ProxyPort.isEmpty())
        f.ProxyPort = QStringLiteral("1080");
    // Anything but the exact word SOCKS4, a missing value included, becomes SOCKS5.
    f.ProxyType = ftpVal(access, "ProxyType") == QLatin1String("SOCKS4") ? QStringLiteral("SOCKS4") : QStringLiteral("SOCKS5");
    f.ProxyUsername = ftpVal(access, "ProxyUsername");
    f.ProxyPassword = DecryptLightQK(ftpVal(access, "ProxyPassword"));
    f.ProxyResolver = ftpVal(access, "ProxyResolver") == QLatin1String("1");
    const QString codePage = ftpVal(access, "CodePage");
    // Accepts the short form "UTF8" or any text containing "UTF-8"; the rest, an empty value
    // included, becomes ANSI. The result is therefore never empty, and the "not selected" failure
    // in Check can't come from a string loaded here.
    f.CodePage = codePage == QLatin1String("UTF8") || codePage.contains(QLatin1String("UTF-8")) ? QStringLiteral("UTF8")
                                                                                                  : QStringLiteral("ANSI");
    f.IsResume = ftpVal(access, "IsResume") == QLatin1String("1");
    const QString bandWidth = ftpVal(access, "BandWidth");
    f.UseBandWidth = !bandWidth.isEmpty();
    f.BandWidth = QStringLiteral("1024");
    for (const int item : kFTPBandWidthItems)
        if (bandWidth == QString::number(item))
            f.BandWidth = bandWidth;
    f.TimeDifference = ftpVal(access, "TimeDifference");
    return f;
}

// Stops at the first failure and returns its message with the field to point at; an empty result
// means success. The order of the tests decides which problem is shown first. The address is
// normalised before it is tested, so it stays changed even when a check fails.
TFieldCheck TFTPSettingsModel::Check(const TFTPCaptions &captions)
{
    TFTPFields &f = Fields;
    f.Address = BareServerAddress(f.Address, {"ftp://"});
    if (const QString m = CheckServerAddress(f.Address, captions.Address); !m.isEmpty())
        return {m, ffAddress};
    if (const QString m = CheckIntegerField(f.Port, captions.Port); !m.isEmpty())
        return {m, ffPort};
    if (f.Login.trimmed().isEmpty())
        return {FieldNotFilledText(captions.Login), ffLogin};
    if (f.UseProxy) {
        if (f.ProxyHost.trimmed().isEmpty())
            return {FieldNotFilledText(QStringLiteral("Proxy IP")), ffProxyHost};
        if (const QString m = CheckIntegerField(f.ProxyPort, captions.ProxyPort); !m.isEmpty())
            return {m, ffProxyPort};
    }
    if (f.CodePage.isEmpty())
        return {QStringLiteral("Code page for directory listing is not selected."), ffCodePage};
    if (f.UseBandWidth)
        if (const QString m = CheckIntegerField(f.BandWidth, captions.BandWidth); !m.isEmpty())
            return {m, ffBandWidth};
    // The typed values an access string cannot carry.
    TFTPAccess typed;
    typed.Login = f.Login;
    // Blanked exactly as Pack does, so a host left over from a switched-off proxy can't fail the
    // check.
    typed.ProxyHost = f.UseProxy ? f.ProxyHost : QString();
    typed.ProxyUsername = f.ProxyUsername;
    if (f.UseBandWidth)
        typed.BandWidth = f.BandWidth.trimmed().toInt();
    if (const QString problem = CheckFTPAccess(typed); !problem.isEmpty()) {
        // The message doesn't say which value was at fault, so the three texts are searched for
        // it. Zero (ffNone) means none of them matched, which leaves the bandwidth.
        const int field = FieldWithBreak(
            {{ffLogin, typed.Login}, {ffProxyHost, typed.ProxyHost}, {ffProxyUsername, typed.ProxyUsername}});
        return {problem, field ? field : ffBandWidth};
    }
    // An untouched default on a new connection counts as no description, so Save passes an empty
    // one. This comes last, so a failed check leaves the text in the dialog.
    if (Connection_in.isEmpty() && f.Description == DefaultDescription)
        f.Description.clear();
    return {};
}

QString TFTPSettingsModel::Pack() const
{
    const TFTPFields &f = Fields;
    TFTPAccess a;
    a.Address = f.Address;
    a.Port = f.Port;
    a.Login = f.Login;
    a.Password = f.Password;
    a.Timeout = f.Timeout;
    a.IsPassiveMode = f.IsPassiveMode;
    a.ProxyHost = f.UseProxy ? f.ProxyHost : QString();
    a.ProxyType = f.ProxyType;
    a.ProxyPort = f.ProxyPort;
    a.ProxyUsername = f.ProxyUsername;
    a.ProxyPassword = f.ProxyPassword;
    a.ProxyResolver = f.ProxyResolver;
    a.CodePage = f.CodePage;
    // With the limit off, BandWidth keeps the default of TFTPAccess; FieldsOf reads an absent
    // value back as "no limit".
    if (f.UseBandWidth)
        a.BandWidth = f.BandWidth.trimmed().toInt();
    a.IsResume = f.IsResume;
    a.TimeDifference = ReadTimeDifference(f.TimeDifference);
    return PackFTPAccess(a);
}

QString TFTPSettingsModel::Save(QString &error) const
{
    return SavedConnectionReference(ckFTP, Connection_in, Pack(), Fields.Description.trimmed(), error);
}

// Bad settings raise QKError while a refused login returns false; both end in an error box. The
// error text is taken from the client before the connection is closed.
TDialogBox TFTPSettingsModel::Test(const QString &access)
{
    TFTPSend client;
    TDialogBox box;
    try {
        SetSynapseFTPsettings(client, access);
        if (client.Login())
            box = {BoxKind::Info, ConnectionOkText(kFTPWord)};
        else
            box = {BoxKind::Error, ConnectionFailedText(kFTPWord) + QStringLiteral("\r\n") + GetFTPErrorString(client)};
    } catch (const QKError &e) {
        box = {BoxKind::Error, ConnectionFailedText(kFTPWord) + QStringLiteral("\r\n") + e.message()};
    }
    SynapseFTP_CloseConnect(client);
    return box;
}

// The callbacks hold the client by reference and share its one session, so Connect has to succeed
// before the others are of use. Each returns an empty string for success or a finished error text.
TDifferenceOutcome TFTPSettingsModel::MeasureDifference(const QString &access, const QString &address)
{
    TFTPSend client;
    SynapseFTP_CloseConnect(client);
    TDifferenceProbe probe;
    probe.TempFolder = MeasurementTempFolder();
    probe.Connect = [&]() -> QString {
        try {
            SetSynapseFTPsettings(client, access);
        } catch (const QKError &e) {
            return ConnectionFailedAtText(kFTPWord, address) + QStringLiteral(", ErrorText: ") + e.message();
        }
        if (client.Login())
            return {};
        return ConnectionFailedAtText(kFTPWord, address) + QStringLiteral(", ErrorText: ") + GetFTPErrorString(client);
    };
    probe.Exists = [&](const QString &remote, bool &exists) -> QString {
        QString error;
        // Whether the file exists goes out through the flag; the returned text tells only whether
        // the question could be answered.
        exists = FTPObjectExists(client, remote, error);
        return error.isEmpty() ? QString() : QStringLiteral("FTPObjectExists error: ") + error + HostFileNameText(remote);
    };
    probe.Upload = [&](const QString &local, const QString &remote) -> QString {
        // Makes StoreFile read from the named local file instead of DataStream; the false below
        // asks for no restart.
        client.DirectFile = true;
        client.DirectFileName = local;
        QString text;
        int code = 0;
        try {
            if (client.StoreFile(remote, false))
                return {};
            text = GetFTPErrorString(client);
            if (text.isEmpty())
                text = QStringLiteral("Unknown error");
            code = client.ResultCode;
        } catch (const std::exception &e) {
            text = QString::fromLocal8Bit(e.what());
            code = errno;
        }
        // For example, text "Denied" with code 550 gives "StoreFile error: Denied (res_code:
        // 550)", followed by the file name text.
        return QStringLiteral("StoreFile error: ") + text + QStringLiteral(" (res_code: ") + QString::number(code)
               + QLatin1Char(')') + HostFileNameText(remote);
    };
    probe.Modified = [&](const QString &remote, TDateTime &modified) -> QString {
        QString error;
        GetModifiedDate(client, remote, modified, error);
        return error.isEmpty() ? QString() : QStringLiteral("GetModifiedDate error: ") + error + HostFileNameText(remote);
    };
    probe.Remove = [&](const QString &remote) -> QString {
        return client.DeleteFile(remote) ? QString() : QStringLiteral("DeleteFile FTP file error") + HostFileNameText(remote);
    };
    TDifferenceOutcome outcome = MeasureTimeDifference(probe);
    SynapseFTP_CloseConnect(client);
    return outcome;
}
