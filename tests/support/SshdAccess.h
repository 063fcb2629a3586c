#pragma once
// The access string of a key login to the tests' sshd on loopback.
#include "remote/AccessStrings.h"
#include "support/SshServers.h"

// The login to whatever listens on the port (no server at all for a test of the failure).
inline QString SshdKeyAccessAt(quint16 port, const QString &keyFile, int timeoutSec = 0)
{
    TSFTPAccess a;
    a.Address = QStringLiteral("127.0.0.1");
    a.Port = QString::number(port);
    a.Login = SshdServer::user();
    a.AuthType = saPrivateKey;
    a.PrivateKey = ReadTextFile(keyFile);
    if (timeoutSec > 0)
        a.Timeout = timeoutSec;
    return PackSFTPAccess(a);
}

inline QString SshdKeyAccess(const SshdServer &sshd, const QString &keyFile, int timeoutSec = 0)
{
    return SshdKeyAccessAt(sshd.port(), keyFile, timeoutSec);
}
