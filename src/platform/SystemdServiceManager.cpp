/*
 * Controls services through systemd's D-Bus interface and translates its answers into
 * Windows-style error codes, state numbers and start types. connect() has to come first, since the
 * other operations send their calls over the connection it stores. Queries, starts and stops first
 * load the unit, which settles whether the service exists. Changing a service reads its present
 * settings, writes a drop-in file through a writer the caller supplies, enables or disables the
 * unit when the start type changes, and then has systemd reload its files. Calls block the calling
 * thread up to a shared, adjustable timeout.
 */
#include "platform/ServiceManager.h"
#include "platform/SystemBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace platform {

namespace {

const QString kSystemdService = QStringLiteral("org.freedesktop.systemd1");
const QString kSystemdPath = QStringLiteral("/org/freedesktop/systemd1");
const QString kManagerInterface = QStringLiteral("org.freedesktop.systemd1.Manager");
const QString kUnitInterface = QStringLiteral("org.freedesktop.systemd1.Unit");
const QString kServiceInterface = QStringLiteral("org.freedesktop.systemd1.Service");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kPeerInterface = QStringLiteral("org.freedesktop.DBus.Peer");

// The errors of a bus on which no process owns the manager's name (and
// none could be started for it).
bool managerAbsent(const QString &errorName)
{
    // The Spawn errors are matched by prefix because the bus has several of them, one for each way
    // in which starting the name's owner can fail.
    return errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
           || errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
           || errorName.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn."));
}

// A D-Bus error as a Windows code: refusals are "access denied", a unit the
// manager does not know is "no such service"; anything else keeps its name.
ServiceError busError(const QDBusMessage &reply)
{
    const QString name = reply.errorName();
    // The second name is the answer to a call that would need a password prompt; call() forbids
    // prompts, so it is a plain refusal here.
    if (name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied")
        || name == QLatin1String("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"))
        return MakeServiceError(kServiceErrorAccessDenied);
    if (name == QLatin1String("org.freedesktop.systemd1.NoSuchUnit"))
        return MakeServiceError(kServiceErrorNoSuchService);
    // systemd gives this error for a manual start or stop that the unit forbids, as
    // RefuseManualStart=yes does for a start. That is the setting configure() writes for start
    // type 4, so such a service reports "cannot be started".
    if (name == QLatin1String("org.freedesktop.systemd1.OnlyByDependency"))
        return MakeServiceError(kServiceErrorCannotStart);
    return {kServiceErrorOther, name + QStringLiteral(": ") + reply.errorMessage()};
}

QString unitName(const QString &service) { return service + QStringLiteral(".service"); }

QString yesNo(bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); }

// Holds no cached unit data: each operation asks systemd afresh, so changes made by other tools
// are seen. unitFolder_ is the folder under which the drop-in folders are made.
class SystemdServiceManager final : public ServiceManager {
public:
    explicit SystemdServiceManager(QString unitFolder) : unitFolder_(std::move(unitFolder)) {}

    ServiceError connect() override
    {
        bus_ = SystemBus();
        if (!bus_.isConnected())
            return {kServiceErrorOther, SystemBusError(bus_)};
        // A bus without the manager on it (a container, another init) is
        // no manager either: asked about a service it would answer "no such
        // name", which reads as a service that is not installed.
        const QDBusMessage reply = call(kSystemdPath, kPeerInterface, QStringLiteral("Ping"), {});
        // Only an absent manager fails the connection. Another error reply, such as a refused
        // Ping, still shows that something answers, and later calls report their own errors.
        if (reply.type() == QDBusMessage::ErrorMessage && managerAbsent(reply.errorName()))
            return {kServiceErrorOther, reply.errorName() + QStringLiteral(": ") + reply.errorMessage()};
        return {};
    }

    ServiceError load(const QString &service) override
    {
        QString path;
        return loadUnit(service, path);
    }

    ServiceError query(const QString &service, ServiceUnitInfo &info) override
    {
        QString path;
        if (const ServiceError err = loadUnit(service, path); err.failed())
            return err;
        QVariant value;
        // Three text properties of the Unit interface, read in turn into the fields of info. A
        // failure part way returns at once and leaves the fields read before it filled in, so info
        // counts only when the result is no error.
        const std::pair<const char *, QString *> texts[] = {{"ActiveState", &info.activeState},
                                                            {"Description", &info.description},
                                                            {"UnitFileState", &info.unitFileState}};
        for (const auto &[name, target] : texts) {
            if (const ServiceError err = property(path, kUnitInterface, QLatin1String(name), value); err.failed())
                return err;
            *target = value.toString();
        }
        if (const ServiceError err = property(path, kUnitInterface, QStringLiteral("RefuseManualStart"), value);
            err.failed())
            return err;
        info.refuseManualStart = value.toBool();
        // User belongs to the Service interface, unlike the properties above. It is empty when the
        // unit names no account.
        if (const ServiceError err = property(path, kServiceInterface, QStringLiteral("User"), value); err.failed())
            return err;
        info.user = value.toString();
        return {};
    }

