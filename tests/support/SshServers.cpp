/*
 * Starts SSH servers on the loopback for tests: the system sshd with public key login, and a
 * Python server with password login. Each one makes its host key with MakeSshKey, hands the files
 * it needs to the account the servers run under, and leaves the process to server_. SshdServer
 * keeps its port, tree and authorized keys between restarts, so start has to come before either
 * restart method.
 */
#include "support/SshServers.h"

#include "support/FtpServers.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <pwd.h>
#include <unistd.h>

// Returns the private key's path, with the public half beside it as ".pub", or an empty string
// when ssh-keygen fails or takes over 30 seconds. An empty passPhrase makes an unencrypted key.
QString MakeSshKey(const QString &folder, const QString &name, const QString &type, const QString &passPhrase,
                   const QString &format)
{
    const QString path = folder + QLatin1Char('/') + name;
    // ssh-keygen asks before it overwrites a key, and nobody is there to answer, so old files go
    // first.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".pub"));
    QStringList args = {QStringLiteral("-q"), QStringLiteral("-t"), type, QStringLiteral("-N"), passPhrase,
                        QStringLiteral("-C"), name, QStringLiteral("-f"), path};
    if (type == QLatin1String("rsa"))
        args << QStringLiteral("-b") << QStringLiteral("2048");
    if (!format.isEmpty())
        args << QStringLiteral("-m") << format;
    QProcess keygen;
    keygen.start(QStringLiteral("ssh-keygen"), args);
    if (!keygen.waitForFinished(30000) || keygen.exitCode() != 0)
        return QString();
    return path;
}

QString ReadTextFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The account a client must log in as; run() also names it in AllowUsers.
QString SshdServer::user()
{
    if (ServersRunAsNobody())
        return QStringLiteral("nobody");
    const passwd *pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

bool SshdServer::start(const QStringList &authorizedKeys, const QString &hostKeyType)
{
    const QString dir = server_.folder();
    tree_ = dir + QStringLiteral("/tree");
    QDir().mkpath(tree_);
    QByteArray keys;
    for (const QString &pub : authorizedKeys)
        keys += ReadTextFile(pub).toUtf8();
    QFile authorized(dir + QStringLiteral("/authorized_keys"));
    if (!authorized.open(QIODevice::WriteOnly))
        return false;
    authorized.write(keys);
    authorized.close();
    HandToServers(tree_);
    HandToServers(authorized.fileName());
    // Chosen once and reused by the restarts, so a client sees the same address with a different
    // host key.
    port_ = TestServer::FreePort();
    hostKeys_ = QStringList{makeHostKey(hostKeyType)};
    return run();
}

bool SshdServer::restartWithNewHostKey(const QString &hostKeyType)
{
    server_.stop();
    hostKeys_ = QStringList{makeHostKey(hostKeyType)};
    return run();
}

// The earlier keys stay in the list, so sshd has both the old and the new ones to offer.
bool SshdServer::restartWithAddedHostKey(const QString &hostKeyType)
{
    server_.stop();
    hostKeys_ << makeHostKey(hostKeyType);
    return run();
}

// The counter gives each key its own file (host_key_1, then host_key_2), so a new key never
// replaces one that is still in hostKeys_. A failed key comes back as an empty string, which run()
// looks for.
QString SshdServer::makeHostKey(const QString &hostKeyType)
{
    const QString hostKey =
        MakeSshKey(server_.folder(), QStringLiteral("host_key_%1").arg(++generation_), hostKeyType, QString());
    if (!hostKey.isEmpty())
        HandToServers(hostKey);
    return hostKey;
}

bool SshdServer::run()
{
    const QString dir = server_.folder();
    // An empty entry marks a key that could not be made. It stays in the list until start or
    // restartWithNewHostKey replaces the list.
    if (hostKeys_.contains(QString()))
        return false;
    QStringList conf = {
        QStringLiteral("Port %1").arg(port_),
        QStringLiteral("ListenAddress 127.0.0.1"),
    };
    for (const QString &hostKey : hostKeys_)
        conf << QStringLiteral("HostKey ") + hostKey;
    conf += QStringList{
        QStringLiteral("PidFile none"),
        QStringLiteral("UsePAM yes"),
        QStringLiteral("AuthorizedKeysFile ") + dir + QStringLiteral("/authorized_keys"),
        QStringLiteral("StrictModes no"),
        QStringLiteral("PasswordAuthentication no"),
        QStringLiteral("KbdInteractiveAuthentication no"),
        QStringLiteral("PubkeyAuthentication yes"),
        QStringLiteral("AllowUsers ") + user(),
        QStringLiteral("Subsystem sftp internal-sftp"),
        QStringLiteral("LogLevel VERBOSE"),
    };
    QFile config(dir + QStringLiteral("/sshd_config"));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write(conf.join(QLatin1Char('\n')).toUtf8() + "\n");
    config.close();
    ShareWithServers(config.fileName());
    // sshd insists on being started by its absolute path. "-D" keeps it in the foreground, so the
    // process held by server_ is the daemon itself, and "-e" sends its log to standard error.
    return server_.start(QStringLiteral("/usr/sbin/sshd"),
                         {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), config.fileName()}, port_);
}

bool AsyncSshServer::start(const QString &user, const QString &password, bool crafted)
{
    const QString dir = server_.folder();
    tree_ = dir + QStringLiteral("/tree");
    QDir().mkpath(tree_);
    HandToServers(tree_);
    const QString hostKey = MakeSshKey(dir, QStringLiteral("host_key"), QStringLiteral("ed25519"), QString());
    if (hostKey.isEmpty())
        return false;
    HandToServers(hostKey);
    const quint16 port = TestServer::FreePort();
    return server_.start(PythonProgram(),
                         QStringList{SupportScript(QStringLiteral("sftp_password_server.py")), QStringLiteral("--port"),
                                     QString::number(port), QStringLiteral("--root"), tree_, QStringLiteral("--user"), user,
                                     QStringLiteral("--password"), password, QStringLiteral("--host-key"), hostKey}
                             + (crafted ? QStringList{QStringLiteral("--crafted")} : QStringList()),
                         port, QStringLiteral("READY"));
}
