#include "support/DavServers.h"
#include "support/FtpServers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QFile>
#include <QProcess>

namespace {

// Each name serves twice in a LoadModule line: "dav_fs" gives dav_fs_module and mod_dav_fs.so.
// They load in this order, so dav comes before dav_fs, which builds on it.
const char *const kApacheModules[] = {"mpm_event", "authz_core", "authn_core", "authn_file", "auth_basic",
                                      "authz_user", "dav", "dav_fs", "ssl"};

// A short write counts as a failure too, so a cut-off configuration is not handed to apache.
bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace

bool ApacheDavServer::start(const QString &certFile, const QString &keyFile, const QString &login,
                            const QString &password)
{
    // May run again after stop(): mkpath accepts existing folders, -c writes the htpasswd file
    // anew and the configuration is replaced with one for the new port, while the files under /dav
    // stay.
    const QString dir = server_.folder();
    QDir().mkpath(dir + QStringLiteral("/dav"));
    QDir().mkpath(dir + QStringLiteral("/lock"));
    QProcess htpasswd;
    htpasswd.start(QStringLiteral("htpasswd"), {QStringLiteral("-cb"), dir + QStringLiteral("/htpasswd"), login, password});
    if (!htpasswd.waitForFinished(10000) || htpasswd.exitCode() != 0)
        return false;
    const quint16 port = TestServer::FreePort();
    QByteArray conf = "ServerName localhost\nListen 127.0.0.1:" + QByteArray::number(port) + "\n";
    const QByteArray d = QFile::encodeName(dir);
    conf += "PidFile " + d + "/httpd.pid\nDefaultRuntimeDir " + d + "\n";
    for (const char *module : kApacheModules)
        conf += QByteArray("LoadModule ") + module + "_module /usr/lib/apache2/modules/mod_" + module + ".so\n";
    // The log format makes the lines that accessLog() returns: %U is the path without its query,
    // %>s the final status. The lock database has a folder of its own outside the served tree.
    conf += "ErrorLog " + d + "/error.log\n"
            "LogFormat \"%m %U %>s\" davlog\nCustomLog " + d + "/access.log davlog\n"
            "DAVLockDB " + d + "/lock/DavLock\n"
            "SSLEngine on\nSSLCertificateFile " + QFile::encodeName(certFile) + "\n"
            "SSLCertificateKeyFile " + QFile::encodeName(keyFile) + "\n"
            "DocumentRoot " + d + "/dav\n"
            "<Directory " + d + "/dav>\n  DAV On\n  AuthType Basic\n  AuthName dav\n"
            "  AuthUserFile " + d + "/htpasswd\n  Require valid-user\n</Directory>\n";
    if (!writeText(dir + QStringLiteral("/httpd.conf"), conf))
        return false;
    // Done once everything apache needs is written; what a test adds later has to be handed over
    // separately.
    HandToServers(dir);
    // FOREGROUND keeps apache from detaching, so the process started here stays the server itself
    // and can be stopped through server_.
    return server_.start(QStringLiteral("/usr/sbin/apache2"),
                         {QStringLiteral("-f"), dir + QStringLiteral("/httpd.conf"), QStringLiteral("-DFOREGROUND")}, port);
}

QString ApacheDavServer::log() const
{
    // Errors in the configuration appear in the process output, as error.log is not open yet;
    // later ones go to the file. Hence both.
    QFile error(server_.folder() + QStringLiteral("/error.log"));
    const QString errors = error.open(QIODevice::ReadOnly) ? QString::fromUtf8(error.readAll()) : QString();
    return server_.log() + errors;
}

QStringList ApacheDavServer::accessLog(const QString &waitFor) const
{
    QDeadlineTimer deadline(5000);
    for (;;) {
        QFile file(server_.folder() + QStringLiteral("/access.log"));
        const QStringList lines = file.open(QIODevice::ReadOnly)
                                      ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                      : QStringList();
        // waitFor must equal a whole line, as contains() compares entries. When the time is up the
        // lines found so far are returned, so the caller still has them to show. A log that does
        // not exist yet counts as empty.
        if (waitFor.isEmpty() || lines.contains(waitFor) || deadline.hasExpired())
            return lines;
        QThread::msleep(20);
    }
}

bool LaunchYandexStandIn(TestServer &server, const QString &certFile, const QString &keyFile, const QString &disk,
                         const QString &token, quint16 port, const QString &linkHost)
{
    QDir().mkpath(disk);
    HandToServers(disk);
    // The script gets these through the environment it inherits, so they have to be set before
    // server.start.
    qputenv("YD_STANDIN_ROOT", disk.toUtf8());
    qputenv("YD_STANDIN_TOKEN", token.toUtf8());
    if (!linkHost.isEmpty())
        qputenv("YD_STANDIN_LINKS", QStringLiteral("https://%1:%2").arg(linkHost).arg(port).toUtf8());
    const QStringList args{SupportScript(QStringLiteral("https_test_server.py")), QStringLiteral("--port"),
                           QString::number(port), QStringLiteral("--cert"), certFile, QStringLiteral("--key"),
                           keyFile, QStringLiteral("--handlers"),
                           SupportScript(QStringLiteral("yandex_standin_handlers.py"))};
    return server.start(PythonProgram(), args, port, QStringLiteral("READY"));
}

bool YandexStandIn::start(const QString &certFile, const QString &keyFile, const QString &token)
{
    return LaunchYandexStandIn(server_, certFile, keyFile, disk(), token, TestServer::FreePort());
}

bool StartYandexStandIn(TestServer &server, const TestCA::Server &cert, const QString &disk, quint16 &port)
{
    // Stored in the caller's variable first, as the launch needs the number for both the server
    // and its links.
    port = TestServer::FreePort();
    return LaunchYandexStandIn(server, cert.certFile, cert.keyFile, disk, QStringLiteral("good-token"), port,
                               QStringLiteral("other.localhost"));
}
