/*
 * Decides what a backup or a synchronisation has to do with each scanned end node and stores it in
 * NeedAction. AnalyzeData_Backup and AnalyzeData_Sync first reset the end nodes to -1, not judged.
 * AnalyzeChanges then compares them with the records of the previous-state file: 0 is unchanged, 1
 * new, 2 changed, and vanished objects are appended as deleted. AnalyzeData_Sync can also scan the
 * destination, with or without such a file, and corrects the marks by what it finds there. Cancel
 * is polled between steps, and a cancelled run leaves marks that must not be used.
 */
#include "scan/Analyze.h"

#include "catalogue/stores/NetPath.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/AccessLists.h"
#include "foundation/files/AtomicFileWriter.h"
#include "foundation/files/FolderOps.h"
#include "foundation/files/LockedFiles.h"
#include "foundation/files/PathChain.h"
#include "foundation/files/PathText.h"
#include "foundation/files/VersionedNames.h"
#include "foundation/files/VolumePaths.h"
#include "foundation/service/ServiceLink.h"
#include "foundation/service/ServiceProtocol.h"
#include "foundation/stored/ExcludedObjects.h"
#include "foundation/stored/FilesListBuilder.h"
#include "foundation/stored/FilesListText.h"
#include "foundation/text/DateUtils.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/NumberUtils.h"
#include "foundation/text/QKError.h"
#include "foundation/text/TextLines.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"
#include "scan/DestinationMatch.h"
#include "scan/NETUtils.h"
#include "scan/ScanReport.h"

#include <QFileInfo>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QThread>
#include <sys/stat.h>
#include <cmath>

// One shared set of timings, returned by reference. saveExtraFiles reads it anew in each round, so
// a changed value acts even on a save that is already being retried.
TAnalyzeTimings &AnalyzeTimings()
{
    static TAnalyzeTimings timings;
    return timings;
}

namespace {

// Windows sets the archive bit whenever a file is written, and the normal bit is valid only when
// no other is set. Neither shows that a user changed the attributes, so EntryChanged masks both
// before comparing.
constexpr int kArchiveBit = 0x20;
constexpr int kNormalBit = 0x80;
// The line that closes the list of roots in the previous-state file; the records follow it.
const QString kRecordsEnd = QString(32, QLatin1Char('-'));

bool analyzeCancelled(const std::atomic<bool> *cancel) { return cancel && cancel->load(); }

// The text begins with a space so that it can be appended to an error message. It is empty when no
// holder is known.
QString lockNote(const QString &fileName)
{
    const QString holder = GetLockedFileProcess(fileName);
    return holder.isEmpty() ? QString()
                            : QStringLiteral(" The file \"") + fileName + QStringLiteral("\" was locked by ") + holder;
}

// A negative kind counts as 0, so the result is never below 0. Missing rules give 0 as well,
// though a backup, which has no rules, does record deletions; AnalyzeChanges therefore tests for
// empty rules separately.
int syncRuleDelete(const QString &syncRules)
{
    if (syncRules.isEmpty())
        return 0;
    const int d = ReadSyncRuleKinds(syncRules).Delete;
    return d < 0 ? 0 : d;
}

// Turns "C:\" into "C:" and "C:\A\" into "C:\A". The index and its look-ups both go through here,
// so a final separator on either side cannot spoil a match.
QString withoutFinalSeparators(QString path, QChar sep)
{
    while (path.endsWith(sep))
        path.chop(1);
    return path;
}

// Where the previous-state records find their entries: end nodes by their
// parent and name, roots by their path, and the folders that hold end nodes
// (carriers of the tree and every folder above a root) by their path. Built
// once over the scanned entries, so a record costs a few hash look-ups
// whatever the order of the file.
class TScannedIndex {
public:
    TScannedIndex(const PMassSourceFiles &files, qint64 count, QChar sep) : sep_(sep)
    {
        // Going backwards carries the mark up the tree, because a parent stands before its
        // children. With root 0, folder 1 and file 2, the file marks folder 1, and folder 1,
        // reached next, marks root 0.
        std::vector<char> holdsEnd(size_t(count), 0);
        for (qint64 i = count - 1; i >= 0; --i) {
            const TSourceFile &e = files[size_t(i)];
            if (e.Parent_ix >= 0 && e.Parent_ix < count && (e.IsEndNode || holdsEnd[size_t(i)]))
                holdsEnd[size_t(e.Parent_ix)] = 1;
        }
        // Going forwards, a folder's path is ready before its children need it. Paths are kept for
        // folders that hold end nodes, since no other path is asked for.
        std::vector<QString> folderPath(static_cast<size_t>(count));
        for (qint64 i = 0; i < count; ++i) {
            const TSourceFile &e = files[size_t(i)];
            QString path;
            if (e.Parent_ix < 0) {
                path = withoutFinalSeparators(VolumeToNormal(e.SourcePath), sep);
                if (e.IsEndNode) {
                    roots_.insert(key(path, e.IsFile), i);
                } else if (holdsEnd[size_t(i)]) {
                    // Enters the folders above the root with -1: they hold end nodes but have no
                    // entry of their own. For the root C:\A\B these are "C:" and "C:\A"; the root
                    // itself gets its real index further down.
                    for (qsizetype k = path.indexOf(sep); k > 0; k = path.indexOf(sep, k + 1))
                        folders_.insert(path.left(k), -1);
                }
            } else if (e.Parent_ix < i) {
                // An end node is stored under its parent's index and its bare name, which spares
                // building and keeping a full path for each file.
                if (e.IsEndNode)
                    children_.insert(TChildKey{e.Parent_ix, e.IsFile, e.SourcePath}, i);
                else
                    path = folderPath[size_t(e.Parent_ix)] + sep + e.SourcePath;
            }
            // A folder with no end node below it stays out, so HoldsEndNodes denies it and its old
            // record can count as deleted.
            if (!e.IsEndNode && holdsEnd[size_t(i)]) {
                folders_.insert(path, i);
                folderPath[size_t(i)] = path;
            }
        }
    }

