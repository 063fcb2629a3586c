/*
 * Carries out one action on the backup service per run: start, stop, install, uninstall or
 * configure. RunSvcwarden derives the folders from the program's path, fills the global variables,
 * then picks the action from switches read by FindParameter. Starting, stopping and configuring go
 * through the service control functions, while installing and uninstalling run the service program
 * beside this one. After a start or an install GrantAll_QKService writes the polkit rules. The
 * switch -RunFromQK makes a run quiet, which drops the success boxes but not the boxes for failed
 * operations.
 */
#include "svcwarden/Svcwarden.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/InstallSettings.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/service/ServiceControl.h"
#include "foundation/system/SystemAccount.h"
#include "platform/DriveTable.h"

#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <pwd.h>

namespace {

// Marks an absent switch. An empty string cannot do so, because FindParameter returns that for a
// switch given without a value.
const QString kNull = QStringLiteral("NULL");
const QString kLocalSystem = QStringLiteral("LocalSystem");

QString serviceName() { return QLatin1String(kSvcwardenServiceName); }
QString caption() { return QLatin1String(kSvcwardenCaption); }

// Only the service's own verbs, only for the local users of an active session.
QByteArray rulesText()
{
    // For any other unit, verb or subject the function returns nothing, and polkit then goes on to
    // its other rules. The service name replaces %1 and must match the unit name without
    // ".service".
    return QStringLiteral(
               "// Local users of an active session may start and stop the backup service.\n"
               "// Written by Svcwarden; it is written again whenever the service is installed or started.\n"
               "polkit.addRule(function(action, subject) {\n"
               "    if (action.id == \"org.freedesktop.systemd1.manage-units\" &&\n"
               "        action.lookup(\"unit\") == \"%1.service\" &&\n"
               "        [\"start\", \"stop\", \"restart\"].indexOf(action.lookup(\"verb\")) >= 0 &&\n"
               "        subject.local && subject.active) {\n"
               "        return polkit.Result.YES;\n"
               "    }\n"
               "});\n")
        .arg(serviceName())
        .toUtf8();
}

// The service program beside Svcwarden, with one argument; why it did not
// run or end, empty when it did.
QString runServiceProgram(const QString &folder, const QString &argument, bool wait)
{
    const QString program = folder + QStringLiteral("/VarnokBackupService");
    // Without waiting, the result tells only whether the program could be started, not how it
    // ended.
    if (!wait)
        return QProcess::startDetached(program, {argument}) ? QString() : QStringLiteral("cannot start ") + program;
    QProcess p;
    p.setProgram(program);
    p.setArguments({argument});
    // The program's output goes straight to this process's own output channels.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start();
    if (!p.waitForStarted())
        return QStringLiteral("cannot start ") + program;
    // A program that overruns is killed and then waited for, so that the QProcess is not destroyed
    // while its child still runs. An empty result means the program ended, whatever its exit code.
    if (!p.waitForFinished(ServiceProgramWaitMs())) {
        p.kill();
        p.waitForFinished();
        return program + QStringLiteral(" did not end within %1 ms").arg(ServiceProgramWaitMs());
    }
    return {};
}

void startAction(const QString &user, bool quiet)
{
    QString displayName, account, error;
    int startType = 0;
    // State 4 is the started one. Asking first keeps RunStopService from being called on a running
    // service, and a quiet caller gets no box for this case.
    if (GetServiceState(QString(), serviceName(), displayName, startType, account) == 4) {
        if (!quiet)
            ErrorBox(QStringLiteral("Unable to start the \"%1\" service because it is already started.").arg(serviceName()),
                     caption());
        return;
    }
    RunStopService(true, QString(), serviceName(), displayName, user, error);
    if (!error.isEmpty()) {
        ErrorBox(error, caption());
        return;
    }
    if (!quiet)
        InfoBox(QStringLiteral("The \"%1\" service was started.").arg(serviceName()), caption());
    // Reached only after a successful start, so the rules are renewed with each one; a failure
    // here stays in grantError and does not turn the start into an error.
    QString grantError;
    GrantAll_QKService(grantError);
}

void stopAction(const QString &user, bool quiet)
{
    QString displayName, account, error;
    int startType = 0;
    // The reverse of the test in startAction: every state but 4 is handled as already stopped.
    if (GetServiceState(QString(), serviceName(), displayName, startType, account) != 4) {
        if (!quiet)
            ErrorBox(QStringLiteral("Unable to stop the \"%1\" service because it is already stopped.").arg(serviceName()),
                     caption());
        return;
    }
    RunStopService(false, QString(), serviceName(), displayName, user, error);
    if (!error.isEmpty())
        ErrorBox(QStringLiteral("Unable to stop the \"%1\" service.").arg(serviceName()) + QStringLiteral(", Error: ")
                     + error,
                 caption());
    else if (!quiet)
        InfoBox(QStringLiteral("The \"%1\" service was stopped.").arg(serviceName()), caption());
}

void configAction(const QStringList &args, const QString &user, bool quiet)
{
    const QString account = FindParameter(args, QStringLiteral("-username"));
    // Only present or absent: a service of this host has no logon password,
    // so the value is never read.
    const bool passwordGiven = FindParameter(args, QStringLiteral("-password")) != kNull;
    const QString startTypeText = FindParameter(args, QStringLiteral("-servicestartuptype"));
    // A restart is allowed only for a quiet run without a running task. -RunFromQK alone gives
    // false; adding -isTaskExecuting, or leaving out -RunFromQK, gives true.
    const bool noRestart = FindParameter(args, QStringLiteral("-isTaskExecuting")) != kNull || !quiet;
    // All three switches must be present, but "-username=" with nothing after it passes, since it
    // yields an empty text and not "NULL".
    if (account == kNull || !passwordGiven || startTypeText == kNull) {
        ErrorBox(QStringLiteral("Not all parameters of -config are transfered"), caption());
        return;
    }
    bool numeric = false;
    // An empty text or a word fails here, while "-1", the plan's value for an unchanged start
    // type, is a number and is passed on.
    const int startType = startTypeText.toInt(&numeric);
    if (!numeric) {
        ErrorBox(QStringLiteral("Incorrect StartupType parameter. It must be a numeric"), caption());
        return;
    }
    if (account != kLocalSystem)
        AddPrivilegeToAccount(account, QStringLiteral("SeServiceLogonRight"));
    QString error;
    // The password argument is always empty, whatever the command line held.
    ChangeServiceConfiguration(QString(), serviceName(), user, account, QString(), startType, noRestart, error);
    if (!error.isEmpty())
        ErrorBox(QStringLiteral("The service configuration was changed, Error: ") + error, caption());
    else if (!quiet)
        InfoBox(QStringLiteral("The service configuration was changed."), caption());
}

} // namespace

