/*
 * Scans a set of remote folders and files with several workers, and checks whether a single local
 * or remote object exists. NETScanSourceData puts the roots into a shared TNetScanState, starts
 * worker 0 and, once that one is connected and has expanded the path patterns, adds workers while
 * untaken folders wait. Each worker takes a folder, lists it with its own client and either
 * appends what passes the filters (source mode) or matches it against the source list (destination
 * mode). When all have ended, the supervisor orders, prunes, totals and hashes the entries.
 * TObjectExistsCheck uses the same clients without any workers.
 */
#include "scan/NETUtils.h"

#include "catalogue/stores/SavedConnections.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/PathChain.h"
#include "foundation/files/DiskAccess.h"
#include "foundation/files/FolderOps.h"
#include "foundation/files/PathText.h"
#include "foundation/files/VolumePaths.h"
#include "foundation/shares/NetworkConnect.h"
#include "foundation/stored/ExcludedObjects.h"
#include "platform/DriveTable.h"
#include "foundation/service/ServiceLink.h"
#include "foundation/service/ServiceProtocol.h"
#include "foundation/stored/DestPaths.h"
#include "foundation/stored/FilterDisplay.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/DateUtils.h"
#include "foundation/text/FormatFloat.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Scramble.h"
#include "foundation/text/SizeText.h"
#include "foundation/text/Translate.h"
#include "foundation/text/Validity.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/NumberUtils.h"
#include "remote/RemoteClient.h"
#include "scan/DestinationMatch.h"
#include "scan/NETScanClient.h"
#include "scan/NETScanSteps.h"
#include "scan/NETScanState.h"
#include "scan/ScanHash.h"
#include "scan/ScanReport.h"
#include "scan/SourceFilters.h"

#include <QFileInfo>
#include <QElapsedTimer>
#include <QThread>
#include <cmath>
#include <thread>

TNetScanTimings &NetScanTimings()
{
    // One object for the whole process, returned by reference, so a value changed through it
    // applies to every scan and check from then on.
    static TNetScanTimings timings;
    return timings;
}

namespace {

// Rounds to the nearest second: 1499 ms gives 1 and 1500 ms gives 2. A loop that runs while this
// is below 30 therefore stops at 29.5 seconds.
qint64 roundedSeconds(const QElapsedTimer &t) { return std::llround(t.elapsed() / 1000.0); }

// The [312] kind word: as NetKindWord but "SFTP" and the Yandex Disk name in one word.
QString connectKindWord(int kind)
{
    if (kind == ckSFTP)
        return QStringLiteral("SFTP");
    if (kind == ckYandex)
        return Tr(QStringLiteral("[642]ЯндексДиск"));
    return NetKindWord(kind);
}

QString lostLinkText(int kind, const QString &probeError)
{
    QString text = Format(Tr(QStringLiteral("[535]Связь с %s сервером была прервана.")), NetKindWord(kind));
    // The FTP and SFTP probes clear their error text, so there is nothing to add for them.
    if (kind == ckYandex || kind == ckWebDAV || kind == ckCloudMail)
        text += QLatin1Char(' ') + probeError;
    return text;
}

// The listing entry as the scanner reads it.
struct TObjDetails {
    QString Name;
    // The entry type as the server client reports it. SetObjDetails reads 1 as a folder and, for
    // FTP and SFTP, 3 as a link to a folder and 4 as a link that is not a folder.
    quint8 Kind = 0;
    qint64 Size = 0;
    TDateTime Date = 0;
    QString Permissions;
    bool IsFolder = false;
    bool IsLink = false;
};

// Turns one listing record into the form both scan modes read. An exception is logged and the
// fields filled so far are returned, so one bad record does not end the folder.
TObjDetails SetObjDetails(const QList<TNetRec> &files, qsizetype i, int dataType)
{
    TObjDetails d;
    try {
        const TNetRec &r = files.at(i);
        d.Name = r.Objectname;
        d.Kind = r.ObjectType;
        d.Size = r.Size;
        d.Date = r.Modified_date;
        const bool ftpLike = dataType == ckFTP || dataType == ckSFTP;
        if (ftpLike)
            d.Permissions = r.Permission;
        // The link types count for FTP and SFTP alone. Type 3 there gives a folder that is also a
        // link, while the same number from an HTTP kind gives neither and the entry is handled as
        // a file.
        d.IsFolder = ftpLike ? (d.Kind == 1 || d.Kind == 3) : d.Kind == 1;
        d.IsLink = ftpLike && (d.Kind == 3 || d.Kind == 4);
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("NETUtils.SetObjDetails exception, E.Message=") + QString::fromUtf8(e.what()));
        TraceLog(QStringLiteral("DataType=") + QString::number(dataType) + QStringLiteral(", ObjectName=") + d.Name);
    }
    return d;
}

// The destination twin's view of the folder being read: its current listing.
class TRemoteDestFolder : public TDestFolderView {
public:
    // Keeps a reference to the listing, not a copy, so the view must not outlive the list.
    // matchEntries makes a new one for each folder.
    explicit TRemoteDestFolder(const QList<TNetRec> &files, int dataType) : files_(files), dataType_(dataType) {}
    bool FileExists(const QString &name) override
    {
        for (qsizetype i = 0; i < files_.size(); ++i) {
            const TObjDetails d = SetObjDetails(files_, i, dataType_);
            // The name is compared exactly, with regard to case, and folders of that name do not
            // count.
            if (!d.IsFolder && d.Name == name)
                return true;
        }
        return false;
    }
    QStringList FileNamesMatching(const QString &pattern) override
    {
        const TFilterItem item = MakeFilterItem(pattern);
        QStringList names;
        for (qsizetype i = 0; i < files_.size(); ++i) {
            const TObjDetails d = SetObjDetails(files_, i, dataType_);
            if (!d.IsFolder && MatchFilterItem(item, d.Name))
                names << d.Name;
        }
        return names;
    }
    // Gives an empty list for any name, because the listing records carry no access list.
    QString AccessList(const QString &) override { return QString(); }

private:
    const QList<TNetRec> &files_;
    int dataType_;
};

} // namespace

// One worker of the remote scan: its own client, reading the folders it
// takes from the shared array until none is left, it is told to finish, or
// the link fails.
class TScanNETthread {
public:
    TScanNETthread(int threadNum, const QString &connectionId, int dataType, bool isDestinationFolder,
                   bool needFollowSymLink, PMassSourceFiles *filesList, const QString &deleteSourceFilesSettings,
                   const QString &algSett, const QString &syncRules, const QStringList *sdVertexInDest,
                   TNetScanState &state)
        : IsDestinationFolder(isDestinationFolder), DeleteSourceFilesSettings(deleteSourceFilesSettings),
          NeedFollowSymLink(needFollowSymLink), FilesList(filesList), AlgSett(algSett), SyncRules(syncRules),
          ThreadNum(threadNum), DataType(quint8(dataType)), SDVertexInDest_th(sdVertexInDest), state_(state)
    {
        QString description;
        // Each worker resolves the access string for itself. When the lookup finds no settings
        // under the id, the id is resolved as an access string or reference instead.
        LookupConnectionSettings(connectionId, QString(), description, NetSettings);
        if (NetSettings.isEmpty())
            NetSettings = ResolveAccessString(connectionId);
    }
    ~TScanNETthread()
    {
        // Waits for the thread, which works on the members of this object; they must not go before
        // it has ended.
        if (thread_.joinable())
            thread_.join();
    }
    TScanNETthread(const TScanNETthread &) = delete;
    TScanNETthread &operator=(const TScanNETthread &) = delete;