    // The end node of that path and kind; -1 when none.
    qint64 Find(const QString &normalPath, bool isFile) const
    {
        // Roots are tried first because they are stored by full path and not by name under a
        // parent. Otherwise the path is cut at its last separator: for C:\A\f.txt, folders_ gives
        // the index of C:\A, and children_ is asked for f.txt under that index.
        const QString path = withoutFinalSeparators(normalPath, sep_);
        const qint64 root = roots_.value(key(path, isFile), -1);
        if (root >= 0)
            return root;
        const qsizetype cut = path.lastIndexOf(sep_);
        if (cut < 0)
            return -1;
        const qint64 parent = folders_.value(path.left(cut), -1);
        // Covers both an unknown folder and one above a root, which is listed with -1 and has no
        // children in the index.
        if (parent < 0)
            return -1;
        return children_.value(TChildKey{parent, isFile, path.mid(cut + 1)}, -1);
    }

    // Some end node lies below the folder.
    bool HoldsEndNodes(const QString &normalPath) const
    {
        // Asks for the key and not the value, so folders above a root, stored with -1, count too.
        return folders_.contains(withoutFinalSeparators(normalPath, sep_));
    }

private:
    // Equality and hash use the same three fields, as QHash requires. Names compare exactly,
    // including upper and lower case, and a file never matches a folder of the same name.
    struct TChildKey {
        qint64 parent;
        bool isFile;
        QString name;
        bool operator==(const TChildKey &o) const { return parent == o.parent && isFile == o.isFile && name == o.name; }
    };
    friend size_t qHash(const TChildKey &k, size_t seed) { return qHashMulti(seed, k.parent, k.isFile, k.name); }
    // The leading character keeps a file and a folder of the same path apart: "1C:\A" is the file,
    // "0C:\A" the folder.
    static QString key(const QString &path, bool isFile) { return (isFile ? QLatin1Char('1') : QLatin1Char('0')) + path; }

