#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

// The error numbers that service callers test (the stored and shared ones
// of the service protocol), with their own texts.
constexpr int kServiceErrorAccessDenied = 5;
constexpr int kServiceErrorNotSupported = 50;
constexpr int kServiceErrorInvalidParameter = 87;
constexpr int kServiceErrorCannotStart = 1058;    // the unit refuses a manual start
constexpr int kServiceErrorNoSuchService = 1060;
constexpr int kServiceErrorNoSuchAccount = 1057;
constexpr int kServiceErrorNoMapping = 1332;      // an account name that maps to no user
constexpr int kServiceErrorUnreachable = 1722;    // another machine's manager
constexpr int kServiceErrorOther = 1359;          // any other failure; the message names it

// The English text of one of the codes above; empty for others.
QString ServiceErrorText(int code);

// A failure of the service manager: one of the error numbers above and its text.
struct ServiceError {
    int code = 0;
    QString message;
    bool failed() const { return code != 0; }
};
ServiceError MakeServiceError(int code);

// What the manager tells about one service.
struct ServiceUnitInfo {
    QString activeState;   // "inactive", "activating", "active", "deactivating", "failed", "reloading"
    QString description;
    QString unitFileState; // "enabled", "disabled", "static", ...
    bool refuseManualStart = false;
    QString user;          // empty: the superuser
};

// The state number of a service as the service protocol counts it: 1 stopped,
// 2 start pending, 3 stop pending, 4 running.
int ServiceStateNumber(const QString &activeState);
// The start type: 2 automatic (enabled), 3 on demand, 4 disabled (manual start refused).
int ServiceStartType(const ServiceUnitInfo &info);

// A change of a service's configuration; a field without a value stays.
struct ServiceChange {
    std::optional<QString> user; // empty text: the superuser
    std::optional<int> startType;
};

// Writes a whole file in place of the old one; returns the error code of a
// failure (0 on success) and its text.
using ServiceFileWriter = std::function<ServiceError(const QString &hostPath, const QByteArray &content)>;

// The host's service manager as the service routines use it. Every call
// refuses interactive authorisation and gives up after a short time-out.
class ServiceManager {
public:
    virtual ~ServiceManager() = default;
    // Reaches the manager; a failure means "the manager cannot be opened".
    virtual ServiceError connect() = 0;
    // Whether the service exists (1060 when not).
    virtual ServiceError load(const QString &service) = 0;
    virtual ServiceError query(const QString &service, ServiceUnitInfo &info) = 0;
    // Asks for a start or a stop; does not wait for the new state.
    virtual ServiceError start(const QString &service) = 0;
    virtual ServiceError stop(const QString &service) = 0;
    // Applies a change: the settings file beside the service's own (written
    // through the writer), its start at boot, and a reload of the manager.
    virtual ServiceError configure(const QString &service, const ServiceChange &change,
                                   const ServiceFileWriter &writer) = 0;
};

// systemd over the system bus (DBUS_SYSTEM_BUS_ADDRESS names another bus).
// The service "Name" is the unit "Name.service"; its settings file is
// "<unitFolder>/Name.service.d/" + kServiceDropInName.
std::unique_ptr<ServiceManager> MakeSystemdServiceManager(const QString &unitFolder);
inline constexpr char kServiceDropInName[] = "50-varnok-account.conf";

// The time-out of one call to the manager, in ms; tests may shorten it.
int &ServiceCallTimeoutMs();

} // namespace platform