    ServiceError start(const QString &service) override { return job(QStringLiteral("StartUnit"), service); }
    ServiceError stop(const QString &service) override { return job(QStringLiteral("StopUnit"), service); }

    ServiceError configure(const QString &service, const ServiceChange &change,
                           const ServiceFileWriter &writer) override
    {
        // Accepted are 2 (enabled at boot), 3 (started by hand) and 4 (refused), the numbers that
        // ServiceStartType() gives back. The check comes before any call or write, so a wrong
        // value changes nothing.
        if (change.startType && (*change.startType < 2 || *change.startType > 4))
            return MakeServiceError(kServiceErrorInvalidParameter);
        ServiceUnitInfo now;
        // Besides supplying the present values, this stops an unknown service before a folder is
        // made for it.
        if (const ServiceError err = query(service, now); err.failed())
            return err;
        // The settings file holds both values; the one not changed keeps its present value.
        const QString user = change.user.value_or(now.user);
        // Start types 2 and 3 both lift the refusal; they differ in the enabling below. Without a
        // new start type the present refusal stays.
        const bool refuse = change.startType ? *change.startType == 4 : now.refuseManualStart;
        const QString folder = unitFolder_ + QLatin1Char('/') + unitName(service) + QStringLiteral(".d");
        // An existing folder is fine, as after an earlier change. A read-only file system counts
        // as "access denied", like missing rights.
        if (::mkdir(QFile::encodeName(folder).constData(), 0755) != 0 && errno != EEXIST)
            return errno == EACCES || errno == EPERM || errno == EROFS
                       ? MakeServiceError(kServiceErrorAccessDenied)
                       : ServiceError{kServiceErrorOther, QStringLiteral("cannot create the folder %1: %2")
                                                              .arg(folder, QString::fromLocal8Bit(strerror(errno)))};
        // The file is written whole each time. For start type 4 and the user "backup" it holds
        // RefuseManualStart=yes and User=backup. Both values go into one arg() call, which
        // replaces the markers in a single pass, so a "%1" inside the user name stays as it is.
        const QString text = QStringLiteral(
                                 "# The account of the service and whether it may be started by hand; written by "
                                 "the service settings of Varnok Backup.\n[Unit]\nRefuseManualStart=%1\n\n"
                                 "[Service]\nUser=%2\n")
                                 .arg(yesNo(refuse), user);
        if (const ServiceError err = writer(folder + QLatin1Char('/') + QLatin1String(kServiceDropInName),
                                            text.toUtf8());
            err.failed())
            return err;
        if (change.startType) {
            const QStringList units{unitName(service)};
            // The first false makes the change permanent instead of lasting until the next boot;
            // the true lets enabling replace links that are in the way. Types 3 and 4 both disable
            // the unit, and RefuseManualStart in the file tells them apart.
            const QDBusMessage reply =
                *change.startType == 2
                    ? call(kSystemdPath, kManagerInterface, QStringLiteral("EnableUnitFiles"), {units, false, true})
                    : call(kSystemdPath, kManagerInterface, QStringLiteral("DisableUnitFiles"), {units, false});
            if (reply.type() == QDBusMessage::ErrorMessage)
                return busError(reply);
        }
        // systemd keeps unit settings in memory, so the new file has no effect before a reload.
        // This runs for a change of the user alone too. A failure here is reported although the
        // file is already written.
        const QDBusMessage reply = call(kSystemdPath, kManagerInterface, QStringLiteral("Reload"), {});
        if (reply.type() == QDBusMessage::ErrorMessage)
            return busError(reply);
        return {};
    }

private:
    QDBusMessage call(const QString &path, const QString &interface, const QString &method, const QVariantList &args)
    {
        QDBusMessage msg = QDBusMessage::createMethodCall(kSystemdService, path, interface, method);
        msg.setArguments(args);
        // Without this permission the bus side may not ask the user for a password, which could
        // hold the blocking call below until its timeout; a missing right comes back as an error
        // at once.
        msg.setInteractiveAuthorizationAllowed(false);
        return bus_.call(msg, QDBus::Block, ServiceCallTimeoutMs());
    }