    QChar sep_;
    QHash<QString, qint64> roots_;
    QHash<QString, qint64> folders_;
    QHash<TChildKey, qint64> children_;
};

// True when the path lies in (or is) one of the folders.
bool insideUnlistedFolder(const QSet<QString> &folders, const QString &path, QChar sep)
{
    if (folders.isEmpty())
        return false;
    // Tests each leading part that ends at a separator, then the whole path. With C:\A in the set,
    // C:\A\B\f matches at its second part, while C:\AB\f does not, since only whole names are
    // compared. The set must hold its folders without final separators.
    const QString p = withoutFinalSeparators(path, sep);
    for (qsizetype k = p.indexOf(sep); k >= 0; k = p.indexOf(sep, k + 1))
        if (k > 0 && folders.contains(p.left(k)))
            return true;
    return folders.contains(p);
}

// Fetches the access list behind a reference and drops the auto-inherited flag, so that
// D:AI(A;;FA;;;BA) and D:(A;;FA;;;BA) compare as equal: the entries decide, not the way they were
// inherited.
QString normalisedAcl(const QStringList &list, const QString &index)
{
    QString acl;
    GetACLfromStringList(&list, index, acl);
    return acl.replace(QStringLiteral(":AI("), QStringLiteral(":("));
}

struct TPrevRecord {
    bool IsFile = false;
    QString Path;
    TDateTime ModifDate = 0;
    qint64 Size = 0;
    int Attr = 0;
    QString PermRef;
};

// The judgement of a found entry against its record: true when changed.
bool EntryChanged(const TSourceFile &e, const TPrevRecord &r, bool local, bool isArchBitControl,
                  const QStringList &prevAcl, const QStringList &curAcl)
{
    // The cheap comparisons stand first; the access lists, which must be looked up in two text
    // lists, come late.
    if (e.Size != r.Size)
        return true;
    if (!local) {
        // Remote permissions are compared directly as text, without a look-up in an access list.
        if (e.Permissions != r.PermRef)
            return true;
    } else {
        // With archive bit control a set bit alone means changed, and the modification date at the
        // end is then not consulted.
        if (isArchBitControl && (e.Attr & kArchiveBit))
            return true;
        if ((e.Attr & ~(kArchiveBit | kNormalBit)) != (r.Attr & ~(kArchiveBit | kNormalBit)))
            return true;
        // Permissions that appeared count as a change. Those that vanished do not: the next test
        // needs both sides, so a scan that collected no permissions does not mark everything as
        // changed.
        if (r.PermRef.isEmpty() && !e.Permissions.isEmpty())
            return true;
        if (!r.PermRef.isEmpty() && !e.Permissions.isEmpty()
            && normalisedAcl(prevAcl, r.PermRef) != normalisedAcl(curAcl, e.Permissions))
            return true;
    }
    // Dates are floating-point numbers, and the file holds them as text, so tiny differences can
    // arise. The texts are built only when the numbers differ, and a difference too small to show
    // in them is ignored.
    if (!isArchBitControl && e.ModifDate != r.ModifDate && LDateTimeFull(e.ModifDate) != LDateTimeFull(r.ModifDate))
        return true;
    return false;
}

// Sets more to false at the end of the file and never back to true, so one flag can serve a whole
// record. Lines past the end come back empty.
QString readLine(TFilesListTextReader &reader, bool &more)
{
    QByteArrayView line;
    if (!reader.ReadLine(line)) {
        more = false;
        return QString();
    }
    return QString::fromUtf8(line);
}

// Every end node whose NeedAction is still -1: traced, and set to value when it is not -1.
void alertUnjudged(PMassSourceFiles &files, qint8 value)
{
    // AnalyzeData_Backup passes -1 and gets the trace alone. AnalyzeData_Sync passes 0, so an
    // entry that no step judged is left alone and not copied.
    QString path;
    for (qint64 i = 0; i < qint64(files.size()); ++i) {
        TSourceFile &e = files[size_t(i)];
        if (!e.IsEndNode || e.NeedAction != -1)
            continue;
        GetPathByChain(files, i, 1, path, QStringLiteral("\\"));
        TraceLog(QStringLiteral("<<< ALERT: The object \"") + path + QStringLiteral("\" has not been marked NeedAction."));
        if (value != -1)
            e.NeedAction = value;
    }
}

// Folders that merely carry the tree keep their value, as only end nodes are judged.
void markEndNodes(PMassSourceFiles &files, qint8 value)
{
    for (TSourceFile &e : files)
        if (e.IsEndNode)
            e.NeedAction = value;
}

QString durationText(const QElapsedTimer &timer)
{
    // Whole seconds, rounded down: 59999 ms are shown as 59 s.
    return Tr(QStringLiteral("[376]Анализ изменений завершен.")) + QLatin1Char(' ') + Tr(QStringLiteral("[277]Время операции"))
           + QStringLiteral(": ") + SecToString(true, timer.elapsed() / 1000);
}

// The reports of one analysis call.
struct TAnalyzeReport : TScanReporter {
    // An error line: to the window, or to the callback.
    void error(const QString &text)
    {
        *StatusText = text;
        // Every error goes to the status text and the trace; the window, when there is one, takes
        // the place of the callback.
        TraceLog(QStringLiteral("<<< ") + text);
        if (Wnd)
            ShowScanMsg(Wnd, 2, 0, text);
        else
            progress(text);
    }
    // The closing line of a successful analysis.
    void finished(const QString &text, bool emptyLineFirst)
    {
        // With a window the closing line is only sent there and StatusText keeps its earlier
        // value. Without one it goes to StatusText, the callback and the service's progress line,
        // and emptyLineFirst has no effect.
        if (Wnd) {
            if (emptyLineFirst)
                send(0, 0, QString());
            send(0, 0, text);
        } else {
            *StatusText = text;
            progress(text.trimmed());
            SetBSThreadLine(BSLine::ProgressCaption, text.trimmed());
        }
    }
};

} // namespace

// Appends one record to the file of inaccessible objects. With IsOpen false the file is first
// opened for rewriting, so the caller has to remember a success and pass true from then on. The
// file stays open between calls, and the caller closes it.
void AddInaccessibleObject(TTextFile &File, const QString &FileName, bool IsOpen, const QStringList &Lines,
                           QString &ErrorText)
{
    ErrorText.clear();
    if (!IsOpen) {
        TryAssignFile(FileName, File, ErrorText);
        if (ErrorText.isEmpty())
            TryOpenFile(File, kTextFileRewrite, ErrorText);
        if (!ErrorText.isEmpty()) {
            ErrorText += lockNote(FileName);
            TraceLog(QStringLiteral("   AddInaccessibleObject: Prev_InAccessibleFile=") + FileName + QStringLiteral(", Error: ")
                     + ErrorText);
            return;
        }
    }
    // An empty line and seven lines of data make a record of fixed length. Lines.value gives an
    // empty text for a missing line, so a short list cannot shift the records after it.
    bool ok = File.WriteLn(QString());
    for (qsizetype i = 0; i < 7 && ok; ++i)
        ok = File.WriteLn(Lines.value(i));
    if (!ok) {
        ErrorText = QStringLiteral("Write error");
        TraceLog(QStringLiteral("   AddInaccessibleObject: Prev_InAccessibleFile=") + FileName
                 + QStringLiteral(", Writeln Error: ") + ErrorText);
    }
}

