#pragma once
#include <QList>
#include <QString>
#include <memory>

#include "foundation/stored/Records.h"
#include "foundation/text/DateTime.h"
#include "remote/RemoteClient.h"
#include "platform/ssh/KnownHosts.h"

namespace platform {
class SshClient;
class SftpClient;
class KeyStore;
class SshKey;
} // namespace platform

// The SFTP member of the common remote-client set, on the SSH and SFTP
// clients of platform/ssh, which callers use directly for connect,
// initialise, transfers, folders and files. Errors come back as texts,
// empty on success; only SetSFTPsettings raises.

// The name the imported private key has in the key store.
inline const QString kPrivateKeyClientName = QStringLiteral("PrivateKeyClient");

class TSFTPListClass {
public:
    QList<TNetRec> Files;
    // Lists the folder into Files (emptied first); links that lead to a file become type 4.
    QString List(platform::SftpClient &SFTPClient, const QString &SFTPFolder);
    // The listing dump "task_dir.txt" of the last listing.
    void SaveListingToFile(const QString &Dir) const;
    // The wait before a failed link probe is judged (the connection may have dropped meanwhile).
    static int LinkProbeWaitMs;
};

// Configures the three from an access string or an "@" reference; raises
// QKError (with the masked access string in the error context) on failure.
void SetSFTPsettings(platform::SshClient &SSHClient, platform::SftpClient &SFTPClient, platform::KeyStore &KeyStorage,
                     const QString &SFTPsettings);
// Reads the key text into Key (named "PrivateKeyClient"); with Verify, also
// checks that the text survives being stored scrambled and that a key
// store takes the key.
void ApplyPrivateKey(platform::SshKey &Key, const QString &KeyText, const QString &Password, QString &Error,
                     bool Verify);

// Empty when the folder opens as a directory, else the error.
QString SFTPDirectoryExists(platform::SftpClient &SFTPClient, const QString &Folder);
// Whether the file or folder exists, by listing its parent. A name that
// differs only in case counts when the server knows the exact spelling.
bool SFTPObjectExists(platform::SftpClient &SFTPClient, const QString &Path, QString &ErrorText);
// Deletes the folder's contents depth first, and the folder itself with
// DeleteItself. Links are deleted, never entered. A failure is kept (the
// last one met) and the folders above it stay. Stops when *Cancel is set.
void SFTPDeleteDirRecur(platform::SftpClient &SFTPClient, const QString &Folder, bool DeleteItself,
                        QString &ErrorText, const bool *Cancel, const RemoteTreeHooks &hooks = {});
// Permissions (three octal digits, when given) and the modification time
// (when its day is above 0) in one change.
QString SetAttrs_SFTP(platform::SftpClient &SFTPClient, const QString &FileName, const QString &Permission,
                      TDateTime ModifDate);
// Ends the SFTP session and the SSH connection, ignoring failures.
void SFTP_CloseConnect(platform::SshClient &SSHClient, platform::SftpClient &SFTPClient);

// Owner, group, others as three octal digits ("755"), and back; the reverse
// raises QKError when one of the first three characters is not a digit.
QString Convert_SFTPPermissionToDec(quint32 permissions);
quint32 Convert_DecToSFTPPermission(const QString &text);

// A time of the server (seconds since 1970 UTC) as a local date-time, and back.
TDateTime SFTPSecondsToDateTime(qint64 seconds);
qint64 DateTimeToSFTPSeconds(TDateTime dt);

// The host-key check callers attach to their SSH clients: the store
// "known_hosts" in the working folder.
class TMyClass {
public:
    // Reason: the refusal or the store's failure, empty when accepted.
    void SSHClientServerKeyValidate(const platform::HostKeyInfo &NewServerKey, bool &Accept, QString &Reason);
    // Attaches the check to the client.
    void Attach(platform::SshClient &SSHClient);
};
// The known-hosts store's file (host path).
QString KnownHostsFile();
