#pragma once
// The system bus as this process reaches it: the one that
// DBUS_SYSTEM_BUS_ADDRESS names, else the host's. Used inside the platform
// layer only (the service manager, the sleep watch).
#include <QDBusConnection>

namespace platform {

// One connection per bus address, made again when the bus went away; check
// isConnected() and lastError().
QDBusConnection SystemBus();
// Why the connection is not there.
QString SystemBusError(const QDBusConnection &bus);

} // namespace platform