// Judges Files against the previous-state file, which is read once from front to end: an optional
// block of access lists, the roots, then the records. An entry with a record gets 0 or 2, a record
// without an entry may be appended as deleted, and entries still at -1 afterwards become 1. The
// end nodes must therefore be at -1 on entry. An empty ErrorText means success; when the file is
// missing or cannot be opened, Files is left as it was.
void AnalyzeChanges(const QString &PrevFile, PMassSourceFiles &Files, const QString &ACLText,
                    const QString &InaccessibleDisks, const QString &InaccessibleFile, bool WriteInaccessible,
                    bool IsArchBitControl, std::atomic<bool> *Cancel, const QString &SyncRules, QString &ErrorText,
                    const QStringList *UnlistedFolders)
{
    TraceLog(QStringLiteral("AnalyzeChanges - begin. ") + GetMemoryUsed_st(4));
    ErrorText.clear();
    if (!QFileInfo::exists(platform::ToHostPath(PrevFile))) {
        ErrorText = Format(QStringLiteral("PrevFile \"%s\" not found."), PrevFile);
        return;
    }
    const int Delete = syncRuleDelete(SyncRules);
    const QStringList curAcl = ACLText.isEmpty() ? QStringList() : SplitTextLines(ACLText.trimmed());

    TTextFile prev;
    QString openError;
    TryAssignFile(PrevFile, prev, openError);
    if (openError.isEmpty())
        TryOpenFile(prev, kTextFileReset, openError);
    if (!openError.isEmpty()) {
        ErrorText = Format(QStringLiteral("Unable to open PrevFile \"%s\"."), PrevFile) + QLatin1Char(' ') + openError
                    + lockNote(PrevFile);
        TraceLog(QStringLiteral("<<< AnalyzeChanges, TryOpenFile error: ") + ErrorText);
        return;
    }

    qint64 Count = qint64(Files.size());
    TTextFile inaccessible;
    bool inaccessibleOpen = false;
    // Commas at both ends let a disk be searched as a whole list item: in ",C:,D:," the text
    // ",D:," is found, and a name that is merely part of a longer one is not.
    const QString disks = QLatin1Char(',') + InaccessibleDisks + QLatin1Char(',');
    {
        // The reader and its source live in this block only, so they are gone before the file they
        // read from is closed below.
        TFileDescriptorSource source(prev.Handle());
        TFilesListTextReader reader(source);
        // Declared outside the try block so that the error text can quote the path line at which
        // reading stopped.
        QString line2;
        try {
            QString block;
            Read_ACL_BLOCK_IfNeeded(reader, block);
            // References in the records point into this list, those of the scanned entries into
            // curAcl. The same reference may mean different permissions in the two, which is why
            // EntryChanged compares the texts behind them.
            const QStringList prevAcl = block.isEmpty() ? QStringList() : SplitTextLines(block);
            QStringList roots;
            bool more = true;
            while (more) {
                const QString line = readLine(reader, more);
                if (!more || line == kRecordsEnd)
                    break;
                roots << line;
            }

            QChar sep;
            bool local = true;
            QString lastFullFolder, lastDeletedFolder;
            qint64 ParentHint = -1;
            std::unique_ptr<TScannedIndex> index;
            TFilesListIndex builderIndex;
            QSet<QString> unlisted;
            QString lines[8]; // reused record after record
            while (more && !reader.Eof()) {
                for (QString &l : lines)
                    l = readLine(reader, more);
                line2 = lines[1];
                TPrevRecord r;
                r.IsFile = lines[0] == QLatin1String("1");
                // A leading colon is the short form for an object in the folder of the last full
                // path: after C:\A\x.txt, ":y.txt" means C:\A\y.txt.
                if (line2.startsWith(QLatin1Char(':'))) {
                    r.Path = lastFullFolder + line2.mid(1);
                } else {
                    // The first full path decides for the whole file: a backslash makes it local,
                    // otherwise "/" is the separator. The index needs that separator, so it is
                    // built here, once, and covers the scanned entries before deleted ones are
                    // appended.
                    if (sep.isNull()) {
                        local = line2.contains(QLatin1Char('\\'));
                        sep = local ? QLatin1Char('\\') : QLatin1Char('/');
                        index = std::make_unique<TScannedIndex>(Files, Count, sep);
                        if (UnlistedFolders)
                            for (const QString &f : *UnlistedFolders)
                                unlisted.insert(withoutFinalSeparators(VolumeToNormal(f), sep));
                    }
                    r.Path = line2;
                    lastFullFolder = local ? ExtractFilePath(line2) : ExtractFilePathNET(line2);
                }
                // Happens when the first record already uses the short form, which leaves no
                // folder to complete it with. The catch below turns this into ErrorText.
                if (sep.isNull())
                    throw QKError(QStringLiteral("a relative path before the first full path"));
                r.ModifDate = MyStrToFloat(lines[3]);
                bool ok = false;
                // In a file cut off in the middle of a record this line can be empty. It then ends
                // the analysis with an error and does not pass for a size of 0.
                r.Size = lines[4].toLongLong(&ok);
                if (!ok)
                    throw EConversionFailed(QLatin1Char('\'') + lines[4] + QStringLiteral("' is not a valid integer value"));
                if (local)
                    r.Attr = MyStrToInt(lines[5]);
                if (lines[6] != QLatin1String("-"))
                    r.PermRef = lines[6];

                const QString normal = VolumeToNormal(r.Path);
                const bool onLostDisk = !InaccessibleDisks.isEmpty()
                                        && disks.contains(QLatin1Char(',') + ExtractDisk(r.Path) + QLatin1Char(','));
                // Nothing can be concluded when such an object is missing from the scan, so it is
                // neither judged nor recorded as deleted. Its record goes to the file of
                // inaccessible objects if the caller wants one.
                if (onLostDisk || insideUnlistedFolder(unlisted, normal, sep)) {
                    if (WriteInaccessible) {
                        QString writeError;
                        AddInaccessibleObject(inaccessible, InaccessibleFile, inaccessibleOpen,
                                              QStringList(std::begin(lines), std::begin(lines) + 7), writeError);
                        if (writeError.isEmpty())
                            inaccessibleOpen = true;
                    }
                    continue;
                }
                // Leaving the loop still runs the closing steps below, which set the entries not
                // yet reached to 1. Both callers test Cancel before they use the marks.
                if (analyzeCancelled(Cancel))
                    break;
                const qint64 found = index->Find(normal, r.IsFile);
                if (found >= 0) {
                    TSourceFile &e = Files[size_t(found)];
                    e.NeedAction = EntryChanged(e, r, local, IsArchBitControl, prevAcl, curAcl) ? 2 : 0;
                    continue;
                }
                if (!r.IsFile && index->HoldsEndNodes(normal))
                    continue; // the folder is still there, with content
                // Without rules, as in a backup, a vanished object is always recorded as deleted.
                // With rules this needs a Delete kind above 0; otherwise the record is dropped.
                if (SyncRules.isEmpty() || Delete > 0) {
                    const QString folder = local ? ExtractFilePath(r.Path) : ExtractFilePathNET(r.Path);
                    // The hint belongs to the folder of the last deleted record. It is reused
                    // while records stay in that folder and must be dropped as soon as the folder
                    // changes.
                    if (folder != lastDeletedFolder)
                        ParentHint = -1;
                    // Files may grow here. The scanned index holds positions and no pointers, so
                    // its answers stay valid for the records that follow.
                    AddSourcePath_toFilesList(r.Path, r.IsFile, QString(), apmDeleted, ParentHint, roots, Count, Files,
                                              r.Attr, r.Size, r.ModifDate, r.ModifDate, builderIndex);
                    lastDeletedFolder = folder;
                }
            }
        } catch (const std::exception &e) {
            // Entries judged before the error keep their marks, so the caller has to look at
            // ErrorText before using them.
            ErrorText = QStringLiteral("AnalyzeChanges (B-2), PrevFile=\"") + PrevFile + QStringLiteral("\", ")
                        + QString::fromUtf8(e.what()) + QStringLiteral(", line2=") + line2;
        }
    }
    QString closeError;
    TryCloseFile(prev, closeError);
    if (!closeError.isEmpty())
        TraceLog(QStringLiteral("<<< Warning: ") + closeError);
    // The previous file was only read, so a failed close is just traced. This file was written,
    // and a failed close can mean lost records, so it becomes an error.
    if (inaccessibleOpen) {
        TryCloseFile(inaccessible, closeError);
        if (!closeError.isEmpty()) {
            const QString holder = GetLockedFileProcess(InaccessibleFile);
            ErrorText = closeError + (holder.isEmpty() ? QString() : QLatin1Char(' ') + holder);
            TraceLog(QStringLiteral("<<< Error: InAccessibleF ") + ErrorText);
        }
    }
    // Count is the number of entries in use. Cutting the list to it keeps spare elements out of
    // the loop below and away from the caller.
    Files.resize(size_t(Count));
    // No record named these entries, so they are new.
    for (TSourceFile &e : Files)
        if (e.IsEndNode && e.NeedAction == -1)
            e.NeedAction = 1;
    TraceLog(QStringLiteral("AnalyzeChanges - end. ") + GetMemoryUsed_st(4));
}

