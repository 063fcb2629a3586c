#include "foundation/diagnostics/InstallSettings.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "platform/DriveTable.h"

#include <QSettings>

QString InstallSettingsFile()
{
    return platform::ToHostPath(GV.CurPath + QStringLiteral("VarnokBackup.conf"));
}

QString InstallSetting(const QString &key, const QString &defaultValue)
{
    const QString file = InstallSettingsFile();
    if (file.isEmpty())
        return defaultValue;
    QSettings s(file, QSettings::IniFormat);
    return s.value(QStringLiteral("Settings/") + key, defaultValue).toString();
}

QString SevenZipLibraryPath()
{
    return InstallSetting(QStringLiteral("SevenZipLibrary"), QStringLiteral("/usr/lib/p7zip/7z.so"));
}
