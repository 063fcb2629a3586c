/*
 * Carries out SFTP work on top of the platform's SSH and SFTP clients. SetSFTPsettings fills in
 * both clients and the key store, after which the other functions expect a connected session.
 * Listing is at the centre: SFTPObjectExists searches the listing of the parent folder, and the
 * recursive deletion hands the same listing class to the shared tree walk. The host-key check is
 * attached to the SSH client as callbacks that build their store on every call.
 */
#include "remote/SFTP.h"

#include "catalogue/stores/IniFile.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Scramble.h"
#include "platform/DriveTable.h"
#include "platform/ssh/SftpClient.h"

#include <limits>
#include "platform/ssh/SshClient.h"
#include "platform/ssh/SshKey.h"
#include "remote/RemoteClient.h"

#include <QThread>

using platform::SftpAttributes;
using platform::SftpClient;

// One value serves all listings and is spent on each link that fails to open as a folder, so ten
// links to files add two seconds to a listing.
int TSFTPListClass::LinkProbeWaitMs = 200;

namespace {

QString sftpChildPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

int sftpIntOr(const QString &text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // The fallback covers missing, blank and non-numeric text as well as numbers too large for an
    // int.
    return ok ? value : fallback;
}

// Opens the path as a directory and closes it again.
QString sftpOpenAsDirectory(SftpClient &client, const QString &path)
{
    SftpClient::Directory dir = nullptr;
    QString error = client.OpenDirectory(path, dir);
    // A handle exists only after a successful open. A failing close is reported as well, so the
    // caller sees it as a failed probe.
    if (error.isEmpty())
        error = client.CloseDirectory(dir);
    return error;
}

TNetRec sftpEntry(const QString &name, const SftpAttributes &attrs, const QString &longName)
{
    TNetRec rec;
    rec.Objectname = name;
    // Directories become 1, symbolic links 3 and everything else 2. List may later turn a 3 into a
    // 4.
    rec.ObjectType = attrs.Type == SftpAttributes::Directory ? 1 : attrs.Type == SftpAttributes::Symlink ? 3 : 2;
    // Only type 2 carries a size; whatever the server reports for a folder or a link is set to 0.
    rec.Size = rec.ObjectType == 2 ? qint64(attrs.Size) : 0;
    rec.Modified_date = attrs.HasTimes ? SFTPSecondsToDateTime(attrs.ModifiedSeconds) : 0;
    rec.Permission = Convert_SFTPPermissionToDec(attrs.Permissions);
    rec.OriginalLine = longName;
    return rec;
}

} // namespace

TDateTime SFTPSecondsToDateTime(qint64 seconds) { return FromQDateTime(QDateTime::fromSecsSinceEpoch(seconds)); }

qint64 DateTimeToSFTPSeconds(TDateTime dt) { return ToQDateTime(dt).toSecsSinceEpoch(); }

