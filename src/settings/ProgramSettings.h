#pragma once
#include <QString>
#include <QStringList>
#include <array>

class TSQLiteConnection;

// The values of the program settings dialog, their checks and their
// saving, without widgets.

enum TSettingsPage { spGeneral, spPassword, spSettingsFile, spConnections, spProxy, spErrors, kSettingsPageCount };
using TSettingsPages = std::array<bool, kSettingsPageCount>;  // which pages are visible
inline constexpr TSettingsPages kAllSettingsPages{true, true, true, true, true, true};

// A stored password or answer is shown as this placeholder: typing replaces
// it, leaving it keeps the stored value, emptying the field removes it.
inline const QString kSettingsSecretPlaceholder = QStringLiteral("********");
// The subfolder the temporary folder gets inside a folder that holds other files.
inline const QString kTempSubfolder = QStringLiteral("Varnok Backup");

struct TProgramSettings {
    // general page (and the two values of the error page, saved with it)
    int prior = 9;
    int storeLog = 100;
    int remindCheckUpdatesDays = -1;  // -1: no reminder
    int rememberedActionOnClose = 0;  // 0 ask, 1 close, 2 minimise to the tray
    QString tempFolder;
    int showHint = 1;                 // 0 none, 1 while a task runs, else seconds
    bool tipDetailedInfo = true;
    int waitSecondsAppearDisk = 180;
    bool showErrorIfError = false;
    bool restartProgramIfError = false;
    // password page: the fields as shown (placeholders for stored values)
    QString password;
    bool controlQuestion = false;
    QString question;
    QString answer;
    bool lockOnMinimizeToTray = false;
    // settings-file page
    bool duplicate = false;
    QString duplicateFolder;
    bool severalDay = false;
    // proxy page
    bool proxy = false;
    QString proxyHost;
    QString proxyPort;
    bool proxyAuth = false;
    QString proxyLogin;
    QString proxyPassword;
};

// Reads the values from the parameter list.
TProgramSettings LoadProgramSettings();

// "ShowHint" and the hint choice: 0 rbTip1, 1 rbTip2 (with the seconds), 2 rbTip3.
int ShowHintChoice(int showHint);
int ShowHintValue(int choice, int seconds);

// "DuplicateSettings": empty, or "Folder=" + folder + "|Freq=" + "OnceDay" or "SeveralDay".
QString PackDuplicateSettings(bool duplicate, const QString &folder, bool severalDay);
void UnpackDuplicateSettings(const QString &text, bool &duplicate, QString &folder, bool &severalDay);
// Working folder + "settings_copy".
QString ProposedDuplicateFolder();

// The proxy text (before scrambling): empty without a proxy.
QString PackProxySettings(const TProgramSettings &s);
void UnpackProxySettings(const QString &text, TProgramSettings &s);

// The result of a check: empty message when it passed; else the page and
// the object name of the field to focus, and whether the message is an
// error box (else a warning).
struct TSettingsCheck {
    TSettingsPage page = spGeneral;
    QString field;
    QString message;
    bool errorBox = false;
    bool passed() const { return message.isEmpty(); }
};

// The captions the not-filled messages name.
struct TSettingsLabels {
    QString tempFolder, question, answer, proxyPassword;
};

// "%TEMP%" (in any case) replaced by the host's temporary folder.
QString ExpandTempFolder(const QString &folder);
// The temporary folder (the service empties it before every task):
// normalised (written back); refused when empty, invalid or inside the
// program folder; a folder that holds other files gets the subfolder
// "Varnok Backup" unless it is the current temporary folder or already
// ends in that name; a missing folder is created. A text with "%TEMP%"
// is checked on its expansion and keeps "%TEMP%".
TSettingsCheck CheckTempFolder(QString &folder, const QString &currentTempFolder, const QString &label);

// Every check of the visible pages in order (fields trimmed and written back).
TSettingsCheck CheckProgramSettings(TProgramSettings &s, const TSettingsPages &pages, const TSettingsLabels &labels);

// Writes the values of the visible pages ("prior=" goes to the service's
// command buffer when it changed); the password values only while their
// page is visible. Errors of single parameters are collected and do not stop
// the saving.
void SaveProgramSettings(TSQLiteConnection *cn, const TProgramSettings &s, const TSettingsPages &pages,
                         int priorAtCreation, QStringList &errors);