    void Start()
    {
        // The thread keeps a pointer to this object, so the object must stay where it is. That is
        // why copying is deleted and the supervisor holds workers through unique_ptr.
        thread_ = std::thread([this] { Execute(); });
    }

    bool IsDestinationFolder;
    QString DeleteSourceFilesSettings;
    bool NeedFollowSymLink;
    PMassSourceFiles *FilesList;
    QString AlgSett;
    QString SyncRules;
    int ThreadNum;
    QString NetSettings;
    // This list and the next have no lock: the worker alone writes them, and the supervisor reads
    // them once ThreadFinished is set.
    QStringList ExtraFiles_th;
    QStringList UnlistedFolders_th;
    int SyncRules_ReplaceKind = -1;
    int SyncRules_Delete = -1;
    quint8 DataType;
    const QStringList *SDVertexInDest_th;
    // The running counts are atomic because the supervisor adds them up for its progress text
    // while the workers are still reading.
    std::atomic<qint64> TotalSize_th{0};
    std::atomic<qint64> nFilesCountOnly_th{0};
    std::atomic<qint64> nDestFilesCountOnly_th{0};
    std::atomic<bool> NeedThreadFinish{false};
    std::atomic<bool> ThreadFinished{false};
    // Set once the worker is connected and the roots are ready, and not cleared afterwards. The
    // supervisor starts no other worker before worker 0 has it.
    std::atomic<bool> IsScanning{false};
    // Zero while nothing is wrong. Any other value makes the supervisor stop all the workers, so
    // it is set when a worker gives up and not while it still tries to reconnect.
    std::atomic<quint8> ReturnCode{0};
    QString FatalErrorText; // read by the supervisor once the worker has finished

private:
    void Execute();
    bool Connect(QElapsedTimer &started, int timeout, QString &lastError);
    void ReadFolder(const QString &ObjScan_FullPath, TSourceFile *pObjScan, qint64 IX, const TSourceData &SD);
    bool ReconnectAfterLostLink();
    void ExpandMassByMask_IfNeeded();
    void readEntries(const QList<TNetRec> &files, const QString &folder, TSourceFile *pObjScan, qint64 IX,
                     const TSourceData &SD, bool isFileRoot, const QString &wantedName);
    void matchEntries(const QList<TNetRec> &files, const QString &folder, qint64 IX);
    // Why a listed folder is not walked: below the deepest level, a
    // followed link past the most links along one path (linksAbove: those on
    // the way to the folder being read), or one that leads to the folder
    // being read or one above it on the walk (that would walk the same
    // folders for ever). Empty: walked.
    QString skippedFolderReason(const QString &folder, const QString &name, bool isLink, int linksAbove,
                                const QString &root);
    bool linkLeadsBack(const QString &folder, const QString &link);

    std::unique_ptr<TNetScanClient> client_;
    TNetScanState &state_;
    TDestMatch dest_;
    // Filters prepared once per source object, under its index (ix_link_SD); destination mode
    // keeps its single filter under -1.
    QHash<int, TPreparedFilter> filters_;
    QHash<QString, QString> canonical_; // walked folder -> where it really is (links resolved)
    std::thread thread_;
};

// Tries until a connection stands, the time is used up or the worker is told to finish. The caller
// tells the last two apart by NeedThreadFinish, and lastError holds the text of the latest try.
// The clock is the caller's and already running, so time spent before the call counts too.
bool TScanNETthread::Connect(QElapsedTimer &started, int timeout, QString &lastError)
{
    while (!NeedThreadFinish && roundedSeconds(started) < timeout) {
        lastError = client_->Connect();
        if (lastError.isEmpty())
            return true;
        // The pause is cut into ten parts so that a request to finish is noticed after one part
        // and not after the whole pause.
        for (int i = 0; i < 10 && !NeedThreadFinish; ++i)
            QThread::msleep(NetScanTimings().ConnectPauseMs);
    }
    return false;
}

// The life of one worker: prepare the destination rules, connect, let worker 0 expand the roots,
// then read folders until none is left. Every way out ends in the same last steps, which close the
// client and set ThreadFinished; without that flag the supervisor would wait for ever.
void TScanNETthread::Execute()
{
    QElapsedTimer started;
    started.start();
    qint64 processed = 0;
    bool isPassedAll = false, got = false;
    try {
        if (IsDestinationFolder) {
            if (SyncRules.isEmpty())
                throw EAssertionFailed(QStringLiteral("NETScanSourceData: SyncRules is empty"));
            const TSyncRuleKinds kinds = ReadSyncRuleKinds(SyncRules);
            SyncRules_ReplaceKind = kinds.ReplaceKind;
            SyncRules_Delete = kinds.Delete;
            dest_.FilesList = FilesList;
            dest_.Rules = kinds;
            dest_.Remote = true;
            dest_.ExtraFiles = &ExtraFiles_th;
            if (SDVertexInDest_th)
                dest_.Tops = *SDVertexInDest_th;
        }
        client_ = TNetScanClient::Make(DataType, NetSettings);
        if (!client_)
            throw QKError(QStringLiteral("Unknown connection kind ") + QString::number(DataType));
        bool ok = false;
        // A missing or unreadable "Timeout" falls back to the default number of seconds.
        int timeout = GetVal(NetSettings, QStringLiteral("Timeout")).toInt(&ok);
        if (!ok)
            timeout = NetScanTimings().DefaultTimeoutSec;
        QString lastError;
        if (!Connect(started, timeout, lastError)) {
            // A worker told to finish while connecting ends without an error text, so a cancelled
            // scan is not reported as a failed connection.
            if (!NeedThreadFinish) {
                FatalErrorText = QStringLiteral("Thread[") + QString::number(ThreadNum) + QStringLiteral("]: ")
                                 + Format(Tr(QStringLiteral("[312]Не удалось установить соединение с %s сервером \"%s\" (в течение %d сек)")),
                                          connectKindWord(DataType), NetServerAddress(DataType, NetSettings), timeout)
                                 + QLatin1Char(' ') + lastError;
                FatalErrorText.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
                ReturnCode = 3;
            }
        } else {
            TraceLog(QStringLiteral("Thread[") + QString::number(ThreadNum) + QStringLiteral("] OK, connected."));
            bool go = true;
            // Only worker 0 may do this, and before it sets IsScanning: the expansion empties the
            // shared array and refills it, so no other worker may be taking entries meanwhile.
            if (ThreadNum == 0 && !IsDestinationFolder) {
                ExpandMassByMask_IfNeeded();
                // The array is empty when no pattern matched any folder; then there is nothing to
                // scan and IsScanning stays false.
                go = FatalErrorText.isEmpty() && !state_.Empty();
                if (go)
                    state_.SetDestPaths();
            }
            if (go) {
                IsScanning = true;
                for (;;) {
                    TSourceFile *pObjScan = nullptr;
                    qint64 IX = -1;
                    TSourceData SD;
                    QString FullPath;
                    got = state_.GetObject_forScan(pObjScan, IX, isPassedAll, SD, FullPath, NeedThreadFinish,
                                                   NetScanTimings().IdleWorkerEndMs);
                    // Without an entry and with all of them passed the scan is complete. Without
                    // an entry but with some still being read, the idle time ran out, which ends
                    // this worker alone; the others go on.
                    if (NeedThreadFinish || (!got && isPassedAll))
                        break;
                    if (!got) {
                        TraceLog(QStringLiteral("Thread[") + QString::number(ThreadNum)
                                 + QStringLiteral("] finishing: timeout., MSec=MSecMax=")
                                 + QString::number(NetScanTimings().IdleWorkerEndMs) + QStringLiteral(" - OK"));
                        break;
                    }
                    ReadFolder(FullPath, pObjScan, IX, SD);
                    // Index 0 is the destination folder itself. If it cannot be listed there is
                    // nothing to compare with, so its reason ends the scan, while a failed folder
                    // below it is just marked.
                    if (IsDestinationFolder && IX == 0 && pObjScan->ResultAction == 2 && !pObjScan->FailedReason.isEmpty())
                        FatalErrorText = pObjScan->FailedReason;
                    // Leaves before MarkPassed, so an entry whose reading was broken off does not
                    // count as read and the scan is not taken for complete.
                    if (!FatalErrorText.isEmpty() || NeedThreadFinish)
                        break;
                    state_.MarkPassed(pObjScan);
                    ++processed;
                }
            }
        }
    } catch (const std::exception &e) {
        // A worker never ends without telling: its error is the scan's fatal text.
        FatalErrorText = QStringLiteral("Thread[") + QString::number(ThreadNum) + QStringLiteral("]: ")
                         + QString::fromUtf8(e.what());
        // A code set before the exception is kept, as it may say more than the general 3.
        if (ReturnCode == 0)
            ReturnCode = 3;
    } catch (...) {
        FatalErrorText = QStringLiteral("Thread[") + QString::number(ThreadNum) + QStringLiteral("]: unknown exception");
        if (ReturnCode == 0)
            ReturnCode = 3;
    }
    try {
        // The connection is closed and freed on the thread that used it, before the worker reports
        // its end. Errors here are dropped because the result is already decided.
        if (client_)
            client_->Close();
        client_.reset();
    } catch (...) {
    }
    TraceLog(QStringLiteral("Thread[") + QString::number(ThreadNum) + QStringLiteral("] finished. Processed objects: ")
             + QString::number(processed) + QStringLiteral(", Duration: ") + SecToString(true, started.elapsed() / 1000)
             + QStringLiteral(", IsPassedAll=") + LBoolToStr(isPassedAll) + QStringLiteral(", GetObject_forScan=")
             + LBoolToStr(got) + QStringLiteral(", NeedThreadFinish=") + LBoolToStr(NeedThreadFinish)
             + QStringLiteral(", FatalErrorText=") + FatalErrorText);
    // Set after every other field is written, since the supervisor reads plain ones such as
    // FatalErrorText as soon as it sees this flag. The wake after it saves the supervisor the rest
    // of its waiting time.
    ThreadFinished = true;
    state_.WakeSupervisor();
}