QString TSFTPListClass::List(SftpClient &SFTPClient, const QString &SFTPFolder)
{
    Files.clear();
    QString result;
    SftpClient::Directory dir = nullptr;
    QString error = SFTPClient.OpenDirectory(SFTPFolder, dir);
    if (!error.isEmpty()) {
        result = QStringLiteral("OpenDirectory: (") + SFTPFolder + QStringLiteral("), ") + OneLineError(error);
    } else {
        bool eof = false;
        QString sizeError;
        const auto onEntry = [this, &sizeError](const QString &name, const SftpAttributes &attrs, const QString &longName) {
            // The server's size is unsigned while the record's is signed, so 2^63 would turn
            // negative. The callback cannot stop the read under way, so it notes the first bad
            // entry and the loop ends after that call.
            if (attrs.HasSize && attrs.Size > quint64(std::numeric_limits<qint64>::max()) && sizeError.isEmpty())
                sizeError = QStringLiteral("Attribute \"size\" of \"%1\" is not a size in 0..2^63-1")
                                .arg(ServerQuote(QString(name).replace(QChar(0), QStringLiteral("\\0"))));
            Files << sftpEntry(name, attrs, longName);
        };
        while (!eof && error.isEmpty() && sizeError.isEmpty())
            error = SFTPClient.ReadDirectory(dir, onEntry, eof);
        // One impossible size rejects the whole listing, and Files is emptied so that no caller
        // works with wrapped numbers. A read error takes precedence over it.
        if (error.isEmpty() && !sizeError.isEmpty()) {
            SFTPClient.CloseDirectory(dir);
            Files.clear();
            return sizeError;
        }
        // Runs after a read error too, so the partial listing left in Files is filtered like a
        // full one.
        DropDotEntries(Files);
        if (!error.isEmpty()) {
            result = QStringLiteral("ReadDirectory: (") + SFTPFolder + QStringLiteral("), ") + OneLineError(error);
            // The result of this close is ignored, so that the read error stays the one reported.
            SFTPClient.CloseDirectory(dir);
        } else {
            error = SFTPClient.CloseDirectory(dir);
            if (!error.isEmpty())
                result = QStringLiteral("CloseHandle: ") + OneLineError(error);
        }
    }
    if (result.isEmpty()) {
        // A link that does not open as a folder leads to a file, unless the connection dropped meanwhile.
        for (TNetRec &rec : Files) {
            if (rec.ObjectType != 3)
                continue;
            // A link that opens keeps type 3. A failed open makes it 4 only if the client is still
            // active after the wait; otherwise a lost connection would mark links to folders as
            // links to files.
            if (!sftpOpenAsDirectory(SFTPClient, sftpChildPath(SFTPFolder, rec.Objectname)).isEmpty()) {
                QThread::msleep(LinkProbeWaitMs);
                if (SFTPClient.Active())
                    rec.ObjectType = 4;
            }
        }
    }
    if (!result.isEmpty() && !SFTPClient.Active())
        result += QStringLiteral(", ") + ConnectionLostText(ckSFTP);
    return result;
}

void TSFTPListClass::SaveListingToFile(const QString &Dir) const { WriteListingDump(SFTPListingDumpLines(Dir, Files)); }

void ApplyPrivateKey(platform::SshKey &Key, const QString &KeyText, const QString &Password, QString &Error,
                     bool Verify)
{
    Error.clear();
    Key.Name = kPrivateKeyClientName;
    // The settings hold the key in scrambled form. A text that does not come back unchanged from
    // that round trip would be stored damaged, so it is refused before the import.
    if (Verify && DecryptLightQK(EncryptLightQK(KeyText)) != KeyText) {
        Error = QStringLiteral("Encrypt-Decrypt error");
        return;
    }
    const QString importError = Key.Import(KeyText.toUtf8(), Password);
    if (!importError.isEmpty()) {
        Error = QStringLiteral("Key.Import error: ") + importError;
        return;
    }
    if (Verify) {
        // A store takes the key: an imported key that libssh cannot use is refused here.
        platform::KeyStore trial;
        // The store takes shared ownership, which Key, a plain reference, cannot give. A second
        // key is therefore imported from the same text for the trial.
        std::shared_ptr<platform::SshKey> probe = std::make_shared<platform::SshKey>(kPrivateKeyClientName);
        QString addError = probe->Import(KeyText.toUtf8(), Password);
        if (addError.isEmpty())
            addError = trial.Add(probe);
        if (!addError.isEmpty())
            Error = QStringLiteral("MemoryStorage.Keys.Add error: ") + addError;
        trial.Remove(kPrivateKeyClientName);
    }
}

