/*
 * Moves an SFTP connection between its stored access string and the editable Fields, and tries
 * such a connection out. Load fills Fields through FieldsOf; Check then corrects them in place and
 * names the first bad field; Pack and Save write out whatever Fields hold at that moment. Check
 * therefore belongs before Pack or Save, since the bare address and the default folder come from
 * it. Test stands apart: it works on an access string alone and touches no Fields.
 */
#include "remote/SFTPSettingsModel.h"

#include "catalogue/stores/SavedConnections.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Scramble.h"
#include "foundation/text/Translate.h"
#include "platform/ssh/SftpClient.h"
#include "platform/ssh/SshClient.h"
#include "platform/ssh/SshKey.h"
#include "remote/AccessStrings.h"
#include "remote/SFTP.h"

#include <algorithm>
#include <iterator>

namespace {

QString sftpVal(const QString &access, const char *key) { return GetVal(access, QLatin1String(key)); }

// The stored size when it is one of the items, else empty (no item selected).
template <size_t N>
QString offeredSize(const QString &stored, const int (&items)[N])
{
    // A text that is no number and a number outside the items both end as empty. The number is
    // written anew, so a stored "064" comes back as "64" when 64 is offered.
    bool ok = false;
    const int size = stored.toInt(&ok);
    return ok && std::find(std::begin(items), std::end(items), size) != std::end(items) ? QString::number(size) : QString();
}

QString defaultSocketBuffer(TTransferType transferType)
{
    // An unknown transfer type gets 64 just like a download.
    return QString::number(transferType == trUpload ? kSFTPSocketBufferSizeForUploads : 64);
}

} // namespace

void TSFTPSettingsModel::Load()
{
    // No stored connection means a new one: the struct's defaults apply, apart from the buffer
    // size, which depends on the transfer direction. DefaultDescription keeps the proposed name so
    // that Check can tell whether the user changed it.
    if (Connection_in.isEmpty()) {
        Fields = TSFTPFields();
        Fields.SocketBufferSize = defaultSocketBuffer(TransferType_in);
        Fields.Description = kSFTPDefaultDescription;
        DefaultDescription = kSFTPDefaultDescription;
        return;
    }
    QString description, access;
    LookupConnectionSettings(Connection_in, QString(), description, access);
    Fields = FieldsOf(access, TransferType_in);
    Fields.Description = description;
}

TSFTPFields TSFTPSettingsModel::FieldsOf(const QString &access, TTransferType transferType)
{
    TSFTPFields f;
    f.Address = sftpVal(access, "SFTPAddress");
    f.Port = sftpVal(access, "SFTPport");
    f.Login = sftpVal(access, "SFTPlogin");
    f.Password = DecryptLightQK(sftpVal(access, "SFTPpassword"));
    // Every value but "1", an empty one included, selects the private key.
    f.UsePrivateKey = sftpVal(access, "AuthType") != QLatin1String("1");
    f.PrivateKey = DecryptLightQK(sftpVal(access, "PrivateKey"));
    f.PrivateKeyPassword = DecryptLightQK(sftpVal(access, "PrivateKeyPassword"));
    f.Folder = DecryptLightQK(sftpVal(access, "SFTPFolder"));
    if (f.Folder.isEmpty())
        f.Folder = QStringLiteral("/");
    f.Timeout = StoredTimeout(sftpVal(access, "Timeout"));
    const QString codePage = sftpVal(access, "CodePage");
    // Whatever is not exactly "UTF8" becomes ANSI, so a loaded connection has a code page
    // selected.
    f.CodePage = codePage == QLatin1String("UTF8") ? codePage : QStringLiteral("ANSI");
    f.IsResume = sftpVal(access, "IsResume") == QLatin1String("1");
    const QString block = sftpVal(access, "BlockSize");
    // An empty value means never stored and takes the default, while a stored size that is not
    // offered leaves the list without a selection.
    f.BlockSize = block.isEmpty() ? QStringLiteral("128") : offeredSize(block, kSFTPBlockSizes);
    const QString buffer = sftpVal(access, "SocketBufferSize");
    f.SocketBufferSize = buffer.isEmpty() ? defaultSocketBuffer(transferType) : offeredSize(buffer, kSFTPSocketBufferSizes);
    f.TimeDifference = sftpVal(access, "TimeDifference");
    return f;
}

