#pragma once
#include <QList>
#include <QString>
#include <functional>

#include "foundation/stored/StoredTexts.h"
#include "restore/MovedBackupSearch.h"

// The widget-free side of the window that searches a folder for moved
// backups: the texts of its search-place controls, its choice menu and
// the search run with its boxes.

// The search-path field: "[799]" while no place is chosen, the path of a
// local place, the display path (with port) of a remote one.
QString SearchPlaceFieldText(const TStoragePath &place);
// The choice button: "[57]" while no place is chosen, else "[928]".
QString SearchPlaceButtonText(const TStoragePath &place);
// The access label ("[217]: " + the login, never a password in the clear);
// empty (the label hidden) without a place or without credentials.
QString SearchPlaceAccessText(const TStoragePath &place);

// One entry of the choice menu: a kind of place (1 local or network
// folder, 2 FTP, 3 SFTP, 4 Yandex Disk, 5 WebDAV, 6 Cloud Mail) or a
// separator (kind 0).
struct TSearchChoiceItem {
    int kind = 0;
    QString caption;
};
// The menu for an interface language ("ru", "en", ...): the cloud kinds
// and their separator only for "ru".
QList<TSearchChoiceItem> SearchChoiceItems(const QString &languageId);
// The interface language's id; "ru" (the built-in texts) without a translation.
QString SearchInterfaceLanguage();

// The search place a remote chooser's answer makes: the kind, the chosen
// path and the connection the chooser ended on, which must be a saved
// connection's reference. False, with the error box shown, otherwise.
bool RemoteSearchPlace(int kind, const QString &path, const QString &connection, TStoragePath &place);

// What the window does around a run.
struct TSearchRunHooks {
    std::function<void(bool enabled)> enableWindow;
    // After each examined row: repaint it and let pending events run.
    std::function<void(int row)> rowDone;
};

// A search of the place for the checked rows: warns when no row is checked
// ("[766]") or no place is chosen ("[765]") and returns false; else runs
// under the busy panel with the window disabled, shows a failure to reach
// or list the place in an error box, and ends with the summary of all rows
// (text and colour, also shown in an information box "[716]"). True when
// the search ran (also when it failed).
bool RunMovedBackupSearch(QList<TSearchBackup> &rows, const TStoragePath &place, const TSearchRunHooks &hooks,
                          QString &summary, TSearchSummaryColour &colour);