void SetSFTPsettings(platform::SshClient &SSHClient, SftpClient &SFTPClient, platform::KeyStore &KeyStorage,
                     const QString &SFTPsettings)
{
    // Starts as the unresolved text, so the error context has something to show if resolving
    // itself throws.
    QString access = SFTPsettings;
    try {
        access = ResolveAccessString(SFTPsettings);
        auto val = [&access](const char *key) { return GetVal(access, QString::fromLatin1(key)); };
        SSHClient.HostName = val("SFTPAddress");
        SSHClient.Port = sftpIntOr(val("SFTPport"), 22);
        SSHClient.User = val("SFTPlogin");
        SSHClient.TimeoutSeconds = sftpIntOr(val("Timeout"), 15);
        // Any value but "1", including a missing one, selects the private key.
        const bool byPassword = val("AuthType") == QLatin1String("1");
        SSHClient.Authentication = byPassword ? platform::SshClient::AuthPassword : platform::SshClient::AuthPublicKey;
        // Clears what an earlier call may have left, so that a client configured again does not
        // keep the old password or key.
        SSHClient.Password.clear();
        SSHClient.PrivateKeyName.clear();
        KeyStorage.Clear();
        // The client holds a pointer to the store, so KeyStorage must stay alive for as long as
        // the client uses it.
        SSHClient.Keys = &KeyStorage;
        if (byPassword) {
            SSHClient.Password = DecryptLightQK(val("SFTPpassword"));
        } else {
            auto key = std::make_shared<platform::SshKey>();
            QString error;
            ApplyPrivateKey(*key, DecryptLightQK(val("PrivateKey")), DecryptLightQK(val("PrivateKeyPassword")), error,
                            false);
            if (error.isEmpty())
                error = KeyStorage.Add(key);
            // A key that fails to import is only traced, not raised. PrivateKeyName then stays
            // empty, and the rest of the settings are still applied.
            if (!error.isEmpty())
                TraceLog(QStringLiteral("SFTP: ApplyPrivateKey error: ") + error);
            else
                SSHClient.PrivateKeyName = kPrivateKeyClientName;
        }
        SFTPClient.UseUnicode = val("CodePage") == QLatin1String("UTF8");
        SFTPClient.AnsiCodePage = IniAnsiCodePage();
        // The setting counts in units of 1024 bytes and serves both directions: the default 128
        // gives 131072 bytes.
        SFTPClient.ReadBlockSize = SFTPClient.WriteBlockSize = sftpIntOr(val("BlockSize"), 128) * 1024;
        bool ok = false;
        const int buffer = val("SocketBufferSize").trimmed().toInt(&ok);
        // One setting covers both buffers, so "32" gives 32768 bytes each. Without a number they
        // differ: 64 KiB for receiving and 640 KiB for sending.
        SSHClient.SocketReceiveBuffer = ok ? buffer * 1024 : 64 * 1024;
        SSHClient.SocketSendBuffer = ok ? buffer * 1024 : 640 * 1024;
    } catch (const QKError &e) {
        RaiseApplyError(QStringLiteral("SFTP.SetSFTPsettings"), QStringLiteral("SFTPsettings"), access, e.message());
    } catch (const std::exception &e) {
        RaiseApplyError(QStringLiteral("SFTP.SetSFTPsettings"), QStringLiteral("SFTPsettings"), access,
                        QString::fromLocal8Bit(e.what()));
    }
}

QString SFTPDirectoryExists(SftpClient &SFTPClient, const QString &Folder)
{
    return sftpOpenAsDirectory(SFTPClient, RemoteWithoutTrailingSlash(Folder));
}

bool SFTPObjectExists(SftpClient &SFTPClient, const QString &Path, QString &ErrorText)
{
    // The root has no parent whose listing could contain it.
    if (Path == QLatin1String("/"))
        return true;
    ErrorText.clear();
    // With a trailing slash left on, RemoteNameOf would return an empty name and the search would
    // find nothing.
    const QString path = RemoteWithoutTrailingSlash(Path);
    const QString name = RemoteNameOf(path);
    TSFTPListClass listing;
    const QString error = listing.List(SFTPClient, RemoteParentFolder(path));
    if (!error.isEmpty()) {
        ErrorText = QStringLiteral("SFTPObjectExists.List: ") + error;
        return false;
    }
    const ListedName found = FindListedName(listing.Files, name);
    if (found != ListedName::CaseOnly)
        return found == ListedName::Exact;
    // A server that ignores case serves the asked spelling too; a case-sensitive one refuses it.
    SftpAttributes attrs;
    // LStat looks at the link itself, so a link whose target is missing still counts as existing.
    return SFTPClient.LStat(path, attrs).isEmpty();
}

