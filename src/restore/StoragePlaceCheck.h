#pragma once
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "foundation/stored/StoredTexts.h"

class TRemoteStorage;
class TSQLiteConnection;

// The process-wide stop flag of a running check of backup places: cleared
// when a check starts, set when the main window begins closing.
std::atomic<bool> &BackupCheckStopFlag();

// Reachability of one storage place.
enum TPlaceReach { prMissing = 0, prPresent = 1, prUntested = 2 };

// Tests storage places one after another, keeping one connection per
// remote kind: FTP, SFTP and network shares are reconnected only when the
// access string differs from the one connected last; Yandex Disk, WebDAV
// and Cloud Mail apply their string and test the service for every place.
class TStoragePlaceChecker {
public:
    TStoragePlaceChecker();
    ~TStoragePlaceChecker();
    TStoragePlaceChecker(const TStoragePlaceChecker &) = delete;
    TStoragePlaceChecker &operator=(const TStoragePlaceChecker &) = delete;

    // How long a network share may take to connect (ms).
    static inline int ShareConnectTimeoutMs = 60000;

    // 0 missing, 1 present, 2 not tested. isArchive: 0 a folder, 1 ZIP,
    // 2 7z; an archive is present only with all its volumes. errorText
    // gets this place's failure (left alone when it has none).
    int CheckStoragePlace(const TStoragePath &place, int isArchive, int volumeCount, QString &errorText);
    void Close();

    // Connections made so far (FTP logins, SSH connections, shares).
    int ConnectionsMade() const { return connections_; }

private:
    int checkLocal(const TStoragePath &place, int isArchive, int volumeCount, QString &error);
    int checkRemote(TRemoteStorage &storage, const QString &path, int isArchive, int volumeCount, QString &error);
    TRemoteStorage *connected(const TStoragePath &place, QString &error);

    std::unique_ptr<TRemoteStorage> ftp_, sftp_, service_;
    QString lastFtp_, lastSftp_, lastShare_;
    int connections_ = 0;
};

// One tested place of a check run.
struct TPlaceCheckResult {
    int backupId = 0;
    int placeIndex = 0; // the place's Sort
    bool accessible = false;
};

struct TBackupCheckOutcome {
    QList<TPlaceCheckResult> results; // tested places (result 0 or 1), in order
    int tested = 0;
    int inaccessible = 0;
    QString errorText; // the last failure of the run
    bool stopped = false;
};

// Checks every place of every backup of the task, oldest backup first.
// afterPlace runs after each place (the windowed caller processes events
// there). Ends at once when the stop flag is set.
TBackupCheckOutcome CheckTaskBackupPlaces(TSQLiteConnection *cn, int taskId, TStoragePlaceChecker &checker,
                                          const std::function<void()> &afterPlace = {});

// The closing message of a run: empty when it was stopped or tested
// nothing; else "[753]" with the task's name and, without a failure,
// "[754]" (warning set) or "[933]".
QString BackupCheckClosingText(const TBackupCheckOutcome &outcome, const QString &taskName, bool &warning);
