#pragma once
// Test servers: one helper that starts a server process for a test and
// stops it again. Used by the mail, HTTP, FTP, SFTP, WebDAV and updater tests.
//
//   TestServer server;
//   const quint16 port = TestServer::FreePort();            // 127.0.0.1 (or QHostAddress::LocalHostIPv6)
//   ASSERT_TRUE(server.start(PythonProgram(), {SupportScript("https_test_server.py"),
//                            "--port", QString::number(port)}, port, "READY")) << server.log();
//   ... talk to 127.0.0.1:port ...
//   EXPECT_EQ(server.requestCount(), 1) ...                 // (see the servers' own helpers)
//
// - When the tests run as root the server runs as `nobody` (setpriv); the
//   files it reads must then be readable by that user: ShareWithServers().
//   Ports below 1024 need `lowPort` (the bind capability is kept).
// - Ready: when `readyText` is given, once that text appears in the
//   server's output; else once a TCP connection to the port succeeds.
// - The server's standard output and error go to a log file; log() reads
//   it, and the destructor prints it when the test has failed.
// - stop() ends exactly the process this object started (by its id); the
//   server also ends when the test program ends without stopping it.
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TestServer {
public:
    TestServer();
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    // A port free at this moment on the address.
    static quint16 FreePort(const QHostAddress &host = QHostAddress::LocalHost);

    // Starts the program and waits until it is ready (at most timeoutMs).
    // False when it ended or did not get ready in time; log() tells why.
    bool start(const QString &program, const QStringList &args, quint16 port, const QString &readyText = QString(),
               const QHostAddress &host = QHostAddress::LocalHost, bool lowPort = false, int timeoutMs = 20000);
    void stop();
    // Starts the program of the last start again on the same port.
    bool restart(int timeoutMs = 20000);
    bool isRunning() const;
    qint64 id() const { return pid_; }
    quint16 port() const { return port_; }
    QString log() const;
    // A folder only this server uses, readable by its user.
    QString folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QString logFile_;
    qint64 pid_ = 0;
    quint16 port_ = 0;
    struct Started {
        QString program;
        QStringList args;
        QString readyText;
        QHostAddress host;
        bool lowPort = false;
    } started_;
};

// True when servers run as `nobody` (the tests run as root).
bool ServersRunAsNobody();
// Lets the servers' user read the file, or the folder with everything in
// it, and pass through every folder above it.
void ShareWithServers(const QString &path);
// The python3 that has the servers' modules (the system's).
QString PythonProgram();
// A file of tests/support (the python servers), by name.
QString SupportScript(const QString &name);

// Starts silent_server.py (accepts every connection, never answers; its
// log has ACCEPTED and CLOSED for each connection) on a free port.
bool StartSilentServer(TestServer &server);

// Starts the mail server smtp_test_server.py in the mode given, on a free
// port (into port), with a fresh mail folder that the server's user may
// write (into maildir) and the extra arguments; as TestServer::start.
bool StartSmtpTestServer(TestServer &server, const QString &mode, const QStringList &extra, quint16 &port,
                         QString &maildir);

// The JSON-lines file the python servers write their requests to, one
// object a line (an absent file gives an empty list).
#include <QJsonObject>
#include <QList>
QList<QJsonObject> ReadJsonLines(const QString &file);

// The forwarding proxy (http_proxy.py) asking for a Basic login, on a free
// port; false when it did not start. Its requests (method, target,
// authorized) are HttpProxyRequests(proxy).
bool StartHttpProxy(TestServer &proxy, const QString &user, const QString &password);
QList<QJsonObject> HttpProxyRequests(const TestServer &proxy);
// The program's proxy setting (the "HTTPproxySettings" text, unscrambled)
// for that proxy and login.
QString HttpProxySettingsFor(const TestServer &proxy, const QString &user, const QString &password);
