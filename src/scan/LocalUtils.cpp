/*
 * Walks source or destination folders and fills a list of files in which each entry points to its
 * parent by index. ScanSourceData parses and expands the given objects, then runs
 * TLocalScan::ScanFolder on them one after another with a single TLocalScan, whose store,
 * counters, access-list table and progress state carry over between objects. In source mode a
 * folder's entry is stored before its contents, because they need its index, and is taken off
 * again if nothing followed it. In destination mode entries are matched against an earlier list
 * instead of being stored. A vanished disk is waited for and the folder listed again; a cancel is
 * polled between entries and leaves a partial list.
 */
#include "scan/LocalUtils.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/AccessLists.h"
#include "foundation/files/DiskAccess.h"
#include "foundation/files/FileTimes.h"
#include "foundation/files/FolderOps.h"
#include "foundation/files/PathText.h"
#include "foundation/files/ShellFolders.h"
#include "foundation/files/VolumePaths.h"
#include "foundation/service/ServiceLink.h"
#include "foundation/service/ServiceProtocol.h"
#include "foundation/shares/NetworkConnect.h"
#include "foundation/stored/DestPaths.h"
#include "foundation/stored/FilterDisplay.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/DateUtils.h"
#include "foundation/text/FormatFloat.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/NumberUtils.h"
#include "foundation/text/QKError.h"
#include "foundation/text/SizeText.h"
#include "foundation/text/StrUtils.h"
#include "foundation/text/TextLines.h"
#include "foundation/text/Translate.h"
#include "foundation/text/Validity.h"
#include "platform/DriveTable.h"
#include "platform/FolderListing.h"
#include "scan/DestinationMatch.h"
#include "scan/FileTimeConverter.h"
#include "scan/ScanFilesStore.h"
#include "scan/ScanHash.h"
#include "scan/ScanReport.h"
#include "scan/SourceFilters.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <cmath>
#include <memory>
#include <utility>

// One instance serves the whole process. Callers get it by reference, so a changed delay or hook
// affects every later scan.
TScanTimings &ScanTimings()
{
    static TScanTimings timings;
    return timings;
}

namespace {

using platform::TFolderListing;
using platform::TMySearchRec;

const QString kAllMask = QStringLiteral("*.*");

// "C:\data\\" becomes "C:\data", but "C:\" keeps its slash, since "C:" alone would not name the
// root. A lone "\" stays as well.
QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('\\')) && !(path.size() == 3 && path[1] == QLatin1Char(':')))
        path.chop(1);
    return path;
}

// Gives 200 to 999, as the upper bound is exclusive, so the result can be used as a divisor.
qint64 drawProgressDivisor() { return QRandomGenerator::global()->bounded(200, 1000); }

