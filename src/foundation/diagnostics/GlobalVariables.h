#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

class TPrlTranslate;
class TSQLiteConnection;

// The machine and the account (foundation/system/SystemInfo.h fills it).
struct TSysInfo {
    QString CompName;
    QString Domain;
    QString OS_st;
    int WinMajorVersion = 0; // the kernel's major and minor version
    int WinMinorVersion = 0;
    QString UserName;
    QString UserSID; // the account's id as text
};

// The one global application record, filled at start-up and read everywhere.
// Paths are in the program's Windows form ("C:\...\" with a trailing "\").
struct TGlobalVariables {
    QString AppName;
    QString AppVer;
    QString AppNameVer;
    int Major = 0;
    int Minor = 0;
    QString DateVer;
    QString ShortAbbr;
    QString Edition;
    QString CurPath;
    QString WorkPath;
    QString IniFile;
    QString DLL_LibraryPath;
    QString TraceLogFileName;
    bool IsCriticalError = false;
    bool IsMyCleanedUpAlready = false;
    TPrlTranslate *Translator = nullptr;
    TSQLiteConnection *cnSQLite = nullptr;
    // The main window; it receives the private window messages.
    QPointer<QObject> MainForm_handle;
    QString SrvNameDisplay;
    QString SrvNameInternal;
    TSysInfo SysInfo;
};

extern TGlobalVariables GV;
