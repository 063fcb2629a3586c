/*
 * Checks whether the copies of a task's backups are still present on local disks, shares and
 * remote storage. CheckTaskBackupPlaces reads the task's rows by creation date and asks the
 * checker about each storage place, which comes back present, missing or untested. A failed
 * connection gives untested, so that an unreachable server is not reported as a lost backup. The
 * checker remembers its last FTP, SFTP and share access, so neighbouring places with the same
 * access reuse it. One process-wide flag stops the run between places and during the wait for a
 * share.
 */
#include "restore/StoragePlaceCheck.h"

#include "catalogue/engine/BlobText.h"
#include "catalogue/stores/ColumnLists.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/diagnostics/InputBlockingWait.h"
#include "foundation/files/ArchiveVolumes.h"
#include "foundation/files/DiskAccess.h"
#include "foundation/files/VolumePaths.h"
#include "foundation/shares/NetworkConnect.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"
#include "remote/RemoteClient.h"
#include "restore/DeletionTexts.h"
#include "restore/RemoteStorage.h"

#include <QFileInfo>

std::atomic<bool> &BackupCheckStopFlag()
{
    // The checks below read the flag but do not clear it: if it is still true when a run starts,
    // that run ends as stopped without testing a place.
    static std::atomic<bool> flag{false};
    return flag;
}

TStoragePlaceChecker::TStoragePlaceChecker() = default;
TStoragePlaceChecker::~TStoragePlaceChecker() { Close(); }

void TStoragePlaceChecker::Close()
{
    // The access texts go together with the clients. A lastShare_ left behind would make the next
    // check of that share skip its connection.
    ftp_.reset();
    sftp_.reset();
    service_.reset();
    lastFtp_.clear();
    lastSftp_.clear();
    lastShare_.clear();
}

namespace {

// Connects a share in its own thread, waiting with the windows painted.
// A connection that outlives the time-out or a stop is left to finish on
// its own and deletes itself.
QString connectShareBounded(const QString &path, const QString &access)
{
    auto *thread = new TNetworkConnectThread(true, path, access, true, false);
    // Connected before the thread starts, so that a quick finish cannot be missed.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->Resume();
    const bool finished = WaitBlockingInput(
        [thread] { return thread->IsFinishedThread.load() || BackupCheckStopFlag().load(); },
        TStoragePlaceChecker::ShareConnectTimeoutMs);
    // The wait also succeeds on a stop, so the thread's own flag is asked again before its
    // ErrorText is read. A stop returns empty text, as a good connection does; the caller must
    // look at the stop flag to tell them apart.
    if (!finished || !thread->IsFinishedThread.load())
        return BackupCheckStopFlag().load() ? QString() : Tr(QStringLiteral("[9790]Сетевой ресурс не ответил вовремя: ")) + path;
    const QString error = thread->ErrorText;
    return error.isEmpty() ? QString() : error;
}

} // namespace

int TStoragePlaceChecker::checkLocal(const TStoragePath &place, int isArchive, int volumeCount, QString &error)
{
    // Only a network path with access data needs a connection, and only when the data differ from
    // the last that worked. Places with access A, A, B, A make three connections: the second is
    // skipped, the fourth is not.
    if (place.FullPath.startsWith(QLatin1String("\\\\")) && !place.AccessParam.isEmpty()
        && place.AccessParam != lastShare_) {
        // Attempts are counted, whether or not they succeed.
        ++connections_;
        error = connectShareBounded(place.FullPath, place.AccessParam);
        // Without the flag test, a stopped connection would pass as made and its copy could be
        // reported missing.
        if (!error.isEmpty() || BackupCheckStopFlag())
            return prUntested;
        lastShare_ = place.AccessParam;
    }
    const QString path = VolumeToNormal(place.FullPath);
    // With isArchive 0 the copy is a folder. Otherwise it is a set of volume files, and a single
    // absent one makes the whole copy missing.
    if (isArchive == 0)
        return MyDirectoryExists(path) ? prPresent : prMissing;
    for (const QString &volume : ArchiveVolumeNames(path, isArchive, volumeCount)) {
        const QString host = platform::ToHostPath(volume);
        if (host.isEmpty() || !QFileInfo(host).isFile()) // follows links
            return prMissing;
    }
    return prPresent;
}

int TStoragePlaceChecker::checkRemote(TRemoteStorage &storage, const QString &path, int isArchive, int volumeCount,
                                      QString &error)
{
    const QStringList names = isArchive ? ArchiveVolumeNames(path, isArchive, volumeCount) : QStringList{path};
    for (const QString &name : names) {
        QString existsError;
        // A false answer has two meanings: with no error text the storage said the name is not
        // there; with a text the question itself failed and nothing is known about the copy.
        if (!storage.Present(name, existsError)) {
            if (existsError.isEmpty())
                return prMissing;
            error = existsError;
            return prUntested;
        }
    }
    return prPresent;
}