// Called with FatalErrorText already set to the lost link text. On success the text is cleared, so
// the caller can go on as if nothing happened; otherwise it stays and becomes the scan's error.
bool TScanNETthread::ReconnectAfterLostLink()
{
    bool ok = false;
    int n = ScanParam(QStringLiteral("nWaitSeconds_AppearDisk"), QStringLiteral("30")).toInt(&ok);
    if (!ok)
        n = 30;
    // Workers tend to lose the link together, so one of them writes the message for all.
    if (ThreadNum == 0)
        TraceLog(QStringLiteral("    Scan: ") + QString(FatalErrorText).remove(NetKindWord(DataType) + QLatin1Char(' '))
                 + QStringLiteral(" nWaitSeconds_AppearDisk=") + QString::number(n) + QStringLiteral(" sec."));
    QElapsedTimer waited;
    waited.start();
    // A waiting time of 0 or less skips the loop, and the lost link is then final at once.
    while (n >= 1 && !NeedThreadFinish && roundedSeconds(waited) < n) {
        if (client_->Connect().isEmpty()) {
            FatalErrorText.clear();
            if (ThreadNum == 0)
                TraceLog(QStringLiteral("    Scan: ") + Tr(QStringLiteral("[1179]Соединение восстановлено.")) + QLatin1Char(' ')
                         + Tr(QStringLiteral("[479]Выполнение задания продолжено.")));
            return true;
        }
        QThread::msleep(NetScanTimings().ReconnectPauseMs);
    }
    ReturnCode = 3;
    return false;
}

// Lists one entry's folder and hands the result to the mode's own method. A listing ends in one of
// three ways: it succeeds, it fails for this folder alone and marks the entry, or the link is gone
// and the same folder is read again after a reconnect.
void TScanNETthread::ReadFolder(const QString &ObjScan_FullPath, TSourceFile *pObjScan, qint64 IX, const TSourceData &SD)
{
    const bool isFileRoot = pObjScan->IsFile;
    // A root that is a file cannot be listed itself, so its parent folder is listed and searched
    // for its name. For a root "/a/b.txt" that means listing "/a" and looking for "b.txt".
    const QString folder = RemoteWithoutTrailingSlash(isFileRoot ? ExtractFilePathNET(ObjScan_FullPath) : ObjScan_FullPath);
    const QString wantedName = isFileRoot ? ExtractFileNameNET(ObjScan_FullPath) : QString();
    if (NeedThreadFinish)
        return;
    QList<TNetRec> files;
    for (;;) {
        if (NetScanTimings().BeforeListing)
            NetScanTimings().BeforeListing(folder);
        const QString error = client_->List(folder, files);
        if (error.isEmpty())
            break;
        QString probeError;
        // The link still works, so the failure belongs to this folder. The scan goes on without
        // it, and the reason stays in the entry for the supervisor's messages.
        if (!client_->LinkLost(probeError)) {
            pObjScan->ResultAction = 2;
            pObjScan->FailedReason = error;
            pObjScan->IsEndNode = true;
            // Only real folders are reported as unlisted; for a file root the folder listed is
            // just the parent, which was not asked for.
            if (!isFileRoot)
                UnlistedFolders_th << folder;
            return;
        }
        // Has to be set before the reconnect, which writes it to the log and clears it on success.
        FatalErrorText = lostLinkText(DataType, probeError);
        // A link that came back: the same folder is read again and the scan goes on.
        if (!ReconnectAfterLostLink())
            return;
    }
    if (IsDestinationFolder)
        matchEntries(files, folder, IX);
    else
        readEntries(files, folder, pObjScan, IX, SD, isFileRoot, wantedName);
}

