#pragma once
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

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

class TNetScanClient;
// CheckObjectExists in two steps, for a caller that looks on a worker
// thread: the constructor, on the caller's thread, resolves a saved
// connection and makes the client from it (both may read the catalogue
// and leave context in the critical-error record); Run, on the worker,
// connects and looks, and gives up soon after *cancel is set (the client
// then ends its waits for the server). Run once.
class TObjectExistsCheck {
public:
    TObjectExistsCheck(const QString &FullPath, bool IsFile, int DataType, const QString &AccessParam,
                       bool NeedCheckEmpty, bool NeedIntellectExcluded);
    ~TObjectExistsCheck();
    TObjectExistsCheck(const TObjectExistsCheck &) = delete;
    TObjectExistsCheck &operator=(const TObjectExistsCheck &) = delete;
    int Run(bool &IsEmpty, QString &ErrorText, const std::atomic<bool> *cancel = nullptr);

private:
    QString fullPath_;
    bool isFile_;
    int dataType_;
    QString access_; // resolved: never a reference to a saved connection
    bool needCheckEmpty_;
    bool needIntellectExcluded_;
    std::unique_ptr<TNetScanClient> client_;
    QString makeError_; // the client could not be made from the access string
};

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
