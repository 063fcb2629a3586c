#pragma once
#include <QElapsedTimer>
#include <QString>
#include <atomic>

class QObject;
class TSQLiteConnection;
class TSQLiteQuery;
struct TStoragePath;

// Progress of a deletion, sent to the deletion window: WParam is the
// percent done, or for a synchronisation backup the files deleted so far.
constexpr int MESS_DeleteBackup_PROGRESS = 1924;

// Deletes one storage place of one backup: from the catalogue and, when
// asked, its files. Before any file is touched the place is entered in
// the table Garbage, in the same transaction as the catalogue change; the
// entry goes only when every file went, so whatever is left is finished
// later by the leftovers' worker.
class TDeleteBackupClass {
public:
    TDeleteBackupClass();
    ~TDeleteBackupClass();
    TDeleteBackupClass(const TDeleteBackupClass &) = delete;
    TDeleteBackupClass &operator=(const TDeleteBackupClass &) = delete;

    // The cancel flag, false at the start; the window sets it.
    std::atomic<bool> *PDelCancelled;
    // The last deletion's text: empty, an error, or "Warning: ...".
    QString Error;

    // qrBackup is positioned on the backup's row; fullpath_st names the
    // place as the backups list shows it. FWnd_DeleteForm gets the progress
    // (1924); without it progress goes to the service status lines 5 and 4,
    // and IsSilent reports nothing. Result: 0 failed, 1 done, 2 done in part.
    quint8 DeleteBackup(TSQLiteConnection *cn, TSQLiteQuery &qrBackup, const QString &fullpath_st,
                        bool DeleteBackupFromDisk, QObject *FWnd_DeleteForm, bool IsSilent);

    // Folders of this many files or more skip the quick whole-tree removal
    // and go file by file with progress.
    static constexpr qint64 kQuickRemovalMaxFiles = 15000;
    // Progress reports at most this often (the last one always goes).
    static int ProgressIntervalMs;

private:
    struct Run;
    quint8 deleteLocal(Run &run);
    quint8 deleteRemote(Run &run);
    quint8 deleteLocalArchive(Run &run);
    quint8 deleteLocalFolder(Run &run);
    void progress(Run &run, qint64 value, bool force = false);
    void statusLine(Run &run, int line, const QString &text);

    std::atomic<bool> cancelled_{false};
};
