/*
 * Asks systemd about the background service and changes, starts or stops it, turning failures into
 * numbers or error texts. Calls that need the manager go through connectedManager, which refuses
 * other machines before connecting, and then load the unit before they query, configure, start or
 * stop it. An account change first gives the new account access, then stores the configuration
 * through WriteServiceFile, and may end in a restart. That restart is built from RunStopService
 * and GetServiceState, which each connect anew, so no connection is held while it waits.
 */
#include "foundation/service/ServiceControl.h"
#include "foundation/diagnostics/InstallSettings.h"
#include "foundation/files/AtomicFileWriter.h"
#include "foundation/service/ServiceAccountAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>
#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::ServiceError;

namespace {

// Stands for the superuser in account texts. GetServiceState turns an empty user or "root" of a
// unit into it, and hostUser turns it back into an empty user.
const QString kLocalSystem = QStringLiteral("LocalSystem");
const QString kCrLf = QStringLiteral("\r\n");

bool isThisComputer(const QString &machine)
{
    return machine.isEmpty() || machine.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

// The manager of the named machine; only this computer's can be reached.
std::unique_ptr<platform::ServiceManager> connectedManager(const QString &machine, ServiceError &error)
{
    if (!isThisComputer(machine)) {
        error = platform::MakeServiceError(platform::kServiceErrorUnreachable);
        return nullptr;
    }
    auto manager = OpenServiceManager();
    error = manager->connect();
    // The caller gets either a connected manager or null with error filled in, so testing the
    // pointer is enough.
    return error.failed() ? nullptr : std::move(manager);
}

QString changeErrorText(const char *step, const ServiceError &error)
{
    // The arg calls bind to the literal alone and the message goes in last, so a percent sign in
    // step or message is not taken for a placeholder. Code 5 after "hService=0: " gives
    // "hService=0: ErrorCode 5, ...", the form IsAccessDeniedError looks for.
    return QLatin1String(step) + QStringLiteral("ErrorCode %1, %2").arg(error.code).arg(error.message);
}

} // namespace

// Each step runs only while err is empty, so the text of the first failure is the one reported and
// a file that was not fully written is not committed.
ServiceError WriteServiceFile(const QString &hostPath, const QByteArray &content)
{
    AtomicFileWriter writer(hostPath);
    QString err = writer.Open(QFileInfo::exists(hostPath));
    // The mode is set on the open handle before the commit, so the file has it when it appears
    // under its name, whatever the umask of this process is.
    if (err.isEmpty() && ::fchmod(writer.Handle(), 0644) != 0)
        err = QString::fromLocal8Bit(strerror(errno));
    if (err.isEmpty())
        err = writer.Write(content.constData(), content.size());
    if (err.isEmpty())
        err = writer.Commit(true);
    if (err.isEmpty())
        return {};
    // The writer reports failures as text without a code, so the folder is probed afterwards to
    // tell a lack of rights from other failures. A read-only file system counts as access denied
    // too, while a missing folder (ENOENT) falls through to the general error with the path.
    const QByteArray folder = QFile::encodeName(QFileInfo(hostPath).absolutePath());
    if (::access(folder.constData(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        return platform::MakeServiceError(platform::kServiceErrorAccessDenied);
    return {platform::kServiceErrorOther, hostPath + QStringLiteral(": ") + err};
}

QString ServiceAccountShown(const QString &account)
{
    return account.compare(kLocalSystem, Qt::CaseInsensitive) == 0 ? QStringLiteral("root") : account;
}

namespace {

// The host user of an account text; the superuser for "LocalSystem".
ServiceError hostUser(const QString &account, QString &user)
{
    if (account.compare(kLocalSystem, Qt::CaseInsensitive) == 0) {
        // The empty user is still a set value in the ServiceChange, so a change to the superuser
        // does reach configure.
        user.clear();
        return {};
    }
    user = LocalAccountName(account);
    // A backslash left after LocalAccountName means a domain other than this computer: "OTHER\ann"
    // is refused here without a lookup, while ".\ann" is looked up as "ann".
    if (user.contains(QLatin1Char('\\')) || ::getpwnam(user.toLocal8Bit().constData()) == nullptr)
        return platform::MakeServiceError(platform::kServiceErrorNoSuchAccount);
    return {};
}

// The restart that makes a new account take effect. Returns an error text
// that follows the words of the successful change.
QString restartService(const QString &machine, const QString &serviceName, const QString &userName)
{
    QString displayName, account, error;
    int startType = 0;
    RunStopService(false, machine, serviceName, displayName, userName, error);
    // A refused stop ends the restart here, before any waiting. The text has no capital because
    // ChangeServiceConfiguration puts it after "but ".
    if (!error.isEmpty())
        return QStringLiteral("the service was not restarted: ") + error;
    const ServiceRestartTimings &t = ServiceRestartTimingSettings();
    bool stopped = false;
    // Stopping is only requested above, so the state is polled until it is 1. With the default 40
    // polls of 250 ms this waits about 10 seconds plus the time of the queries. A negative result
    // (state not readable) counts as not stopped yet and is asked again.
    for (int i = 0; i < t.stopPolls && !stopped; ++i) {
        stopped = GetServiceState(machine, serviceName, displayName, startType, account) == 1;
        if (!stopped)
            QThread::msleep(t.pollPauseMs);
    }
    if (!stopped)
        return QStringLiteral("the service did not stop within %1 ms and was not started again")
            .arg(qint64(t.stopPolls) * t.pollPauseMs);
    // A further pause between the stopped state and the start, 500 ms by default.
    QThread::msleep(t.settleMs);
    RunStopService(true, machine, serviceName, displayName, userName, error);
    if (!error.isEmpty())
        return QStringLiteral("the service was stopped but could not be started again: ") + error;
    return {};
}

} // namespace

QString ServiceErrorCodeText(const ServiceError &error)
{
    return QStringLiteral("Error Code: %1, %2").arg(error.code).arg(error.message);
}

bool IsAccessDeniedError(const QString &errorText)
{
    // The comma ends the number, so code 53 does not match. The first form comes from
    // ServiceErrorCodeText, the second from changeErrorText; a change of wording there must be
    // made here too.
    return errorText.contains(QLatin1String("Error Code: 5,")) || errorText.contains(QLatin1String("ErrorCode 5,"));
}

QString LocalAccountName(const QString &account)
{
    // The text is split at the first backslash: for ".\ann" slash is 1, the domain is "." and
    // "ann" is returned. The domain is compared with the host name without regard to case.
    const qsizetype slash = account.indexOf(QLatin1Char('\\'));
    if (slash < 0)
        return account;
    const QString domain = account.left(slash);
    if (domain == QLatin1String(".") || domain.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0)
        return account.mid(slash + 1);
    return account;
}

ServiceRestartTimings &ServiceRestartTimingSettings()
{
    // One object for the whole process, handed out by reference, so a changed value applies to
    // later restarts.
    static ServiceRestartTimings timings;
    return timings;
}

QString ServiceUnitFolder()
{
    return InstallSetting(QStringLiteral("ServiceUnitFolder"), QStringLiteral("/etc/systemd/system"));
}

// Trimming makes a setting of blanks count as no group.
QString ServiceGroupSetting() { return InstallSetting(QStringLiteral("ServiceGroup"), QString()).trimmed(); }

std::unique_ptr<platform::ServiceManager> OpenServiceManager()
{
    return platform::MakeSystemdServiceManager(ServiceUnitFolder());
}

int IsServiceInstalled(const QString &machine, const QString &serviceName, QString *managerError)
{
    ServiceError error;
    const auto manager = connectedManager(machine, error);
    // The caller's text is also cleared on success, so an old error does not remain in it.
    if (managerError)
        *managerError = manager ? QString() : error.message;
    if (!manager)
        return -1;
    // Any failure to load the unit counts as not installed, whatever its code.
    return manager->load(serviceName).failed() ? 0 : 1;
}

int GetServiceState(const QString &machine, const QString &serviceName, QString &displayName, int &startType,
                    QString &account)
{
    // The outputs are cleared before the first return, so a caller that reuses its variables does
    // not see values of an earlier call.
    account.clear();
    displayName.clear();
    startType = 0;
    ServiceError error;
    const auto manager = connectedManager(machine, error);
    if (!manager)
        return -1;
    if (manager->load(serviceName).failed())
        return -2;
    platform::ServiceUnitInfo info;
    if (manager->query(serviceName, info).failed())
        return -3;
    displayName = info.description;
    startType = platform::ServiceStartType(info);
    // The account is brought to the forms callers compare with: the superuser is one fixed word,
    // and a local user has no domain part.
    account = info.user.isEmpty() || info.user == QLatin1String("root") ? kLocalSystem : LocalAccountName(info.user);
    return platform::ServiceStateNumber(info.activeState);
}

void ChangeServiceConfiguration(const QString &machine, const QString &serviceName, const QString &userName,
                                const QString &account, const QString &password, int startType, bool noRestart,
                                QString &error)
{
    error.clear();
    ServiceError err;
    const auto manager = connectedManager(machine, err);
    if (!manager) {
        error = changeErrorText("hSCManager=0: ", err);
        return;
    }
    if (err = manager->load(serviceName); err.failed()) {
        error = changeErrorText("hService=0: ", err);
        return;
    }
    platform::ServiceChange change;
    // An empty account leaves change.user unset, which differs from the empty user hostUser gives
    // for the superuser.
    if (!account.isEmpty()) {
        QString user;
        if (err = hostUser(account, user); err.failed()) {
            error = changeErrorText("ChangeServiceConfig: ", err);
            return;
        }
        // Another account must reach the catalogue and the working folder first.
        if (const QString refused = GrantServiceAccountAccess(user); !refused.isEmpty()) {
            error = QStringLiteral("ChangeServiceConfig: ") + refused;
            return;
        }
        change.user = user;
    }
    if (startType != -1)
        change.startType = startType;
    // With neither value set, nothing is written. A password alone comes here without a change and
    // can still lead to a restart below.
    if (change.user || change.startType) {
        if (err = manager->configure(serviceName, change, WriteServiceFile); err.failed()) {
            error = changeErrorText("ChangeServiceConfig: ", err);
            return;
        }
    }
    // A new start type alone needs no restart, since it does not affect the running process.
    if ((account.isEmpty() && password.isEmpty()) || noRestart)
        return;
    QString displayName, nowAccount;
    int nowStartType = 0;
    // Only a running service (4) is restarted; one that is stopped or still starting is left
    // alone, and so is one whose state cannot be read.
    if (GetServiceState(machine, serviceName, displayName, nowStartType, nowAccount) != 4)
        return;
    if (const QString restart = restartService(machine, serviceName, userName); !restart.isEmpty())
        error = QStringLiteral("The new configuration is stored, but ") + restart;
}

void RunStopService(bool start, const QString &machine, const QString &serviceName, const QString &displayName,
                    const QString &userName, QString &error)
{
    error.clear();
    ServiceError err;
    const auto manager = connectedManager(machine, err);
    if (!manager) {
        error = QStringLiteral("Unable to connect to SCM Manager under the \"%1\" account.").arg(userName) + kCrLf
              + ServiceErrorCodeText(err);
        return;
    }
    if (err = manager->load(serviceName); err.failed()) {
        // Both names go in with one arg call, which does not scan inserted text, so a name
        // containing "%2" stays intact.
        error = QStringLiteral("Unable to access to the \"%1\" service under the \"%2\" account.")
                    .arg(displayName, userName)
              + kCrLf + ServiceErrorCodeText(err);
        return;
    }
    // This returns once the request has been answered; a caller that needs the new state polls
    // GetServiceState, as restartService does.
    err = start ? manager->start(serviceName) : manager->stop(serviceName);
    if (err.failed())
        error = QStringLiteral("Unable to %1 the \"%2\" service. Probably, the user \"%3\" does not has enough "
                               "privilegies to perform this operation.")
                    .arg(start ? QStringLiteral("start") : QStringLiteral("stop"), displayName, userName)
              + kCrLf + ServiceErrorCodeText(err);
}

QString ServiceManagerHint()
{
    return QStringLiteral("Perform this action through \"systemctl\" (Varnok Backup Summit service)");
}