// Compares a scanned backup source with its previous state and reports the outcome. AnalyzeChanges
// gets empty rules, so vanished objects are recorded as deleted, and it writes the file of
// inaccessible objects only when there is no window. An analysis error gives false; cancelling
// alone leaves the result true with the cancelled text in StatusText, so the caller has to check
// Cancel too.
bool AnalyzeData_Backup(const QString &PrevFile, PMassSourceFiles &Files, const QString &ACLText,
                        const TScanWindow *Wnd, QString &StatusText, std::atomic<bool> *Cancel,
                        const TScanProgress &Progress, bool IsArchBitControl, const QString &InaccessibleDisks,
                        const QString &InaccessibleFile, const QStringList *UnlistedFolders)
{
    TAnalyzeReport report{{Wnd, &StatusText, &Progress}};
    bool Result = true;
    QElapsedTimer timer;
    timer.start();
    if (Wnd)
        ShowScanProcess(Wnd, 0);
    markEndNodes(Files, -1);
    const QString announce = Tr(QStringLiteral("[374]Анализ изменений.."));
    if (Wnd) {
        report.send(0, 0, QString());
        report.send(1, 0, announce);
    } else if (Progress) {
        StatusText = announce;
        Progress(announce);
        SetBSThreadLine(BSLine::ProgressCaption, announce);
    }
    QString ErrorText;
    AnalyzeChanges(PrevFile, Files, ACLText, InaccessibleDisks, InaccessibleFile, !Wnd, IsArchBitControl, Cancel,
                   QString(), ErrorText, UnlistedFolders);
    if (!analyzeCancelled(Cancel)) {
        if (!ErrorText.isEmpty()) {
            Result = false;
            report.error(QStringLiteral("Error: AnalyzeChanges, ") + ErrorText);
        } else {
            alertUnjudged(Files, -1);
        }
    }
    if (!Wnd)
        SetBSThreadLine(BSLine::ProgressText, QString());
    // Read again because the flag may have been set since the test above. After an error neither
    // branch runs, and the error text stays in StatusText.
    if (analyzeCancelled(Cancel)) {
        StatusText = Tr(QStringLiteral("[284]Операция была отменена"));
        ShowScanMsg(Wnd, 2, 0, StatusText);
    } else if (Result) {
        report.finished(durationText(timer), false);
    }
    FreeMemory();
    return Result;
}

