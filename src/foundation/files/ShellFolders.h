#pragma once
#include <QString>

// The system's and the user's special folders, by the folder numbers the
// program's data use, mapped to their freedesktop (XDG) equivalents. Each
// is given in the program's path form without a trailing "\"; empty when
// the folder has no equivalent or cannot be named in the program's form.
//
// The all-users folders follow the first entry of XDG_CONFIG_DIRS
// (autostart, default /etc/xdg) and of XDG_DATA_DIRS (launchers for every
// user, default /usr/local/share): there is no desktop shared by all users.
constexpr int CSIDL_DESKTOP = 0;
constexpr int CSIDL_PERSONAL = 5;
constexpr int CSIDL_STARTUP = 7;
constexpr int CSIDL_DESKTOPDIRECTORY = 16;
constexpr int CSIDL_COMMON_STARTUP = 24;
constexpr int CSIDL_COMMON_DESKTOPDIRECTORY = 25;
constexpr int CSIDL_APPDATA = 26;
constexpr int CSIDL_LOCAL_APPDATA = 28;
constexpr int CSIDL_COMMON_APPDATA = 35;
constexpr int CSIDL_WINDOWS = 36;
constexpr int CSIDL_SYSTEM = 37;
constexpr int CSIDL_PROFILE = 40;

// The host folder of a folder number (empty for an unknown number).
QString SpecialFolderHostPath(int csidl);
QString GetSpecialFolderPath(int csidl);
// The folder of the system's programs ("C:\usr\bin") and of the system
// itself ("C:\usr").
QString GetSysFolder();
QString GetWindowsFolder();
