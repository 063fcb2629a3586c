#pragma once
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

#include "foundation/stored/FilesList.h"
#include "scan/LocalUtils.h"

class TSQLiteConnection;

// The remote scanner: lists the remote source objects of a task (one
// connection kind: FTP, SFTP, Yandex Disk, WebDAV, Cloud Mail) into a files
// list with the source filters, folders read in parallel by up to
// nMaxNetThreads workers, each with its own client. In destination mode it
// walks a remote synchronisation destination and matches it against
// FilesList. Returns 1 on success and on cancel, else the return code of
// the first worker that failed (3 no connection or a lost link, 2 every
// source path unavailable). UnlistedFolders (when given) receives the
// folders that could not be listed although the link held.
quint8 NETScanSourceData(TSQLiteConnection *Connection, const QString &SourceData, bool IsDestinationFolder,
                         PMassSourceFiles *FilesList, const QString &DeleteSourceFilesSettings, const QString &AlgSett,
                         const QString &SyncRules, const TScanWindow *Wnd, PMassSourceFiles &Files,
                         qint64 *FilesCount, qint64 *DestFilesCount, std::atomic<bool> *Cancel, QString &StatusText,
                         qint64 *TotalSize, const TScanProgress &Progress, bool NeedFollowSymLink, int nMaxNetThreads,
                         QString &HashScan, QStringList *ExtraFiles, QStringList *UnlistedFolders = nullptr);

// Whether one local or remote object exists: 1 exists, 0 missing, 2
// unreachable (ErrorText says why), -1 for an unknown kind. With
// NeedCheckEmpty an existing folder is looked into: IsEmpty tells whether it
// holds nothing (with NeedIntellectExcluded the system objects of a drive
// or share root do not count).
int CheckObjectExists(const QString &FullPath, bool IsFile, int DataType, const QString &AccessParam,
                      bool NeedCheckEmpty, bool NeedIntellectExcluded, bool &IsEmpty, QString &ErrorText);

// Pauses and limits of the remote scan; tests shorten them.
struct TNetScanTimings {
    int SupervisorPollMs = 100;   // the supervisor's look at its workers
    int IdleWorkerEndMs = 15000;  // a worker without a folder to take ends after this
    int IdleWorkerWaitMs = 5;     // a worker waiting for a folder sleeps this long between looks
    int ConnectPauseMs = 100;     // between two connection tries (ten pauses per try)
    int LinkProbeWaitMs = 300;    // before an SFTP link is judged after a failed listing
    int ReconnectPauseMs = 200;   // between two reconnection tries after a lost link
    int DefaultTimeoutSec = 15;   // when the access string has no integer "Timeout"
    // Tests: called on the worker's thread with each folder just before it is listed.
    std::function<void(const QString &folder)> BeforeListing;
};
TNetScanTimings &NetScanTimings();