TFieldCheck TSFTPSettingsModel::Check(const TSFTPCaptions &captions)
{
    TSFTPFields &f = Fields;
    // The prefix is stripped in Fields itself, so Pack later stores the bare address.
    f.Address = BareServerAddress(f.Address, {"ssh://", "sftp://"});
    if (const QString m = CheckServerAddress(f.Address, captions.Address); !m.isEmpty())
        return {m, sfAddress};
    if (const QString m = CheckIntegerField(f.Port, captions.Port); !m.isEmpty())
        return {m, sfPort};
    if (f.Login.trimmed().isEmpty())
        return {FieldNotFilledText(captions.Login), sfLogin};
    if (f.UsePrivateKey) {
        if (f.PrivateKey.trimmed().isEmpty())
            return {FieldNotFilledText(Tr(QStringLiteral("[411]Приватный ключ"))), sfPrivateKey};
        platform::SshKey key;
        QString error;
        // The key object is a throwaway: loading it here shows whether the key text and its
        // password fit together, and just the error text is used.
        ApplyPrivateKey(key, f.PrivateKey, f.PrivateKeyPassword, error, true);
        if (!error.isEmpty())
            return {error, sfPrivateKey};
    }
    if (f.CodePage.isEmpty())
        return {QStringLiteral("Code page for directory listing is not selected."), sfCodePage};
    if (f.Folder.isEmpty())
        f.Folder = QStringLiteral("/");
    // Only the login is filled in, which is why a problem found here is reported on the login
    // field.
    TSFTPAccess typed;
    typed.Login = f.Login;
    if (const QString problem = CheckSFTPAccess(typed); !problem.isEmpty())
        return {problem, sfLogin};
    // An untouched proposed name is not saved as if the user had chosen it; Save then passes an
    // empty description.
    if (Connection_in.isEmpty() && f.Description == DefaultDescription)
        f.Description.clear();
    return {};
}

QString TSFTPSettingsModel::Pack() const
{
    const TSFTPFields &f = Fields;
    TSFTPAccess a;
    a.Address = f.Address;
    a.Port = f.Port;
    a.Login = f.Login;
    a.Password = f.Password;
    a.AuthType = f.UsePrivateKey ? saPrivateKey : saPassword;
    a.PrivateKey = f.PrivateKey;
    a.PrivateKeyPassword = f.PrivateKeyPassword;
    a.Folder = f.Folder;
    a.Timeout = f.Timeout;
    a.CodePage = f.CodePage;
    a.IsResume = f.IsResume;
    // An empty selection converts to 0.
    a.BlockSize = f.BlockSize.toInt();
    a.SocketBufferSize = f.SocketBufferSize.toInt();
    a.TimeDifference = ReadTimeDifference(f.TimeDifference);
    return PackSFTPAccess(a);
}

QString TSFTPSettingsModel::Save(QString &error) const
{
    return SavedConnectionReference(ckSFTP, Connection_in, Pack(), Fields.Description.trimmed(), error);
}

TDialogBox TSFTPSettingsModel::Test(const QString &access)
{
    platform::KeyStore keys;
    platform::SshClient ssh;
    platform::SftpClient sftp(ssh);
    TMyClass hostKeys;
    // Attached before Connect, because the server presents its host key while the connection is
    // being set up.
    hostKeys.Attach(ssh);
    QString error;
    try {
        SetSFTPsettings(ssh, sftp, keys, access);
        error = ssh.Connect();
    } catch (const QKError &e) {
        error = e.message();
    }
    TDialogBox box;
    // The connection state decides, not the error text. The text is cleared once connected, so
    // what Connect returned cannot turn a good SFTP session into an error box.
    if (!ssh.Connected()) {
        box = {BoxKind::Error, ConnectionFailedText(QStringLiteral("SSH")) + QStringLiteral("\r\n") + error};
    } else {
        error.clear();
        if (const QString e = sftp.Initialize(); !e.isEmpty())
            error = QStringLiteral("SFTPClient.Initialize: ") + ConnectionFailedText(QStringLiteral("SFTP")) + QStringLiteral(", ") + e;
        if (sftp.Active() && error.isEmpty())
            box = {BoxKind::Info, ConnectionOkText(QStringLiteral("SFTP"))};
        else
            box = {BoxKind::Error, error};
    }
    // Reached after success and failure alike, as the try block above turns a QKError into text.
    SFTP_CloseConnect(ssh, sftp);
    return box;
}
