#pragma once
// Access strings for the loopback test servers of the remote tests, and the
// Yandex Disk stand-in (https_test_server.py with its handlers) started on
// a port with a certificate of the tests' CA.
#include "foundation/stored/StoredTexts.h"
#include "remote/AccessStrings.h"
#include "support/DavServers.h"
#include "support/TestCA.h"
#include "support/TestServer.h"

#include <QString>

inline QString LoopbackFTPAccess(quint16 port, const QString &login, const QString &password, int timeout = 5)
{
    TFTPAccess a;
    a.Address = QStringLiteral("127.0.0.1");
    a.Port = QString::number(port);
    a.Login = login;
    a.Password = password;
    a.Timeout = timeout;
    return PackFTPAccess(a);
}

inline QString LoopbackSFTPAccess(quint16 port, const QString &login, const QString &password,
                                  const QString &folder = QString())
{
    TSFTPAccess a;
    a.Address = QStringLiteral("127.0.0.1");
    a.Port = QString::number(port);
    a.Login = login;
    a.Password = password;
    a.Folder = folder;
    a.Timeout = 10;
    return PackSFTPAccess(a);
}

inline QString LoopbackWebDAVAccess(quint16 port, const QString &login, const QString &password)
{
    TWebDAVAccess a;
    a.Address = QStringLiteral("127.0.0.1");
    a.Port = QString::number(port);
    a.Login = login;
    a.Password = password;
    a.Timeout = 5;
    return PackWebDAVAccess(a);
}

// Serves the folder disk as a Yandex Disk taking the token "good-token";
// its download and upload links name linkHost. False when it did not start.
inline bool StartYandexStandIn(TestServer &server, const TestCA::Server &cert, quint16 port, const QString &disk,
                               const QString &linkHost)
{
    return LaunchYandexStandIn(server, cert.certFile, cert.keyFile, disk, QStringLiteral("good-token"), port, linkHost);
}
