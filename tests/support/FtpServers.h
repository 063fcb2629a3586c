#pragma once
// FTP servers for the FTP client tests, started through TestServer on
// loopback: vsftpd (anonymous logins only, no MLSD, real paths) and a
// pyftpdlib server (MLSD, MFMT, SITE CHMOD, one user). Both serve an own
// tree that the test reads and writes directly.
#include "support/TestServer.h"

#include <QHostAddress>
#include <QString>

// Lets the servers' user own the path and everything in it (files the test
// made for the server to delete or change).
void HandToServers(const QString &path);

struct VsftpdOptions {
    QHostAddress host = QHostAddress::LocalHost;
    QString pasvAddress;      // announced in PASV replies (e.g. an address that refuses)
    QString password = QStringLiteral("guest@example.org"); // the anonymous login's password
};

class VsftpdServer {
public:
    bool start(const VsftpdOptions &options = {});
    QString tree() const { return tree_; } // the served folder: FTP paths are these host paths
    quint16 port() const { return server_.port(); }
    QString log() const { return server_.log(); }
    QString password() const { return password_; }
    // Stops the server and its sessions; restart() starts it again on the same port.
    void stop() { server_.stop(); }
    bool restart() { return server_.restart(); }

private:
    TestServer server_;
    QString tree_;
    QString password_;
};

struct PyFtpOptions {
    QHostAddress host = QHostAddress::LocalHost;
    bool refuseRest1 = false;
    QString masquerade;
};

class PyFtpServer {
public:
    bool start(const PyFtpOptions &options = {});
    void stop() { server_.stop(); }
    QString tree() const { return tree_; } // served as "/"
    quint16 port() const { return server_.port(); }
    QString log() const { return server_.log(); }
    static QString user() { return QStringLiteral("tester"); }
    static QString password() { return QStringLiteral("s3cret#x="); }

private:
    TestServer server_;
    QString tree_;
};

// hostile_ftp_server.py on 127.0.0.1: a server that misbehaves in the
// mode given (see the script). Its log has a line "CMD <command>" for each
// command and "DATA <address>" for each data connection.
class HostileFtpServer {
public:
    bool start(const QString &mode, const QStringList &extra = {});
    quint16 port() const { return server_.port(); }
    QString log() const { return server_.log(); }
    // The commands received, in order.
    QStringList commands() const;

private:
    TestServer server_;
};

// SOCKS proxies on 127.0.0.1: dante (SOCKS 4 and 5 without logon; its
// outgoing connections come from `external`) and microsocks (SOCKS 5 with
// a user name and password).
class SocksProxy {
public:
    bool startDante(const QString &external = QStringLiteral("127.0.0.1"));
    bool startMicrosocks(const QString &user, const QString &password);
    quint16 port() const { return server_.port(); }
    QString log() const { return server_.log(); }

private:
    TestServer server_;
};
