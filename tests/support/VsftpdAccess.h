#pragma once
// The anonymous login to the tests' vsftpd on loopback.
#include "remote/AccessStrings.h"
#include "support/FtpServers.h"

inline TFTPAccess VsftpdAnonymousAccess(const VsftpdServer &server, int timeoutSec = 5)
{
    TFTPAccess a;
    a.Address = QStringLiteral("127.0.0.1");
    a.Port = QString::number(server.port());
    a.Login = QStringLiteral("anonymous");
    a.Password = server.password();
    a.Timeout = timeoutSec;
    return a;
}
