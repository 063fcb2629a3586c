#pragma once
#include <QString>

#include "foundation/stored/StoredTexts.h"
#include "scan/ScanInputs.h"

#include <functional>
#include <memory>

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

// A look at a place of a backup: CheckObjectExists's result (1 exists, 0
// missing, 2 unreachable), whether the folder holds nothing, the error.
struct TPlaceLook {
    int Found = 2;
    bool IsEmpty = false;
    QString Error;
};
using TPlaceLooker = std::function<TPlaceLook(const TStoragePath &place, bool isArchive)>;
// The look on the calling thread (a remote place may take as long as its
// server's time-outs: the window runs it aside, see ScanSourceOpener.h).
TPlaceLook LookAtPlace(const TStoragePath &place, bool isArchive);
// The look's check, made on the calling thread, to be run on any
// (see TObjectExistsCheck).
class TObjectExistsCheck;
std::unique_ptr<TObjectExistsCheck> PlaceCheck(const TStoragePath &place, bool isArchive);

// Reads the task and its previous backup; false when the task's row cannot
// be read. A previous backup whose first place is missing, unreachable or
// an empty folder (as look finds it) is traced and counts as absent.
bool ReadScanSourceSetup(TSQLiteConnection *cn, int taskId, TScanSourceSetup &setup,
                         const TPlaceLooker &look = LookAtPlace);