// The connected client of a remote place, null (error set) when the
// connection failed.
TRemoteStorage *TStoragePlaceChecker::connected(const TStoragePath &place, QString &error)
{
    // FTP and SFTP each have a client slot and a remembered access text. The other services share
    // one slot without such a text, so they connect anew for each place and are not counted in
    // connections_.
    std::unique_ptr<TRemoteStorage> *slot = nullptr;
    QString *last = nullptr;
    if (place.TypePath == ckFTP) {
        slot = &ftp_;
        last = &lastFtp_;
    } else if (place.TypePath == ckSFTP) {
        slot = &sftp_;
        last = &lastSftp_;
    } else {
        slot = &service_;
    }
    if (last && *slot && *last == place.AccessParam)
        return slot->get();
    // The old client goes before the new one is made, and its access text with it, so a failure
    // below leaves nothing that a later place could match.
    slot->reset();
    if (last)
        last->clear();
    try {
        *slot = std::make_unique<TRemoteStorage>(place.TypePath, place.AccessParam);
    } catch (const std::exception &e) {
        error = ExceptionText(e);
        return nullptr;
    }
    if (last)
        ++connections_;
    if (!(*slot)->Connect(error)) {
        error = OneLineError(error, QStringLiteral(" "));
        // An empty slot makes the next place with the same access try again.
        slot->reset();
        return nullptr;
    }
    if (last)
        *last = place.AccessParam;
    return slot->get();
}

int TStoragePlaceChecker::CheckStoragePlace(const TStoragePath &place, int isArchive, int volumeCount,
                                            QString &errorText)
{
    QString error;
    // This stays the answer when the connection fails or the type fits neither branch. The second
    // branch is a range test, so it depends on the remote types being numbered from ckFTP to
    // ckCloudMail.
    int result = prUntested;
    if (place.TypePath == ckLocal) {
        result = checkLocal(place, isArchive, volumeCount, error);
    } else if (place.TypePath >= ckFTP && place.TypePath <= ckCloudMail) {
        if (TRemoteStorage *storage = connected(place, error))
            result = checkRemote(*storage, place.FullPath, isArchive, volumeCount, error);
    }
    // Written only on an error: a caller that passes the same string for many places keeps the
    // latest error, and a later success does not erase it.
    if (!error.isEmpty())
        errorText = error;
    return result;
}

TBackupCheckOutcome CheckTaskBackupPlaces(TSQLiteConnection *cn, int taskId, TStoragePlaceChecker &checker,
                                          const std::function<void()> &afterPlace)
{
    TBackupCheckOutcome out;
    std::atomic<bool> &stop = BackupCheckStopFlag();
    // An empty column list would make the statement invalid, so all columns are read instead.
    const QString columns = FieldListWithoutBLOB_Backups.isEmpty() ? QStringLiteral("*") : FieldListWithoutBLOB_Backups;
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn, QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM Backups WHERE task_id=") + QString::number(taskId)
                      + QStringLiteral(" ORDER BY dtCreate"),
              true, qr, true, false);
    for (; qr && !qr->Eof(); qr->Next()) {
        if (stop) {
            out.stopped = true;
            return out;
        }
        const int id = qr->FieldByName(QStringLiteral("id")).AsInteger();
        const int isArchive = qr->FieldByName(QStringLiteral("IsArchive")).AsInteger();
        const int volumes = qr->FieldByName(QStringLiteral("VolumeCount")).AsInteger();
        TMassStoragePath places;
        ParseStoragePaths(BLOB_to_TEXT(*qr, QStringLiteral("StoragePaths")), places);
        for (const TStoragePath &place : places) {
            if (stop) {
                out.stopped = true;
                return out;
            }
            const int result = checker.CheckStoragePlace(place, isArchive, volumes, out.errorText);
            if (afterPlace)
                afterPlace();
            // An untested place is left out of the counts and results, although afterPlace has
            // been called for it. Of five places with one untested and one missing, tested is 4
            // and inaccessible is 1.
            if (result == prUntested)
                continue;
            ++out.tested;
            out.results.append({id, place.Sort, result == prPresent});
            if (result != prPresent)
                ++out.inaccessible;
        }
    }
    // Catches a stop that came during the last place, after which the loops do not test the flag
    // again.
    out.stopped = stop;
    return out;
}

QString BackupCheckClosingText(const TBackupCheckOutcome &outcome, const QString &taskName, bool &warning)
{
    warning = false;
    // A stopped run, or one that could test nothing, has no conclusion to show.
    if (outcome.stopped || outcome.tested == 0)
        return QString();
    QString text = Format(Tr(QStringLiteral("[753]Проверка резервных копий для задания \"%s\" завершена.")), taskName);
    // After any error some places may be untested, so the text says only that the check has ended:
    // it neither claims that all copies are available nor advises deletion, and warning stays
    // false.
    if (outcome.errorText.isEmpty()) {
        warning = outcome.inaccessible > 0;
        text += QStringLiteral("\r\n\r\n")
                + (warning ? Tr(QStringLiteral("[754]Есть недоступные резервные копии. Если на диске их действительно нет, "
                                               "рекомендуется удалить их также из списка."))
                           : Tr(QStringLiteral("[933]Все резервные копии на диске доступны.")));
    }
    return text;
}
