#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

#include "foundation/stored/FilesList.h"

class TSQLiteConnection;

// The local scanner: walks a task's source objects on local disks and
// shares into a files list (source mode), or walks a local synchronisation
// destination and matches it against the source files (destination mode).

// The window side of a scan (GUI mode). The calls run on Window's thread
// and the scan waits until they return, like a synchronous window message;
// without a Window they run on the scanning thread.
struct TScanWindow {
    QObject *Window = nullptr;
    // A report line: kind 0 plain, 1 highlighted (warnings), 2 error, 3 detail; bold 1 for a heading.
    std::function<void(int kind, int bold, const QString &text)> ShowMsg;
    // The counters changed: 1 the source counters, 2 the destination counter; 0 clears them.
    std::function<void(int which)> ShowProcess;
};

using TScanProgress = std::function<void(const QString &text)>;

// Pauses of the scanner; tests shorten them.
struct TScanTimings {
    int BeforeWaitDiskMs = 100; // after a listing failed on a vanished disk
    int WaitDiskPollMs = 100;   // between two looks for a vanished disk
    // Tests: called with each folder (program path) just before it is listed.
    std::function<void(const QString &folder)> BeforeListing;
};
TScanTimings &ScanTimings();

// Returns 1 when the scan ran to its end or was cancelled, 2 when the
// sources were unreachable. Wnd null selects service mode (reports through
// Progress and line 4 of the service status buffer). HashScan "NeedCalcHash"
// asks for the scan hash. UnlistedFolders (when given) receives the folders
// that could not be listed for another reason than a missing path, so that
// their earlier files are not taken for deleted ones.
quint8 ScanSourceData(TSQLiteConnection *Connection, const QString &SourceData, bool NeedCopyNTFS,
                      bool IsDestinationFolder, PMassSourceFiles *FilesList, const QString &SourceACLText,
                      const QString &DeleteSourceFilesSettings, const QString &AlgSett, const QString &SyncRules,
                      const TScanWindow *Wnd, PMassSourceFiles &Files, QString &ACLText, qint64 *FilesCount,
                      qint64 *DestFilesCount, std::atomic<bool> *Cancel, QString &StatusText, qint64 *TotalSize,
                      const TScanProgress &Progress, bool NeedFollowSymLink, bool IsArchBitControl,
                      QString &HashScan, QString &InaccessibleDisks, QStringList *ExtraFiles,
                      QStringList *UnlistedFolders = nullptr);
