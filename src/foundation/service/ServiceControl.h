#pragma once
#include <QString>
#include <memory>

#include "platform/ServiceManager.h"

// Asking the host's service manager about the background service and acting
// on it. Nothing here raises: results are numbers and error texts. A machine
// name is empty (or this computer's name) for this computer; another
// machine's manager cannot be reached.

// 1 installed, 0 not, -1 the manager cannot be reached; then managerError,
// when given, receives why (the bus's own error text).
int IsServiceInstalled(const QString &machine, const QString &serviceName, QString *managerError = nullptr);

// The state: 1 stopped, 2 start pending, 3 stop pending, 4 running; -1 the
// manager cannot be reached, -2 no such service, -3 its status cannot be read.
// The outputs are empty (start type 0) unless the state was read. account is
// "LocalSystem" for the superuser; start type 2 automatic, 3 on demand, 4 disabled.
int GetServiceState(const QString &machine, const QString &serviceName, QString &displayName, int &startType,
                    QString &account);

// An account as the user reads it on this system: the superuser's
// "LocalSystem" is root; any other account stays as it is.
QString ServiceAccountShown(const QString &account);

// Changes the start type (-1: unchanged) and the account (empty: unchanged;
// "LocalSystem", a local user, ".\user" or "<this computer>\user"). The
// password is part of the call for the restart rule only: a service of this
// host has no logon password, so it is never used or shown. With an account
// or password given, noRestart false and the service running, the service is
// stopped, awaited and started again; a restart that fails is reported after
// the words of a successful change (the new configuration stays). error is
// empty on success, else ends in "ErrorCode " + code + ", " + message.
void ChangeServiceConfiguration(const QString &machine, const QString &serviceName, const QString &userName,
                                const QString &account, const QString &password, int startType, bool noRestart,
                                QString &error);

// Starts or stops the service without waiting for its new state. userName
// and displayName appear in the error texts, which end in CR LF +
// "Error Code: " + code + ", " + message.
void RunStopService(bool start, const QString &machine, const QString &serviceName, const QString &displayName,
                    const QString &userName, QString &error);

// True when an error text of these routines tells "access denied" (code 5
// exactly, in either form).
bool IsAccessDeniedError(const QString &errorText);

// "Error Code: " + code + ", " + the code's text.
QString ServiceErrorCodeText(const platform::ServiceError &error);
// The advice under a failed start, stop or change of the service: the host's
// own service manager command.
QString ServiceManagerHint();

// The account of a local user from its written forms: ".\name" and "<this
// computer>\name" are "name"; other texts stay as they are.
QString LocalAccountName(const QString &account);

// Writes a file of the service manager whole (never half-written), readable
// by everybody; a folder we may not write gives "access denied".
platform::ServiceError WriteServiceFile(const QString &hostPath, const QByteArray &content);

// The restart after an account change; tests shorten the pauses.
struct ServiceRestartTimings {
    int stopPolls = 40;
    int pollPauseMs = 250;
    int settleMs = 500;
};
ServiceRestartTimings &ServiceRestartTimingSettings();

// The folder of the service manager's unit files (setting "ServiceUnitFolder").
QString ServiceUnitFolder();
// The manager the routines above talk to.
std::unique_ptr<platform::ServiceManager> OpenServiceManager();

// The group through which another service account reaches the catalogue and
// the working folder (setting "ServiceGroup"; empty: none).
QString ServiceGroupSetting();
