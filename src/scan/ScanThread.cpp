/*
 * Runs the preview scan of one task on a worker thread and prepares what the window shows of it.
 * Start launches Execute, which lists the sources through scan, marks the changes through analyse
 * and moves the list into Result only when both succeed; finish then removes the previous-state
 * file and calls OnEnd. LoadPreviewPrevState writes that file and so belongs before the run, while
 * PlanScanEnd and TakeIconResult work on a finished list. Reports pass through send, which also
 * keeps the last text in StatusText.
 */
#include "scan/ScanThread.h"

#include "catalogue/stores/FilesListBlob.h"
#include "catalogue/stores/Garbage.h"
#include "catalogue/engine/RunSQLite.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/StackTrace.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/FileSize.h"
#include "foundation/files/PathText.h"
#include "foundation/service/ServiceLink.h"
#include "foundation/stored/EncryptedFiles.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Secrets.h"
#include "foundation/text/SizeText.h"
#include "foundation/text/StrUtils.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"
#include "scan/Analyze.h"
#include "scan/DestinationMatch.h"
#include "scan/NETUtils.h"
#include "scan/ScanReport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Exception texts reach both the trace log and the window, so secrets are masked here, before
// either sees them.
QString exceptionMessage(const std::exception &e) { return MaskSecrets(QString::fromUtf8(e.what())); }

// A size as the count lines write it: bytes with the unit name.
QString countSizeText(qint64 bytes) { return FormatSize(2, 0, true, bytes); }

// Pads the caption with its colon to 13 characters and the count to 8, so the tails of successive
// lines start at column 21. A caption of 5 letters takes 7 with ": " and gets 6 spaces. Longer
// texts are not cut; they push the tail to the right.
QString countLine(const QString &caption, const QString &count, const QString &tail)
{
    return (Tr(caption) + QStringLiteral(": ")).leftJustified(13) + count.leftJustified(8) + tail;
}

QString inParentheses(const QString &text) { return QLatin1Char('(') + text + QLatin1Char(')'); }

} // namespace

// The worker's lambda holds this object, so the object must outlive the thread. Cancel is not set
// here: without an earlier cancel, destruction lasts as long as the scan.
TScanThread::~TScanThread() { Wait(); }

void TScanThread::send(int kind, bool bold, const QString &text)
{
    // When the window object lives on another thread, this call holds the worker until that thread
    // has shown the text.
    TScanReporter{&FWnd, &StatusText, nullptr}.send(kind, bold ? 1 : 0, text);
}

void TScanThread::sendError(const QString &error)
{
    TraceLog(QStringLiteral("<<< ") + error);
    send(2, false, error);
}

// Fills files and the side lists that analyse needs later. True means the scanner returned 1,
// which a cancelled remote scan also does, so the caller must check Cancel itself.
bool TScanThread::scan(PMassSourceFiles &files, QString &aclText, QString &inaccessibleDisks, QStringList &unlisted)
{
    // ScanHash goes to the scanner by reference: the marker goes in, and analyse compares what
    // comes back with PrevSourceHash. A scan of all files skips analyse and so leaves it empty.
    ScanHash = IsAllFilesScan ? QString() : QStringLiteral("NeedCalcHash");
    if (IsAllFilesScan)
        NeedCopyNTFS = false;
    try {
        quint8 result;
        if (SourceData_Type == ckLocal)
            result = ScanSourceData(Connection, SourceData, NeedCopyNTFS, false, nullptr, QString(),
                                    DeleteSourceFilesSettings, QString(), QString(), &FWnd, files, aclText, &FilesCount,
                                    &DestFilesCount, &Cancel, StatusText, &TotalSize, {}, NeedFollowSymLink,
                                    IsArchBitControl, ScanHash, inaccessibleDisks, nullptr, &unlisted);
        else
            result = NETScanSourceData(Connection, SourceData, false, nullptr, DeleteSourceFilesSettings, QString(),
                                       QString(), &FWnd, files, &FilesCount, &DestFilesCount, &Cancel, StatusText,
                                       &TotalSize, {}, NeedFollowSymLink, nMaxNetThreads, ScanHash, nullptr, &unlisted);
        return result == 1;
    } catch (const std::exception &e) {
        const QString error = QStringLiteral("TScanThread.Execute. Scan source files error: ") + exceptionMessage(e);
        TCriticalError record;
        QString stack;
        GetStackInfo(std::current_exception(), record, stack);
        TraceLog(QStringLiteral("<<< ") + error + QStringLiteral("\r\n") + stack + GetMemoryUsed_st(4));
        send(2, false, error);
        return false;
    }
}

