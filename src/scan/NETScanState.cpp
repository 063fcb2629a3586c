/*
 * Keeps the entries a remote scan has found and deals them out to its workers. One mutex guards
 * the array, the read position and the count of unfinished entries: append raises the count,
 * GetObject_forScan hands an entry out, MarkPassed lowers the count, and zero means the scan is
 * complete. The supervisor sleeps on a mutex and condition of its own, so waking it does not
 * contend with the workers.
 */
#include "scan/NETScanState.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/PathChain.h"
#include "foundation/stored/DestPaths.h"

#include <chrono>

// Entries refer to their object by position (ix_link_SD), so the new list must keep the order of
// the old one.
void TNetScanState::SetObjects(const TMassSourceData &objects)
{
    std::lock_guard lock(mu_);
    objects_ = objects;
}

void TNetScanState::append(TSourceFile &&e)
{
    // Read before the move below, after which e may no longer be used.
    const bool waiting = !e.IsGot;
    if (!e.IsPassed)
        ++notPassed_;
    try {
        found_.push_back(std::move(e));
    } catch (const std::bad_alloc &error) {
        TraceLog(QStringLiteral("<<< SetLength(AddObject_FoundFilesCS): length=") + QString::number(found_.size())
                 + QStringLiteral(", ") + QString::fromUtf8(error.what()) + QStringLiteral(". ") + GetMemoryUsed_st(4));
        throw;
    }
    // Files and skipped folders arrive with IsGot set and give a worker nothing to read, so they
    // wake nobody.
    if (waiting)
        workers_.notify_one();
}

void TNetScanState::AddObject_FoundFilesCS(TSourceFile &&e, int linksAlong)
{
    std::lock_guard lock(mu_);
    // The current size is the index the entry is about to get; this holds because append runs
    // under the same lock.
    if (linksAlong > 0)
        linksAlong_.insert(qint64(found_.size()), linksAlong);
    append(std::move(e));
}

int TNetScanState::LinksAlong(qint64 ix)
{
    std::lock_guard lock(mu_);
    return linksAlong_.value(ix, 0);
}

void TNetScanState::skipTaken()
{
    // With lastGot_ 4 and scanFrom_ 2 the search starts at 5; if 5 and 6 are files already marked
    // as got, it stops at 7. The position does not go back, so entries passed over are not looked
    // at again. The caller holds mu_.
    scanFrom_ = std::max(scanFrom_, lastGot_ + 1);
    while (scanFrom_ < qint64(found_.size()) && found_[size_t(scanFrom_)].IsGot)
        ++scanFrom_;
}

bool TNetScanState::GetObject_forScan(TSourceFile *&pObjScan, qint64 &IX, bool &IsPassedAll, TSourceData &SD,
                                      QString &FullPath, const std::atomic<bool> &needFinish, int idleMs)
{
    pObjScan = nullptr;
    IX = -1;
    IsPassedAll = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(idleMs);
    std::unique_lock lock(mu_);
    for (;;) {
        if (needFinish)
            return false;
        try {
            skipTaken();
            if (scanFrom_ < qint64(found_.size())) {
                TSourceFile &e = found_[size_t(scanFrom_)];
                e.IsGot = true;
                e.IsPassed = false;
                lastGot_ = scanFrom_;
                IX = scanFrom_;
                GetPathByChain(found_, IX, 1, FullPath, QStringLiteral("/"));
                pObjScan = &e;
                SD = objects_.value(e.ix_link_SD);
                return true;
            }
        } catch (const std::exception &error) {
            TraceLog(QStringLiteral("<<< GetObject_forScan: TotalCountElem=") + QString::number(found_.size())
                     + QStringLiteral(", LastGot_ix=") + QString::number(lastGot_) + QStringLiteral(", ")
                     + QString::fromUtf8(error.what()));
            return false;
        }
        // Nothing to take right now, but an entry still being read may add folders. Only a count
        // of zero proves that no more can come.
        IsPassedAll = notPassed_ == 0;
        if (IsPassedAll || std::chrono::steady_clock::now() >= deadline)
            return false;
        // Short waits: a request to finish is seen without a notification too.
        workers_.wait_for(lock, std::chrono::milliseconds(50));
    }
}

bool TNetScanState::IsObjectExists_forScan()
{
    std::lock_guard lock(mu_);
    skipTaken();
    return scanFrom_ < qint64(found_.size());
}

void TNetScanState::MarkPassed(TSourceFile *e)
{
    std::lock_guard lock(mu_);
    if (!e->IsPassed) {
        e->IsPassed = true;
        // The last finished entry wakes every idle worker, so they end at once instead of waiting
        // out their time. A second call for the same entry changes nothing.
        if (--notPassed_ == 0)
            workers_.notify_all();
    }
}

bool TNetScanState::Empty()
{
    std::lock_guard lock(mu_);
    return found_.empty();
}

qint64 TNetScanState::TotalCountElem()
{
    std::lock_guard lock(mu_);
    return qint64(found_.size());
}

qint64 TNetScanState::LastGot_ix()
{
    std::lock_guard lock(mu_);
    return lastGot_;
}

PMassSourceFiles TNetScanState::TakeRoots()
{
    std::lock_guard lock(mu_);
    PMassSourceFiles roots;
    found_.MoveInto(roots);
    notPassed_ = 0;
    scanFrom_ = 0;
    lastGot_ = -1;
    return roots;
}

void TNetScanState::PutRoots(PMassSourceFiles &&roots)
{
    std::lock_guard lock(mu_);
    // Going through append rebuilds the count of unfinished entries that TakeRoots set to zero.
    for (TSourceFile &e : roots)
        append(std::move(e));
    roots.clear();
}

void TNetScanState::SetDestPaths()
{
    std::lock_guard lock(mu_);
    for (size_t i = 0; i < found_.size(); ++i) {
        TSourceFile &e = found_[i];
        e.DestPath = Calc_DestPath(true, e.SourcePath, e.IsFile, objects_.value(e.ix_link_SD).DestPathLevel);
    }
}

QString TNetScanState::DestinationRoot() const
{
    const QString root = objects_.isEmpty() ? QString() : objects_.first().FullPath;
    return root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
}

void TNetScanState::WaitSupervisor(int ms)
{
    std::unique_lock lock(supMu_);
    // The flag keeps a wake that came before the wait began, which a bare condition would lose.
    // Several wakes before one wait count as one.
    supervisor_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return supervisorWoken_; });
    supervisorWoken_ = false;
}

void TNetScanState::WakeSupervisor()
{
    {
        std::lock_guard lock(supMu_);
        supervisorWoken_ = true;
    }
    supervisor_.notify_all();
}

void TNetScanState::WakeWorkers()
{
    // With the lock held, the notification cannot fall between a worker's look at its finish flag
    // and the start of its wait.
    std::lock_guard lock(mu_);
    workers_.notify_all();
}

void TNetScanState::MoveInto(PMassSourceFiles &files)
{
    std::lock_guard lock(mu_);
    found_.MoveInto(files);
    notPassed_ = 0;
    scanFrom_ = 0;
    lastGot_ = -1;
}