// Read-only twin of a destination folder for the matching.
class TLocalDestFolder : public TDestFolderView {
public:
    explicit TLocalDestFolder(QString folder) : folder_(std::move(folder)) {}
    // The name goes in as a listing mask, so what comes back is compared again, ignoring case, and
    // a folder of that name does not count. A failed listing reads as "not there".
    bool FileExists(const QString &name) override
    {
        TFolderListing l;
        if (!platform::ListFolder(folder_, name, l))
            return false;
        for (const TMySearchRec &r : l.Entries)
            if (!(r.Attr & platform::faDirectory) && r.Name.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    // A failed listing and a folder without matches both give an empty list.
    QStringList FileNamesMatching(const QString &pattern) override
    {
        QStringList names;
        TFolderListing l;
        if (platform::ListFolder(folder_, pattern, l))
            for (const TMySearchRec &r : l.Entries)
                if (!(r.Attr & platform::faDirectory))
                    names << r.Name;
        return names;
    }
    QString AccessList(const QString &fullPath) override { return GetACL(AddPrefixFS(fullPath)); }

private:
    QString folder_;
};

// The state of one ScanSourceData call. The pointers belong to the caller and must outlive it;
// FilesCount, DestFilesCount, TotalSize and StatusText are used without a null test, while Wnd,
// Cancel, Progress and UnlistedFolders may be empty.
class TLocalScan {
public:
    // parameters
    bool NeedCopyNTFS = false;
    bool IsDestinationFolder = false;
    QString DeleteSourceFilesSettings;
    const TScanWindow *Wnd = nullptr;
    qint64 *FilesCount = nullptr;
    qint64 *DestFilesCount = nullptr;
    std::atomic<bool> *Cancel = nullptr;
    QString *StatusText = nullptr;
    qint64 *TotalSize = nullptr;
    TScanProgress Progress;
    bool NeedFollowSymLink = false;
    QStringList *UnlistedFolders = nullptr;

    // state
    TScanFilesStore Store;
    // The filter in force for the current object; it is prepared anew for a folder and reset for a
    // single file.
    TPreparedFilter F;
    // Distinct places in this table are what the "[index]" texts in the entries refer to, so it
    // has to be handed out together with the list.
    QStringList AclTable;
    QStringList FailedShares;
    // Set once a listing opened. If it is still false at the end of a source scan, the scan
    // reports that no path could be reached.
    bool AnyFolderListed = false;
    bool Diagnostic = false;
    qint64 ProgressDivisor = drawProgressDivisor();
    // Used with the "maxdate" filter: the newest date seen in the current object and, beside it,
    // that file's path.
    TDateTime NewestDate = 0;
    QString NewestPath;
    QString AccessParam; // of the object being walked
    TDestMatch Dest;
    QStringList DestAcl;
    // The list grows on the way down and shrinks on the way up, so it holds the current path and
    // not all folders seen.
    std::vector<std::pair<quint64, quint64>> FolderIds; // (device, inode) of the folders on the walked path
    // Modification and creation times each keep their own converter: one
    // shared converter would look the zone up again whenever they alternate
    // between quarter hours.
    TFileTimeConverter LocalTime;
    TFileTimeConverter CreationLocalTime;

    bool cancelled() const { return Cancel && Cancel->load(); }
    QString mode() const { return Wnd ? QStringLiteral(" (GUI)") : QStringLiteral(" (forBSThread)"); }

    void showMsg(int kind, int bold, const QString &text) { ShowScanMsg(Wnd, kind, bold, text); }
    void showProcess(int which) { ShowScanProcess(Wnd, which); }
    void progress(const QString &text)
    {
        if (Progress)
            Progress(text);
    }

    // The status text as a report line: GUI mode to the window and the
    // trace, service mode to the progress channel.
    void reportStatus(int kind, const QString &text)
    {
        *StatusText = text;
        if (Wnd) {
            showMsg(kind, 0, text);
            TraceLog(QStringLiteral("   ") + text);
        } else {
            progress(text);
        }
    }

    // Differs from reportStatus in service mode, where the text goes to the progress channel and
    // StatusText keeps its value.
    void SendErrorMess(const QString &text, int kind)
    {
        if (Wnd) {
            *StatusText = text;
            showMsg(kind, 0, text);
            TraceLog(QStringLiteral("   ") + text);
        } else {
            progress(text);
        }
    }

    // With a window it just signals which process to show; without one it builds the text from the
    // running totals and passes it on as the progress line.
    void InformProgress()
    {
        if (Wnd) {
            showProcess(IsDestinationFolder ? 2 : 1);
        } else {
            QString text;
            if (IsDestinationFolder)
                text = UpperFirstLetter(Tr(QStringLiteral("[226]файлов"))) + QStringLiteral(": ") + ScanCountText(*DestFilesCount);
            else
                text = Tr(QStringLiteral("[95]Объем данных")) + QStringLiteral(": ") + FormatSize(0, 2, true, *TotalSize)
                       + QStringLiteral(", ") + Tr(QStringLiteral("[226]файлов")) + QStringLiteral(": ")
                       + ScanCountText(*FilesCount);
            *StatusText = text;
            SetBSThreadLine(BSLine::ProgressText, text);
        }
        if (Diagnostic)
            TraceLog(QStringLiteral("InformProgress: ") + GetMemoryUsed_st(4));
    }

    // A new divisor is drawn after each report, so the counts shown are irregular: with 250 the
    // report comes at 250, and if 400 is drawn next, the following one comes at 400.
    void progressAfter(qint64 count)
    {
        if (count % ProgressDivisor == 0) {
            InformProgress();
            ProgressDivisor = drawProgressDivisor();
        }
    }

    // The path as messages show it: "C:\data" with "*.*" stays as it is, with the mask "a.txt" it
    // becomes "C:\data\a.txt".
    static QString GetFullPathObj(const QString &folder, const QString &mask)
    {
        return mask == kAllMask ? withoutTrailingSlash(folder) : withoutTrailingSlash(folder) + QLatin1Char('\\') + mask;
    }

    // Listings by depth of the walk, reused folder after folder so that their
    // entries are written into memory already in the cache.
    std::vector<std::unique_ptr<TFolderListing>> Listings;
    // The number of ScanFolder calls in progress; the innermost one uses Listings[Depth - 1].
    size_t Depth = 0;
    // A listing this large gives its memory back once its folder is done.
    static constexpr size_t kKeptListingEntries = 65536;

    // clear() keeps the capacity for the next folder at this depth. Above the limit the memory is
    // released, so one huge folder does not hold it for the rest of the scan.
    static void FinalizeSRecMass(TFolderListing &listing)
    {
        listing.Entries.clear();
        if (listing.Entries.capacity() > kKeptListingEntries)
            listing.Entries.shrink_to_fit();
    }

    // Tries to connect the share and reach the disk until it answers, the time is up or the scan
    // is cancelled. True means that the caller may list again. A false after a cancel comes
    // without an error message, so callers cannot tell the two failures apart by the result.
    bool WaitDisk(const QString &path, const QString &tag)
    {
        const QString disk = ExtractDisk(DeletePrefixFS(path));
        SendErrorMess(QStringLiteral("Warning: [p") + tag + QStringLiteral("] ")
                          + Format(Tr(QStringLiteral("[1145]Диск \"%s\" стал недоступен.")), disk),
                      1);
        bool ok = false;
        const int seconds = ScanParam(QStringLiteral("nWaitSeconds_AppearDisk"), QStringLiteral("180")).toInt(&ok);
        // A setting that is not a number counts as 180. With zero or less the loop is not entered
        // and the error follows at once.
        const int n = ok ? seconds : 180;
        SendErrorMess(QStringLiteral("Warning: ")
                          + Format(Tr(QStringLiteral("[1146]Ожидание появления диска в течение %d секунд...")), n),
                      1);
        QElapsedTimer timer;
        timer.start();
        QString lastError;
        // The rounding ends the wait half a second early: with 180 the last attempt starts before
        // 179.5 seconds.
        while (std::llround(timer.elapsed() / 1000.0) < n) {
            if (cancelled())
                return false;
            QString warning;
            ConnectToShare(path, AccessParam, 1, warning, FailedShares);
            // Asked again because a cancel may have come in during the connection attempt.
            if (cancelled())
                return false;
            QString d;
            if (IsDiskAccessible(path, d, lastError)) {
                SendErrorMess(Format(Tr(QStringLiteral("[1147]Диск \"%s\" снова доступен.")), disk) + QLatin1Char(' ')
                                  + Tr(QStringLiteral("[479]Выполнение задания продолжено.")),
                              0);
                return true;
            }
            QThread::msleep(ScanTimings().WaitDiskPollMs);
        }
        // lastError is what the last access check left, so the message ends with the latest
        // reason.
        SendErrorMess(QStringLiteral("Error: ") + Format(Tr(QStringLiteral("[1148]Диск \"%s\" не появился")), disk)
                          + lastError,
                      2);
        return false;
    }

    // "[" + index + "]" of the path's access list in the scan's table, empty when it has none.
    QString permissionsOf(const QString &path) { return tableIndexOf(GetACL(AddPrefixFS(path))); }
    // A listed file: its host path and the mode its listing read.
    QString permissionsOf(const QByteArray &hostPath, quint32 mode) { return tableIndexOf(GetHostACL(hostPath, mode)); }
    QString tableIndexOf(const QString &acl)
    {
        // A path without an access list takes no place in the table and leaves the entry's
        // permissions empty.
        if (acl.isEmpty())
            return QString();
        return QLatin1Char('[') + QString::number(AddACL(acl, AclTable)) + QLatin1Char(']');
    }

    // hostFolder: the folder's host path ending in "/" (for the access lists only).
    void appendFile(const TMySearchRec &r, const QString &folder, const QByteArray &hostFolder, qint64 parentIx,
                    qint64 *objBytes, TDateTime now)
    {
        // The tests by name and size come before the time conversion and the access list, which
        // cost more and would be wasted on a file that is filtered out.
        if (!PassesMaskTest(F, r.Name) || !PassesSizeTest(F, r.Size))
            return;
        const TDateTime modif = LocalModificationDate(r.ftLastWriteTime, r.ftCreationTime, LocalTime);
        const TDateTime creation = CreationLocalTime(r.ftCreationTime);
        if (!F.DateKind.isEmpty()) {
            const TDateTime underTest = F.DateModif ? modif : creation;
            // Nothing is stored here: the walk just remembers the newest file, and
            // appendNewestChain adds it once the object is done. The comparison is strict, so of
            // two files with the same date the first one met stays.
            if (F.DateKind == QLatin1String("maxdate")) {
                if (underTest > NewestDate) {
                    NewestDate = underTest;
                    NewestPath = folder + QLatin1Char('\\') + r.Name;
                }
                return;
            }
            if (!PassesDateTest(F, underTest, now))
                return;
        }
        TSourceFile e;
        e.IsEndNode = true;
        // An index into the store, valid because ScanFolder pushes the folder's entry before it
        // goes through the contents.
        e.Parent_ix = parentIx;
        e.SourcePath = r.Name;
        e.IsFile = true;
        e.ModifDate = modif;
        e.CreationDate = creation;
        e.Size = r.Size;
        e.Attr = int(r.Attr);
        if (NeedCopyNTFS)
            e.Permissions = permissionsOf(hostFolder + QFile::encodeName(r.Name), r.Mode);
        e.ImageIndex = -1;
        e.ix_link_SD = -1;
        try {
            // The failure is logged with the length reached and passed on, which ends the scan.
            // The counters below are raised after a successful push, so they do not include a file
            // that was not stored.
            Store.push_back(std::move(e));
        } catch (const std::bad_alloc &error) {
            TraceLog(QStringLiteral("<<< SetLength(sf1): length=") + QString::number(Store.size()) + QStringLiteral(", ")
                     + QString::fromUtf8(error.what()) + QStringLiteral(". ") + GetMemoryUsed_st(4));
            throw;
        }
        *objBytes += r.Size;
        *TotalSize += r.Size;
        ++*FilesCount;
        progressAfter(*FilesCount);
    }

    // Hands one destination entry to the matching with a view of its folder, through which the
    // matching can look at neighbouring files. The view is made per entry and lists the folder
    // only when asked.
    void matchDestination(const QString &folder, const TMySearchRec &r, bool isFile)
    {
        TDestEntry entry;
        entry.FullPath = folder + QLatin1Char('\\') + r.Name;
        entry.Name = r.Name;
        entry.IsFile = isFile;
        entry.Size = r.Size;
        entry.Attr = r.Attr;
        entry.ModifDate = FileTime_to_DateTime(r.ftLastWriteTime);
        TLocalDestFolder view(folder);
        // The count is kept by the matching; it is copied out, and progress considered, when the
        // call returns true.
        if (MatchDestinationEntry(Dest, entry, view)) {
            *DestFilesCount = Dest.DestFilesCount;
            progressAfter(*DestFilesCount);
        }
    }

    void reportUnlisted(const QString &folder)
    {
        if (UnlistedFolders)
            UnlistedFolders->append(folder);
    }

    // With the mask "*.*" this walks a folder; with another mask it handles the one object of that
    // name in folderIn. The result 1 means go on, also when the object was skipped with a warning;
    // -1 means that the path was not found, and it stops the loops of the calling levels. own is
    // the folder's record in its parent's listing, null for a root.
    int ScanFolder(const QString &folderIn, const QString &mask, bool isSymLink, qint64 parentIx,
                   const TMySearchRec *own, bool isRoot, qint64 *objBytes, const QString &excludedAttr,
                   bool subfoldersAllowed, int destPathLevel);
};

// Works in three stages: list the folder, waiting for its disk if need be; refuse a folder already
// on the path; then either match the entries or store the folder and its contents. The calls for
// subfolders come from inside the loop over this level's listing.
int TLocalScan::ScanFolder(const QString &folderIn, const QString &mask, bool isSymLink, qint64 parentIx,
                           const TMySearchRec *own, bool isRoot, qint64 *objBytes, const QString &excludedAttr,
                           bool subfoldersAllowed, int destPathLevel)
{
    if (cancelled())
        return 1;
    const QString folder = withoutTrailingSlash(folderIn);
    const QString display = GetFullPathObj(folder, mask);
    QString listed = VolumeToNormal(folder);
    // The link's target is what gets listed, while folder and display keep the link's own path, so
    // the stored entries lie under the name the user knows.
    if (isSymLink) {
        QString target, error;
        GetSymLinkTarget(AddPrefixFS(listed), target, error);
        if (!error.isEmpty()) {
            SendErrorMess(QStringLiteral("Warning: ") + error + QLatin1Char(' ')
                              + Format(Tr(QStringLiteral("[553]Символическая ссылка \"%s\" пропущена.")), display),
                          1);
            return 1;
        }
        listed = target;
    }

    // Lowers Depth on every way out, exceptions included; otherwise later folders would take the
    // wrong listing. The increment in the initialiser makes the outermost call number 1.
    struct DepthGuard {
        size_t &depth;
        ~DepthGuard() { --depth; }
    } depthGuard{++Depth};
    // The listings are held by pointer, so the reference taken below stays valid when a deeper
    // call enlarges the vector.
    if (Listings.size() < Depth)
        Listings.push_back(std::make_unique<TFolderListing>());
    TFolderListing &listing = *Listings[Depth - 1];
    bool relistedWhileReachable = false;
    for (;;) { // AgainFolder
        if (ScanTimings().BeforeListing)
            ScanTimings().BeforeListing(display);
        bool opened = platform::ListFolder(AddPrefixFS(listed) + QLatin1Char('\\'), mask, listing);
        // A mask that matches nothing can still open. For a named object that means it is missing,
        // unless its name is among the skipped ones, which are reported further down.
        if (opened && mask != kAllMask && listing.Entries.empty() && listing.Skipped.isEmpty()) {
            opened = false; // a named object that is not there
            listing.Code = platform::kErrorFileNotFound;
        }
        QString disk, diskError;
        if (!opened) {
            const int c = listing.Code;
            const bool reachable = IsDiskAccessible(display, disk, diskError);
            const bool deviceCode = c == platform::kErrorNotReady || c == platform::kErrorDevNotExist
                                    || c == platform::kErrorNetNameDeleted;
            // An unreachable disk is waited for. If the disk answers but the code speaks of the
            // device, the folder is listed once more: the first round sets relistedWhileReachable,
            // and the same code in the second round falls through to the skip message. The mark is
            // cleared when the disk really is gone, so a later return earns a new try.
            if (!reachable || (deviceCode && !relistedWhileReachable)) {
                TraceLog(QStringLiteral("ScanFolder(2): path=") + display + QStringLiteral(", res=") + QString::number(c)
                         + QStringLiteral(" [") + platform::ListingCodeMessage(c) + QLatin1Char(']') + diskError);
                QThread::msleep(ScanTimings().BeforeWaitDiskMs);
                relistedWhileReachable = reachable;
                if (WaitDisk(display, QStringLiteral("2"))) {
                    TraceLog(QStringLiteral("ScanFolder(2): Reconnected! go to AgainFolder"));
                    continue;
                }
                TraceLog(QStringLiteral("ScanFolder(2): Not Reconnected! Exiting.."));
                // Reached after a timeout or a cancel. The folder is noted for the caller as not
                // read, and the result 1 lets the levels above continue.
                reportUnlisted(display);
                return 1;
            }
            QString message = platform::ListingCodeMessage(c);
            // Takes off a closing full stop before ". " is added, so that the joined message does
            // not get two.
            if (message.endsWith(QLatin1Char('.')))
                message.chop(1);
            if (!message.isEmpty())
                message += QStringLiteral(". ");
            QString skipped;
            if (mask != kAllMask)
                skipped = Format(Tr(QStringLiteral("[84]Файл \"%s\" пропущен.")), display);
            else if (isSymLink)
                skipped = Format(Tr(QStringLiteral("[553]Символическая ссылка \"%s\" пропущена.")), display);
            else
                skipped = Format(Tr(QStringLiteral("[78]Папка \"%s\" пропущена.")), display);
            SendErrorMess(QStringLiteral("Warning: code ") + QString::number(c) + QStringLiteral(": ") + message + skipped, 1);
            // The parents stop on this value, and ScanSourceData then checks whether the whole
            // disk has gone.
            if (c == platform::kErrorPathNotFound)
                return -1;
            // An object that is not there is no unread folder, so it is not noted; other codes,
            // such as a refused access, are.
            if (c != platform::kErrorFileNotFound)
                reportUnlisted(display);
            return 1;
        }
        AnyFolderListed = true;
        // The listing began but did not reach its normal end. If the disk has gone, the folder is
        // listed again from the start after the wait; if it still answers, the walk goes on with
        // the entries read so far.
        if (listing.EndCode != platform::kErrorNoMoreFiles && !cancelled()
            && !IsDiskAccessible(display, disk, diskError)) {
            TraceLog(QStringLiteral("ScanFolder(1): not IsDiskAccessible when path=") + display + QStringLiteral(", res=")
                     + QString::number(listing.EndCode) + QStringLiteral(" [")
                     + platform::ListingCodeMessage(listing.EndCode) + QLatin1Char(']') + diskError);
            QThread::msleep(ScanTimings().BeforeWaitDiskMs);
            if (WaitDisk(display, QStringLiteral("1"))) {
                TraceLog(QStringLiteral("ScanFolder(1): Reconnected! go to AgainFolder"));
                continue;
            }
            TraceLog(QStringLiteral("ScanFolder(1): Not Reconnected! Exiting.."));
            reportUnlisted(display);
            return 1;
        }
        break;
    }
    if (cancelled())
        return 1;

    // A folder met again on its own path (a link back into it) would be walked for ever.
    const std::pair<quint64, quint64> id{listing.Device, listing.Inode};
    // The test is limited to whole folders. A call for a named object lists the parent folder,
    // whose identity may rightly be on the path already.
    if (mask == kAllMask) {
        // Compares device and inode instead of paths, because a link reaches the same folder under
        // another name.
        if (std::find(FolderIds.begin(), FolderIds.end(), id) != FolderIds.end()) {
            SendErrorMess(QStringLiteral("Warning: ")
                              + Format(Tr(QStringLiteral("[553]Символическая ссылка \"%s\" пропущена.")), display),
                          1);
            return 1;
        }
    }
    // These names are reported but not stored, and the rest of the folder is still processed.
    // as_const keeps the loop from detaching the Qt list.
    for (const QString &name : std::as_const(listing.Skipped))
        SendErrorMess(QStringLiteral("Warning: ") + Format(Tr(QStringLiteral("[84]Файл \"%s\" пропущен.")),
                                                           folder + QLatin1Char('\\') + name),
                      1);

    std::vector<TMySearchRec> &entries = listing.Entries;
    // Links are removed before the tests for an empty folder, so a folder that holds nothing but
    // links counts as empty when they are not followed.
    if (!NeedFollowSymLink)
        std::erase_if(entries, [](const TMySearchRec &r) { return (r.Attr & platform::faReparsePoint) != 0; });

    // Takes the folder off the path again at each return. Two links side by side to one folder are
    // therefore both walked; only a link back to a folder above is refused.
    struct FolderIdGuard {
        std::vector<std::pair<quint64, quint64>> &ids;
        bool pushed;
        ~FolderIdGuard()
        {
            if (pushed)
                ids.pop_back();
        }
    } guard{FolderIds, mask == kAllMask};
    if (guard.pushed)
        FolderIds.push_back(id);

    int result = 1;
    // Destination mode ends inside this block: nothing goes into the store, and the counts come
    // from the matching.
    if (IsDestinationFolder) {
        if (entries.empty() && mask == kAllMask) {
            // An empty folder is matched itself: its parent listed for its name.
            const qsizetype cut = folder.lastIndexOf(QLatin1Char('\\'));
            // For an empty "D:\Copy\A\B" this lists "D:\Copy\A" with the mask "B", which finds B
            // as a folder and matches it below. The root is exempt, so it is not matched itself.
            if (cut > 0 && !isRoot)
                return ScanFolder(folder.left(cut), folder.mid(cut + 1), false, -1, nullptr, false, objBytes,
                                  excludedAttr, subfoldersAllowed, destPathLevel);
            return 1;
        }
        for (const TMySearchRec &r : entries) {
            if (cancelled())
                break;
            const QString full = folder + QLatin1Char('\\') + r.Name;
            if (!CheckExcludedObjects(F, full))
                continue;
            if (!(r.Attr & platform::faDirectory)) {
                // A folder found under a named mask is the empty one from the call above. It is
                // matched and not entered, which also ends that recursion.
                matchDestination(folder, r, true);
            } else if (mask != kAllMask) {
                matchDestination(folder, r, false);
            } else {
                const int r2 = ScanFolder(full, kAllMask, (r.Attr & platform::faReparsePoint) != 0, -1, &r, false,
                                          objBytes, excludedAttr, subfoldersAllowed, destPathLevel);
                // Passes the stop on to the level above; entries already matched stay counted.
                if (r2 != 1) {
                    result = r2;
                    break;
                }
            }
        }
        FinalizeSRecMass(listing);
        return result;
    }

    // The folder's own entry.
    TSourceFile self;
    self.IsFile = mask != kAllMask;
    self.ImageIndex = -1;
    self.ix_link_SD = -1;
    // A root carries its full path, while deeper entries carry just their last name and are
    // completed through Parent_ix.
    if (isRoot) {
        self.SourcePath = folder;
        self.Parent_ix = -1;
        if (entries.empty()) {
            // An empty root is stored when the filter allows empty folders and no settings for
            // deleting source files are given. Otherwise it leaves no entry at all.
            if (!F.EmptyFoldersAllowed || !DeleteSourceFilesSettings.isEmpty())
                return 1;
            TMySearchRec rec;
            int code = 0;
            // A root has no record from a parent's listing, so its dates and attributes are looked
            // up separately. If that fails, they keep their initial values.
            if (platform::FindOwnEntry(listed, rec, code)) {
                self.ModifDate = FileTime_to_DateTime(rec.ftLastWriteTime);
                self.CreationDate = FileTime_to_DateTime(rec.ftCreationTime);
                self.Attr = int(rec.Attr);
            }
            // With nothing below it, the folder is itself an end node, which also protects it from
            // the removal at the end of this method.
            self.IsEndNode = true;
        } else if (mask != kAllMask && entries.size() == 1) {
            // A single file is root and end node in one entry, with its full path as SourcePath.
            const TMySearchRec &r = entries.front();
            self.SourcePath = folder + QLatin1Char('\\') + mask;
            self.ModifDate = FileTime_to_DateTime(r.ftLastWriteTime);
            self.CreationDate = FileTime_to_DateTime(r.ftCreationTime);
            self.Size = r.Size;
            self.Attr = int(r.Attr);
            self.IsEndNode = true;
            *objBytes = r.Size;
            *TotalSize += r.Size;
            ++*FilesCount;
            // Emptying the listing keeps the loop below from adding the file a second time. It has
            // to follow the last use of r, which points into the listing.
            FinalizeSRecMass(listing);
        }
        // Calculated for roots alone, and after SourcePath has its final value.
        self.DestPath = Calc_DestPath(false, self.SourcePath, self.IsFile, destPathLevel);
    } else {
        self.SourcePath = folder.mid(folder.lastIndexOf(QLatin1Char('\\')) + 1);
        self.Parent_ix = parentIx;
        self.Attr = own ? int(own->Attr) : 0;
        if (entries.empty()) {
            if (!F.EmptyFoldersAllowed)
                return 1;
            // An empty folder becomes an end node here if its modification date passes a "date"
            // filter. When it does not, or with "maxdate", the entry stays a plain folder and is
            // dropped again at the end.
            if (F.DateKind != QLatin1String("maxdate") && own) {
                self.ModifDate = FileTime_to_DateTime(own->ftLastWriteTime);
                self.CreationDate = FileTime_to_DateTime(own->ftCreationTime);
                self.IsEndNode = F.DateKind != QLatin1String("date") || PassesDateTest(F, self.ModifDate, NowDT());
            }
        }
    }
    if (NeedCopyNTFS)
        self.Permissions = permissionsOf(self.IsFile ? self.SourcePath : listed);
    // Must come before the loop, as the contents take this index as their parent. self has been
    // moved from and is not to be read afterwards.
    const qint64 selfIx = Store.push_back(std::move(self));

    // One reference time for the whole folder, so its files are judged alike; it is not fetched
    // when there is no date filter.
    const TDateTime now = F.DateKind.isEmpty() ? 0 : NowDT();
    // Each entry's full path, written into one buffer instead of a new string per entry.
    QString entryPath = folder + QLatin1Char('\\');
    // For "C:\data\" the base is 8: each round cuts the buffer back to 8 characters and appends
    // the next name.
    const qsizetype entryPathBase = entryPath.size();
    // The files' access lists are read by host path: the folder's is found once.
    QByteArray hostFolder;
    if (NeedCopyNTFS) {
        // The slash is added where missing because appendFile joins the file name directly to this
        // text.
        hostFolder = QFile::encodeName(platform::ToHostPath(AddPrefixFS(VolumeToNormal(AddPrefixFS(folder)))));
        if (!hostFolder.endsWith('/'))
            hostFolder += '/';
    }
    for (const TMySearchRec &r : entries) {
        if (cancelled())
            break;
        entryPath.truncate(entryPathBase);
        entryPath += r.Name;
        if (!F.Excluded.isEmpty() && !CheckExcludedObjects(F, entryPath))
            continue;
        // Applies to folders as well, so an excluded attribute on a folder leaves out its whole
        // subtree.
        if (!excludedAttr.isEmpty() && !IsAttrUdovl(excludedAttr, r.Attr))
            continue;
        if (r.Attr & platform::faDirectory) {
            if (!subfoldersAllowed)
                continue;
            // &r points into this level's listing and stays valid during the call, since deeper
            // levels write to listings of their own.
            const int r2 = ScanFolder(entryPath, kAllMask, (r.Attr & platform::faReparsePoint) != 0, selfIx, &r, false, objBytes, excludedAttr,
                                      subfoldersAllowed, destPathLevel);
            if (r2 != 1) {
                result = r2;
                break;
            }
        } else {
            appendFile(r, folder, hostFolder, selfIx, objBytes, now);
        }
    }
    FinalizeSRecMass(listing);
    // A folder still last in the store got no contents and is taken off. This works up the tree:
    // if A holds just an empty B, B is removed in its own call, which leaves A last and removed in
    // turn. Removing the last entry leaves the other indexes valid.
    if (!Store.empty() && !Store.back().IsEndNode && !Store.back().IsFile)
        Store.pop_back();
    return result;
}

} // namespace

namespace {

// Candidate folders of an expanded path element: before + each matching folder name + rest.
void expandElement(TMassSourceData &objects, qsizetype i, const QString &before, const QString &rest,
                   const QString &listMask, const std::function<bool(const QString &)> &matches)
{
    // Replaces object i by one object for each matching folder. New objects go to the end of the
    // list, so they are scanned after those already there.
    TFolderListing listing;
    try {
        if (platform::ListFolder(AddPrefixFS(VolumeToNormal(before)), listMask, listing)) {
            for (const TMySearchRec &r : listing.Entries) {
                if (!(r.Attr & platform::faDirectory) || !matches(r.Name))
                    continue;
                const QString candidate = before + r.Name + rest;
                int open = 0, close = 0;
                const bool further = IsRegExPresent(candidate, open, close, false) || IsMaskPresent(candidate) > 0;
                // A candidate with another expression or mask in it cannot be checked yet and
                // waits for a later round; a finished path must exist as a folder.
                if (!further && !MyDirectoryExists(candidate))
                    continue;
                // A copy, so that the candidate inherits the object's filter and access settings,
                // and because the append may move the list's storage.
                TSourceData copy = objects.at(i);
                copy.FullPath = candidate;
                objects.append(copy);
            }
        }
    } catch (const std::exception &) {
        // errors while listing or matching leave the object without candidates
    }
    // Index i is still right, as the candidates were added behind it. The removal happens even
    // without candidates; the caller's loop would otherwise find the same object for ever.
    objects.removeAt(i);
}

// The newest file of a "maxdate" object with the folders on its path.
void appendNewestChain(TLocalScan &s, const QString &folder, int destPathLevel, qint64 *objBytes)
{
    // The walk left no folder entries behind with "maxdate", because no file was stored under
    // them, so the chain from the root down is made here.
    TSourceFile root;
    root.SourcePath = folder;
    root.Parent_ix = -1;
    root.Attr = int(platform::faDirectory);
    root.DestPath = Calc_DestPath(false, folder, false, destPathLevel);
    root.ImageIndex = -1;
    root.ix_link_SD = -1;
    qint64 parent = s.Store.push_back(std::move(root));
    // With the root "C:\data\" and the newest file "C:\data\a\b.txt", the rest "a\b.txt" splits
    // into "a" and "b.txt"; the last part is removed, which leaves the folder "a".
    QStringList parts = s.NewestPath.mid(s.F.Root.size()).split(QLatin1Char('\\'));
    parts.removeLast();
    for (const QString &part : std::as_const(parts)) {
        TSourceFile e;
        e.SourcePath = part;
        e.Parent_ix = parent;
        e.Attr = int(platform::faDirectory);
        e.ImageIndex = -1;
        e.ix_link_SD = -1;
        // Each folder becomes the parent of the next, and the last one the parent of the file.
        parent = s.Store.push_back(std::move(e));
    }
    TMySearchRec rec;
    int code = 0;
    // The walk kept just a path and a date, so size, times and attributes are read again here.
    if (!platform::FindOwnEntry(VolumeToNormal(s.NewestPath), rec, code))
        return;
    TSourceFile file;
    file.IsEndNode = true;
    file.IsFile = true;
    file.SourcePath = ExtractFileName(s.NewestPath);
    file.Parent_ix = parent;
    file.ModifDate = FileTime_to_DateTime(rec.ftLastWriteTime);
    file.CreationDate = FileTime_to_DateTime(rec.ftCreationTime);
    file.Size = rec.Size;
    file.Attr = int(rec.Attr);
    file.ImageIndex = -1;
    file.ix_link_SD = -1;
    s.Store.push_back(std::move(file));
    *objBytes = rec.Size;
    *s.TotalSize += rec.Size;
    // Counted here because appendFile returns before its counters under this filter.
    ++*s.FilesCount;
}

} // namespace

// The index of the first folder object whose path the test accepts, -1 when none.
static qsizetype firstFolderObject(const TMassSourceData &objects, const std::function<bool(const QString &)> &test)
{
    // Stops at the first path accepted. The callers depend on that: their tests leave the position
    // found in outer variables, which must belong to the returned object.
    for (qsizetype i = 0; i < objects.size(); ++i)
        if (objects.at(i).ObjectType == otFolder && test(objects.at(i).FullPath))
            return i;
    return -1;
}

// Replaces the folder objects whose path holds a regular expression or a
// mask by the existing folders that they name.
static void ExpandMassSD_IfNeeded(TMassSourceData &objects)
{
    int open = 0, close = 0;
    // Handles one expression per round. The object found is replaced by its candidates, and those
    // with a further expression are found again later, until no folder path holds one.
    for (;;) {
        const qsizetype found = firstFolderObject(
            objects, [&](const QString &path) { return IsRegExPresent(path, open, close, false); });
        if (found < 0)
            break;
        const QString path = objects.at(found).FullPath;
        QString before, element, rest;
        SeparatePathWithRegEx(path, before, element, close, open, rest);
        // The angle brackets mark the expression within the path and are not part of it: "<\d+>"
        // becomes "\d+".
        if (element.startsWith(QLatin1Char('<')))
            element.remove(0, 1);
        if (element.endsWith(QLatin1Char('>')))
            element.chop(1);
        TraceLog(QStringLiteral("   ExpandMassSD_IfNeeded: The path \"") + path
                 + QStringLiteral("\" contains the regular expression \"") + element + QLatin1Char('"'));
        const QRegularExpression re(element, QRegularExpression::CaseInsensitiveOption);
        // hasMatch accepts a match anywhere in the name, so the pattern "20" also takes "2024". An
        // invalid expression matches nothing, and its object disappears from the list.
        expandElement(objects, found, before, rest, kAllMask,
                      [&](const QString &name) { return re.isValid() && re.match(name).hasMatch(); });
    }
    int maskPos = 0;
    // Runs after the regular expressions are resolved, so a "*" inside an expression is not taken
    // for a mask.
    for (;;) {
        const qsizetype found =
            firstFolderObject(objects, [&](const QString &path) { return (maskPos = IsMaskPresent(path)) > 0; });
        if (found < 0)
            break;
        const QString path = objects.at(found).FullPath;
        QString folder, element, rest;
        SeparatePathWithMask(path, folder, element, false, maskPos, rest);
        TraceLog(QStringLiteral("   ExpandMassSD_IfNeeded: The path \"") + path + QStringLiteral("\" contains the mask \"")
                 + element + QLatin1Char('"'));
        // The listing is already limited by the mask, so each folder it returns is accepted.
        expandElement(objects, found, folder, rest, element, [](const QString &) { return true; });
    }
}

// Returns 1 when the scan ran, also after a cancel, and 2 when the sources could not be reached or
// their common disk vanished. Files, the texts and the three counters are reset before the walk.
// Objects that cannot be reached are reported and passed over, so one of them does not end the
// scan.
quint8 ScanSourceData(TSQLiteConnection *Connection, const QString &SourceData, bool NeedCopyNTFS,
                      bool IsDestinationFolder, PMassSourceFiles *FilesList, const QString &SourceACLText,
                      const QString &DeleteSourceFilesSettings, const QString &AlgSett, const QString &SyncRules,
                      const TScanWindow *Wnd, PMassSourceFiles &Files, QString &ACLText, qint64 *FilesCount,
                      qint64 *DestFilesCount, std::atomic<bool> *Cancel, QString &StatusText, qint64 *TotalSize,
                      const TScanProgress &Progress, bool NeedFollowSymLink, bool IsArchBitControl,
                      QString &HashScan, QString &InaccessibleDisks, QStringList *ExtraFiles,
                      QStringList *UnlistedFolders)
{
    Q_UNUSED(Connection);
    Q_UNUSED(AlgSett);
    TLocalScan s;
    s.NeedCopyNTFS = NeedCopyNTFS;
    s.IsDestinationFolder = IsDestinationFolder;
    s.DeleteSourceFilesSettings = DeleteSourceFilesSettings;
    s.Wnd = Wnd;
    s.FilesCount = FilesCount;
    s.DestFilesCount = DestFilesCount;
    s.Cancel = Cancel;
    s.StatusText = &StatusText;
    s.TotalSize = TotalSize;
    s.Progress = Progress;
    s.NeedFollowSymLink = NeedFollowSymLink;
    s.UnlistedFolders = UnlistedFolders;

    TraceLog(QStringLiteral("ScanSourceData - begin") + s.mode() + QStringLiteral(", IsDestinationFolder=")
             + LBoolToStr(IsDestinationFolder) + QStringLiteral(", NeedCopyNTFS=") + LBoolToStr(NeedCopyNTFS)
             + QStringLiteral(", ") + GetMemoryUsed_st(4));
    if (IsDestinationFolder) {
        s.DestAcl = SplitTextLines(SourceACLText.trimmed());
        // Thrown before the outputs are cleared, so the caller's earlier results are still intact.
        if (SyncRules.isEmpty())
            throw EAssertionFailed(QStringLiteral("ScanSourceData: SyncRules is empty"));
        s.Dest.Rules = ReadSyncRuleKinds(SyncRules);
        s.Dest.FilesList = FilesList;
        // Points to a member of the same s, so both live until this function returns.
        s.Dest.SourceACL = &s.DestAcl;
        s.Dest.IsArchBitControl = IsArchBitControl;
        s.Dest.NeedCopyNTFS = NeedCopyNTFS;
        s.Dest.ExtraFiles = ExtraFiles;
    }
    StatusText.clear();
    ACLText.clear();
    InaccessibleDisks.clear();
    FinalizeFilesList(Files);
    *TotalSize = 0;
    *FilesCount = 0;
    *DestFilesCount = 0;
    s.Dest.SearchStart = -1;
    s.Diagnostic = ScanParam(QStringLiteral("DiagnosticMode"), QString()) == QLatin1String("1");
    QElapsedTimer started;
    started.start();
    // HashScan carries the request in and the hash out. It is emptied at once, so a cancelled scan
    // does not return the request word as if it were a hash.
    const bool wantHash = HashScan == QLatin1String("NeedCalcHash");
    if (wantHash)
        HashScan.clear();

    QString accessParam;
    TMassSourceData objects;
    int kind = 0;
    ParseSourceData(SourceData, accessParam, objects, kind);
    // Comes before the destination root and the first disk are determined, since both read the
    // object list and expansion changes it.
    ExpandMassSD_IfNeeded(objects);

    if (IsDestinationFolder && !objects.isEmpty() && FilesList) {
        s.Dest.DestRoot = AddSlesh(objects.first().FullPath);
        s.Dest.Tops = DestinationTops(*FilesList, objects.first().FullPath, QStringLiteral("\\"));
    }

    quint8 result = 1;
    QString lastUnreachableDisk;
    QString windowsFolder = GetWindowsFolder();
    // A host path starts with "/" and has to be brought to the drive-letter form before it can be
    // compared with the objects' paths.
    if (windowsFolder.startsWith(QLatin1Char('/')))
        windowsFolder = platform::FromHostPath(windowsFolder);
    windowsFolder = withoutTrailingSlash(windowsFolder).toLower();
    const QString firstDisk = objects.isEmpty() ? QString() : ExtractDisk(VolumeToNormal(objects.first().FullPath)).toLower();
    // Decides what a vanished disk means: with one common disk nothing further can be read and the
    // scan stops; with several, the other objects are still tried.
    const bool allOnFirstDisk = std::all_of(objects.cbegin(), objects.cend(), [&](const TSourceData &o) {
        return ExtractDisk(VolumeToNormal(o.FullPath)).toLower() == firstDisk;
    });

    for (qsizetype i = 0; i < objects.size(); ++i) {
        if (s.cancelled())
            break;
        TSourceData &o = objects[i];
        // "@" stands for the global masks. It is replaced in the object itself, so the filter and
        // the filter text shown below use the same masks.
        o.FF.Masks.replace(QLatin1Char('@'), GlobalMasks());
        const QString fullPath = o.FullPath;
        s.AccessParam = o.ObjectAccessParam;
        if (o.ObjectType == otFolder)
            PrepareFilter(o.FF, fullPath, false, GlobalMasks(), s.F);

        if (Wnd && !IsDestinationFolder) {
            const bool isFolder = o.ObjectType == otFolder;
            StatusText = (isFolder ? Tr(QStringLiteral("[77]Сканирование папки")) : Tr(QStringLiteral("[223]Сканирование файла")))
                         + QLatin1Char(' ') + fullPath;
            TraceLog(QStringLiteral("   ") + StatusText);
            if (i != 0)
                StatusText.prepend(QStringLiteral("\r\n"));
            s.showMsg(0, 1, StatusText);
            if (isFolder) {
                StatusText = Tr(QStringLiteral("[243]Фильтры файлов")) + QStringLiteral(": ")
                             + GetFF_st(o.FF.Masks, o.FF.ExcludedObjects, o.FF.ExcludedAttr, o.FF.Size, o.FF.Date);
                s.showMsg(0, 0, StatusText);
                TraceLog(QString(StatusText).replace(QStringLiteral("\r\n"), QStringLiteral(", ")));
            } else {
                QString disk, error;
                TMySearchRec rec;
                int code = 0;
                // This lookup serves the message alone; if it fails, the size line is missing and
                // the object is still scanned.
                if (IsDiskAccessible(fullPath, disk, error) && platform::FindOwnEntry(VolumeToNormal(fullPath), rec, code)) {
                    StatusText = Tr(QStringLiteral("[173]Размер")) + QStringLiteral(": ") + FormatSize(2, 0, true, rec.Size)
                                 + QStringLiteral(",  ") + Tr(QStringLiteral("[404]Дата модификации")) + QStringLiteral(": ")
                                 + MyDateTimeToStr(FileTime_to_DateTime(rec.ftLastWriteTime), true);
                    s.showMsg(0, 0, StatusText);
                }
            }
        }

        QString warning;
        ConnectToShare(fullPath, o.ObjectAccessParam, o.ObjectType, warning, s.FailedShares);
        // A share that gave a warning is not scanned; the next object follows.
        if (!warning.isEmpty()) {
            StatusText = warning;
            if (Wnd) {
                StatusText += QStringLiteral("\r\n");
                s.showMsg(1, 0, StatusText);
                TraceLog(warning);
            } else {
                s.progress(warning);
            }
            continue;
        }

        QString disk, diskError;
        if (!IsDiskAccessible(fullPath, disk, diskError)) {
            StatusText = QStringLiteral("Warning: ") + Format(Tr(QStringLiteral("[1106]Диск \"%s\" недоступен.")), disk)
                         + diskError;
            if (Wnd) {
                s.showMsg(1, 0, StatusText);
                TraceLog(StatusText);
            } else if (disk != lastUnreachableDisk) {
                s.progress(StatusText);
            }
            lastUnreachableDisk = disk;
            // Splitting the list compares whole disk names rather than parts of the text, and
            // keeps each disk in it once.
            const QStringList known = InaccessibleDisks.split(QLatin1Char(','), Qt::SkipEmptyParts);
            if (!known.contains(disk))
                InaccessibleDisks += (InaccessibleDisks.isEmpty() ? QString() : QStringLiteral(",")) + disk;
            continue;
        }

        qint64 objBytes = 0;
        const qint64 filesBefore = *FilesCount;
        if (o.ObjectType == otFolder) {
            // Forgets the newest file of the previous object, which could otherwise win over
            // everything in this one.
            if (s.F.DateKind == QLatin1String("maxdate")) {
                s.NewestDate = 0;
                s.NewestPath.clear();
            }
            const QString folder = withoutTrailingSlash(fullPath);
            const QString lower = folder.toLower();
            // Refuses these folders just as objects of their own, compared without case; a
            // subfolder of them given as an object is scanned.
            if ((!windowsFolder.isEmpty() && lower == windowsFolder) || lower == QLatin1String("c:\\documents and settings")) {
                s.reportStatus(1, QStringLiteral("Warning: ")
                                      + Tr(QStringLiteral("[503]Резервное копирование системного каталога целиком - не поддерживается."))
                                      + QLatin1Char(' ') + Format(Tr(QStringLiteral("[78]Папка \"%s\" пропущена.")), fullPath));
                continue;
            }
            // Starts at the root with parent -1 and no record of its own. objBytes collects this
            // object's size beside the overall total.
            const int r = s.ScanFolder(AddSlesh(fullPath), kAllMask, false, -1, nullptr, true, &objBytes, s.F.ExcludedAttr,
                                       s.F.SubfoldersAllowed, o.DestPathLevel);
            QString d2, e2;
            if (r == 1) {
                // Runs after the walk, when the newest file of the whole object is known.
                if (s.F.DateKind == QLatin1String("maxdate") && !s.NewestPath.isEmpty() && !IsDestinationFolder)
                    appendNewestChain(s, folder, o.DestPathLevel, &objBytes);
                if (!Wnd && !IsDestinationFolder)
                    s.progress(QStringLiteral("    ") + Tr(QStringLiteral("[405]Папка")) + QStringLiteral(" \"") + folder
                               + QStringLiteral("\", ") + Tr(QStringLiteral("[173]Размер")) + QStringLiteral(": ")
                               + FormatSize(2, 0, true, objBytes) + QStringLiteral(",  ") + Tr(QStringLiteral("[226]файлов"))
                               + QStringLiteral(": ") + ScanCountText(*FilesCount - filesBefore));
            } else if (!IsDiskAccessible(fullPath, d2, e2)) {
                if (allOnFirstDisk) {
                    // Clearing this makes the closing part report that no source is available, and
                    // the zeroed totals keep a partial count from passing as a result.
                    s.AnyFolderListed = false;
                    *TotalSize = 0;
                    *FilesCount = 0;
                    result = 2;
                    break;
                }
                s.reportStatus(1, QStringLiteral("Warning: ") + Format(Tr(QStringLiteral("[78]Папка \"%s\" пропущена.")), folder));
            }
            // The window gets the totals of this object alone, so the files counted before it are
            // subtracted.
            if (Wnd && !IsDestinationFolder && !s.cancelled() && r != -1) {
                StatusText = Tr(QStringLiteral("[95]Объем данных")) + QStringLiteral(": ") + ScanSizeText(objBytes)
                             + QStringLiteral(",  ") + Tr(QStringLiteral("[226]файлов")) + QStringLiteral(": ")
                             + ScanCountText(*FilesCount - filesBefore);
                s.showMsg(0, 0, StatusText);
                TraceLog(StatusText);
            }
        } else if (o.ObjectType == otFile) {
            const qint64 keptThreshold = s.F.DateThreshold;
            // A single file is scanned without the masks, sizes and exclusions of an earlier
            // folder object; the date threshold alone is carried over.
            s.F = TPreparedFilter();
            s.F.DateThreshold = keptThreshold;
            s.F.Root = AddSlesh(ExtractFilePath(fullPath));
            // The file name serves as the mask in its folder, with no excluded attributes and no
            // subfolders.
            const int r = s.ScanFolder(ExtractFilePath(fullPath), ExtractFileName(fullPath), false, -1, nullptr, true,
                                       &objBytes, QString(), false, o.DestPathLevel);
            QString d2, e2;
            if (r != 1 && !IsDiskAccessible(fullPath, d2, e2)) {
                // Stops only when every object lies on the vanished disk, as for folders.
                if (allOnFirstDisk) {
                    s.AnyFolderListed = false;
                    *TotalSize = 0;
                    *FilesCount = 0;
                    result = 2;
                    break;
                }
            } else if (r == 1 && !Wnd && !IsDestinationFolder) {
                s.progress(QStringLiteral("    ") + Tr(QStringLiteral("[425]Файл")) + QStringLiteral(" \"") + fullPath
                           + QStringLiteral("\", ") + Tr(QStringLiteral("[173]Размер")) + QStringLiteral(": ")
                           + FormatSize(2, 0, true, objBytes));
            }
        }
    }

    // Reports once more, because files found since the last random progress point have not been
    // shown.
    s.InformProgress();
    // Read once after the walk, so a cancel that arrives during the closing steps does not change
    // the branch taken.
    const bool wasCancelled = s.cancelled();
    // Done after a cancel too, so the caller gets the entries found until then.
    s.Store.MoveInto(Files);
    if (wasCancelled) {
        if (Wnd) {
            StatusText = Tr(QStringLiteral("[284]Операция была отменена"));
            TraceLog(StatusText);
            StatusText.prepend(QStringLiteral("\r\n"));
            s.showMsg(1, 0, StatusText);
        }
    } else {
        if (NeedCopyNTFS) {
            ACLText = s.AclTable.join(QStringLiteral("\r\n")).trimmed();
            TraceLog(QStringLiteral("FoundFilesNTFS.Count=") + QString::number(s.AclTable.size()));
        }
        if (!IsDestinationFolder && wantHash) {
            // Needs the finished list, so it follows the move into Files; the access lists take
            // part when they were read.
            HashScan = LocalScanHash(Files, NeedCopyNTFS ? &s.AclTable : nullptr);
            StatusText = QStringLiteral("HashScan=") + HashScan;
            TraceLog(QStringLiteral("   ") + StatusText);
        }
        if (Wnd && !IsDestinationFolder) {
            const QString summary =
                Tr(QStringLiteral("[195]Объем исходных данных")) + QStringLiteral(": ") + ScanSizeText(*TotalSize)
                + QStringLiteral("\r\n    ") + UpperFirstLetter(Tr(QStringLiteral("[226]файлов"))) + QStringLiteral(": ")
                + ScanCountText(*FilesCount) + QStringLiteral("\r\n    ") + Tr(QStringLiteral("[277]Время операции"))
                + QStringLiteral(": ") + SecToString(true, started.elapsed() / 1000);
            const QString finished = Tr(QStringLiteral("[88]СКАНИРОВАНИЕ ЗАВЕРШЕНО"));
            TraceLog(QStringLiteral("   ") + finished + QStringLiteral(". ") + QString(summary).remove(QStringLiteral("\r\n")));
            // The two empty messages frame the summary with blank lines, and the second leaves
            // StatusText empty for the caller.
            StatusText.clear();
            s.showMsg(0, 0, StatusText);
            StatusText = finished + QStringLiteral("\r\n") + QString(66, QLatin1Char('-')) + QStringLiteral("\r\n    ") + summary;
            s.showMsg(0, 0, StatusText);
            StatusText.clear();
            s.showMsg(0, 0, StatusText);
        }
        // Also true when there were no objects at all. A destination scan is exempt and keeps its
        // result.
        if (!IsDestinationFolder && !s.AnyFolderListed) {
            result = 2;
            StatusText = Tr(QStringLiteral("[244]Все указанные пути с исходными данными недоступны."));
            if (Wnd) {
                s.showMsg(2, 0, StatusText);
                TraceLog(StatusText);
            } else {
                s.progress(QStringLiteral("Error: ") + StatusText);
            }
        }
    }
    TraceLog(QStringLiteral("ReturnCode=") + QString::number(result));
    TraceLog(QStringLiteral("ScanSourceData - end. ") + GetMemoryUsed_st(4));
    return result;
}