// Marks in files what has to be done with each entry. True means the list is worth showing; false
// covers unchanged sources, a failed analysis and a cancel alike.
bool TScanThread::analyse(PMassSourceFiles &files, const QString &aclText, const QString &inaccessibleDisks,
                          const QStringList &unlisted)
{
    const bool needScanDest = IsSync && NeedScanDestination(SyncCount, SyncRules);
    // Equal source hashes say nothing about the destination, so a synchronisation whose
    // destination is due for a scan goes on to the full analysis. An empty previous hash does not
    // count as a match.
    if (!PrevSourceHash.isEmpty() && PrevSourceHash == ScanHash && !needScanDest) {
        TraceLog(QStringLiteral("PrevSourceHash=SourceHash"));
        send(0, false, QString());
        send(1, false, Tr(QStringLiteral("[197]Исходные данные полностью остались прежними с момента создания предыдущей копии.")));
        return false;
    }
    // A backup without a previous state has nothing to compare with, so every end node becomes
    // new. A list of 5 entries with 3 end nodes adds 3 to Changes, and no count lines are sent.
    if (!IsSync && PrevFile.isEmpty()) {
        for (TSourceFile &e : files)
            if (e.IsEndNode) {
                e.NeedAction = 1;
                ++Changes;
            }
        return true;
    }
    QString error;
    bool ok = false;
    try {
        if (IsSync)
            ok = AnalyzeData_Sync(Connection, PrevFile, SourceData, NeedCopyNTFS, files, aclText, SyncRules, &FWnd,
                                  StatusText, DestinationFolder, &Cancel, {}, NeedFollowSymLink, IsArchBitControl,
                                  nMaxNetThreads, inaccessibleDisks, QString(), ExtraFiles_File, needScanDest,
                                  &DestFilesCount, &unlisted);
        else
            ok = AnalyzeData_Backup(PrevFile, files, aclText, &FWnd, StatusText, &Cancel, {}, IsArchBitControl,
                                    inaccessibleDisks, QString(), &unlisted);
    } catch (const std::exception &e) {
        // The message names the analysis that threw, and is sent after the try block together with
        // its trace line.
        error = (IsSync ? QStringLiteral("TScanThread.Execute. AnalyzeData_Sync, ErrorText: ")
                        : QStringLiteral("TScanThread.Execute. AnalyzeData_Backup, ErrorText: "))
                + exceptionMessage(e);
    }
    if (!error.isEmpty()) {
        sendError(error);
        return false;
    }
    // A failed analysis has reported itself; its half-marked list is not shown.
    if (!ok || Cancel)
        return false;
    send(0, false, QString());
    // ScanCountLines adds to Changes through its last argument, so Changes is final only after
    // this call.
    for (const TScanLine &line : ScanCountLines(CountScanChanges(files), IsSync, SyncRules, Changes))
        send(line.Kind, line.Bold, line.Text);
    return true;
}

// Drops the result of an earlier run before anything else, so HasResult is true only if this run
// gets to the end. Exceptions of the steps inside the try are reported and do not keep finish from
// running.
void TScanThread::Execute()
{
    Changes = 0;
    HasResult = false;
    FinalizeFilesList(Result);
    send(0, true, Tr(QStringLiteral("[194]Сканирование исходных файлов")));
    send(0, false, QString());

    PMassSourceFiles files;
    QString aclText, inaccessibleDisks;
    QStringList unlisted;
    try {
        if (scan(files, aclText, inaccessibleDisks, unlisted) && !Cancel) {
            // Stored before the empty check, so a task whose sources hold no files also gets its
            // size updated.
            RunSQLite(Connection, QStringLiteral("UPDATE Tasks SET SourceDataSize=") + InQuote(QString::number(TotalSize))
                                      + QStringLiteral(" WHERE id=") + QString::number(task_id),
                      true, false);
            AddPoruchenie(QStringLiteral("RefreshTask"), task_id);
            if (files.empty()) {
                const QString none = Tr(QStringLiteral("[73]Файлов для резервного копирования не найдено"));
                send(0, false, QString());
                send(1, false, none);
                TraceLog(none);
            } else if (IsAllFilesScan || analyse(files, aclText, inaccessibleDisks, unlisted)) {
                Result = std::move(files);
                HasResult = true;
            }
        }
    } catch (const std::exception &e) {
        sendError(QStringLiteral("TScanThread.Execute. ") + exceptionMessage(e));
    }
    // Reached on success and failure alike, so a list that was not moved into Result is released
    // here.
    FinalizeFilesList(files);
    finish();
}

