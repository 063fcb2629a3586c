#pragma once
// The deletion of source files after the task (source page) without widgets.
#include <QString>
#include <QStringList>

struct TDeleteSourceInput {
    bool fullBackup = false;   // copies of the full type chosen
    bool synchronises = false;
    int sourceKind = 0;        // connection kind of the sources
    QStringList sourcePaths;   // the source objects' full paths
    bool optionTicked = false;
    int mode = -1;             // 0 only the copied files, 1 whole folders; -1 none chosen
};

struct TDeleteSourceView {
    bool optionEnabled = false, optionTicked = false;
    bool modeEnabled = false;
    bool groupVisible = false; // the mode and its three sub-options
    int panelHeight = 178;     // the source panel at 96 DPI
    bool emptyFoldersEnabled = false;
    bool recycleEnabled = false, recycleUntick = false;
    bool selfFolderEnabled = false, selfFolderUntick = false;
    QString selfFolderCaption; // also its hint
};
TDeleteSourceView DeleteSourceView(const TDeleteSourceInput &in);

// The synchronisation rule for deleted files once deletion of the sources is
// ticked: deleting or recycling there would lose the only copy, so it goes
// back to "do not delete".
int SyncDeleteAfterSourceDeletion(int syncDelete);
