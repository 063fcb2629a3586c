/*
 * Sets up a real Samba share on loopback for a test, with its own account, configuration and
 * session bus, and takes it all down again. start() gains things in order: the port lock, the
 * account, smbd, the bus, and last the changed environment. It can stop early at a skip or a
 * failed assertion, so the destructor checks what was gained before undoing it.
 */
#include "support/SambaShare.h"
#include "support/ChildProcesses.h"

#include "foundation/shares/NetworkConnect.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr int kSambaPort = 445;
const char *const kPortLockFile = "/tmp/varnok-test-samba-445.lock";
constexpr int kPortLockWaitMs = 120000;

// True once a connection is accepted within waitMs; a refused one gives false without using up the
// time.
bool sambaPortAnswers(int waitMs)
{
    QTcpSocket probe;
    probe.connectToHost(SambaShare::Server(), kSambaPort);
    return probe.waitForConnected(waitMs);
}

// A variable that was unset or empty before ends up unset.
void restoreSambaEnv(const char *name, const QByteArray &saved)
{
    if (saved.isEmpty())
        qunsetenv(name);
    else
        qputenv(name, saved);
}

// Empty when the machine allows a real share, else the reason it does not.
QString missingForSambaShare()
{
    if (::geteuid() != 0)
        return QStringLiteral("the Samba server of the test needs the superuser");
    for (const char *tool : {"/usr/sbin/smbd", "/usr/bin/smbpasswd", "/usr/bin/dbus-daemon", "/usr/bin/gio",
                             "/usr/libexec/gvfsd-fuse", "/usr/bin/fusermount3", "/dev/fuse"})
        if (!QFile::exists(QString::fromLatin1(tool)))
            return QStringLiteral("%1 is missing").arg(QString::fromLatin1(tool));
    return {};
}

} // namespace

// A skip or a failed assertion only returns from this function, so the caller has to check for
// both before it uses the share.
void SambaShare::start()
{
    const QString missing = missingForSambaShare();
    if (!missing.isEmpty())
        GTEST_SKIP() << "no real share: " << missing.toStdString();
    // Another test program's share holds the port until it ends.
    lock_ = ::open(kPortLockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(lock_, 0);
    QElapsedTimer waited;
    waited.start();
    // Tries without blocking, so that a lock that is never released fails the test after two
    // minutes instead of hanging it.
    while (::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
        ASSERT_LT(waited.elapsed(), kPortLockWaitMs) << "another test's Samba share kept port 445";
        QThread::msleep(100);
    }
    // With the lock held, no other program that uses this lock has a share running, so whatever
    // answers here is a server from outside these tests.
    if (sambaPortAnswers(500))
        GTEST_SKIP() << "no real share: port 445 is taken";

    // The process id keeps the account names of test programs running at the same time apart.
    user_ = QStringLiteral("vbsmb%1").arg(::getpid());
    ASSERT_EQ(QProcess::execute(QStringLiteral("useradd"), {QStringLiteral("-M"), user_}), 0);
    userMade_ = true;
    for (const char *sub : {"docs", "priv", "lock", "state", "cache", "pid", "rt"})
        QDir().mkpath(dir_.file(QString::fromLatin1(sub)));
    QFile::setPermissions(dir_.file(QStringLiteral("rt")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The share's account must reach its folder inside the test's folder.
    QFile::setPermissions(dir_.path(), QFile::permissions(dir_.path()) | QFileDevice::ExeOther);
    // Sessions act as user_, not as the superuser who owns the folder, so the rights for others
    // are the ones that count.
    QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    QString conf = QStringLiteral("[global]\nworkgroup = WORKGROUP\nsmb ports = 445\ninterfaces = lo\n"
                                  "bind interfaces only = yes\nload printers = no\ndisable spoolss = yes\n"
                                  "passdb backend = tdbsam:%1/priv/passdb.tdb\nlog file = %1/log.smbd\n");
    // This arg call fills its places in one pass, so the "%1" put in for the folder stays as text
    // until the replace below. "private" gives "private directory = %1/priv", "lock" gives "lock
    // directory = %1/lock".
    for (const char *sub : {"private", "lock", "state", "cache", "pid"})
        conf += QStringLiteral("%1 directory = %2/%3\n")
                    .arg(QString::fromLatin1(sub), QStringLiteral("%1"),
                         QString::fromLatin1(qstrcmp(sub, "private") ? sub : "priv"));
    conf += QStringLiteral("[docs]\npath = %1/docs\nread only = no\n");
    conf.replace(QStringLiteral("%1"), dir_.path());
    conf_ = dir_.write(QStringLiteral("smb.conf"), conf.toUtf8());

    // Needs the system account made above. The password goes in twice because smbpasswd asks for
    // it again to confirm.
    QProcess smbpasswd;
    smbpasswd.start(QStringLiteral("smbpasswd"),
                    {QStringLiteral("-c"), conf_, QStringLiteral("-s"), QStringLiteral("-a"), user_});
    smbpasswd.write((Password() + "\n" + Password() + "\n").toUtf8());
    smbpasswd.closeWriteChannel();
    ASSERT_TRUE(smbpasswd.waitForFinished());
    ASSERT_EQ(smbpasswd.exitCode(), 0) << smbpasswd.readAllStandardError().toStdString();

    // smbd in a process group of its own: when it ends it signals its whole group.
    EndWithTestProgram(smbd_);
    smbd_.start(QStringLiteral("smbd"), {QStringLiteral("-s"), conf_, QStringLiteral("--foreground")});
    ASSERT_TRUE(smbd_.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    // A started process may not be listening yet, so the port is polled for up to about ten
    // seconds.
    while (!sambaPortAnswers(200) && timer.elapsed() < 10000)
        QThread::msleep(100);

    // The session bus, with the runtime folder in its environment so that
    // the virtual file system it starts shows mounts below it.
    savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
    savedBus_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.file(QStringLiteral("rt")));
    bus_.setProcessEnvironment(env);
    EndWithTestProgram(bus_);
    bus_.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    // The bus prints its address on standard output; that line becomes DBUS_SESSION_BUS_ADDRESS
    // below.
    ASSERT_TRUE(bus_.waitForReadyRead(5000));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.file(QStringLiteral("rt"))));
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.readLine().trimmed());
}

SambaShare::~SambaShare()
{
    // The share is disconnected first, while the environment still leads to the test's bus and
    // smbd still answers. The old environment comes back only after that bus has ended.
    if (bus_.state() != QProcess::NotRunning) {
        QString ignored;
        WNetDisconnect(Server(), Share(), ignored);
        QProcess::execute(QStringLiteral("fusermount3"),
                          {QStringLiteral("-u"), QStringLiteral("-q"), dir_.file(QStringLiteral("rt/gvfs"))});
        // SIGTERM lets the bus remove its socket from /tmp; SIGKILL only when it does not end
        bus_.terminate();
        if (!bus_.waitForFinished(10000)) {
            bus_.kill();
            bus_.waitForFinished();
        }
        restoreSambaEnv("XDG_RUNTIME_DIR", savedRuntime_);
        restoreSambaEnv("DBUS_SESSION_BUS_ADDRESS", savedBus_);
    }
    if (smbd_.state() != QProcess::NotRunning) {
        smbd_.terminate();
        smbd_.waitForFinished();
    }
    // Comes after smbd has ended, since userdel can refuse an account that a process still uses.
    if (userMade_)
        QProcess::execute(QStringLiteral("userdel"), {user_});
    // Last, so that the next program to get the lock does not meet this smbd on the port.
    if (lock_ >= 0)
        ::close(lock_); // releases the port for the next test program
}