void TScanThread::finish()
{
    // The file goes first and its garbage record second: if the run breaks off between them, the
    // record remains, not an unrecorded file.
    if (!PrevFile.isEmpty()) {
        QFile::remove(platform::ToHostPath(PrevFile));
        DeleteFromGarbage(Connection, QStringLiteral("IsCreatingBackup=0 AND fullpath=") + InQuote(PrevFile)
                                          + QStringLiteral(" AND TypePath=1 AND ObjectType=2"));
    }
    // Called on the thread that ran Execute. After Start that is the worker, so Running still
    // returns true inside the handler.
    if (OnEnd)
        OnEnd();
}

void TScanThread::Start()
{
    // thread_ is kept after the run ends, so a second Start on the same object does nothing.
    if (thread_)
        return;
    thread_.reset(QThread::create([this] {
        // Only this thread's nice value changes: on Linux a thread is its own scheduling entity.
        setpriority(PRIO_PROCESS, pid_t(gettid()), kScanThreadNice);
        Execute();
    }));
    thread_->start();
}

// Returns at once when Start was not called. It does not ask the scan to stop; set Cancel first
// for an early end.
void TScanThread::Wait()
{
    if (thread_)
        thread_->wait();
}

bool TScanThread::Running() const { return thread_ && thread_->isRunning(); }

// Counts end nodes by the NeedAction mark that the analysis left on them. Folder entries and other
// marks, such as 0 for no action, add nothing.
TScanCounts CountScanChanges(const PMassSourceFiles &files)
{
    TScanCounts c;
    for (const TSourceFile &e : files) {
        if (!e.IsEndNode)
            continue;
        switch (e.NeedAction) {
        case 1:
            ++c.New;
            c.NewSize += e.Size;
            break;
        case 2:
            ++c.Modified;
            c.ModifiedSize += e.Size;
            break;
        case 3:
            ++c.Deleted;
            c.DeletedSize += e.Size;
            break;
        default:
            break;
        }
    }
    return c;
}

// Builds the three count lines and adds this scan's changes to the value already in changes, so
// the caller must zero it beforehand.
QList<TScanLine> ScanCountLines(const TScanCounts &c, bool isSync, const QString &syncRules, qint64 &changes)
{
    const QString disabled = inParentheses(Tr(QStringLiteral("[245]отключено")));
    const TSyncRuleKinds rules = isSync ? ReadSyncRuleKinds(syncRules) : TSyncRuleKinds{};
    const bool replaceOff = isSync && rules.ReplaceKind == 0;
    const bool deleteOff = isSync && rules.Delete == 0;

    // Deletions count as changes only for a synchronisation: with 2 new, 1 modified and 4 deleted
    // files a backup adds 3 and a synchronisation 7. Kinds switched off by the rules are still
    // included.
    changes += c.New + c.Modified + (isSync ? c.Deleted : 0);
    QList<TScanLine> lines;
    lines << TScanLine{0, false,
                       countLine(QStringLiteral("[142]Новые"), QString::number(c.New),
                                 c.New > 0 ? inParentheses(countSizeText(c.NewSize)) : QString())};
    lines << TScanLine{0, false,
                       countLine(QStringLiteral("[238]Измененные"), QString::number(c.Modified),
                                 replaceOff ? disabled
                                 : c.Modified > 0 ? inParentheses(countSizeText(c.ModifiedSize))
                                                  : QString())};
    // With deletion off the count itself is left blank, whereas the modified line keeps its count
    // beside the "disabled" text. The size depends on DeletedSize, so deleting only empty files
    // shows a bare count.
    lines << TScanLine{0, false,
                       countLine(QStringLiteral("[668]Удаленные"), deleteOff ? QString() : QString::number(c.Deleted),
                                 deleteOff ? disabled
                                 : c.DeletedSize > 0 ? inParentheses(countSizeText(c.DeletedSize))
                                                     : QString())};
    if (changes == 0)
        lines << TScanLine{1, false, Tr(QStringLiteral("[710]Изменений не найдено"))};
    return lines;
}

// With SyncCountMax 5, a count of 4 gives false and 5 gives true. Rules that are not valid JSON,
// or have no numeric SyncCountMax, give the limit -1, so every count from 0 up asks for the scan.
bool NeedScanDestination(int syncCount, const QString &syncRules)
{
    const QJsonValue max = QJsonDocument::fromJson(syncRules.toUtf8()).object().value(QStringLiteral("SyncCountMax"));
    return syncCount >= (max.isDouble() ? max.toInt() : -1);
}

