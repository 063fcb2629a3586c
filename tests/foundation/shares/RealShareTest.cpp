// One real share: a Samba server of the test on the loopback, a private
// D-Bus session with the desktop's virtual file system, and "gio mount"
// with a wrong and a right password. Runs only where the machine allows it
// (superuser, samba, gvfs with its FUSE part, port 445 free); skips with the
// reason otherwise.
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/shares/NetworkConnect.h"
#include "foundation/stored/StoredTexts.h"
#include "platform/ShareTable.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const QString kSambaPassword = QStringLiteral("SmbPass1x");

QString missingForRealShare()
{
    if (::geteuid() != 0)
        return QStringLiteral("the Samba server of the test needs the superuser");
    for (const char *tool : {"/usr/sbin/smbd", "/usr/bin/smbpasswd", "/usr/bin/dbus-daemon", "/usr/bin/gio",
                             "/usr/libexec/gvfsd-fuse", "/usr/bin/fusermount3", "/dev/fuse"})
        if (!QFile::exists(QString::fromLatin1(tool)))
            return QStringLiteral("%1 is missing").arg(QString::fromLatin1(tool));
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), 445);
    if (probe.waitForConnected(500))
        return QStringLiteral("port 445 is taken");
    return {};
}

class RealShare : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString missing = missingForRealShare();
        if (!missing.isEmpty())
            GTEST_SKIP() << "no real share: " << missing.toStdString();
        user_ = QStringLiteral("vbsmb%1").arg(::getpid());
        ASSERT_EQ(QProcess::execute(QStringLiteral("useradd"), {QStringLiteral("-M"), user_}), 0);
        userMade_ = true;
        for (const char *sub : {"docs", "priv", "lock", "state", "cache", "pid", "rt"})
            QDir().mkpath(dir_.file(QString::fromLatin1(sub)));
        QFile::setPermissions(dir_.file(QStringLiteral("rt")), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                   | QFileDevice::ExeOwner);
        // The share's account must reach its folder inside the test's folder.
        QFile::setPermissions(dir_.path(), QFile::permissions(dir_.path()) | QFileDevice::ExeOther);
        QFile::setPermissions(dir_.file(QStringLiteral("docs")), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                  | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::WriteOther
                                  | QFileDevice::ExeOther);
        QString conf = QStringLiteral("[global]\nworkgroup = WORKGROUP\nsmb ports = 445\ninterfaces = lo\n"
                                      "bind interfaces only = yes\nload printers = no\ndisable spoolss = yes\n"
                                      "passdb backend = tdbsam:%1/priv/passdb.tdb\nlog file = %1/log.smbd\n");
        for (const char *sub : {"private", "lock", "state", "cache", "pid"})
            conf += QStringLiteral("%1 directory = %2/%3\n")
                        .arg(QString::fromLatin1(sub), QStringLiteral("%1"),
                             QString::fromLatin1(qstrcmp(sub, "private") ? sub : "priv"));
        conf += QStringLiteral("[docs]\npath = %1/docs\nread only = no\n");
        conf.replace(QStringLiteral("%1"), dir_.path());
        conf_ = dir_.write(QStringLiteral("smb.conf"), conf.toUtf8());

        QProcess smbpasswd;
        smbpasswd.start(QStringLiteral("smbpasswd"), {QStringLiteral("-c"), conf_, QStringLiteral("-s"),
                                                      QStringLiteral("-a"), user_});
        smbpasswd.write((kSambaPassword + "\n" + kSambaPassword + "\n").toUtf8());
        smbpasswd.closeWriteChannel();
        ASSERT_TRUE(smbpasswd.waitForFinished());
        ASSERT_EQ(smbpasswd.exitCode(), 0) << smbpasswd.readAllStandardError().toStdString();

        // smbd in a process group of its own: when it ends it signals its whole group.
        smbd_.start(QStringLiteral("smbd"), {QStringLiteral("-s"), conf_, QStringLiteral("--foreground")});
        ASSERT_TRUE(smbd_.waitForStarted());
        QElapsedTimer timer;
        timer.start();
        for (bool up = false; !up && timer.elapsed() < 10000;) {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), 445);
            up = probe.waitForConnected(200);
            if (!up)
                QThread::msleep(100);
        }

        // The session bus, with the runtime folder in its environment so that
        // the virtual file system it starts shows mounts below it.
        savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        savedBus_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.file(QStringLiteral("rt")));
        bus_.setProcessEnvironment(env);
        bus_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address=1")});
        ASSERT_TRUE(bus_.waitForReadyRead(5000));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.file(QStringLiteral("rt"))));
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.readLine().trimmed());
    }

    void TearDown() override
    {
        if (bus_.state() != QProcess::NotRunning) {
            QString ignored;
            WNetDisconnect(QStringLiteral("127.0.0.1"), QStringLiteral("docs"), ignored);
            QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-q"),
                                                              dir_.file(QStringLiteral("rt/gvfs"))});
            bus_.kill();
            bus_.waitForFinished();
            qputenv("XDG_RUNTIME_DIR", savedRuntime_);
            if (savedBus_.isEmpty())
                qunsetenv("DBUS_SESSION_BUS_ADDRESS");
            else
                qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus_);
        }
        if (smbd_.state() != QProcess::NotRunning) {
            smbd_.terminate();
            smbd_.waitForFinished();
        }
        if (userMade_)
            QProcess::execute(QStringLiteral("userdel"), {user_});
    }

    TestDir dir_;
    TestInstallation install_{dir_};
    QString user_, conf_;
    bool userMade_ = false;
    QProcess smbd_, bus_;
    QByteArray savedRuntime_, savedBus_;
};

} // namespace

TEST_F(RealShare, GioMountWithWrongAndRightPassword)
{
    const QString path = QStringLiteral("\\\\127.0.0.1\\docs\\");
    QString error;
    NetworkConnect(path, PackAccessParam(user_, QStringLiteral("wrong pass")), true, error, false);
    EXPECT_TRUE(error.startsWith(QStringLiteral("[97]Не удалось получить доступ к \"\\\\127.0.0.1\\docs\\\" с "
                                                "указанными параметрами login: ")))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("EXTENDED_ERROR: [gio]:"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("wrong pass")));

    NetworkConnect(path, PackAccessParam(user_, kSambaPassword), true, error, false);
    EXPECT_EQ(error, "");
    // The share is reached through its host folder: a file written there lands in the share.
    const QString host = platform::ShareToHostPath(path + QStringLiteral("hello.txt"));
    ASSERT_FALSE(host.isEmpty());
    QFile file(host);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("over SMB");
    file.close();
    EXPECT_EQ(dir_.read(QStringLiteral("docs/hello.txt")), "over SMB");

    WNetDisconnect(QStringLiteral("127.0.0.1"), QStringLiteral("docs"), error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(platform::ShareToHostPath(path), "");
    EXPECT_FALSE(QString::fromUtf8(dir_.read(QStringLiteral("trace.log"))).contains(kSambaPassword));
}
