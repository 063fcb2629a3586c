/*
 * Builds the command line of the service manager program and starts it with administrator rights
 * through one replaceable function. StartSvcwardenElevated turns the backslash path of
 * SvcwardenPath into a host path and hands it to the current starter. The default starter passes
 * the result of StartElevated through ElevatedStartCode, while a starter put in by
 * SetElevatedStarter must return such codes itself.
 */
#include "foundation/service/SvcwardenStart.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/system/Elevation.h"
#include "platform/DriveTable.h"
#include "platform/ServiceManager.h"
#include "platform/SystemCodes.h"

#include <cerrno>

namespace {

int startThroughElevation(const QString &program, const QStringList &args)
{
    return ElevatedStartCode(StartElevated(program, args));
}

ElevatedStarter &starter()
{
    static ElevatedStarter s = startThroughElevation;
    return s;
}

} // namespace

QString SvcwardenPath() { return GV.CurPath + QStringLiteral("BackupService\\Svcwarden"); }

QStringList SvcwardenStartArgs() { return {QStringLiteral("-start"), QStringLiteral("-RunFromQK")}; }

QStringList SvcwardenConfigArgs(const QString &account, int startType, bool taskExecuting)
{
    QStringList args{QStringLiteral("-config"), QStringLiteral("-username=") + account, QStringLiteral("-password="),
                     QStringLiteral("-servicestartuptype=") + QString::number(startType),
                     QStringLiteral("-RunFromQK")};
    if (taskExecuting)
        args << QStringLiteral("-isTaskExecuting");
    return args;
}

int ElevatedStartCode(int startElevatedResult)
{
    switch (startElevatedResult) {
    case 0:
    case platform::kErrorCancelled:
        return startElevatedResult;
    // The host's errno values become Windows codes here, so EACCES turns into access denied. A
    // value without its own case ends as kServiceErrorOther.
    case EACCES:
        return platform::kServiceErrorAccessDenied;
    case ENOENT:
        return 2;  // the system cannot find the file specified
    default:
        return platform::kServiceErrorOther;
    }
}

// Calling an empty std::function throws, so the default takes its place.
void SetElevatedStarter(ElevatedStarter s) { starter() = s ? std::move(s) : ElevatedStarter(startThroughElevation); }

int StartSvcwardenElevated(const QStringList &args) { return starter()(platform::ToHostPath(SvcwardenPath()), args); }
