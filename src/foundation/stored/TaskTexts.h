#pragma once
#include <QString>
#include <QStringList>

#include "foundation/stored/JsonText.h"

// The settings texts inside a task row of Tasks: the JSON texts
// ArchiveSettings, SyncRules and Cond, and the "#" texts
// DeleteSourceFilesSettings, ExecuteCommand_1 and ExecuteCommand_2. The
// service reads them too: member names, order and value types are binding.
// Secrets are plain in memory and scrambled in the texts.

// ---- ArchiveSettings (DoArchive 1 ZIP, 2 7z; none for plain copies)

constexpr const char *kDefaultDoNotCompressTypes =
    "mov,avi,mpg,vob,wmv,mkv,mp4,flv,mp3,wav,bmp,tif,jpg,jpeg,pcx,gif,png,zip,rar";

enum ZipEncryptMethod { zemPkZipStandard = 0, zemAES128 = 1, zemAES192 = 2, zemAES256 = 3 };
enum SevenZipMethod { szmCopy = 0, szmLZMA2 = 1, szmBZip2 = 2, szmPPMd = 3, szmDeflate = 4, szmDeflate64 = 5 };

struct TArchiveSettings {
    // List position: ZIP 0-3 (levels 0, 1, 4, 9), 7z 0-5 (levels 0, 1, 3, 5, 7, 9).
    int CompressionLevel = 1;
    int CompressionMethod = szmLZMA2; // 7z
    QString Password;                 // empty: no encryption
    int EncryptMethod = zemPkZipStandard; // ZIP, only with a password
    bool EncryptFileNames = true;     // 7z
    int Threads = 4;                  // 7z, 1-4
    int VolumeSize = 0;               // ZIP: MB per volume, 0 one archive
    QString DoNotCompressTypes = QString::fromLatin1(kDefaultDoNotCompressTypes); // ZIP
    bool CheckIntegrity = false;
};

// The list positions the editor starts with for a new task.
constexpr int kDefaultZipCompressionLevel = 1;
constexpr int kDefault7zCompressionLevel = 2;

// Empty for a plain copy (doArchive 0). Raises QKError for another kind.
QString PackArchiveSettings(int doArchive, const TArchiveSettings &settings);
// Another kind than 0, 1 or 2 raises QKError, as when packing. A text that
// is not a JSON object (or nests too deep), or a number that is not whole
// or beyond int, raises EAssertionFailed; a member of the kind that is missing or of the wrong
// type raises QKError "Node \"<name>\" not found". EncryptMethod is read
// only when there is a password.
TArchiveSettings ParseArchiveSettings(int doArchive, const QString &text);

// ---- SyncRules (synchronisation tasks)

enum SyncReplaceKind { srSkip = 0, srOverwrite = 1, srRenameByVersion = 2, srRenameByDate = 3 };
enum SyncDeleteKind { sdKeep = 0, sdDelete = 1, sdToRecycleBin = 2 };

// The fixed date templates for renaming by modification date; never translated.
const QStringList &SyncDateTemplates();
// The second template, the default.
QString DefaultSyncDateTemplate();

struct TSyncRules {
    int ReplaceKind = srOverwrite;
    QString R_template = DefaultSyncDateTemplate(); // written only for srRenameByDate
    int Delete = sdDelete;
    int SyncCountMax = 10; // scan the destination every so many runs, 1-100
};

QString PackSyncRules(const TSyncRules &rules);
// Missing or null members read as the defaults above; a text that is not
// a JSON object raises EAssertionFailed.
TSyncRules ParseSyncRules(const QString &text);

// ---- Cond (run conditions)

struct TCondFileObject {
    bool IsEnabled = false;
    int ObjectType = 1; // 1 folder, 2 file
    QString ObjectPath;
    bool Exists = false; // true: the object must exist
};
struct TCondHost {
    bool IsEnabled = false;
    QString Host;
    int Packages = 4; // ping packets, 1-50
    int Timeout = 10; // seconds, 1-200
};
struct TCondApp {
    bool IsEnabled = false;
    QString App;
    bool Running = false; // true: run the task while the program runs
};
struct TCondBattery {
    bool IsEnabled = false;
    int BatteryPercentMin = 30;
};
struct TRunConditions {
    TCondFileObject FileObject;
    TCondHost Host;
    TCondApp App;
    TCondBattery Battery;
};

// Always all four objects with all their members; texts trimmed.
QString PackCond(const TRunConditions &cond);
// An empty text gives the defaults; missing or null members read as the
// defaults; a text that is not a JSON object raises EAssertionFailed
// "CondJSON parse error".
TRunConditions ParseCond(const QString &text);

// ---- DeleteSourceFilesSettings ("#" text; full copies and synchronisation only)

struct TDeleteSourceFilesSettings {
    bool Enabled = false;      // the column is empty when off
    int Algorithm = 0;         // 0 only the files copied, 1 the whole folder contents when all were copied
    bool DeleteSelfFolder = false;
    bool DeleteEmptyFolders = true;
    bool MoveToRecycle = false;
};

QString PackDeleteSourceFilesSettings(const TDeleteSourceFilesSettings &settings);
TDeleteSourceFilesSettings ParseDeleteSourceFilesSettings(const QString &text);

// ---- ExecuteCommand_1 (a program run before the task) and ExecuteCommand_2 (after it)

enum ExitCodeOperator { ecGreater = 0, ecLess = 1, ecEqual = 2, ecNotEqual = 3 };

struct TExecuteCommand {
    bool NeedExecute = false;
    QString CommandLine;
    QString AccountUser;     // empty: the service's own account
    QString AccountPassword; // plain here, scrambled in the text
    int LimitExecute = 30;   // 0 wait until it ends, n wait at most n seconds, -1 do not wait
    int Pause = 0;           // seconds: after the program (before) / before it (after); 0 none
    bool BreakIfNoExecute = false;   // before only
    bool BreakIfExitCode = false;    // before only
    int ExitCodeOperator = ecNotEqual; // before only
    int ExitCode = 0;                // before only
    QString WindowVisibilityState = QStringLiteral("HIDE"); // "NORMAL", "MINIMIZED" or "HIDE"
};

// The values cannot be escaped: a "#" or a line break in the command line
// or the user name, a "," in the user name, or an unknown window state
// raises QKError. CheckExecuteCommand gives the same refusal as a text
// (empty when the values can be stored) for the page check.
QString CheckExecuteCommand(const TExecuteCommand &command);
QString PackExecuteCommandBefore(const TExecuteCommand &command);
QString PackExecuteCommandAfter(const TExecuteCommand &command);
// Values that are empty keep the defaults above; the last window state
// named in the text wins.
TExecuteCommand ParseExecuteCommand(const QString &text);