// Source mode: appends the folders and files that pass the filters. For a file root it adds
// nothing and fills in the root entry from the matching record. At the end it decides whether an
// entry that gave nothing stays in the list.
void TScanNETthread::readEntries(const QList<TNetRec> &files, const QString &folder, TSourceFile *pObjScan, qint64 IX,
                                 const TSourceData &SD, bool isFileRoot, const QString &wantedName)
{
    const int sdIndex = pObjScan->ix_link_SD;
    auto filter = filters_.find(sdIndex);
    if (filter == filters_.end()) {
        filter = filters_.insert(sdIndex, TPreparedFilter());
        // A file root keeps the unprepared filter: its record is chosen by exact name and is not
        // filtered.
        if (!isFileRoot)
            PrepareFilter(SD.FF, SD.FullPath, true, GlobalMasks(), *filter);
    }
    const TPreparedFilter &F = *filter;
    // Taken once, so that every file of this folder is compared with the same moment.
    const TDateTime now = NowDT();
    bool yielded = false, foundRoot = false;
    const int linksAbove = state_.LinksAlong(IX);
    for (qsizetype i = 0; i < files.size() && !NeedThreadFinish; ++i) {
        const TObjDetails d = SetObjDetails(files, i, DataType);
        if (isFileRoot) {
            if (d.Name != wantedName)
                continue;
        } else if (!CheckExcludedObjects(F, QString(folder + QLatin1Char('/') + d.Name))) {
            continue;
        }
        if (d.IsFolder) {
            // A folder that bears the wanted name of a file root does not count as that file.
            // Links are left out unless they are to be followed, and folders altogether when the
            // filter allows no subfolders.
            if (isFileRoot || (d.IsLink && !NeedFollowSymLink) || !F.SubfoldersAllowed)
                continue;
            TSourceFile e;
            e.Parent_ix = IX;
            e.SourcePath = d.Name;
            e.ix_link_SD = sdIndex;
            e.FailedReason = skippedFolderReason(folder, d.Name, d.IsLink, linksAbove, SD.FullPath);
            if (!e.FailedReason.isEmpty()) {
                // Passed over with its warning, as a folder the scan could not read.
                e.ResultAction = 2;
                // With both flags set the entry stands in the list for its warning but is not
                // queued, and it does not hold up the end of the scan. Note that yielded stays
                // false for it.
                e.IsEndNode = e.IsGot = e.IsPassed = true;
            } else {
                e.ModifDate = e.CreationDate = d.Date;
                e.Permissions = d.Permissions;
                yielded = true;
            }
            // A folder inherits the number of links above it and adds one if it is a link itself:
            // below two links, a plain folder gets 2 and a linked one 3.
            state_.AddObject_FoundFilesCS(std::move(e), linksAbove + (d.IsLink ? 1 : 0));
            continue;
        }
        if (d.IsLink && !NeedFollowSymLink)
            continue;
        if (isFileRoot) {
            // The root entry is already in the list and this worker has taken it, so it is filled
            // in place without the lock.
            pObjScan->Size = d.Size;
            pObjScan->ModifDate = d.Date;
            pObjScan->CreationDate = d.Date;
            pObjScan->Permissions = d.Permissions;
            TotalSize_th += d.Size;
            ++nFilesCountOnly_th;
            foundRoot = true;
            // One record can match, so the rest of the listing is not read.
            break;
        }
        try {
            if (!RemoteFileAccepted(F, d.Name, d.Size, d.Date, d.Permissions, now))
                continue;
            TSourceFile e = MakeRemoteSourceFile(d.Name, d.Size, d.Date, d.Permissions, IX, sdIndex);
            // A file needs no reading of its own, so it arrives as taken and passed and is not
            // handed to a worker.
            e.IsGot = true;
            e.IsPassed = true;
            state_.AddObject_FoundFilesCS(std::move(e));
            TotalSize_th += d.Size;
            ++nFilesCountOnly_th;
            yielded = true;
        } catch (const std::exception &ex) {
            TraceLog(QStringLiteral("<<< AddIfNeeded exception(3): E.Message=") + QString::fromUtf8(ex.what())
                     + QStringLiteral(", dir=") + folder + QStringLiteral(", _ObjectName=") + d.Name
                     + QStringLiteral(", IsDestinationFolder=0"));
        }
    }
    if (isFileRoot) {
        if (!foundRoot && !NeedThreadFinish) {
            pObjScan->ResultAction = 2;
            pObjScan->FailedReason = Format(Tr(QStringLiteral("[154]Файл \"%s\" не найден.")), folder + QLatin1Char('/') + wantedName);
        }
        return;
    }
    // A loop that was cut short says nothing about whether the folder is empty, so no decision is
    // made from it.
    if (NeedThreadFinish)
        return;
    // Two cases are kept apart here. Entries were listed but none was kept: the folder is marked 2
    // and later dropped, with no reason text and so no warning. Nothing was listed at all: the
    // folder is really empty and stays if the filter allows empty folders, except for a root when
    // DeleteSourceFilesSettings is given.
    if (!files.isEmpty() && !yielded) {
        pObjScan->IsEndNode = true;
        pObjScan->ResultAction = 2;
    } else if (files.isEmpty()) {
        pObjScan->IsEndNode = true;
        if ((pObjScan->Parent_ix == -1 && !DeleteSourceFilesSettings.isEmpty()) || !F.EmptyFoldersAllowed)
            pObjScan->ResultAction = 2;
    }
}

QString TScanNETthread::skippedFolderReason(const QString &folder, const QString &name, bool isLink, int linksAbove,
                                            const QString &root)
{
    const QString path = folder + QLatin1Char('/') + name;
    // Depth is counted from the scanned root, not from the top of the server: with a root at depth
    // 2, a folder at depth 5 counts as 3. This test holds for plain folders as well as links.
    if (RemotePathDepth(path) - RemotePathDepth(root) > kRemoteWalkMaxDepth)
        return RemoteTooDeepText(path);
    // The server's own answer of where a link leads may lie (a path echoed
    // unresolved): the count of links bounds the walk whatever it says.
    if (isLink && (linksAbove >= kRemoteMaxLinksAlongPath || linkLeadsBack(folder, path)))
        return Format(Tr(QStringLiteral("[553]Символическая ссылка \"%s\" пропущена.")), path);
    return QString();
}

// Compares where the link leads with the real place of each folder from this one up to "/". For a
// link "/a/b/up" that leads to "/a", the climb checks "/a/b", then "/a", finds it equal and
// returns true, because following the link would reach "/a/b/up" once more.
bool TScanNETthread::linkLeadsBack(const QString &folder, const QString &link)
{
    const QString target = client_->CanonicalPath(link);
    // The target is unknown, which is the usual answer for kinds that cannot resolve links. The
    // link is then not held back here, and the limit on links along one path takes over.
    if (target.isEmpty())
        return false;
    // The folders of the walk down to this one, each where it really is.
    for (QString walked = folder;; walked = RemoteParentFolder(walked)) {
        auto known = canonical_.find(walked);
        // Empty answers are stored too, so this worker asks the server once for each walked
        // folder. An empty answer cannot equal the target, which is known not to be empty here.
        if (known == canonical_.end())
            known = canonical_.insert(walked, client_->CanonicalPath(walked));
        if (*known == target)
            return true;
        if (walked == QLatin1String("/"))
            return false;
    }
}

