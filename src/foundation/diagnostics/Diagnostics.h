#pragma once
#include <QString>
#include <QStringList>
#include <functional>

#include "foundation/text/DateTime.h"

// Version block of a program file: our programs carry it as a marked text
// block (see VersionBlock.cpp). On success the version is split at its
// dots into part1..part3 and the rest (part4).
bool GetVersionInfo(const QString &file, QString &part1, QString &part2, QString &productName, QString &part4,
                    QString &part3);
// The block's marker and the text of a block, for tools and tests that write one.
QByteArray VersionBlockMarker();
QByteArray MakeVersionBlock(const QString &productName, const QString &productVersion);

// The system's text for an error code, on one line.
QString MySysErrorMessage(int code);

// True when the file exists; otherwise the error box "File "%s" not found.".
bool CheckFile(const QString &path);

// The facts the error report's installation line is made of.
struct InstanceFacts {
    QString AppName, AppVer, LangID, Country, WinLanguageDefault, ContactEmail, OS_st;
    QString CurPath, WorkPath, Domain, UserName, CompName;
    QString FirstInstallationDay; // the parameter as stored
    QString ExePath;
    TDateTime ExeModified = 0;
    qint64 ExeSize = 0;
    TDateTime Today = 0;
};
QString GetInstanceInfo(const InstanceFacts &f);
// The facts of this process (the parameters are passed in by the caller).
InstanceFacts CurrentInstanceFacts(const QString &langId, const QString &contactEmail,
                                   const QString &firstInstallationDay);

void FreeMemory();
// Sets the process priority; class is a nice value here (10 = below normal).
void SetPriority_Class(int niceValue);
constexpr int kBelowNormalPriority = 10;
int GetPriority_Class();

// Bytes allocated through the memory manager.
quint64 GetMemoryUsed();
// "MemoryUsed: " + the size in the unit (2 bytes ... 5 GB).
QString GetMemoryUsed_st(int unit);
bool GetRAMSize(qint64 &total, qint64 &available);
// Free bytes of the volume that holds the path, -1 when unknown.
qint64 GetDiskFreeSpace(const QString &path);

QString GetVShadowPath();
QString OfferDuplicateSettingsFolder();
QString AddTipToRefreshToken(int kind, const QString &error);

// Loads the side libraries (the 7-Zip library; OpenSSL is linked) and
// traces what was loaded. A failure is traced as a warning only.
void LoadSSL_Libraries();
// Handle of the 7-Zip library loaded by LoadSSL_Libraries, or nullptr.
void *SevenZipLibraryHandle();
bool GetLoadedDLLList(QStringList &list);
void PrintLoadedLibrary(const QString &names);

QString PrepareJSONToLog(const QString &json);

// Volumes locked by disk encryption: not detected on this platform.
bool IsLockedByBitlocker(const QString &volumePath, QString &message);

// Whether the parameter "DiagnosticMode" is "1" (extra trace lines): the
// parameter store installs the reader when it loads; before that, false.
void SetDiagnosticModeReader(std::function<bool()> reader);
bool IsDiagnosticMode();

// Advice for common HTTPS failures; empty when none applies.
QString GetRecommend_HTTPS_Error(const QString &error, const QString &proxySettings);

// The support page address with its query, properly encoded.
QString FeedBackUrl(const QString &pageAddress, const QString &contactEmail, const QString &softver,
                    const QString &winver);
// The support page of the current language with the contact address, the
// program and the system.
QString FeedBackPageUrl(const QString &contactEmail);
void FeedBack(const QString &contactEmail);

// Saves a resource of the program (":/...") as a file; error text out.
void ExtractResourceFileToDisk(const QString &resourceName, const QString &resourceType, const QString &file,
                               QString &error);

// Sleep and resume: what the handler needs of the program around it.
struct PowerBroadcastHooks {
    std::function<bool()> isCatalogueConnected; // may throw
    std::function<void()> showExpiredTasks;     // sends MESS_ShowExpiredTasks
    std::function<void()> restartProgram;       // " -progrestarted -minimize", then end
};
constexpr int PBT_APMSUSPEND = 4;
constexpr int PBT_APMRESUMESUSPEND = 7;
constexpr int PBT_APMRESUMEAUTOMATIC = 18;
void WMPowerBroadCast(int event, const PowerBroadcastHooks &hooks);
