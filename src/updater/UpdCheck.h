#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The update check's exchange with the update server: the request's
// fields, the reading of its reply and the display form of its change list.

// A line of the updater's memo box with its colour and style.
enum class TMemoColour { WindowText, Blue, Black, Red };
struct TMemoLine {
    QString Text;
    TMemoColour Colour = TMemoColour::WindowText;
    bool Bold = false;
    bool operator==(const TMemoLine &) const = default;
};

// The form fields of "/update/GetUpdateInfo.php": AppVer, Lang (the
// language's code, item 249 of the language file) and Edition in lower case.
QStringList UpdateInfoFields(const QString &appVer, const QString &langCode, const QString &edition);

// How a check ended.
enum class TCheckOutcome {
    Silent,     // no "ResultCode", codes -1 and -3, no "LastVer": the waiting text stays
    UpToDate,   // "LastVer" equals the installed version as text
    NewVersion, // any other "LastVer"
};
struct TCheckReply {
    TCheckOutcome Outcome = TCheckOutcome::Silent;
    bool HasResultCode = false;
    int ResultCode = 0;
    QString LastVer;
    bool HasChanges = false; // "Changes" is present (new version only)
    QString Changes;
};
// Reads the reply; raises EAssertionFailed when it is not a JSON object.
TCheckReply ReadUpdateInfoReply(const QString &reply, const QString &appVer);

// The change list as memo lines: lines holding both "href=" and "https://"
// are dropped; a line holding "> " is a heading (its start up to the
// character after the first "]" removed, the next line joined to it after
// three blanks, black bold, an empty line after it); other lines unchanged.
QList<TMemoLine> ChangeListLines(const QString &changes);