// Describes the destination as a source with a single folder, so that the ordinary source scanners
// can read it. Empty folders are included, as they too can be extra in the destination.
QString DestinationSourceText(const QString &SourceData, const TStoragePath &Destination)
{
    const bool local = Destination.TypePath == ckLocal;
    TSourceData o;
    o.FullPath = Destination.FullPath;
    o.ObjectType = otFolder;
    o.DestPathLevel = 0;
    o.FF.IsEmptyFoldersEnabled = true;
    QString exclusions;
    AddIntellectExcludedObjects(Destination.FullPath, exclusions);
    // A remote destination without exclusions of its own takes over "-1" from the task, but only
    // when the task has exactly one source, that source is a folder and its exclusions are just
    // that value.
    if (exclusions.isEmpty() && !local) {
        QString accessParam;
        TMassSourceData sources;
        int kind = 0;
        ParseSourceData(SourceData, accessParam, sources, kind);
        if (sources.size() == 1 && sources[0].ObjectType == otFolder && sources[0].FF.ExcludedObjects == QLatin1String("-1"))
            exclusions = QStringLiteral("-1");
    }
    o.FF.ExcludedObjects = exclusions;
    return PackSourceData(local ? int(ckLocal) : int(Destination.TypePath), {o},
                          local ? QString() : Destination.AccessParam);
}

