#pragma once
// A WebDAV server for the WebDAV client tests: apache2 with its own
// configuration (mod_dav, mod_dav_fs, mod_ssl, Basic logins from an
// htpasswd file, an access log of "method path status" lines) on a free
// loopback port, its certificate from the test's CA. It serves an own tree
// that the test reads and writes directly (hand new files over with
// HandToServers).
#include "support/TestCA.h"
#include "support/TestServer.h"

#include <QString>
#include <QStringList>

class ApacheDavServer {
public:
    // False when apache did not start; log() tells why.
    bool start(const QString &certFile, const QString &keyFile, const QString &login, const QString &password);
    // A stopped server starts again on another port over the same tree.
    void stop() { server_.stop(); }
    QString tree() const { return server_.folder() + QStringLiteral("/dav"); }
    quint16 port() const { return server_.port(); }
    QString log() const;
    // The access log's lines: "PROPFIND /a b/ 207". Apache writes a line once
    // the reply is out: with waitFor, up to 5 s until that line is there.
    QStringList accessLog(const QString &waitFor = QString()) const;

private:
    TestServer server_;
};

// The Yandex Disk stand-in (https_test_server.py with its Yandex handlers)
// on a free loopback port: it serves disk (a folder of the server's), takes
// the token given, and uses the certificate and key files.
class YandexStandIn {
public:
    bool start(const QString &certFile, const QString &keyFile, const QString &token);
    void stop() { server_.stop(); }
    QString disk() const { return server_.folder() + QStringLiteral("/disk"); }
    quint16 port() const { return server_.port(); }
    QString log() const { return server_.log(); }

private:
    TestServer server_;
};

// Starts the Yandex Disk stand-in (https_test_server.py with yandex_standin_handlers.py)
// on port, serving the folder disk and taking token; with linkHost, its
// download and upload links name that host. False when it did not start;
// server.log() tells why.
bool LaunchYandexStandIn(TestServer &server, const QString &certFile, const QString &keyFile, const QString &disk,
                         const QString &token, quint16 port, const QString &linkHost = QString());

// The stand-in serving the folder disk, accepting the token "good-token",
// on a free port (into port), its links naming "other.localhost"; the
// installation must name it as YandexDiskEndpoint.
bool StartYandexStandIn(TestServer &server, const TestCA::Server &cert, const QString &disk, quint16 &port);
