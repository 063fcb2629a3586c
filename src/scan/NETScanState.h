#pragma once
#include <QHash>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "foundation/stored/FilesList.h"
#include "foundation/stored/StoredTexts.h"
#include "scan/ScanFilesStore.h"

// The state a remote scan shares between its workers and its supervisor:
// the array of every entry found so far, which is at the same time the
// queue of folders still to read (an entry not yet taken has IsGot false;
// a finished one IsPassed true). Entries are only appended and never move,
// so a worker changes the entry it took without the lock. Idle workers and
// the supervisor wait on conditions instead of spinning.
class TNetScanState {
public:
    explicit TNetScanState(const TMassSourceData &objects) : objects_(objects) {}

    void SetObjects(const TMassSourceData &objects);
    // Appends an entry under the lock. linksAlong: the links followed on the
    // way from its root to it (a folder entered through links).
    void AddObject_FoundFilesCS(TSourceFile &&e, int linksAlong = 0);
    // The links followed on the way to the entry at ix.
    int LinksAlong(qint64 ix);
    // Takes the next untaken entry (waiting up to idleMs for one while some
    // entry is still being read). False when none came: IsPassedAll then
    // tells whether every entry has been read.
    bool GetObject_forScan(TSourceFile *&pObjScan, qint64 &IX, bool &IsPassedAll, TSourceData &SD, QString &FullPath,
                           const std::atomic<bool> &needFinish, int idleMs);
    // Some entry after the last one taken is untaken.
    bool IsObjectExists_forScan();
    // The worker has finished reading the entry.
    void MarkPassed(TSourceFile *e);
    bool Empty();
    qint64 TotalCountElem();
    qint64 LastGot_ix();

    // Before the scan: worker 0 rewrites the roots (expanded patterns) and
    // sets the destination paths.
    PMassSourceFiles TakeRoots();
    void PutRoots(PMassSourceFiles &&roots);
    void SetDestPaths();

    // Destination mode: the one object walked and its folder with "/".
    const TSourceData &DestinationObject() const { return objects_.first(); }
    QString DestinationRoot() const;

    void WaitSupervisor(int ms);
    void WakeSupervisor();
    void WakeWorkers();

    // Hands every entry over to the list (the array is empty afterwards).
    void MoveInto(PMassSourceFiles &files);

private:
    void append(TSourceFile &&e);
    // Moves scanFrom_ to the first entry after the last taken that may be untaken.
    void skipTaken();

    TMassSourceData objects_;
    std::mutex mu_;
    std::condition_variable workers_;
    std::mutex supMu_;
    std::condition_variable supervisor_;
    bool supervisorWoken_ = false;
    TScanFilesStore found_;
    qint64 lastGot_ = -1;
    qint64 scanFrom_ = 0;
    qint64 notPassed_ = 0;
    QHash<qint64, int> linksAlong_; // only the entries reached through links
};