// The search begins at 1 because args[0] is the program's path. Only the whole name or the name
// with "=" matches, so "-start" does not hit "-servicestartuptype=2", and "-username=PC\anna"
// gives "PC\anna".
QString FindParameter(const QStringList &args, const QString &name)
{
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == name)
            return {};
        if (arg.startsWith(name + QLatin1Char('=')))
            return arg.mid(name.size() + 1);
    }
    return kNull;
}

int AddPrivilegeToAccount(const QString &account, const QString &right)
{
    const QString user = LocalAccountName(account);
    // A name that still has a backslash after LocalAccountName is refused without a lookup;
    // getpwnam returns null for a user the host does not know.
    if (user.isEmpty() || user.contains(QLatin1Char('\\')) || ::getpwnam(user.toLocal8Bit().constData()) == nullptr)
        return platform::kServiceErrorNoMapping;
    return 0;
}

QString ServiceRulesFile()
{
    // polkit reads its rules files in name order, so the "50-" prefix decides which rules are
    // asked before this one.
    return InstallSetting(QStringLiteral("PolkitRulesFolder"), QStringLiteral("/etc/polkit-1/rules.d"))
         + QStringLiteral("/50-varnok-backup-service.rules");
}

// The service is loaded before anything is written, so a failed load leaves the rules file
// untouched. error is set only on a failure and never cleared, so callers pass it in empty.
void GrantAll_QKService(QString &error)
{
    const auto manager = OpenServiceManager();
    if (const platform::ServiceError err = manager->connect(); err.failed()) {
        error = QStringLiteral("Cannot connect to SCM. Error: ") + err.message;
        return;
    }
    if (const platform::ServiceError err = manager->load(serviceName()); err.failed()) {
        error = QStringLiteral("Cannot open service. Error: ") + err.message;
        return;
    }
    if (const platform::ServiceError err = WriteServiceFile(ServiceRulesFile(), rulesText()); err.failed())
        error = QStringLiteral("SetServiceObjectSecurity error: ") + err.message;
}

int &ServiceProgramWaitMs()
{
    // One value for the whole process, handed out by reference: a caller that assigns to it
    // changes the later waits. It starts at one minute.
    static int ms = 60000;
    return ms;
}

int RunSvcwarden(const QStringList &args)
{
    // For /opt/vb/bin/Svcwarden the own folder is /opt/vb/bin and the program folder comes from
    // /opt/vb. The own folder stays a host path because runServiceProgram appends "/" and a file
    // name to it.
    const QString ownFolder = QFileInfo(args.value(0)).absolutePath();
    QString programFolder = platform::FromHostPath(QFileInfo(ownFolder).absolutePath());
    // WorkPath is joined on directly, so the folder must end in exactly one backslash.
    if (!programFolder.endsWith(QLatin1Char('\\')))
        programFolder += QLatin1Char('\\');
    GV.CurPath = programFolder;
    GV.WorkPath = programFolder + QStringLiteral("WorkingFolder\\");
    GV.SrvNameInternal = serviceName();
    // The first argument is the program itself, so a size of 1 means that no switch was given.
    if (args.size() <= 1) {
        ErrorBox(QStringLiteral("No parameters found."), caption());
        return 0;
    }
    QString user, sid, domain;
    GetCurrentUserAndDomain(user, sid, domain);
    const bool quiet = FindParameter(args, QStringLiteral("-RunFromQK")) != kNull;
    const auto has = [&](const char *name) { return FindParameter(args, QLatin1String(name)) != kNull; };
    // The order of these tests decides, not the order on the command line: "-stop -start" starts
    // the service. When none of the five switches is present, the run ends without an action or a
    // box.
    if (has("-start")) {
        startAction(user, quiet);
    } else if (has("-stop")) {
        stopAction(user, quiet);
    } else if (has("-install")) {
        // The access list needs the registered service: wait (bounded) for the program.
        runServiceProgram(ownFolder, QStringLiteral("/install"), true);
        QString error;
        GrantAll_QKService(error);
        if (!error.isEmpty()) {
            std::fputs(qPrintable(QStringLiteral("GrantAll_QKService error: ") + error + QLatin1Char('\n')), stdout);
            std::fflush(stdout);
        }
    } else if (has("-uninstall")) {
        // Nothing after this depends on the removal, so the program is started detached and this
        // run can end before it.
        runServiceProgram(ownFolder, QStringLiteral("/uninstall"), false);
    } else if (has("-config")) {
        configAction(args, user, quiet);
    }
    return 0;
}
