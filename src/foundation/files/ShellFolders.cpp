/*
 * Turns a folder number into a host folder in one switch, and into the program's path form in a
 * second step. The user's folders come from QStandardPaths, the shared ones from the XDG lists or
 * fixed system paths. No folder is created or checked for existence here.
 */
#include "foundation/files/ShellFolders.h"

#include "platform/DriveTable.h"

#include <QDir>
#include <QStandardPaths>

namespace {

// The first folder of a colon-separated XDG list, else the default.
QString firstOf(const char *variable, const QString &fallback)
{
    // Relative entries are skipped, as the XDG rules ask, and cleanPath drops a trailing slash so
    // that a subfolder can be appended: "etc::/opt/xdg/" gives "/opt/xdg". An unset variable
    // yields no entries and so the default.
    const QString list = qEnvironmentVariable(variable);
    for (const QString &dir : list.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (dir.startsWith(QLatin1Char('/')))
            return QDir::cleanPath(dir);
    return fallback;
}

QString configHome() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }
QString dataHome() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }

} // namespace

QString SpecialFolderHostPath(int csidl)
{
    switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    case CSIDL_PERSONAL:
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    case CSIDL_STARTUP:
        return configHome() + QStringLiteral("/autostart");
    case CSIDL_COMMON_STARTUP:
        return firstOf("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")) + QStringLiteral("/autostart");
    case CSIDL_COMMON_DESKTOPDIRECTORY:
        return firstOf("XDG_DATA_DIRS", QStringLiteral("/usr/local/share")) + QStringLiteral("/applications");
    // Both numbers give the same folder, so data stored under one is also found under the other.
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
        return dataHome();
    case CSIDL_COMMON_APPDATA:
        return QStringLiteral("/var/lib");
    case CSIDL_WINDOWS:
        return QStringLiteral("/usr");
    case CSIDL_SYSTEM:
        return QStringLiteral("/usr/bin");
    case CSIDL_PROFILE:
        return QDir::homePath();
    default:
        return QString();
    }
}

QString GetSpecialFolderPath(int csidl)
{
    const QString host = SpecialFolderHostPath(csidl);
    return host.isEmpty() ? QString() : platform::FromHostPath(host);
}

QString GetSysFolder() { return GetSpecialFolderPath(CSIDL_SYSTEM); }

QString GetWindowsFolder() { return GetSpecialFolderPath(CSIDL_WINDOWS); }
