#pragma once
// What the free-space tests measure against: python3's view of a host
// folder, and the Yandex Disk stand-in with apache WebDAV on one test
// authority, named in the installation's settings.
#include "remote/AccessStrings.h"
#include "remote/WebDAV.h"
#include "support/CatalogueBuilder.h"
#include "support/DavServers.h"
#include "support/TempDir.h"
#include "support/TestCA.h"
#include "support/TestServer.h"

#include <QProcess>
#include <algorithm>
#include <gtest/gtest.h>

// Free bytes of a host folder as python3's os.statvfs reports them.
inline qint64 StatvfsFreeBytes(const QString &folder)
{
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                        QStringLiteral("import os,sys; s=os.statvfs(sys.argv[1]); print(s.f_bfree*s.f_frsize)"),
                                        folder});
    p.waitForFinished(10000);
    return p.readAllStandardOutput().trimmed().toLongLong();
}

// Other programs write to the same disk while a test measures it: a measured
// size is right when it lies between host readings taken right before and
// after the measurement, give or take the blocks written between a reading
// and the measurement itself.
class HostFreeSpaceRange {
public:
    static constexpr qint64 kSlack = 64LL * 1024 * 1024;

    explicit HostFreeSpaceRange(QString folder) : folder_(std::move(folder)), before_(StatvfsFreeBytes(folder_)) {}

    // Takes the reading after the measurement and checks got against both.
    ::testing::AssertionResult Holds(qint64 got)
    {
        const qint64 after = StatvfsFreeBytes(folder_);
        if (before_ <= 0 || after <= 0)
            return ::testing::AssertionFailure() << "no host reading of " << folder_.toStdString();
        const qint64 low = std::min(before_, after) - kSlack, high = std::max(before_, after) + kSlack;
        if (got >= low && got <= high)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << got << " free bytes, the host read " << before_ << " before and " << after
                                             << " after";
    }

private:
    QString folder_;
    qint64 before_;
};

// The access of a WebDAV server on the loopback with the login "user" /
// "pw" and a time-out in seconds.
inline QString LoopbackDavAccess(quint16 port, int timeoutSeconds)
{
    TWebDAVAccess a;
    a.Address = QStringLiteral("127.0.0.1");
    a.Port = QString::number(port);
    a.Login = QStringLiteral("user");
    a.Password = QStringLiteral("pw");
    a.Timeout = timeoutSeconds;
    return PackWebDAVAccess(a);
}

// The stand-in takes the token "good-token" (its disk has 9 GiB free);
// apache takes "user" / "pw" and tells no quota. WebDAV retries are short
// while it lives.
class FreeSpacePeers {
public:
    static constexpr qint64 kYandexFreeBytes = 9LL * 1024 * 1024 * 1024;

    // Starts both and writes the installation's settings into installDir;
    // an empty text, else what failed.
    QString start(const TestDir &installDir)
    {
        if (!ca_.ok())
            return ca_.error();
        const TestCA::Server cert = ca_.serverCertificate(QStringLiteral("srv"), {QStringLiteral("other.localhost")});
        if (!yandex_.start(cert.certFile, cert.keyFile, QStringLiteral("good-token")))
            return yandex_.log();
        if (!apache_.start(cert.certFile, cert.keyFile, QStringLiteral("user"), QStringLiteral("pw")))
            return apache_.log();
        installDir.write(QStringLiteral("VarnokBackup.conf"),
                         "[Settings]\nExtraCAFile=" + ca_.caFile().toUtf8() + "\nYandexDiskEndpoint=127.0.0.1:"
                             + QByteArray::number(yandex_.port()) + "\n");
        WebDAVRetrySettings().pauseMs = 5;
        return {};
    }
    ~FreeSpacePeers() { WebDAVRetrySettings() = saved_; }

    static QString YandexAccess(const QString &token)
    {
        return QStringLiteral("login=tester#access_token=") + token + QStringLiteral("#getdate=45000");
    }
    QString ApacheAccess() const { return LoopbackDavAccess(apache_.port(), 5); }

private:
    const WebDAVRetries saved_ = WebDAVRetrySettings();
    TestCA ca_;
    YandexStandIn yandex_;
    ApacheDavServer apache_;
};

// A WebDAV server that accepts and never answers: measuring it holds a
// worker inside that one measurement until the server stops (or the
// client's time-out, far longer than any test step, ends it). Its log
// counts the connections taken and those that ended.
class SilentDavServer {
public:
    bool start() { return StartSilentServer(server_); }
    void stop() { server_.stop(); }
    QString log() const { return server_.log(); }
    // A saved connection to it, as destinations name one ("@id;").
    QString Reference(TSQLiteConnection *cn) const
    {
        return QStringLiteral("@%1;").arg(AddConnection(cn, ckWebDAV, LoopbackDavAccess(server_.port(), 300)));
    }
    // Measurements that reached the server, and those of them that ended.
    int accepted() const { return int(log().count(QStringLiteral("ACCEPTED"))); }
    int ended() const { return int(log().count(QStringLiteral("CLOSED"))); }
    // True while exactly one measurement is held and none ended.
    bool holdsOne() const { return accepted() == 1 && ended() == 0; }

private:
    TestServer server_;
};