namespace {

// Writes the extra-objects file (header, dashes, the lines not marked "0").
// The window's own file (a preview) names the user's files: readable by its owner only.
void saveExtraFiles(const QStringList &extra, int count, const QString &fileName, bool ownerOnly)
{
    // The count comes from the caller because extra may still contain lines marked "0", which are
    // not written; the list's own size could be too high.
    QStringList lines;
    lines << Tr(QStringLiteral("[702]Лишние файлы в конечной папке (будут удалены)")) + QStringLiteral(", ")
                 + Tr(QStringLiteral("[178]объектов")) + QStringLiteral(": ") + QString::number(count)
          << QString(51, QLatin1Char('-'));
    for (const QString &line : extra)
        if (!line.startsWith(QLatin1Char('0')))
            lines << line;
    QString folderError;
    const QString host = platform::ToHostPath(fileName);
    if (host.isEmpty())
        return;
    MyForceDirectories(QFileInfo(host).path(), folderError);
    if (!folderError.isEmpty())
        return;
    const QByteArray bytes = (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    // Each attempt starts with a new writer and the full content. The first failing step skips the
    // rest, and only a successful Commit ends the loop early. When all attempts fail, the trace is
    // the only sign and the analysis goes on.
    for (int attempt = 1; attempt <= AnalyzeTimings().SaveAttempts; ++attempt) {
        AtomicFileWriter writer(fileName);
        QString error = writer.Open();
        // Done before the first byte is written, so the names are at no time in a file that others
        // can read.
        if (error.isEmpty() && ownerOnly)
            ::fchmod(writer.Handle(), 0600);
        if (error.isEmpty())
            error = writer.Write(bytes.constData(), bytes.size());
        if (error.isEmpty())
            error = writer.Commit();
        if (error.isEmpty())
            return;
        TraceLog(QStringLiteral("AnalyzeData_Sync: SL.SaveToFile: ") + error + QStringLiteral(", i=") + QString::number(attempt));
        QThread::msleep(AnalyzeTimings().SavePauseMs);
    }
}

// Folders (with a trailing separator) above the destination paths of the
// end nodes that will be copied: an extra folder among them receives copies.
QSet<QString> foldersReceivingCopies(const PMassSourceFiles &files, const QString &destRoot, const QString &sep)
{
    QSet<QString> folders;
    QString chain;
    for (qint64 i = 0; i < qint64(files.size()); ++i) {
        const TSourceFile &e = files[size_t(i)];
        if (!e.IsEndNode || (e.NeedAction != 1 && e.NeedAction != 2))
            continue;
        GetPathByChain(files, i, 2, chain, sep);
        const QString path = destRoot + chain;
        for (qsizetype k = path.indexOf(sep); k >= 0; k = path.indexOf(sep, k + 1))
            folders.insert(path.left(k + 1));
    }
    return folders;
}

} // namespace

// Judges a synchronisation. An unreadable destination ends in an error, and a missing or empty one
// has everything copied without further comparison. Otherwise mode A, without a previous file,
// relies on a scan of the destination; mode B uses AnalyzeChanges and scans only when the rules or
// the caller ask for it. The result is false after an error and stays true when the run was merely
// cancelled.
bool AnalyzeData_Sync(TSQLiteConnection *Connection, const QString &PrevFile, const QString &SourceData,
                      bool NeedCopyNTFS, PMassSourceFiles &Files, const QString &ACLText, const QString &SyncRules,
                      const TScanWindow *Wnd, QString &StatusText, const TStoragePath &Destination,
                      std::atomic<bool> *Cancel, const TScanProgress &Progress, bool NeedFollowSymLink,
                      bool IsArchBitControl, int nMaxNetThreads, const QString &InaccessibleDisks,
                      const QString &InaccessibleFile, const QString &ExtraFilesFile, bool NeedScanDestBySyncCount,
                      qint64 *DestFilesCount, const QStringList *UnlistedFolders)
{
    TAnalyzeReport report{{Wnd, &StatusText, &Progress}};
    const bool DiagnosticMode = ScanParam(QStringLiteral("DiagnosticMode"), QString()) == QLatin1String("1");
    TraceLog(QStringLiteral("AnalyzeData_Sync - begin"));
    const int ReplaceKind = SyncRules.isEmpty() ? -1 : ReadSyncRuleKinds(SyncRules).ReplaceKind;
    QElapsedTimer timer;
    timer.start();
    if (Wnd)
        ShowScanProcess(Wnd, 0);
    bool Result = true;
    markEndNodes(Files, -1);
    const bool local = Destination.TypePath == ckLocal;
    const QString Separator = local ? QStringLiteral("\\") : QStringLiteral("/");
    const QString DisplayPath = local ? Destination.FullPath
                                      : GetNetPath(Destination.TypePath, Destination.AccessParam, Destination.FullPath, false);
    // Every exit goes through here. Result is captured by reference, so it must be set before the
    // call. An error adds no closing line, as it has been reported by then.
    auto finish = [&] {
        if (Wnd)
            ShowScanProcess(Wnd, 0);
        else
            SetBSThreadLine(BSLine::ProgressText, QString());
        if (analyzeCancelled(Cancel)) {
            StatusText = Tr(QStringLiteral("[284]Операция была отменена"));
            TraceLog(QStringLiteral("AnalyzeCancelled - ") + StatusText.trimmed());
        } else if (Result) {
            report.finished(durationText(timer), true);
        }
        FreeMemory();
        TraceLog(QStringLiteral("AnalyzeData_Sync - end"));
        return Result;
    };

    bool isEmpty = false;
    QString checkError;
    const int exists = CheckObjectExists(Destination.FullPath, false, Destination.TypePath, Destination.AccessParam, true,
                                         true, isEmpty, checkError);
    // Tested before the missing folder below: a destination that cannot be read must not pass for
    // an absent one, or everything would be marked for copying.
    if (exists == 2 || exists < 0) {
        const QString text = QStringLiteral("Error: ") + Format(Tr(QStringLiteral("[15]Ошибка чтения папки \"%s\".")), DisplayPath)
                             + QLatin1Char(' ') + checkError;
        if (Wnd) {
            report.send(2, 0, QString());
            report.send(2, 0, text);
        } else {
            StatusText = text;
            report.progress(QString());
            report.progress(text);
        }
        Result = false;
        return finish();
    }
    // With nothing on the other side there is nothing to compare, so every end node is marked for
    // copying and the previous file is not read at all.
    if (exists == 0 || isEmpty) {
        markEndNodes(Files, 1);
        StatusText.clear();
        if (Wnd)
            report.send(1, 0, QString());
        const QString text =
            (exists == 0 ? Format(Tr(QStringLiteral("[457]Конечной папки \"%s\" не существует. Она будет создана автоматически.")), DisplayPath)
                         : Format(Tr(QStringLiteral("[206]Конечная папка \"%s\" пустая.")), DisplayPath))
            + QLatin1Char(' ') + Tr(QStringLiteral("[1008]Все исходные файлы будут скопированы в конечную папку."));
        if (Wnd) {
            report.send(1, 0, text);
        } else {
            StatusText = text;
            report.progress(QStringLiteral("Info: ") + text);
            if (Progress && IsVolumeNamePresent(Destination.FullPath))
                Progress(QStringLiteral("Info: ") + Tr(QStringLiteral("[297]Конечная папка")) + QStringLiteral(" \"")
                         + VolumeToNormal(Destination.FullPath) + QLatin1Char('"'));
        }
        return finish();
    }

    const QString announce = Tr(QStringLiteral("[374]Анализ изменений.."));
    if (Wnd) {
        report.send(1, 0, QString());
        report.send(1, 0, announce);
    } else {
        StatusText = announce;
        if (Progress) {
            Progress(announce);
            SetBSThreadLine(BSLine::ProgressCaption, announce);
        }
    }

    QString Mode;
    if (PrevFile.isEmpty()) {
        Mode = QStringLiteral("A");
    } else {
        Mode = QStringLiteral("B");
        QString ErrorText;
        AnalyzeChanges(PrevFile, Files, ACLText, InaccessibleDisks, InaccessibleFile, !Wnd, IsArchBitControl, Cancel,
                       SyncRules, ErrorText, UnlistedFolders);
        if (analyzeCancelled(Cancel))
            return finish();
        if (!ErrorText.isEmpty()) {
            Result = false;
            report.error(QStringLiteral("Error: AnalyzeChanges, ") + ErrorText);
            return finish();
        }
    }
    // The mode is also the text that is logged and handed to the scanners. "B,NeedScanDest(by
    // SyncCount)" still begins with B, and the added words make the test below ask for a scan.
    if (NeedScanDestBySyncCount)
        Mode += QStringLiteral(",NeedScanDest(by SyncCount)");
    StatusText = Mode + QLatin1Char(',') + PrepareJSONToLog(SyncRules);
    if (Wnd)
        ShowScanMsg(Wnd, 3, 0, StatusText);
    else
        report.progress(StatusText);

    const bool NeedScanDest = Mode.startsWith(QLatin1Char('A'))
                              || (Mode.startsWith(QLatin1Char('B')) && (ReplaceKind == 2 || Mode.contains(QLatin1String("NeedScanDest"))));
    if (NeedScanDest) {
        const QString scanning = Format(Tr(QStringLiteral("[240]Сканирование конечной папки \"%s\"")), DisplayPath);
        if (Wnd) {
            report.send(0, 1, scanning);
        } else {
            SetBSThreadLine(BSLine::ProgressCaption,
                            Tr(QStringLiteral("[240]Сканирование конечной папки \"%s\"")).remove(QStringLiteral(" \"%s\""))
                                + QStringLiteral(" ..."));
            report.progress(QString());
            report.progress(scanning);
        }
        const QString destText = DestinationSourceText(SourceData, Destination);
        // Cleared before the scan gets Files. An entry whose flag is still false afterwards counts
        // as having no counterpart in the destination.
        for (TSourceFile &e : Files)
            e.IsPassed = false;
        QStringList extra;
        PMassSourceFiles destFiles;
        qint64 ownCounter = 0;
        // The scanners always get a valid counter, the caller's own if one was given.
        qint64 *counter = DestFilesCount ? DestFilesCount : &ownCounter;
        qint64 filesCount = 0, totalSize = 0;
        QString hash;
        quint8 scanResult = 0;
        if (local) {
            QString aclOut, inaccessibleOut;
            scanResult = ScanSourceData(Connection, destText, NeedCopyNTFS, true, &Files, ACLText, QString(), Mode,
                                        SyncRules, Wnd, destFiles, aclOut, &filesCount, counter, Cancel, StatusText,
                                        &totalSize, Progress, NeedFollowSymLink, IsArchBitControl, hash, inaccessibleOut,
                                        &extra);
        } else {
            scanResult = NETScanSourceData(Connection, destText, true, &Files, QString(), Mode, SyncRules, Wnd, destFiles,
                                           &filesCount, counter, Cancel, StatusText, &totalSize, Progress,
                                           NeedFollowSymLink, nMaxNetThreads, hash, &extra);
        }
        FinalizeFilesList(destFiles);
        FreeMemory();
        if (analyzeCancelled(Cancel))
            return finish();
        // Any result but 1 is a failed scan. The marks are not corrected then, and no file of
        // extra objects is written.
        if (scanResult != 1) {
            Result = false;
            return finish();
        }
        StatusText = Tr(QStringLiteral("[193]Сканирование завершено"));
        if (Wnd)
            ShowScanMsg(Wnd, 0, 0, StatusText);
        else
            SetBSThreadLine(BSLine::ProgressText, QString());

        const QString destRoot = Destination.FullPath.endsWith(Separator) ? Destination.FullPath : Destination.FullPath + Separator;
        QString chain;
        for (qint64 i = 0; i < qint64(Files.size()); ++i) {
            TSourceFile &e = Files[size_t(i)];
            if (e.IsEndNode && !e.IsPassed) {
                if (e.NeedAction == 3) {
                    // An empty folder is the remaining case. In mode A it is looked up by itself
                    // below; in mode B the judgement of AnalyzeChanges stands.
                    e.NeedAction = 0; // not in the destination: nothing to delete
                } else if (e.IsFile) {
                    // Applies in mode B too: a file unchanged since the last run but gone from the
                    // destination is copied again.
                    e.NeedAction = 1;
                } else if (Mode.startsWith(QLatin1Char('A'))) {
                    GetPathByChain(Files, i, 2, chain, Separator);
                    bool ignored = false;
                    QString error;
                    // Only a certain "exists" gives 0. A folder that is missing or cannot be
                    // checked gives 1 and is created.
                    e.NeedAction = CheckObjectExists(destRoot + chain, false, Destination.TypePath, Destination.AccessParam,
                                                     false, false, ignored, error) == 1
                                       ? 0
                                       : 1;
                    if (DiagnosticMode) {
                        GetPathByChain(Files, i, 1, chain, Separator);
                        TraceLog(QStringLiteral("DiagnosticMode: Source empty folder: ") + chain
                                 + QStringLiteral(",  NeedAction=") + QString::number(e.NeedAction));
                    }
                }
            }
            if (analyzeCancelled(Cancel))
                return finish();
        }

        // The first character of an extra line is its mark and the path begins at position 3.
        // Lines marked "1" are folders to be tested here, and the set of receiving folders is
        // built only if there is such a line.
        qsizetype Extra = extra.size();
        if (std::any_of(extra.cbegin(), extra.cend(), [](const QString &l) { return l.startsWith(QLatin1Char('1')); })) {
            const QSet<QString> receiving = foldersReceivingCopies(Files, destRoot, Separator);
            for (QString &line : extra) {
                if (!line.startsWith(QLatin1Char('1')))
                    continue;
                QString folder = line.mid(3);
                if (!folder.endsWith(Separator))
                    folder += Separator;
                // A folder that is about to receive copies must not be listed for deletion. Mark
                // "0" makes saveExtraFiles skip it, and the count follows: of 5 extra objects with
                // one such folder, 4 remain.
                if (receiving.contains(folder)) {
                    line[0] = QLatin1Char('0');
                    --Extra;
                }
            }
        }
        if (Extra > 0)
            saveExtraFiles(extra, int(Extra), ExtraFilesFile, Wnd != nullptr);
    }
    // Runs last, after the comparison and the scan have had their chance to judge, so that no end
    // node leaves with -1.
    alertUnjudged(Files, 0);
    return finish();
}
