#pragma once

// Codes shared by the catalogue, the service and every list of the program.

enum BackupKind { bkFull = 1, bkDifferential = 2, bkIncremental = 3, bkSync = 4 };

enum ArchiveKind { akPlainCopy = 0, akZip = 1, ak7z = 2 };

enum RunStatus {
    rsCreated = 1,       // backup created
    rsErrors = 2,        // finished with errors
    rsWarnings = 3,      // finished with warnings
    rsNothingCreated = 4, // no errors, but no backup created
    rsCancelled = 5,
};

enum TaskKind { tkGroup = 0, tkTask = 1 };

// parent_id of a row at the top level of the task tree.
constexpr int kTopLevelParent = -1;
