/*
 * Collects the host name, the system's description and the account into one record, asking Qt and
 * GetCurrentUserAndDomain anew at each call.
 */
#include "foundation/system/SystemInfo.h"
#include "foundation/system/SystemAccount.h"

#include <QRegularExpression>
#include <QSysInfo>

namespace {

// "x64" and "x86" for the two PC architectures, else the architecture's own name.
QString bitness()
{
    const QString arch = QSysInfo::currentCpuArchitecture();
    if (arch == QLatin1String("x86_64"))
        return QStringLiteral("x64");
    if (arch == QLatin1String("i386"))
        return QStringLiteral("x86");
    return arch;
}

} // namespace

// Only digits at the very start count: "6" gives 6 and 0, "v6.1" gives 0 and 0.
void ParseKernelVersion(const QString &release, int &major, int &minor)
{
    static const QRegularExpression form(QStringLiteral("^(\\d+)(?:\\.(\\d+))?"));
    const QRegularExpressionMatch m = form.match(release);
    major = m.hasMatch() ? m.captured(1).toInt() : 0;
    minor = m.hasMatch() ? m.captured(2).toInt() : 0;
}

TSysInfo CurrentSysInfo()
{
    TSysInfo info;
    info.CompName = QSysInfo::machineHostName();
    ParseKernelVersion(QSysInfo::kernelVersion(), info.WinMajorVersion, info.WinMinorVersion);
    // Uses the version numbers parsed just above. The arg calls apply to the last literal alone,
    // so a percent sign in the product name is left untouched.
    info.OS_st = QSysInfo::prettyProductName().trimmed() + QLatin1Char(' ') + bitness()
                 + QStringLiteral(", version %1.%2").arg(info.WinMajorVersion).arg(info.WinMinorVersion);
    // The result is ignored: after a failed look-up the names are empty but UserSID is still set.
    GetCurrentUserAndDomain(info.UserName, info.UserSID, info.Domain);
    return info;
}