// Destination mode: files are matched against the source list on the spot and are not stored,
// while subfolders go to the shared array so that some worker reads them. The result gathers in
// dest_, which lives as long as the worker.
void TScanNETthread::matchEntries(const QList<TNetRec> &files, const QString &folder, qint64 IX)
{
    if (dest_.DestRoot.isEmpty())
        dest_.DestRoot = state_.DestinationRoot();
    // Has to be asked before the next line, because operator[] inserts an empty filter when the
    // key is missing.
    const bool prepared = filters_.contains(-1);
    TPreparedFilter &F = filters_[-1];
    if (!prepared)
        PrepareFilter(state_.DestinationObject().FF, state_.DestinationObject().FullPath, true, QString(), F);
    dest_.SearchStart = -1;
    TRemoteDestFolder view(files, DataType);
    const int linksAbove = state_.LinksAlong(IX);
    for (qsizetype i = 0; i < files.size() && !NeedThreadFinish; ++i) {
        const TObjDetails d = SetObjDetails(files, i, DataType);
        const QString path = folder + QLatin1Char('/') + d.Name;
        if (!CheckExcludedObjects(F, path))
            continue;
        if (d.IsFolder) {
            if (!F.SubfoldersAllowed)
                continue;
            if (const QString skipped =
                    skippedFolderReason(folder, d.Name, d.IsLink, linksAbove, state_.DestinationObject().FullPath);
                !skipped.isEmpty()) {
                // In this mode a skipped folder leaves just a line in the log. It gets no entry,
                // so it does not appear among the warnings the supervisor sends.
                TraceLog(QStringLiteral("Warning: ") + skipped);
                continue;
            }
            TSourceFile e;
            e.Parent_ix = IX;
            e.SourcePath = d.Name;
            e.ModifDate = d.Date;
            e.ix_link_SD = 0;
            state_.AddObject_FoundFilesCS(std::move(e), linksAbove + (d.IsLink ? 1 : 0));
            continue;
        }
        try {
            TDestEntry entry;
            entry.FullPath = path;
            entry.Name = d.Name;
            entry.IsFile = true;
            entry.Size = d.Size;
            entry.ModifDate = d.Date;
            // Assigned and not added, because dest_ is kept from folder to folder and its count
            // already covers the earlier ones.
            if (MatchDestinationEntry(dest_, entry, view))
                nDestFilesCountOnly_th = dest_.DestFilesCount;
        } catch (const std::exception &ex) {
            TraceLog(QStringLiteral("<<< AddIfNeeded exception(1): E.Message=") + QString::fromUtf8(ex.what())
                     + QStringLiteral(", dir=") + folder + QStringLiteral(", _ObjectName=") + d.Name
                     + QStringLiteral(", IsDestinationFolder=1"));
        }
    }
    // An empty folder has no entry that would stand for it, so the folder itself is offered for
    // matching. Index 0, the destination folder itself, is left out.
    if (files.isEmpty() && IX != 0) {
        try {
            TDestEntry entry;
            entry.FullPath = folder;
            entry.IsFile = false;
            MatchDestinationEntry(dest_, entry, view);
        } catch (const std::exception &ex) {
            TraceLog(QStringLiteral("<<< AddIfNeeded exception(2): E.Message=") + QString::fromUtf8(ex.what())
                     + QStringLiteral(", dir=") + folder + QStringLiteral(", IsDestinationFolder=1"));
        }
    }
}

void TScanNETthread::ExpandMassByMask_IfNeeded()
{
    for (bool expanded = true; expanded && FatalErrorText.isEmpty();) {
        expanded = false;
        PMassSourceFiles roots = state_.TakeRoots();
        // Stops at the first root that was replaced, since the list has changed under the index;
        // the next round starts from the beginning.
        for (size_t r = 0; r < roots.size() && !expanded; ++r) {
            TSourceFile &root = roots[r];
            // Failed roots are passed over as well. Otherwise a later round would list the same
            // unreadable folder again.
            if (root.IsFile || root.ResultAction == 2)
                continue;
            const QString path = root.SourcePath;
            int openPos = 0, closePos = 0;
            QString before, element, rest;
            bool isRegEx = IsRegExPresent(path, openPos, closePos, true);
            if (isRegEx) {
                SeparatePathWithRegEx(path, before, element, closePos, openPos, rest);
            } else {
                const int maskPos = IsMaskPresent(path);
                if (maskPos == 0)
                    continue;
                SeparatePathWithMask(path, before, element, true, maskPos, rest);
            }
            TraceLog(QStringLiteral("   NetUtils.ExpandMassByMask_IfNeeded: The path \"") + path
                     + (isRegEx ? QStringLiteral("\" contains the regular expression \"") : QStringLiteral("\" contains the mask \""))
                     + element + QLatin1Char('"'));
            const QString listed = RemoteWithoutTrailingSlash(before.isEmpty() ? QStringLiteral("/") : before);
            QList<TNetRec> files;
            const QString error = client_->List(listed, files);
            PMassSourceFiles made;
            if (!error.isEmpty()) {
                TraceLog(QStringLiteral("<<< NetUtils.ExpandMassByMask_IfNeeded: ") + error + QStringLiteral(",path_left=")
                         + before + QStringLiteral(", DataType=") + QString::number(DataType));
                QString probeError;
                if (client_->LinkLost(probeError)) {
                    FatalErrorText = lostLinkText(DataType, probeError);
                    ReturnCode = 3;
                    // The roots go back before leaving, because TakeRoots emptied the shared
                    // array. The lost link is final here; this step does not try to reconnect.
                    state_.PutRoots(std::move(roots));
                    return;
                }
                root.ResultAction = 2;
                root.FailedReason = error + QLatin1Char(' ') + before;
                // The root stays in the list to carry its reason but counts as done, so no worker
                // tries to read a path that still holds a pattern.
                root.IsGot = true;
                root.IsPassed = true;
                continue;
            }
            const TFilterItem item = MakeFilterItem(isRegEx ? element : element);
            // The first and last characters of a regular expression element enclose the expression
            // and are cut off; a mask is used whole.
            const QString pattern = isRegEx ? element.mid(1, element.size() - 2) : element;
            const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
            const QString folderPart = before.endsWith(QLatin1Char('/')) ? before : before + QLatin1Char('/');
            for (qsizetype i = 0; i < files.size(); ++i) {
                const TObjDetails d = SetObjDetails(files, i, DataType);
                if (!d.IsFolder)
                    continue;
                const bool match = isRegEx ? re.match(d.Name).hasMatch() : MatchFilterItem(item, d.Name);
                if (!match)
                    continue;
                const QString candidate = folderPart + d.Name + rest;
                int o2 = 0, c2 = 0;
                // The server is asked only when no pattern is left in the path. "/a1/b*" cannot be
                // looked up yet and is kept for a later round, while "/a1/data" is dropped at once
                // if it does not exist.
                if (!IsRegExPresent(candidate, o2, c2, true) && IsMaskPresent(candidate) == 0
                    && !client_->FolderExists(RemoteWithoutTrailingSlash(candidate)))
                    continue;
                TraceLog(isRegEx ? QStringLiteral("    TRegEx.IsMatch, _FileName=") + d.Name + QStringLiteral(", RegexPattern=") + pattern
                                 : QStringLiteral("    MatchesMask, _FileName=") + d.Name + QStringLiteral(", MaskFolder=") + element);
                // Copying the root keeps its ix_link_SD, so everything found below the new path
                // still belongs to the source object that held the pattern.
                TSourceFile copy = root;
                copy.SourcePath = candidate;
                made.push_back(std::move(copy));
            }
            TraceLog(QStringLiteral("    Deleting path: ") + path);
            // The pattern itself goes even when nothing matched, so a pattern without matches
            // leaves no root behind.
            roots.erase(roots.begin() + qsizetype(r));
            for (TSourceFile &m : made)
                roots.push_back(std::move(m));
            expanded = true;
        }
        state_.PutRoots(std::move(roots));
    }
}

namespace {

} // namespace

