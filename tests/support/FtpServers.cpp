/*
 * Starts the FTP servers and SOCKS proxies that the tests talk to. Each start picks a free port,
 * puts the settings into a config file or the argument list, and leaves launching to the
 * TestServer member. Where the servers run under another account, files written for them must be
 * handed over with HandToServers before the launch. The two servers with a file tree create it
 * first, since its path goes into their settings.
 */
#include "support/FtpServers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <pwd.h>
#include <unistd.h>

void HandToServers(const QString &path)
{
    // Nothing to do when the servers share the account of the tests.
    if (!ServersRunAsNobody())
        return;
    const passwd *pw = ::getpwnam("nobody");
    if (!pw)
        return;
    // lchown changes a link itself and leaves its target alone. The result is dropped on purpose,
    // as the cast shows.
    auto own = [pw](const QString &p) { (void)::lchown(QFile::encodeName(p).constData(), pw->pw_uid, pw->pw_gid); };
    own(path);
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        own(it.next());
}

namespace {
// The tree is still empty when it is handed over. What a test adds later belongs to the account of
// the test until HandToServers is called again.
QString makeTree(const TestServer &server)
{
    const QString tree = server.folder() + QStringLiteral("/tree");
    QDir().mkpath(tree);
    HandToServers(tree);
    return tree;
}
} // namespace

