#pragma once
// Fetching and starting the Updater (TDM::CheckForUpdates) and the
// reminder to look for updates (TDM::RemindCheckUpdates_IfNeeded).
#include <QByteArray>
#include <QString>
#include <functional>

#include "foundation/text/DateTime.h"

// The reply of the update server's "/update/Updater.php": the Updater's
// date ("DD.MM.YYYY") and size in bytes.
struct TUpdaterInfo {
    QString DateModified;
    qint64 FileSize = 0;
};
// A JSON object with a non-empty text "DateModified" and an integer
// "FileSize"; false for any other reply.
bool ParseUpdaterInfo(const QByteArray &reply, TUpdaterInfo &info);
// The date of "DD.MM.YYYY" at midnight; 0 when the text is no such date.
TDateTime UpdaterInfoDate(const QString &dateModified);

// The Updater beside the program (program form).
QString UpdaterFile();

// A downloaded Updater longer than this, or than the size the update
// information announces, is refused.
inline constexpr qint64 kUpdaterDownloadLimit = 256ll * 1024 * 1024;
// The update information's reply is refused past this.
inline constexpr qint64 kUpdaterInfoLimit = 512 * 1024;
// Each exchange with the update server ends within its deadline; tests
// shorten them.
struct UpdateCheckDeadlines {
    int infoMs = 2 * 60 * 1000;
    int downloadMs = 30 * 60 * 1000;
};
UpdateCheckDeadlines &UpdateCheckDeadlinesRef();

// What the check asks of the system; tests replace them.
struct UpdateCheckHooks {
    // Whether the program runs elevated (IsElevated).
    std::function<bool()> isElevated;
    // Tries of the program folder's write probe.
    int writeProbeTries = 5;
};
UpdateCheckHooks &UpdateCheckHooksRef();

// The reminder's question: "[1083]" with the days and the menu path
// (the Help item's caption + " -> " + the check item's caption, without "&").
QString RemindCheckUpdatesText(int days, const QString &helpCaption, const QString &checkCaption);
// Whole days since the last check when a reminder is due, else -1: none
// for an empty or "-1" interval or an empty or unreadable last day.
int RemindCheckUpdatesDueDays(const QString &everyDays, const QString &lastChecked, TDateTime today);