// Runs a whole remote scan and returns 1 when it ended without a fatal error, 2 when none of the
// roots could be read, and otherwise the failed worker's code, 3 by default. TotalSize and
// FilesCount must not be null, nor DestFilesCount in destination mode; Wnd, Cancel, ExtraFiles and
// UnlistedFolders may be. With Wnd the messages go to the window, without it to the progress line
// and the progress callback.
quint8 NETScanSourceData(TSQLiteConnection *Connection, const QString &SourceData, bool IsDestinationFolder,
                         PMassSourceFiles *FilesList, const QString &DeleteSourceFilesSettings, const QString &AlgSett,
                         const QString &SyncRules, const TScanWindow *Wnd, PMassSourceFiles &Files,
                         qint64 *FilesCount, qint64 *DestFilesCount, std::atomic<bool> *Cancel, QString &StatusText,
                         qint64 *TotalSize, const TScanProgress &Progress, bool NeedFollowSymLink, int nMaxNetThreads,
                         QString &HashScan, QStringList *ExtraFiles, QStringList *UnlistedFolders)
{
    Q_UNUSED(Connection);
    TScanReporter s{Wnd, &StatusText, &Progress};
    auto cancelled = [&] { return Cancel && Cancel->load(); };
    HashScan.clear();
    QElapsedTimer started;
    started.start();
    FinalizeFilesList(Files);
    StatusText.clear();
    if (nMaxNetThreads < 1)
        nMaxNetThreads = 1;

    QString connectionId;
    TMassSourceData objects;
    int kind = 0;
    ParseSourceData(SourceData, connectionId, objects, kind);
    // One range test covers all remote kinds, so it relies on their numbers lying together from
    // ckFTP to ckCloudMail.
    if (kind < ckFTP || kind > ckCloudMail)
        throw EAssertionFailed(QStringLiteral("NETScanSourceData: DataType=") + QString::number(kind));
    const QString kindName = kind == ckSFTP ? QStringLiteral("SFTP (SSH)") : NetKindWord(kind);
    TraceLog(QStringLiteral("NETScanSourceData - (begin), DataType=") + QString::number(kind) + QStringLiteral(" (") + kindName
             + QStringLiteral("), ") + GetMemoryUsed_st(4));

    TNetScanState state(objects);
    // Workers get a pointer to this list and copy it on their own threads, so it has to be
    // complete before the first one starts and must outlive them.
    QStringList tops;
    if (IsDestinationFolder && FilesList && !objects.isEmpty())
        tops = DestinationTops(*FilesList, objects.first().FullPath, QStringLiteral("/"));
    for (qsizetype i = 0; i < objects.size(); ++i) {
        TSourceData &o = objects[i];
        o.FF.Masks.replace(QLatin1Char('@'), GlobalMasks());
        TSourceFile root;
        root.Parent_ix = -1;
        root.IsFile = o.ObjectType == otFile || o.ObjectType == otFileLink;
        root.IsEndNode = root.IsFile;
        root.SourcePath = RemoteWithoutTrailingSlash(o.FullPath);
        root.ix_link_SD = int(i);
        state.AddObject_FoundFilesCS(std::move(root));
    }
    // The state was built from a copy taken before the "@" in the masks was replaced. It needs the
    // finished objects before any worker reads a filter from them.
    state.SetObjects(objects);

    QString access, description;
    LookupConnectionSettings(connectionId, QString(), description, access);
    if (access.isEmpty())
        access = ResolveAccessString(connectionId);
    StatusText = Format(Tr(QStringLiteral("[309]Соединение с сервером %s")), NetServerAddress(kind, access));
    if (Wnd) {
        s.send(0, 0, StatusText);
        s.send(0, 0, Tr(QStringLiteral("[779]Число потоков (threads)")) + QStringLiteral(": ") + QString::number(nMaxNetThreads));
    } else {
        SetBSThreadLine(BSLine::ProgressText, StatusText);
    }

    std::vector<std::unique_ptr<TScanNETthread>> workers;
    auto startWorker = [&] {
        // The number is the worker's place in the vector, so the first one is worker 0 with its
        // special duties.
        const int n = int(workers.size());
        workers.push_back(std::make_unique<TScanNETthread>(n, connectionId, kind, IsDestinationFolder, NeedFollowSymLink,
                                                           FilesList, DeleteSourceFilesSettings, AlgSett, SyncRules, &tops,
                                                           state));
        workers.back()->Start();
        TraceLog(QStringLiteral("Thread[") + QString::number(n) + QStringLiteral("] started."));
    };
    if (!cancelled()) {
        startWorker();
        // Waits until worker 0 either scans or has ended. A failed connection or an empty set of
        // roots ends it without scanning, and the main loop below is then skipped.
        while (!workers[0]->ThreadFinished && !workers[0]->IsScanning) {
            if (cancelled())
                workers[0]->NeedThreadFinish = true;
            state.WaitSupervisor(NetScanTimings().SupervisorPollMs);
        }
    }
    if (!cancelled() && !workers.empty() && workers[0]->IsScanning) {
        StatusText = Format(Tr(QStringLiteral("[485]Соединение с %s сервером успешно установлено.")), NetKindWord(kind));
        if (Wnd) {
            s.send(0, 0, StatusText);
            s.send(0, 0, QString());
        } else {
            SetBSThreadLine(BSLine::ProgressText, StatusText);
        }
    }
    if (!workers.empty() && workers[0]->IsScanning) {
        // Starts at -1 so that the first pass reports its figure even if that is 0; later passes
        // report changes alone.
        qint64 lastReported = -1;
        bool stopSent = false;
        for (;;) {
            size_t finished = 0;
            bool failed = false;
            for (const auto &w : workers) {
                finished += w->ThreadFinished ? 1 : 0;
                failed = failed || w->ReturnCode != 0;
            }
            // One failed worker stops all, as a cancel does. The flags are set before WakeWorkers,
            // so an idle worker that wakes sees its flag and leaves.
            if ((cancelled() || failed) && !stopSent) {
                for (const auto &w : workers)
                    w->NeedThreadFinish = true;
                stopSent = true;
                state.WakeWorkers();
            }
            if (!IsDestinationFolder) {
                qint64 size = 0, count = 0;
                for (const auto &w : workers) {
                    size += w->TotalSize_th;
                    count += w->nFilesCountOnly_th;
                }
                *TotalSize = size;
                *FilesCount = count;
                if (size != lastReported) {
                    lastReported = size;
                    if (Wnd)
                        ShowScanProcess(Wnd, 1);
                    else
                        SetBSThreadLine(BSLine::ProgressText, Tr(QStringLiteral("[95]Объем данных")) + QStringLiteral(": ")
                                                                  + FormatSize(0, 2, true, size) + QStringLiteral(", ")
                                                                  + Tr(QStringLiteral("[226]файлов")) + QStringLiteral(": ")
                                                                  + ScanCountText(count));
                }
            } else {
                qint64 count = 0;
                for (const auto &w : workers)
                    count += w->nDestFilesCountOnly_th;
                *DestFilesCount = count;
                if (count != lastReported) {
                    lastReported = count;
                    if (Wnd)
                        ShowScanProcess(Wnd, 2);
                    else
                        SetBSThreadLine(BSLine::ProgressText,
                                        UpperFirstLetter(Tr(QStringLiteral("[226]файлов"))) + QStringLiteral(": ") + ScanCountText(count));
                }
            }
            // Checked before a new worker may start, so the loop ends only when every worker that
            // was started has finished.
            if (finished == workers.size())
                break;
            state.WaitSupervisor(NetScanTimings().SupervisorPollMs);
            // More workers only while folders wait that nobody has taken.
            if (!stopSent && int(workers.size()) < nMaxNetThreads && state.IsObjectExists_forScan())
                startWorker();
        }
    }
    // Also covers the ways that skip the main loop. Past this point nobody else writes to the
    // entries or to the workers' plain fields.
    for (const auto &w : workers)
        while (!w->ThreadFinished)
            QThread::msleep(1);
    // Read once, so that a cancel coming later does not make the steps below disagree about how
    // the scan ended.
    const bool wasCancelled = cancelled();
    TraceLog(QStringLiteral("All threads were finished (ScanCancelled=") + LBoolToStr(wasCancelled) + QLatin1Char(')'));

    PMassSourceFiles found;
    state.MoveInto(found);
    // Destination entries are just the folders walked and go into no hash, so their order is left
    // as it is.
    if (!IsDestinationFolder)
        PutInFoundOrder(found);
    auto anyFatal = [&] {
        return std::any_of(workers.cbegin(), workers.cend(), [](const auto &w) { return !w->FatalErrorText.isEmpty(); });
    };
    if (!wasCancelled && !anyFatal()) {
        for (qsizetype i = 0; i < objects.size(); ++i) {
            const TSourceData &o = objects[i];
            const bool folderObject = o.ObjectType == otFolder || o.ObjectType == otFolderLink;
            if (Wnd && !IsDestinationFolder) {
                if (folderObject) {
                    s.send(0, 1, Tr(QStringLiteral("[77]Сканирование папки")) + QLatin1Char(' ') + o.FullPath);
                    s.send(0, 0, Tr(QStringLiteral("[243]Фильтры файлов")) + QStringLiteral(": ")
                                     + GetFF_st(o.FF.Masks, o.FF.ExcludedObjects, o.FF.ExcludedAttr, o.FF.Size, o.FF.Date));
                } else {
                    s.send(0, 1, Tr(QStringLiteral("[223]Сканирование файла:")) + QLatin1Char(' ') + o.FullPath);
                }
            }
            qint64 bytes = 0, count = 0;
            // For an object that is a single file, only the first good entry is counted.
            bool firstFile = true;
            // Has to run before the marked entries are dropped: the failed ones hold the reasons
            // sent here, and ix_link_SD, which ties an entry to its object, is cleared further
            // down.
            for (const TSourceFile &e : found) {
                if (e.ix_link_SD != int(i))
                    continue;
                if (!e.FailedReason.isEmpty()) {
                    if (Wnd) {
                        s.send(1, 0, e.FailedReason);
                        if (!folderObject)
                            s.send(1, 0, QString());
                    } else {
                        s.progress(QStringLiteral("Warning: ") + e.FailedReason);
                    }
                } else if (e.IsFile && e.ResultAction != 2 && (folderObject || firstFile)) {
                    // The sum is worked out from the list, because the workers' own counters are
                    // not split by object.
                    bytes += e.Size;
                    ++count;
                    firstFile = false;
                }
            }
            if (Wnd && !IsDestinationFolder) {
                if (folderObject)
                    s.send(0, 0, Tr(QStringLiteral("[95]Объем данных")) + QStringLiteral(": ") + ScanSizeText(bytes) + QStringLiteral(",  ")
                                     + Tr(QStringLiteral("[226]файлов")) + QStringLiteral(": ") + ScanCountText(count)
                                     + QStringLiteral("\r\n"));
                else
                    s.send(0, 0, Tr(QStringLiteral("[95]Объем данных")) + QStringLiteral(": ") + ScanSizeText(bytes) + QStringLiteral("\r\n"));
            }
        }
        if (!IsDestinationFolder) {
            // One readable root is enough for the scan to count as done; the others have had their
            // warnings by now.
            const bool anyRootOk = std::any_of(found.cbegin(), found.cend(), [](const TSourceFile &e) {
                return e.Parent_ix == -1 && e.FailedReason.isEmpty();
            });
            if (!anyRootOk && !found.empty()) {
                // Worker 0 serves as the carrier: the loop that looks for a fatal text below then
                // reports this case like any worker's error, with code 2.
                workers[0]->FatalErrorText = Tr(QStringLiteral("[244]Все указанные пути с данными недоступны."));
                workers[0]->ReturnCode = 2;
            }
            QString path;
            for (const auto &w : workers)
                for (const QString &f : w->UnlistedFolders_th)
                    if (UnlistedFolders)
                        UnlistedFolders->append(f);
            TraceLog(QStringLiteral("Step1 - begin"));
            // Parents come first: a folder whose children are all marked is marked as well and
            // goes in the same drop, so no folder is left that merely held removed entries.
            MarkEmptyParents(found);
            TraceLog(QStringLiteral("Step1 - end"));
            TraceLog(QStringLiteral("Step2 - begin,  TotalCountElem=") + QString::number(found.size())
                     + QStringLiteral(", Count marked ResultAction=2: ") + QString::number(CountMarked(found)));
            DropMarkedEntries(found, Cancel);
            // Zero after a finished drop. A cancel during it leaves the list whole, and the marked
            // entries are then still counted here.
            const qint64 left = CountMarked(found);
            TraceLog(QStringLiteral("Step2 - end,  TotalCountElem=") + QString::number(found.size())
                     + QStringLiteral(", Count marked ResultAction=2: ") + QString::number(left) + QLatin1Char(' ')
                     + (left == 0 ? QStringLiteral("(OK)") : QStringLiteral("(Error!!!)")));
        }
        for (TSourceFile &e : found)
            e.ix_link_SD = -1;
        if (IsDestinationFolder && ExtraFiles) {
            for (const auto &w : workers)
                *ExtraFiles += w->ExtraFiles_th;
            // Each worker found its own share in an order that depends on timing; sorting makes
            // the list the same from run to run.
            ExtraFiles->sort();
        }
    }

    quint8 result = 1;
    for (const auto &w : workers) {
        if (w->FatalErrorText.isEmpty())
            continue;
        // The first worker with a text decides. A destination folder that cannot be listed sets
        // the text without a code, so 0 becomes 3 here.
        result = w->ReturnCode != 0 ? w->ReturnCode.load() : 3;
        const QString advice = GetRecommend_HTTPS_Error(w->FatalErrorText, DecryptLightQK(ScanParam(QStringLiteral("HTTPproxySettings"), QString())));
        StatusText = w->FatalErrorText;
        if (Wnd) {
            ShowScanMsg(Wnd, 2, 0, StatusText);
            if (!advice.isEmpty())
                s.send(1, 0, advice);
        } else {
            s.progress(QStringLiteral("Error: ") + w->FatalErrorText);
            if (!advice.isEmpty())
                s.progress(QStringLiteral("Info: ") + advice);
        }
        break;
    }
    if (!workers.empty()) {
        TraceLog(QStringLiteral("ScanNETthreads[0].ReturnCode=") + QString::number(workers[0]->ReturnCode));
        TraceLog(QStringLiteral("ScanNETthreads[0].FatalErrorText=") + workers[0]->FatalErrorText);
    }
    // Frees the workers while state and tops still exist, as the workers refer to both.
    workers.clear();
    *TotalSize = 0;
    *FilesCount = 0;
    // A cancelled scan reports 0 bytes and 0 files whatever was counted so far, and gets no hash.
    // Cancelling alone does not change the result code, so the caller has to look at its own flag.
    if (wasCancelled) {
        if (Wnd)
            s.send(1, 0, QStringLiteral("\r\n") + Tr(QStringLiteral("[284]Операция была отменена")));
    } else if (!IsDestinationFolder) {
        if (result == 1) {
            HashScan = RemoteScanHash(found);
            StatusText = QStringLiteral("HashScan=") + HashScan;
            TraceLog(QStringLiteral("   ") + StatusText);
        }
        // The final totals are counted from the pruned list and replace the running ones, which
        // served for progress.
        for (const TSourceFile &e : found)
            if (e.IsFile && e.FailedReason.isEmpty()) {
                *TotalSize += e.Size;
                ++*FilesCount;
            }
        if (Wnd && result == 1)
            s.send(0, 0, QString(66, QLatin1Char('-')) + QStringLiteral("\r\n") + Tr(QStringLiteral("[88]СКАНИРОВАНИЕ ЗАВЕРШЕНО"))
                             + QStringLiteral("\r\n\r\n    ") + Tr(QStringLiteral("[95]Объем данных")) + QStringLiteral(": ")
                             + ScanSizeText(*TotalSize) + QStringLiteral("\r\n    ") + UpperFirstLetter(Tr(QStringLiteral("[226]файлов")))
                             + QStringLiteral(": ") + ScanCountText(*FilesCount) + QStringLiteral("\r\n    ")
                             + Tr(QStringLiteral("[277]Время операции")) + QStringLiteral(": ")
                             + SecToString(true, started.elapsed() / 1000));
    }
    // The list is handed over after a cancel or an error too, and may then be partial and still
    // hold marked entries.
    Files = std::move(found);
    if (!IsDestinationFolder)
        TraceLog(QStringLiteral("TotalCountElem=") + QString::number(Files.size()));
    TraceLog(QStringLiteral("NETScanSourceData - (end).  ScanCancelled=") + LBoolToStr(wasCancelled) + QStringLiteral(", ")
             + GetMemoryUsed_st(4));
    FreeMemory();
    return result;
}

