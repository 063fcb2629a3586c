#pragma once
#include <QString>

#include "scan/ScanInputs.h"

class TSQLiteConnection;

// What the preview window of a task opens with: its inputs, read from the
// task's row and its previous backup, and the state of its scan choices.
struct TScanSourceSetup : TScanInputs {
    QString TaskName;

    int PrevBackup_id = -1;            // -1: no usable previous backup
    bool FindAllFiles = true;          // rbFindAllFiles chosen, else rbFindModifiedFiles
    bool ShowConditions = true;        // pnlConditions
    int ConditionsHeight96 = 0;        // pnlConditions' height at 96 dpi; 0 keeps the form's
    QString FindModifiedCaption;       // rbFindModifiedFiles' caption; empty keeps the form's
    bool ShowPrevBackup = true;        // lblPrevBackup
    QString PrevBackupText;
};

// Reads the task and its previous backup; false when the task's row cannot
// be read. A previous backup whose first place is missing, unreachable or
// an empty folder is traced and counts as absent.
bool ReadScanSourceSetup(TSQLiteConnection *cn, int taskId, TScanSourceSetup &setup);