bool VsftpdServer::start(const VsftpdOptions &options)
{
    tree_ = makeTree(server_);
    password_ = options.password;
    // vsftpd takes either listen or listen_ipv6, not both, so one is switched off. A host of ::1
    // gives listen=NO, listen_ipv6=YES and listen_address6=::1.
    const bool v6 = options.host.protocol() == QAbstractSocket::IPv6Protocol;
    const quint16 port = TestServer::FreePort(options.host);
    const QString dir = server_.folder();
    // With secure_email_list_enable, vsftpd accepts an anonymous login when its password is listed
    // in this file. The file lies beside the tree, not in it, so it isn't among the served files.
    QFile passwords(dir + QStringLiteral("/emails"));
    if (!passwords.open(QIODevice::WriteOnly))
        return false;
    passwords.write(options.password.toUtf8() + "\n");
    passwords.close();
    // background=NO keeps vsftpd in the foreground, so the launched process is the server itself.
    // run_as_launching_user lets it work without root, and the anon_ switches give the anonymous
    // user uploads, new folders, renames and deletes, which are off by default.
    QStringList conf = {
        v6 ? QStringLiteral("listen=NO") : QStringLiteral("listen=YES"),
        v6 ? QStringLiteral("listen_ipv6=YES") : QStringLiteral("listen_ipv6=NO"),
        (v6 ? QStringLiteral("listen_address6=") : QStringLiteral("listen_address=")) + options.host.toString(),
        QStringLiteral("listen_port=%1").arg(port),
        QStringLiteral("run_as_launching_user=YES"),
        QStringLiteral("background=NO"),
        QStringLiteral("anonymous_enable=YES"),
        QStringLiteral("local_enable=NO"),
        QStringLiteral("write_enable=YES"),
        QStringLiteral("anon_upload_enable=YES"),
        QStringLiteral("anon_mkdir_write_enable=YES"),
        QStringLiteral("anon_other_write_enable=YES"),
        QStringLiteral("anon_world_readable_only=NO"),
        QStringLiteral("anon_umask=022"),
        QStringLiteral("anon_root=") + tree_,
        QStringLiteral("no_anon_password=NO"),
        QStringLiteral("secure_email_list_enable=YES"),
        QStringLiteral("email_password_file=") + passwords.fileName(),
        QStringLiteral("pasv_enable=YES"),
        QStringLiteral("port_enable=YES"),
        QStringLiteral("connect_from_port_20=NO"),
        QStringLiteral("seccomp_sandbox=NO"),
        QStringLiteral("isolate=NO"),
        QStringLiteral("isolate_network=NO"),
        QStringLiteral("check_shell=NO"),
        QStringLiteral("use_localtime=YES"),
        QStringLiteral("xferlog_enable=YES"),
        QStringLiteral("vsftpd_log_file=") + dir + QStringLiteral("/vsftpd.log"),
        QStringLiteral("max_per_ip=0"),
        QStringLiteral("idle_session_timeout=120"),
    };
    // Replaces the address that PASV replies announce, for clients that must cope with one that
    // differs from the control connection. With pasv_addr_resolve=NO it has to be numeric, not a
    // host name.
    if (!options.pasvAddress.isEmpty())
        conf << QStringLiteral("pasv_address=") + options.pasvAddress << QStringLiteral("pasv_addr_resolve=NO");
    QFile file(dir + QStringLiteral("/vsftpd.conf"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(conf.join(QLatin1Char('\n')).toUtf8() + "\n");
    file.close();
    // vsftpd reads a config only when it belongs to the account it runs as.
    HandToServers(file.fileName());
    // The server reads the password list under its own account too.
    HandToServers(passwords.fileName());
    return server_.start(QStringLiteral("/usr/sbin/vsftpd"), {file.fileName()}, port, QString(), options.host);
}

bool PyFtpServer::start(const PyFtpOptions &options)
{
    tree_ = makeTree(server_);
    const quint16 port = TestServer::FreePort(options.host);
    QStringList args = {SupportScript(QStringLiteral("ftp_test_server.py")), QStringLiteral("--host"),
                        options.host.toString(), QStringLiteral("--port"), QString::number(port),
                        QStringLiteral("--root"), tree_, QStringLiteral("--user"), user(),
                        QStringLiteral("--password"), password()};
    // The optional switches are left out unless asked for, so default options give a plain server.
    if (options.refuseRest1)
        args << QStringLiteral("--refuse-rest1");
    if (!options.masquerade.isEmpty())
        args << QStringLiteral("--masquerade") << options.masquerade;
    return server_.start(PythonProgram(), args, port, QStringLiteral("READY"), options.host);
}

bool HostileFtpServer::start(const QString &mode, const QStringList &extra)
{
    const quint16 port = TestServer::FreePort();
    return server_.start(PythonProgram(),
                         QStringList{SupportScript(QStringLiteral("hostile_ftp_server.py")), QStringLiteral("--port"),
                                     QString::number(port), QStringLiteral("--mode"), mode} +
                             extra,
                         port, QStringLiteral("READY"));
}

QStringList HostileFtpServer::commands() const
{
    // Keeps the log order and skips other output; the prefix has four characters, so "CMD SIZE a"
    // gives "SIZE a". The log is read anew on each call, so a later call can return more.
    QStringList commands;
    for (const QString &line : log().split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("CMD ")))
            commands << line.mid(4);
    return commands;
}

bool SocksProxy::startDante(const QString &external)
{
    const quint16 port = TestServer::FreePort();
    const QString dir = server_.folder();
    // Dante checks twice: the client rule admits the connection, the socks rule the request made
    // over it, and what no rule passes is blocked. Loopback clients may therefore open TCP
    // connections without a login, while bind and UDP requests are refused. external is the
    // address or interface the outgoing connections leave from.
    const QStringList conf = {
        QStringLiteral("logoutput: stderr"),
        QStringLiteral("internal: 127.0.0.1 port = %1").arg(port),
        QStringLiteral("external: ") + external,
        QStringLiteral("socksmethod: none"),
        QStringLiteral("clientmethod: none"),
        QStringLiteral("client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n}"),
        QStringLiteral("socks pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  protocol: tcp\n  command: connect\n}"),
    };
    QFile file(dir + QStringLiteral("/danted.conf"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(conf.join(QLatin1Char('\n')).toUtf8() + "\n");
    file.close();
    HandToServers(file.fileName());
    // -f and -p keep both the config and the process id file in the folder of this server, away
    // from the system-wide ones.
    return server_.start(QStringLiteral("/usr/sbin/danted"),
                         {QStringLiteral("-f"), file.fileName(), QStringLiteral("-p"), dir + QStringLiteral("/danted.pid")},
                         port, QStringLiteral("running"));
}

bool SocksProxy::startMicrosocks(const QString &user, const QString &password)
{
    const quint16 port = TestServer::FreePort();
    // All settings go in as arguments, so there is no file to hand over. Given a user and a
    // password, microsocks asks its clients for them, unlike the Dante setup above.
    return server_.start(QStringLiteral("/usr/bin/microsocks"),
                         {QStringLiteral("-i"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
                          QStringLiteral("-u"), user, QStringLiteral("-P"), password},
                         port);
}
