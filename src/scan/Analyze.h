#pragma once
#include <QString>
#include <QStringList>
#include <atomic>

#include "foundation/files/TextFiles.h"
#include "foundation/stored/FilesList.h"
#include "foundation/stored/StoredTexts.h"
#include "scan/LocalUtils.h"

class TSQLiteConnection;

// The change analysis: every end node of a scanned files list gets its
// NeedAction (0 unchanged, 1 new, 2 modified, 3 deleted since the previous
// state, an entry added here) by comparing the list with the previous-state
// file of the task, or, for a synchronisation, with its destination.
// With a window the routines report to it (TScanWindow); without one
// (service mode) through Progress and lines 3 and 4 of the service status
// buffer, and the previous-state records of unreachable disks go to the
// inaccessible-objects file.
//
// UnlistedFolders: folders the scan could not list (the local scanner's
// output of that name; remote folders with a listing error). Previous-state
// records below them are skipped like those of unreachable disks, so that
// their objects are not taken for deleted ones.

// Compares Files with the previous-state file. ErrorText is empty on success.
void AnalyzeChanges(const QString &PrevFile, PMassSourceFiles &Files, const QString &ACLText,
                    const QString &InaccessibleDisks, const QString &InaccessibleFile, bool WriteInaccessible,
                    bool IsArchBitControl, std::atomic<bool> *Cancel, const QString &SyncRules, QString &ErrorText,
                    const QStringList *UnlistedFolders = nullptr);

// Writes one skipped record (an empty line, then its first seven lines) to
// the inaccessible-objects file; IsOpen false creates the file anew first.
void AddInaccessibleObject(TTextFile &File, const QString &FileName, bool IsOpen, const QStringList &Lines,
                           QString &ErrorText);

// A backup task against its previous state. True on success and on cancel.
bool AnalyzeData_Backup(const QString &PrevFile, PMassSourceFiles &Files, const QString &ACLText,
                        const TScanWindow *Wnd, QString &StatusText, std::atomic<bool> *Cancel,
                        const TScanProgress &Progress, bool IsArchBitControl, const QString &InaccessibleDisks,
                        const QString &InaccessibleFile, const QStringList *UnlistedFolders = nullptr);

// A synchronisation task: against its previous state (mode "B", PrevFile
// given) or its destination (mode "A"), scanning the destination when the
// mode or the rules ask for it. The extra destination objects go to
// ExtraFilesFile. True on success and on cancel.
bool AnalyzeData_Sync(TSQLiteConnection *Connection, const QString &PrevFile, const QString &SourceData,
                      bool NeedCopyNTFS, PMassSourceFiles &Files, const QString &ACLText, const QString &SyncRules,
                      const TScanWindow *Wnd, QString &StatusText, const TStoragePath &Destination,
                      std::atomic<bool> *Cancel, const TScanProgress &Progress, bool NeedFollowSymLink,
                      bool IsArchBitControl, int nMaxNetThreads, const QString &InaccessibleDisks,
                      const QString &InaccessibleFile, const QString &ExtraFilesFile, bool NeedScanDestBySyncCount,
                      qint64 *DestFilesCount, const QStringList *UnlistedFolders = nullptr);

// The one-object source text by which a synchronisation destination is scanned.
QString DestinationSourceText(const QString &SourceData, const TStoragePath &Destination);

// Pauses of the analysis; tests shorten them.
struct TAnalyzeTimings {
    int SaveAttempts = 10;
    int SavePauseMs = 100;
};
TAnalyzeTimings &AnalyzeTimings();
