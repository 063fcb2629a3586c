/*
 * Hands out Qt's shared system bus connection, or a named one for an address set in the
 * environment, and puts a connection's last error into words.
 */
#include "platform/SystemBus.h"

#include <QDBusError>

namespace platform {

QDBusConnection SystemBus()
{
    const QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    if (address.isEmpty())
        return QDBusConnection::systemBus();
    const QString name = QStringLiteral("varnok-system-bus ") + address;
    QDBusConnection bus(name);
    if (!bus.isConnected()) {
        // connectToBus() returns an existing connection of the same name, so a dead one is dropped
        // first.
        QDBusConnection::disconnectFromBus(name);
        bus = QDBusConnection::connectToBus(address, name);
    }
    return bus;
}

QString SystemBusError(const QDBusConnection &bus)
{
    const QDBusError err = bus.lastError();
    return err.isValid() ? err.name() + QStringLiteral(": ") + err.message()
                         : QStringLiteral("the system bus cannot be reached");
}

} // namespace platform
