#pragma once
// The access string of a key login to the tests' sshd on loopback.
#include "remote/AccessStrings.h"
#include "support/SshServers.h"

inline QString SshdKeyAccess(const SshdServer &sshd, const QString &keyFile, int timeoutSec = 0)
{
    TSFTPAccess a;
    a.Address = QStringLiteral("127.0.0.1");
    a.Port = QString::number(sshd.port());
    a.Login = SshdServer::user();
    a.AuthType = saPrivateKey;
    a.PrivateKey = ReadTextFile(keyFile);
    if (timeoutSec > 0)
        a.Timeout = timeoutSec;
    return PackSFTPAccess(a);
}
