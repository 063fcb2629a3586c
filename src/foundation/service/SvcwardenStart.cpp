#include "foundation/service/SvcwardenStart.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "platform/DriveTable.h"
#include "platform/ServiceManager.h"

namespace {

int notSupported(const QString &, const QStringList &) { return platform::kServiceErrorNotSupported; }

ElevatedStarter &starter()
{
    static ElevatedStarter s = notSupported;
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

void SetElevatedStarter(ElevatedStarter s) { starter() = s ? std::move(s) : ElevatedStarter(notSupported); }

int StartSvcwardenElevated(const QStringList &args) { return starter()(platform::ToHostPath(SvcwardenPath()), args); }
