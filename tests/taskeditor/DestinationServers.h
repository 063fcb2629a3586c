#pragma once
// Remote destination folders for the task editor's tests: a pyftpdlib FTP
// server (its tree served as "/"), sshd taking a key login (real paths) and
// apache WebDAV (its tree served as "/") on one test authority. They start
// once for the whole test program, at the first use, and live to its end;
// each test saves its own connections to them.
#include "remote/AccessStrings.h"
#include "foundation/stored/StoredTexts.h"
#include "support/DavServers.h"
#include "support/FtpServers.h"
#include "support/SshdAccess.h"
#include "support/TempDir.h"
#include "support/TestCA.h"
#include "support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QStringList>

class DestinationServers {
public:
    static constexpr int kStoppedTimeoutSec = 1;

    static DestinationServers &Shared()
    {
        static DestinationServers servers;
        return servers;
    }
    // Empty when every server runs, else what failed.
    QString error() const { return error_; }

    // The remote path of a folder below the server's own tree.
    QString remotePath(int kind, const QString &rel) const
    {
        return kind == ckSFTP ? sshd_.tree() + QLatin1Char('/') + rel : QLatin1Char('/') + rel;
    }
    // Makes the folder, with empty files of the names given, for the server to read.
    void makeFolder(int kind, const QString &rel, const QStringList &files = {}) const
    {
        const QString tree = kind == ckFTP ? ftp_.tree() : kind == ckSFTP ? sshd_.tree() : dav_.tree();
        QDir().mkpath(tree + QLatin1Char('/') + rel);
        for (const QString &name : files) {
            QFile f(tree + QLatin1Char('/') + rel + QLatin1Char('/') + name);
            if (f.open(QIODevice::WriteOnly))
                f.write("x");
        }
        HandToServers(tree);
    }
    // The login to the running server of the kind; stopped: to a port where nothing listens.
    QString access(int kind, bool stopped = false) const
    {
        const QString port = QString::number(stopped ? TestServer::FreePort() : portOf(kind));
        const int timeout = stopped ? kStoppedTimeoutSec : 5;
        if (kind == ckSFTP)
            return SshdKeyAccessAt(port.toUShort(), key_, timeout);
        if (kind == ckFTP) {
            TFTPAccess a;
            a.Address = QStringLiteral("127.0.0.1");
            a.Port = port;
            a.Login = PyFtpServer::user();
            a.Password = PyFtpServer::password();
            a.Timeout = timeout;
            return PackFTPAccess(a);
        }
        TWebDAVAccess a;
        a.Address = QStringLiteral("127.0.0.1");
        a.Port = port;
        a.Login = QStringLiteral("user");
        a.Password = QStringLiteral("pw");
        a.Timeout = timeout;
        return PackWebDAVAccess(a);
    }
    // Names the test authority in the installation's settings file of the folder.
    void trustIn(const TestDir &installDir) const
    {
        installDir.write(QStringLiteral("VarnokBackup.conf"), installDir.read(QStringLiteral("VarnokBackup.conf"))
                                                                   + "\nExtraCAFile=" + ca_.caFile().toUtf8() + "\n");
    }

private:
    DestinationServers()
    {
        key_ = MakeSshKey(keys_.path(), QStringLiteral("k"), QStringLiteral("ed25519"), QString());
        if (key_.isEmpty() || !sshd_.start({key_ + QStringLiteral(".pub")}))
            error_ = QStringLiteral("sshd: ") + sshd_.log();
        else if (!ftp_.start())
            error_ = QStringLiteral("ftp: ") + ftp_.log();
        else if (!ca_.ok())
            error_ = ca_.error();
        else {
            const TestCA::Server cert = ca_.serverCertificate(QStringLiteral("dav"));
            if (!dav_.start(cert.certFile, cert.keyFile, QStringLiteral("user"), QStringLiteral("pw")))
                error_ = QStringLiteral("apache: ") + dav_.log();
        }
    }
    quint16 portOf(int kind) const
    {
        return kind == ckFTP ? ftp_.port() : kind == ckSFTP ? sshd_.port() : dav_.port();
    }

    TestDir keys_;
    QString key_;
    QString error_;
    SshdServer sshd_;
    PyFtpServer ftp_;
    TestCA ca_;
    ApacheDavServer dav_;
};
