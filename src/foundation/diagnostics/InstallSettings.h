#pragma once
#include <QString>

// The installation's settings file "VarnokBackup.conf" in the program folder
// (INI form, section [Settings]): library paths, keys, server addresses and
// other values an installation may change. A missing key reads as its default.
QString InstallSettingsFile();
QString InstallSetting(const QString &key, const QString &defaultValue);

// The 7-Zip library that the program loads at run time.
QString SevenZipLibraryPath();