void SFTPDeleteDirRecur(SftpClient &SFTPClient, const QString &Folder, bool DeleteItself, QString &ErrorText,
                        const bool *Cancel, const RemoteTreeHooks &hooks)
{
    RemoteTreeOps ops;
    ops.hooks = hooks;
    ops.list = RemoteListOp<TSFTPListClass>(SFTPClient);
    ops.isGone = [&SFTPClient](const QString &folder) {
        SftpAttributes attrs;
        // The order matters: the error kind is asked only after this LStat has failed. A folder
        // that is merely forbidden is therefore not taken for gone.
        return !SFTPClient.LStat(folder, attrs).isEmpty() && SFTPClient.LastErrorIsNoSuchFile();
    };
    // An empty text passes through OneLineError unchanged, so success still reads as success.
    ops.removeFile = [&SFTPClient](const QString &path) { return OneLineError(SFTPClient.RemoveFile(path)); };
    ops.removeFolder = [&SFTPClient](const QString &folder) { return OneLineError(SFTPClient.RemoveDirectory(folder)); };
    DeleteRemoteTree(ops, Folder, DeleteItself, ErrorText, Cancel);
}

QString SetAttrs_SFTP(SftpClient &SFTPClient, const QString &FileName, const QString &Permission, TDateTime ModifDate)
{
    try {
        SftpAttributes attrs;
        if (!Permission.isEmpty()) {
            attrs.HasPermissions = true;
            attrs.Permissions = Convert_DecToSFTPPermission(Permission);
        }
        // The conversion drops the time of day, so 0 and fractions such as 0.5 mean that no date
        // was given.
        if (int(ModifDate) > 0) {
            attrs.HasTimes = true;
            // SFTP sends access and modification time as a pair under one flag, so both are set to
            // the same moment.
            attrs.ModifiedSeconds = attrs.AccessedSeconds = DateTimeToSFTPSeconds(ModifDate);
        }
        return OneLineError(SFTPClient.SetAttributes(FileName, attrs));
    } catch (const QKError &e) {
        // An invalid permission throws before SetAttributes is reached, so the date is not changed
        // either.
        return e.message();
    }
}

void SFTP_CloseConnect(platform::SshClient &SSHClient, SftpClient &SFTPClient)
{
    // The SFTP session runs inside the SSH connection and so has to end first.
    SFTPClient.Disconnect();
    SSHClient.Disconnect();
}

QString Convert_SFTPPermissionToDec(quint32 permissions)
{
    // Each digit takes three bits, and the mask drops the file type and special bits above them:
    // octal 100644 gives "644".
    return QString::number((permissions >> 6) & 7) + QString::number((permissions >> 3) & 7) +
           QString::number(permissions & 7);
}

quint32 Convert_DecToSFTPPermission(const QString &text)
{
    quint32 result = 0;
    for (int i = 0; i < 3; ++i) {
        // A text that is too short yields a null character here, which lies below "0" and is
        // refused like any other bad character. Characters after the third are ignored.
        const QChar c = i < text.size() ? text.at(i) : QChar();
        if (c < QLatin1Char('0') || c > QLatin1Char('7'))
            throw QKError(QStringLiteral("'%1' is not a valid permission").arg(text.left(3)));
        // Each step shifts by one octal digit: "755" goes 7, then 7 * 8 + 5 = 61, then 61 * 8 + 5
        // = 493.
        result = (result << 3) | quint32(c.unicode() - '0');
    }
    return result;
}

QString KnownHostsFile() { return platform::ToHostPath(GV.WorkPath + QStringLiteral("known_hosts")); }

void TMyClass::SSHClientServerKeyValidate(const platform::HostKeyInfo &NewServerKey, bool &Accept, QString &Reason)
{
    const platform::KnownHostsStore store(KnownHostsFile());
    const platform::KnownHostsStore::Verdict verdict = store.Check(NewServerKey, Reason);
    // A key recorded by this check passes just like one already accepted; every other verdict
    // refuses and keeps the reason the store gave.
    Accept = verdict == platform::KnownHostsStore::Accepted || verdict == platform::KnownHostsStore::Recorded;
    if (Accept)
        Reason.clear();
}

void TMyClass::Attach(platform::SshClient &SSHClient)
{
    // The callback captures this object, so it must outlive the client's use of it.
    SSHClient.OnServerKeyValidate = [this](const platform::HostKeyInfo &key, bool &accept, QString &reason) {
        SSHClientServerKeyValidate(key, accept, reason);
    };
    SSHClient.RecordedHostKeyTypes = [](const QString &host, int port) {
        // Building the store on each call lets the answer include keys recorded since the previous
        // connection.
        return platform::KnownHostsStore(KnownHostsFile()).RecordedTypes(host, port);
    };
}
