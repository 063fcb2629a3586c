/*
 * Starts a private dbus-daemon and, on it, a Python script that answers as
 * org.freedesktop.systemd1, and keeps DBUS_SYSTEM_BUS_ADDRESS pointed at that bus until the object
 * ends. The order matters: the bus must print its address, the address goes into the environment,
 * and only then is the script started, which inherits it. A failure on the way is kept as text in
 * error_. Tests steer the script and ask it for its records through one named D-Bus connection of
 * the test process.
 */
#include "support/SystemdStandIn.h"
#include "support/ChildProcesses.h"
#include "support/TempDir.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace {

constexpr int kStartWaitMs = 60000; // ends as soon as the bus or the stand-in is ready
// Qt keeps connections by name for the whole process, so objects made one after the other share
// this one.
const QString kControlConnection = QStringLiteral("varnok-test-control");

// Debian's interpreter: it has the D-Bus and GLib modules.
const QString kPython = QStringLiteral("/usr/bin/python3");

// Returns the open control connection, or makes one when there is none or it was lost.
QDBusConnection controlBus(const QString &address)
{
    QDBusConnection bus(kControlConnection);
    if (!bus.isConnected() || bus.name() != kControlConnection) {
        // connectToBus hands back an existing connection of the same name whatever the address, so
        // the dead one has to go first.
        QDBusConnection::disconnectFromBus(kControlConnection);
        bus = QDBusConnection::connectToBus(address, kControlConnection);
    }
    return bus;
}

} // namespace

SystemdStandIn::SystemdStandIn(const QString &unitFolder, bool everyUser)
{
    // Unset and empty both read as an empty array; the flag lets the destructor tell them apart.
    hadAddress_ = qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS");
    savedAddress_ = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    // A connection left from an earlier bus would otherwise be used for this one.
    QDBusConnection::disconnectFromBus(kControlConnection);
    EndWithTestProgram(bus_);
    EndWithTestProgram(standIn_);
    // The session bus's rules without its service folders: a name nobody
    // owns is unknown, as on a system bus without systemd (no attempt to
    // start a program for it). With everyUser every account is let in.
    busConfig_.open();
    busConfig_.write(QByteArray(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
)") + (everyUser ? "    <allow user=\"*\"/>\n" : "") + R"(    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    // The daemon is another process and sees only what has left this one's buffer.
    busConfig_.flush();
    const QString config = QStringLiteral("--config-file=") + busConfig_.fileName();
    // With --nofork the daemon stays the direct child, so its process id and terminate() reach the
    // real bus.
    bus_.start(QStringLiteral("dbus-daemon"), {config, QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!bus_.waitForStarted(kStartWaitMs)) {
        error_ = QStringLiteral("dbus-daemon cannot be started: ") + bus_.errorString();
        return;
    }
    // One read may bring only part of the line. The loop also ends on a timeout or when the daemon
    // exits, which the empty address below catches.
    while (!bus_.canReadLine() && bus_.waitForReadyRead(kStartWaitMs)) {
    }
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
    if (address_.isEmpty()) {
        error_ = QStringLiteral("dbus-daemon gave no address");
        return;
    }
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8());
    unitFolder_ = unitFolder;
    error_ = startManager();
}

QString SystemdStandIn::startManager()
{
    // Errors go to the test's own output, which leaves standard output to the READY line.
    standIn_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    standIn_.start(kPython, {TestBinDir() + QStringLiteral("/systemd_standin.py"), unitFolder_});
    while (!standIn_.canReadLine() && standIn_.waitForReadyRead(kStartWaitMs)) {
    }
    // After a timeout or an early exit readLine gives nothing, so these cases land here too.
    if (standIn_.readLine().trimmed() != "READY")
        return QStringLiteral("the systemd stand-in did not start: ") + standIn_.errorString();
    return {};
}

// Asks the script to end and kills it after 3 seconds; the bus frees the name once its owner has
// disconnected.
void SystemdStandIn::stopManager()
{
    standIn_.terminate();
    if (!standIn_.waitForFinished(3000)) {
        standIn_.kill();
        standIn_.waitForFinished();
    }
}

SystemdStandIn::~SystemdStandIn()
{
    QDBusConnection::disconnectFromBus(kControlConnection);
    // The script goes before the bus it is connected to; each gets 10 seconds before it is killed.
    for (QProcess *p : {&standIn_, &bus_}) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(10000)) {
                p->kill();
                p->waitForFinished();
            }
        }
    }
    if (hadAddress_)
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", savedAddress_);
    else
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

bool SystemdStandIn::control(const QString &method, const QVariantList &args)
{
    QDBusMessage msg = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.systemd1"),
                                                      QStringLiteral("/org/varnok/Test"),
                                                      QStringLiteral("org.varnok.Test"), method);
    msg.setArguments(args);
    const QDBusMessage reply = controlBus(address_).call(msg);
    // EXPECT marks the test as failed but lets it go on, so the caller also gets the result as a
    // bool.
    EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << qPrintable(method + QLatin1Char(' ') + reply.errorMessage());
    return reply.type() != QDBusMessage::ErrorMessage;
}

QStringList SystemdStandIn::calls()
{
    const QDBusMessage reply = controlBus(address_).call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.systemd1"), QStringLiteral("/org/varnok/Test"), QStringLiteral("org.varnok.Test"),
        QStringLiteral("Calls")));
    return reply.arguments().value(0).toStringList();
}

// Without a User= line systemd runs a system service as root, so the line is written only when an
// account is named.
QByteArray SystemdStandIn::UnitFile(const QString &description, const QString &user)
{
    QByteArray text = "[Unit]\nDescription=" + description.toUtf8() + "\n\n[Service]\nExecStart=/bin/true\n";
    if (!user.isEmpty())
        text += "User=" + user.toUtf8() + "\n";
    return text;
}

QString ServiceProgramStandIn() { return TestBinDir() + QStringLiteral("/service_program_standin.py"); }

QString ServiceAccountOwning(const QString &workingFolder)
{
    constexpr uid_t kNobody = 65534;
    if (::geteuid() == 0) {
        // gid_t(-1) leaves the folder's group as it is.
        EXPECT_EQ(::chown(QFile::encodeName(workingFolder).constData(), kNobody, gid_t(-1)), 0);
        return QString::fromLocal8Bit(::getpwuid(kNobody)->pw_name);
    }
    return QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
}
