/*
 * Subscribes to the login manager's sleep signal and turns its one flag into two Qt signals.
 * start() makes the subscription and keeps the connection's name, which also marks that listening
 * has begun; the destructor finds the connection by that name and undoes the subscription.
 */
#include "platform/SleepWatch.h"
#include "platform/SystemBus.h"

#include <QDBusError>

namespace platform {

namespace {
const QString kLoginService = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kPrepareForSleep = QStringLiteral("PrepareForSleep");
} // namespace

SleepWatch::SleepWatch(QObject *parent) : QObject(parent) {}

SleepWatch::~SleepWatch()
{
    if (busName_.isEmpty())
        return;
    QDBusConnection bus(busName_);
    if (bus.isConnected())
        bus.disconnect(kLoginService, kLoginPath, kLoginManager, kPrepareForSleep, this, SLOT(prepareForSleep(bool)));
}

QString SleepWatch::start()
{
    // A second call keeps the first subscription, so one sleep is not reported twice.
    if (!busName_.isEmpty())
        return {};
    QDBusConnection bus = SystemBus();
    if (!bus.isConnected())
        return SystemBusError(bus);
    if (!bus.connect(kLoginService, kLoginPath, kLoginManager, kPrepareForSleep, this, SLOT(prepareForSleep(bool))))
        return QStringLiteral("PrepareForSleep cannot be followed: ") + bus.lastError().message();
    // Set after the subscription succeeded, so a failed start() can be tried again.
    busName_ = bus.name();
    return {};
}

void SleepWatch::prepareForSleep(bool start)
{
    if (start)
        emit goingToSleep();
    else
        emit resumed();
}

} // namespace platform