    // Gives the object path that property() needs.
    ServiceError loadUnit(const QString &service, QString &path)
    {
        const QDBusMessage reply = call(kSystemdPath, kManagerInterface, QStringLiteral("LoadUnit"), {unitName(service)});
        if (reply.type() == QDBusMessage::ErrorMessage)
            return busError(reply);
        path = reply.arguments().value(0).value<QDBusObjectPath>().path();
        QVariant state;
        if (const ServiceError err = property(path, kUnitInterface, QStringLiteral("LoadState"), state); err.failed())
            return err;
        // LoadUnit succeeds even for a name without a unit file and hands out an object for it;
        // LoadState alone shows that there is no such service.
        if (state.toString() == QLatin1String("not-found"))
            return MakeServiceError(kServiceErrorNoSuchService);
        return {};
    }

    ServiceError property(const QString &path, const QString &interface, const QString &name, QVariant &value)
    {
        const QDBusMessage reply = call(path, kPropertiesInterface, QStringLiteral("Get"), {interface, name});
        if (reply.type() == QDBusMessage::ErrorMessage)
            return busError(reply);
        // Get wraps the value in a D-Bus variant, which is unpacked here. A reply without
        // arguments yields an invalid QVariant, which reads as an empty text or false.
        value = reply.arguments().value(0).value<QDBusVariant>().variant();
        return {};
    }

    ServiceError job(const QString &method, const QString &service)
    {
        // Loading first lets a missing service be reported as such for a stop as well as for a
        // start.
        if (const ServiceError err = load(service); err.failed())
            return err;
        // "replace" lets this job take the place of a conflicting one still queued. The reply
        // comes when the job is queued, so success does not mean that the service has started or
        // stopped; query() shows the state reached.
        const QDBusMessage reply =
            call(kSystemdPath, kManagerInterface, method, {unitName(service), QStringLiteral("replace")});
        return reply.type() == QDBusMessage::ErrorMessage ? busError(reply) : ServiceError{};
    }

    QString unitFolder_;
    // QDBusConnection has no default constructor, hence the argument; connect() assigns the
    // connection that is used.
    QDBusConnection bus_{QString()};
};

} // namespace

QString ServiceErrorText(int code)
{
    switch (code) {
    case kServiceErrorAccessDenied: return QStringLiteral("Access is denied.");
    case kServiceErrorNotSupported: return QStringLiteral("The request is not supported.");
    case kServiceErrorInvalidParameter: return QStringLiteral("The parameter is incorrect.");
    case kServiceErrorCannotStart:
        return QStringLiteral("The service cannot be started, either because it is disabled or because it has no "
                              "enabled devices associated with it.");
    case kServiceErrorNoSuchService: return QStringLiteral("The specified service does not exist as an installed service.");
    case kServiceErrorNoSuchAccount:
        return QStringLiteral("The account name is invalid or does not exist, or the password is invalid for the "
                              "account name specified.");
    case kServiceErrorNoMapping: return QStringLiteral("No mapping between account names and security IDs was done.");
    case kServiceErrorUnreachable: return QStringLiteral("The RPC server is unavailable.");
    // A code without a sentence gives an empty text; busError() therefore fills in the message
    // itself for kServiceErrorOther.
    default: return {};
    }
}

ServiceError MakeServiceError(int code) { return {code, ServiceErrorText(code)}; }

int ServiceStateNumber(const QString &activeState)
{
    // The numbers follow the Windows service states: 1 stopped, 2 start pending, 3 stop pending, 4
    // running. A service that is reloading still runs, so it counts as 4.
    if (activeState == QLatin1String("activating"))
        return 2;
    if (activeState == QLatin1String("deactivating"))
        return 3;
    if (activeState == QLatin1String("active") || activeState == QLatin1String("reloading"))
        return 4;
    return 1; // inactive, failed
}

int ServiceStartType(const ServiceUnitInfo &info)
{
    // The refusal is tested first and wins over an enabled unit file: a unit that is enabled and
    // refuses manual starts is 4, not 2.
    if (info.refuseManualStart)
        return 4;
    // The prefix also takes in "enabled-runtime". Other states, such as "disabled" or "static",
    // give 3.
    return info.unitFileState.startsWith(QLatin1String("enabled")) ? 2 : 3;
}

std::unique_ptr<ServiceManager> MakeSystemdServiceManager(const QString &unitFolder)
{
    return std::make_unique<SystemdServiceManager>(unitFolder);
}

int &ServiceCallTimeoutMs()
{
    // Returned by reference, so an assignment to the call's result changes the timeout for all
    // later calls.
    static int ms = 5000;
    return ms;
}

} // namespace platform
