#pragma once
// The servers of the remote place kinds, started once for a test program,
// with the access strings tests log in to them with.
#include "remote/AccessStrings.h"
#include "support/DavServers.h"
#include "support/FtpServers.h"
#include "support/SshServers.h"
#include "support/SshdAccess.h"

inline const QString kPlacesWebLogin = QStringLiteral("user");
inline const QString kPlacesWebPassword = QStringLiteral("pa ss");

struct PlacesServers {
    TestDir dir;
    TestCA ca;
    TestCA::Server cert;
    SshdServer sshd;
    QString sshKey;
    ApacheDavServer apache;
    TestServer yandex;
    // Stays 0 when withYandex is false, since only StartYandexStandIn is handed it.
    quint16 yandexPort = 0;
    VsftpdServer vsftpd;
    QString failure;

    // The Yandex Disk stand-in only for the programs that reach it.
    explicit PlacesServers(bool withYandex = true)
    {
        cert = ca.serverCertificate(QStringLiteral("web"), {QStringLiteral("other.localhost")});
        sshKey = MakeSshKey(dir.path(), QStringLiteral("key"), QStringLiteral("ed25519"), QString());
        // The key was made above without a check; its empty path is caught here, in the sshd
        // branch, before a server is started with it.
        if (!ca.ok())
            failure = ca.error();
        else if (sshKey.isEmpty() || !sshd.start({sshKey + QStringLiteral(".pub")}))
            failure = sshd.log();
        else if (!apache.start(cert.certFile, cert.keyFile, kPlacesWebLogin, kPlacesWebPassword))
            failure = apache.log();
        else if (withYandex && !StartYandexStandIn(yandex, cert, yandex.folder() + QStringLiteral("/disk"), yandexPort))
            failure = yandex.log();
        else if (!vsftpd.start())
            failure = vsftpd.log();
    }
    QString yandexDisk() const { return yandex.folder() + QStringLiteral("/disk"); }

    // The login is fixed and the password is the caller's, so strings with different passwords can
    // name the same server.
    QString ftpAccess(const QString &password) const
    {
        TFTPAccess a;
        a.Address = QStringLiteral("127.0.0.1");
        a.Port = QString::number(vsftpd.port());
        a.Login = QStringLiteral("anonymous");
        a.Password = password;
        a.Timeout = 5;
        return PackFTPAccess(a);
    }
    QString davAccess() const
    {
        TWebDAVAccess a;
        a.Address = QStringLiteral("127.0.0.1");
        a.Port = QString::number(apache.port());
        a.Login = kPlacesWebLogin;
        a.Password = kPlacesWebPassword;
        a.Timeout = 5;
        return PackWebDAVAccess(a);
    }
};