// Only decides what to show after a scan; the caller prints the lines and switches the page.
TScanEndPlan PlanScanEnd(const PMassSourceFiles &result, bool treeHasNodes, const QString &listTabCaption,
                         int encryptedFilesAction, const QString &sourceSlesh, bool fullScan)
{
    TScanEndPlan plan;
    if (treeHasNodes) {
        plan.Lines << TScanLine{0, false, QString()};
        plan.Lines << TScanLine{0, true,
                                Format(Tr(QStringLiteral("[90]Для просмотра списка файлов перейдите на вкладку \"%s\"")),
                                       listTabCaption)};
    }
    // Action 0 skips the search, so EncryptedFiles stays empty and no warning is built.
    if (encryptedFilesAction != 0)
        GetEncryptedFiles(result, sourceSlesh, plan.EncryptedFiles);
    if (!plan.EncryptedFiles.isEmpty()) {
        QString text = Tr(QStringLiteral("[532]В исходной папке обнаружены файлы, зашифрованные вирусом-шифровальщиком"))
                       + QStringLiteral(" (") + QString::number(plan.EncryptedFiles.size()) + QLatin1Char(')');
        if (encryptedFilesAction == 1)
            text += QStringLiteral(". ") + Tr(QStringLiteral("[519]Удалите их, чтобы программа могла выполнять это задание."));
        else if (encryptedFilesAction == 2)
            text += QStringLiteral(". ") + Tr(QStringLiteral("[545]Эти файлы будут пропущены."));
        plan.Lines << TScanLine{0, false, QString()};
        plan.Lines << TScanLine{2, false, Tr(QStringLiteral("[34]Внимание!"))};
        // Action 1 stops the task until the files are removed, so its text takes kind 2, as errors
        // do; other actions take kind 1.
        plan.Lines << TScanLine{encryptedFilesAction == 1 ? 2 : 1, false, text};
        for (const QString &path : plan.EncryptedFiles)
            plan.Lines << TScanLine{0, false, path};
    }
    // Found encrypted files keep the list page from being activated, even after a full scan.
    plan.ActivateListPage = treeHasNodes && plan.EncryptedFiles.isEmpty() && fullScan;
    return plan;
}

// Stores an icon index that arrives for one entry. The path is only checked for being empty, not
// compared with the entry, so ix must come from this same list; the range check catches only an
// index past its end.
bool TakeIconResult(PMassSourceFiles &files, const QString &fullpath, qint64 ix, int imageIndex)
{
    if (fullpath.isEmpty() || ix < 0 || ix >= qint64(files.size()))
        return false;
    files[size_t(ix)].ImageIndex = imageIndex;
    return true;
}

// The name depends on the task alone, so task 7 gives Prev_UI_task7.txt each time and a new
// preview reuses the same path.
QString PreviewPrevFile(int taskId)
{
    return AddSlesh(ScanParam(QStringLiteral("TempFolder"), QString())) + QStringLiteral("Prev_UI_task")
           + QString::number(taskId) + QStringLiteral(".txt");
}

QString PreviewExtraFilesFile(int taskId)
{
    return AddSlesh(ScanParam(QStringLiteral("TempFolder"), QString())) + QStringLiteral("ExtraFiles_UI_task")
           + QString::number(taskId) + QStringLiteral(".txt");
}

// Saves the task's previous state to a file for the analysis. On return an empty prevFile with an
// error means the read failed; empty without an error means there is no previous state to compare
// with.
void LoadPreviewPrevState(TSQLiteConnection *cn, int taskId, QString &prevFile, QString &error)
{
    prevFile = PreviewPrevFile(taskId);
    error.clear();
    try {
        BLOB_to_FILE(cn, QStringLiteral("Tasks"), QStringLiteral("PrevSourceFiles"),
                     QStringLiteral("id=") + QString::number(taskId), prevFile, false, error);
    } catch (const std::exception &e) {
        error = exceptionMessage(e);
    }
    if (!error.isEmpty()) {
        // Cleared so that a partly written file is not taken for a previous state.
        prevFile.clear();
        return;
    }
    if (prevFile.isEmpty())
        return;
    TraceLog(QStringLiteral("Saved: PrevFile=") + prevFile + QStringLiteral(", Size: ")
             + FormatSize(0, 2, true, MyGetFileSize(prevFile)));
    // Recorded as garbage so that the file can still be found if the scan never reaches finish,
    // which otherwise removes both file and record.
    AddToGarbage(cn, QString::number(taskId), QString(), false, 2, prevFile, ckLocal, QString(), true);
}