namespace {

// Returns 1 when the object exists, 0 when it does not, and 2 when that cannot be told, with the
// reason in ErrorText.
int CheckLocalObjectExists(const QString &FullPath, bool IsFile, const QString &AccessParam, bool NeedCheckEmpty,
                           bool NeedIntellectExcluded, bool &IsEmpty, QString &ErrorText)
{
    // A path that starts with two backslashes is a network share; it is connected with the given
    // login first. Without a login the check goes on with whatever access there already is.
    if (FullPath.startsWith(QStringLiteral("\\\\")) && !AccessParam.isEmpty()) {
        TNetworkConnectThread connect(true, FullPath, AccessParam, true, false);
        connect.Resume();
        while (!connect.IsFinishedThread)
            QThread::msleep(10);
        connect.wait();
        if (!connect.ErrorText.isEmpty()) {
            ErrorText = QStringLiteral("NetworkConnect: ") + connect.ErrorText;
            return 2;
        }
    }
    QString disk, error;
    // Asked before the object itself, so that a missing disk gives 2 and is not mistaken for a
    // missing object, which gives 0.
    if (!IsDiskAccessible(FullPath, disk, error)) {
        ErrorText = Format(Tr(QStringLiteral("[1106]Диск \"%s\" недоступен.")), disk) + error;
        return 2;
    }
    const QString normal = VolumeToNormal(FullPath);
    if (IsFile)
        return QFileInfo(platform::ToHostPath(normal)).isFile() ? 1 : 0;
    if (!MyDirectoryExists(normal))
        return 0;
    if (NeedCheckEmpty) {
        QString exclusions;
        if (NeedIntellectExcluded)
            AddIntellectExcludedObjects(FullPath, exclusions);
        const quint8 empty = IsFolderEmpty(normal, true, exclusions);
        // A folder whose contents cannot be read still exists: the text is set, IsEmpty stays
        // false and the result is 1.
        if (empty == 1)
            IsEmpty = true;
        else if (empty == 2)
            ErrorText = MySysErrorMessage(EACCES);
    }
    return 1;
}

} // namespace

