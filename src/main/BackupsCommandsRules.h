#pragma once
// The main window's decisions about the commands of the backups and run-log
// pages, on plain data: which commands are enabled, and whether the restore
// command opens the contents view at once or offers the view and combine menu.
#include <QList>
#include <QString>

// ---- backups page

// The backups list as the enabling of its commands sees it.
struct TBackupsActionsInput {
    bool hasRows = false;
    bool anyChecked = false;
    bool hasFocused = false;
    // Of the focused row's top row (when a row is focused).
    int logId = -1;
    bool isAccessible = false;
    QString fullpathSt; // the path as the list shows it
};

struct TBackupsActionsState {
    bool backupContent = false; // actBackupContent and the restore items of the popup
    bool openFolder = false;
    bool gotoLog = false;
    bool deleteBackup = false;
    bool note = false;
    bool checkLocation = false;
    bool operator==(const TBackupsActionsState &) const = default;
};

TBackupsActionsState BackupsActionsFor(const TBackupsActionsInput &in);

// A remote address such as "ftp://host/...": ":/" at the fourth character or
// later (a drive path "C:/..." has it at the second).
bool IsRemoteDisplayPath(const QString &path);

// ---- run-log page

struct TLogButtonsInput {
    int selectedCount = 0;
    bool hasFocused = false;
    bool focusedSelected = false;
    int focusedBackupId = -1;
    int topRows = 0;
};

struct TLogButtonsState {
    bool gotoBackup = false;
    bool deleteRecord = false; // actDeleteLogRecord
    bool saveRecord = false;   // actSaveLogRecord
    QString countText;         // " Records: n"
    bool operator==(const TLogButtonsState &) const = default;
};

TLogButtonsState LogButtonsFor(const TLogButtonsInput &in);

// ---- restore command

// A top row of the backups list as the restore decision sees it.
struct TRestoreRow {
    int id = 0;
    int backupType = 0;
    int backupIdFull = 0;
};

struct TRestoreChoice {
    bool viewAtOnce = false; // open the contents view without a menu
    int viewType = 0;        // the focused copy's type (the view item's caption)
    int secondType = 0;      // the type the combine item names
    bool operator==(const TRestoreChoice &) const = default;
};

// A synchronisation copy, and a full copy that no other copy is based on,
// open the view at once; a full copy with dependants offers the menu with
// the first dependant's type; a differential or incremental copy offers it
// with its own type. A copy of no known type opens the view at once.
TRestoreChoice RestoreChoiceFor(int backupId, int backupType, const QList<TRestoreRow> &topRows);
