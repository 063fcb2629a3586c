#pragma once
// The SFTP client of the remote room on its own, for the benchmarks that
// compare it with other tools or with the same transfer watched by a window.
#include "platform/ssh/SftpClient.h"
#include "platform/ssh/SshClient.h"
#include "platform/ssh/SshKey.h"
#include "remote/SFTP.h"

#include <QString>

// Connects a fresh client with the access string, runs op on it (op gives an
// error text) and closes it; the error text of the first step that failed.
template <class Op>
QString WithBareSftpClient(const QString &access, Op op)
{
    platform::SshClient ssh;
    platform::SftpClient sftp(ssh);
    platform::KeyStore keys;
    TMyClass handler;
    handler.Attach(ssh);
    SetSFTPsettings(ssh, sftp, keys, access);
    QString error = ssh.Connect();
    if (error.isEmpty())
        error = sftp.Initialize();
    if (error.isEmpty())
        error = op(sftp);
    SFTP_CloseConnect(ssh, sftp);
    return error;
}