// A check in one call, without a cancel flag. Use TObjectExistsCheck directly when the wait has to
// be stoppable.
int CheckObjectExists(const QString &FullPath, bool IsFile, int DataType, const QString &AccessParam,
                      bool NeedCheckEmpty, bool NeedIntellectExcluded, bool &IsEmpty, QString &ErrorText)
{
    return TObjectExistsCheck(FullPath, IsFile, DataType, AccessParam, NeedCheckEmpty, NeedIntellectExcluded)
        .Run(IsEmpty, ErrorText);
}

TObjectExistsCheck::TObjectExistsCheck(const QString &FullPath, bool IsFile, int DataType, const QString &AccessParam,
                                       bool NeedCheckEmpty, bool NeedIntellectExcluded)
    : fullPath_(FullPath), isFile_(IsFile), dataType_(DataType), needCheckEmpty_(NeedCheckEmpty),
      needIntellectExcluded_(NeedIntellectExcluded)
{
    if (DataType < ckFTP || DataType > ckCloudMail) {
        access_ = AccessParam; // local: a share's own login, never a reference
        return;
    }
    access_ = ResolveAccessString(AccessParam);
    try {
        client_ = TNetScanClient::Make(DataType, access_);
    } catch (const std::exception &e) {
        // Kept and not thrown, so that Run reports settings that cannot be applied as an ordinary
        // "cannot tell" with this text.
        makeError_ = QString::fromUtf8(e.what());
    }
}

// Defined here, where TNetScanClient is a complete type, as unique_ptr needs that to delete it.
TObjectExistsCheck::~TObjectExistsCheck() = default;

// Returns 1, 0 or 2 as the local check does, and -1 for a kind that is neither local nor remote.
// Both outputs are reset first, so nothing from an earlier run remains in them.
int TObjectExistsCheck::Run(bool &IsEmpty, QString &ErrorText, const std::atomic<bool> *cancel)
{
    IsEmpty = false;
    ErrorText.clear();
    if (dataType_ == ckLocal)
        return CheckLocalObjectExists(fullPath_, isFile_, access_, needCheckEmpty_, needIntellectExcluded_, IsEmpty,
                                      ErrorText);
    if (dataType_ < ckFTP || dataType_ > ckCloudMail)
        return -1;
    if (!client_) {
        ErrorText = makeError_;
        return 2;
    }
    TNetScanClient *client = client_.get();
    // Set before connecting, so that a wait for the connection can be ended too.
    client->SetCancel(cancel);
    const int DataType = dataType_;
    const QString &access = access_;
    int result = 2;
    const QString path = RemoteWithoutTrailingSlash(fullPath_);
    // FTP and SFTP need an open session for the question below; the HTTP kinds connect with each
    // request, so their failures show up there.
    if (DataType == ckFTP || DataType == ckSFTP) {
        const QString error = client->Connect();
        if (!error.isEmpty()) {
            ErrorText = Format(Tr(QStringLiteral("[658]Не удалось установить соединение с %s сервером \"%s\"")),
                               NetKindWord(DataType), NetServerAddress(DataType, access))
                        + QStringLiteral(", ") + OneLineError(error, QStringLiteral(" "));
            client->Close();
            return 2;
        }
    }
    QString error;
    const bool exists = client->ObjectExists(path, error);
    if (!error.isEmpty()) {
        QString probe;
        // For the HTTP kinds a second request separates a server that cannot be reached from an
        // error about this path. The message still quotes the first error; the probe only chooses
        // the words in front of it.
        if ((DataType == ckYandex || DataType == ckWebDAV || DataType == ckCloudMail) && client->LinkLost(probe)) {
            const QString what = DataType == ckYandex
                                     ? Format(Tr(QStringLiteral("[1106]Диск \"%s\" недоступен.")), Tr(QStringLiteral("[642]Яндекс.Диск")))
                                     : Format(Tr(QStringLiteral("[795]Хост \"%s\" недоступен.")), GetVal(access, QStringLiteral("Address")));
            ErrorText = what + QLatin1Char(' ') + OneLineError(error, QStringLiteral(" "));
        } else {
            ErrorText = error;
        }
    } else {
        result = exists ? 1 : 0;
        if (exists && !isFile_ && needCheckEmpty_) {
            QList<TNetRec> files;
            const QString listError = client->List(path, files);
            // The object is known to exist, so a failed listing leaves the result at 1 and IsEmpty
            // false and gives just the raw error text.
            if (!listError.isEmpty())
                ErrorText = client->LastListError();
            else
                IsEmpty = files.isEmpty();
        }
    }
    client->Close();
    return result;
}
